// trading/adapter/TradeRuntimeView.hpp
//
// One open trade as a replay step sees it: the record, the spread engine it
// was frozen with, its close-side price at the step's snapshot before
// slippage (absent when the snapshot has no usable price), and a compact copy
// of the record's figures that the per-tick exit check and valuation read.
#pragma once

#include <bit>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>

#include "trading/SpreadEngine.hpp"
#include "trading/Trade.hpp"
#include "trading/trade_valuation.hpp"

namespace tav::trading {

//! What the per-tick loops read of a record, copied when the view is made, so
//! that a tick reaches the record itself only to write its valuation or to
//! close it. An absent level is NaN: every comparison with it is false, as
//! the check of an absent level is.
struct TradeTickFigures {
    double stop_loss = std::numeric_limits<double>::quiet_NaN();
    double take_profit = std::numeric_limits<double>::quiet_NaN();
    double entry_price = 0.0;
    double current_volume = 0.0;
    //! The record's multiplier as valuation reads it (CONTRACT_SIZE for none).
    double contract_multiplier = 0.0;
    bool buy = false;
    bool open = false;
};

//! The record's figures as they are now.
[[nodiscard]] inline TradeTickFigures tick_figures_of(const Trade& trade) noexcept {
    constexpr double ABSENT = std::numeric_limits<double>::quiet_NaN();
    return {trade.stop_loss.value_or(ABSENT),
            trade.take_profit.value_or(ABSENT),
            trade.entry_price,
            trade.current_volume,
            valuation::contract_multiplier(trade),
            trade.is_buy(),
            trade.is_open()};
}

//! Whether the copy still holds the record's figures, bit for bit (an absent
//! level and a NaN one read alike, as the checks treat them alike).
[[nodiscard]] inline bool tick_figures_current(const TradeTickFigures& copy, const Trade& trade) noexcept {
    const TradeTickFigures now = tick_figures_of(trade);
    const auto same = [](double a, double b) {
        return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
    };
    const auto same_level = [&](double a, double b) { return (a != a && b != b) || same(a, b); };
    return same_level(copy.stop_loss, now.stop_loss) && same_level(copy.take_profit, now.take_profit) &&
           same(copy.entry_price, now.entry_price) && same(copy.current_volume, now.current_volume) &&
           same(copy.contract_multiplier, now.contract_multiplier) && copy.buy == now.buy && copy.open == now.open;
}

struct TradeRuntimeView {
    std::shared_ptr<Trade> trade;
    //! Owned by the adapter's per-trade cache; lives as long as that entry.
    std::shared_ptr<const SpreadEngine> spread_engine;
    std::optional<double> close_side_price;
    //! Filled by TradeEngineAdapter::runtime_view; read only while the
    //! context that holds the view says they are current.
    TradeTickFigures figures;
};

}  // namespace tav::trading
