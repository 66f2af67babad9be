// setup/ReplayRuntimePort.hpp
//
// What the data loading asks of the rest of the running system when a
// selection changes: the chart's trade interaction, the exchange-rate source,
// the trade adapter, the timeframe manager, the background timeframe
// preparation, the dataset health check and the data source manager's tick
// store. Each hook does nothing by default (the health check runs the setup's
// own), so a host wires only what exists.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/CandleSeries.hpp"
#include "core/Json.hpp"
#include "instruments/Instrument.hpp"
#include "instruments/ReplayInstrumentContext.hpp"
#include "instruments/TradingPolicy.hpp"
#include "instruments/TradingProduct.hpp"
#include "setup/ReplayDataSelection.hpp"
#include "setup/replay_dataset_health.hpp"
#include "storage/MarketDatasetInfo.hpp"
#include "storage/TickStore.hpp"

namespace tav::setup {

class ReplayRuntimePort {
public:
    virtual ~ReplayRuntimePort() = default;

    //! Ends any chart trade interaction without redrawing.
    virtual void end_chart_trade_interaction(std::string_view /*reason*/) {}
    //! Drops the historical exchange-rate source's open files and index.
    virtual void refresh_historical_rate_source() {}
    //! Hands the traded instrument and product to the trade adapter and pushes
    //! the trade presentation to an open workspace.
    virtual void apply_trading_selection(const instruments::Instrument& /*instrument*/,
                                         const instruments::TradingProduct& /*product*/,
                                         const instruments::TradingPolicy& /*policy*/) {}
    //! The timeframe manager's copy of the context (nothing: the legacy defaults).
    virtual void set_timeframe_replay_context(const instruments::ReplayInstrumentContext* /*context*/) {}
    //! The dataset health check: may the dataset be replayed, and what is wrong with it.
    [[nodiscard]] virtual DatasetHealth dataset_health(const storage::MarketDatasetInfo& dataset) {
        return replay_dataset_health(dataset);
    }
    //! Cancels the active background timeframe preparation and drops the pending one.
    virtual void supersede_timeframe_preparation() {}
    //! The timeframe manager's current timeframe; empty when none.
    [[nodiscard]] virtual std::string current_timeframe() const { return {}; }
    //! The data source manager's tick store.
    virtual void set_tick_store(std::shared_ptr<storage::TickStore> /*store*/) {}
    //! Creates (a value) or clears (nothing) the bounded historical-context provider.
    virtual void set_tick_historical_context_provider(const std::optional<TickHistoricalContextIdentity>& /*identity*/) {}
    //! A stage of the launch hand-off trace.
    virtual void record_handoff_stage(std::string_view /*stage*/) {}
    //! A stage of the launch hand-off trace with the candles it produced (by default the stage alone).
    virtual void record_handoff_candles(std::string_view stage, const core::CandleSeries& /*candles*/) {
        record_handoff_stage(stage);
    }
    //! The account's product preferences (a JSON object).
    [[nodiscard]] virtual core::Json account_product_preferences() const { return core::Json::object(); }
};

}  // namespace tav::setup
