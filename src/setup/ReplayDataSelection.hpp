// setup/ReplayDataSelection.hpp
//
// The current selection of a new replay: the chosen data files, the library
// dataset that passed validation, the active replay instrument context and the
// instrument, product and policy traded under it. Process-wide in practice
// (the composition root owns one); only ReplayDataLoader writes it, while the
// simulation start, the capture and the restore read it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/UtcTime.hpp"
#include "instruments/Instrument.hpp"
#include "instruments/ReplayInstrumentContext.hpp"
#include "instruments/TradingPolicy.hpp"
#include "instruments/TradingProduct.hpp"
#include "storage/MarketDatasetInfo.hpp"

namespace tav::setup {

//! What the bounded historical-context provider of a VAZA tick replay is made
//! from; the replay engine builds the provider itself from these values.
struct TickHistoricalContextIdentity {
    std::string path;
    core::UtcTime replay_start{};
    std::string symbol;
    std::string provider;
    std::string market_id;
    std::string timezone_name = "UTC";
    std::string calendar_id;
    std::string calendar_version;
    std::int64_t source_generation = 0;

    bool operator==(const TickHistoricalContextIdentity&) const = default;
};

struct ReplayDataSelection {
    std::string selected_csv_path;
    std::string selected_tick_path;
    std::optional<storage::MarketDatasetInfo> selected_dataset_info;
    std::optional<instruments::ReplayInstrumentContext> active_replay_instrument_context;
    std::optional<instruments::Instrument> active_trading_instrument;
    std::optional<instruments::TradingProduct> active_trading_product;
    std::optional<instruments::TradingPolicy> active_trading_policy;
    std::optional<TickHistoricalContextIdentity> tick_historical_context_provider;
};

}  // namespace tav::setup
