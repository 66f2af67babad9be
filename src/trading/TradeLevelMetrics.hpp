// trading/TradeLevelMetrics.hpp
//
// Live risk and reward figures of an open trade for levels that may still be
// being edited, and the R multiple of a closed trade.
#pragma once

#include <optional>
#include <string>

#include "core/Decimal.hpp"
#include "trading/Trade.hpp"

namespace tav::trading {

struct TradeLevelMetrics {
    //! Positive when the stop can lose money, zero at break-even, negative
    //! when the stop locks in profit.
    double signed_risk_amount = 0.0;
    double reward_amount = 0.0;
    std::optional<double> stop_distance;
    std::optional<double> stop_pips;
    std::optional<double> reward_distance;
    std::optional<double> rr;
    double locked_profit = 0.0;

    bool operator==(const TradeLevelMetrics&) const = default;
};

//! Money figures use the trade's quantity, contract multiplier and the
//! "account_conversion_rate" of its exposure metadata (1.0 when missing or
//! unusable). Never fails; a non-positive pip size gives no pips.
[[nodiscard]] TradeLevelMetrics calculate_trade_level_metrics(const Trade& trade,
                                                              std::optional<double> stop_loss = std::nullopt,
                                                              std::optional<double> take_profit = std::nullopt,
                                                              double pip_size = 0.0001);

//! The "account_conversion_rate" of the trade's exposure metadata (number or
//! text), 1.0 when missing, unreadable or not positive.
[[nodiscard]] double account_conversion_rate_of(const Trade& trade) noexcept;

//! The initial risk (the stop distance money in the account currency when
//! none was stored), or nothing when it is not positive.
[[nodiscard]] std::optional<double> closed_trade_risk_amount(const Trade& trade);

//! Profit over `closed_trade_risk_amount`, both to the cent, in exact
//! decimals (so 67.80 over 100.00 is 0.678, not 0.6779999999999999), or
//! nothing when there is no positive risk to divide by.
[[nodiscard]] std::optional<double> calculate_closed_trade_result_r(const Trade& trade);

//! An R multiple as every view shows it: its decimal value (a double's
//! shortest text, so a stored -1.035 is -1.035 and not the binary value just
//! above it) to two decimals, ties to the even digit: -1.035 gives "-1.04",
//! 0.965 "0.96", 1.5 "1.50". A value too large for two decimals keeps its digits.
[[nodiscard]] std::string r_multiple_digits(const core::Decimal& value);
//! The same for a double; "" for a value that is not finite.
[[nodiscard]] std::string r_multiple_digits(double value);
//! `r_multiple_digits` and the letter R: "-1.04R".
[[nodiscard]] std::string r_multiple_text(const core::Decimal& value);
[[nodiscard]] std::string r_multiple_text(double value);

}  // namespace tav::trading
