// trading/trade_valuation.hpp
//
// The arithmetic of valuing one open trade, inline for the loops that value
// the whole book on every replay step. `contract_multiplier_for_trade`,
// `refresh_trade_costs` and `PositionManager::calculate_profit_for_volume`
// are these same expressions.
#pragma once

#include "trading/Trade.hpp"

namespace tav::trading::valuation {

[[nodiscard]] inline double contract_multiplier(const Trade& trade) noexcept {
    return trade.contract_multiplier != 0.0 ? trade.contract_multiplier : CONTRACT_SIZE;
}

//! The profit of `volume` of a position entered at `entry_price`, valued at
//! `price`, from the figures alone.
[[nodiscard]] inline double profit_from_figures(bool buy, double entry_price, double price, double volume,
                                                double multiplier, double account_conversion_rate) noexcept {
    const double difference = buy ? price - entry_price : entry_price - price;
    return difference * volume * multiplier * account_conversion_rate;
}

[[nodiscard]] inline double profit_for_volume(const Trade& trade, double price, double volume,
                                              double account_conversion_rate) noexcept {
    return profit_from_figures(trade.is_buy(), trade.entry_price, price, volume, contract_multiplier(trade),
                               account_conversion_rate);
}

inline void refresh_costs(Trade& trade) noexcept {
    trade.total_commission = trade.entry_commission + trade.exit_commission;
    trade.total_swap = trade.accumulated_swap;
    trade.total_costs = trade.total_commission + trade.total_swap;
    trade.net_profit = trade.gross_profit - trade.total_costs;
}

}  // namespace tav::trading::valuation
