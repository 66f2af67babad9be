// trading/orders/DraftOrder.hpp
//
// The one order draft (the ticket) the trader works on before an order
// exists: its type (a market buy or sell, or one of the four pending types),
// its draft stop-loss and take-profit levels, and its sizing, either a fixed
// quantity or one computed from a risk percent of the balance and the
// distance to the stop loss. The draft also keeps the money at risk, the
// reward at the take profit and their ratio for the panel and the card.
//
// Sizing computes in doubles, as the panel shows it; results stay in the
// fields until the next `recalculate`. The workspace holds exactly one draft.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/EnumText.hpp"
#include "trading/Trade.hpp"  // CONTRACT_SIZE, the ticket's default multiplier

namespace tav::trading {

inline constexpr double PIP_SIZE = 0.0001;
inline constexpr double DEFAULT_PENDING_DISTANCE_PIPS = 20.0;

inline constexpr std::string_view SIZING_MODE_RISK = "risk";
inline constexpr std::string_view SIZING_MODE_FIXED = "fixed";
inline constexpr std::string_view CONVERSION_RATE_UNAVAILABLE = "Account-currency conversion rate is unavailable.";

enum class DraftOrderType { MARKET_BUY, MARKET_SELL, BUY_LIMIT, SELL_LIMIT, BUY_STOP, SELL_STOP };

}  // namespace tav::trading

namespace tav::core {

template <>
struct EnumText<trading::DraftOrderType> {
    using E = trading::DraftOrderType;
    static constexpr std::string_view TYPE_NAME = "DraftOrderType";
    static constexpr std::array<std::pair<E, std::string_view>, 6> VALUES{{
        {E::MARKET_BUY, "MARKET_BUY"},
        {E::MARKET_SELL, "MARKET_SELL"},
        {E::BUY_LIMIT, "BUY_LIMIT"},
        {E::SELL_LIMIT, "SELL_LIMIT"},
        {E::BUY_STOP, "BUY_STOP"},
        {E::SELL_STOP, "SELL_STOP"},
    }};
};

}  // namespace tav::core

namespace tav::trading {

//! "SELL" exactly when the value contains "SELL".
[[nodiscard]] std::string_view draft_order_direction(DraftOrderType type) noexcept;
//! "Buy", "Sell", "Buy Limit", "Sell Limit", "Buy Stop", "Sell Stop".
[[nodiscard]] std::string_view draft_order_label(DraftOrderType type) noexcept;
[[nodiscard]] constexpr bool is_market_draft(DraftOrderType type) noexcept {
    return type == DraftOrderType::MARKET_BUY || type == DraftOrderType::MARKET_SELL;
}
[[nodiscard]] constexpr bool is_pending_draft(DraftOrderType type) noexcept { return !is_market_draft(type); }
//! MARKET_SELL for "SELL" in any case, MARKET_BUY for anything else.
[[nodiscard]] DraftOrderType draft_type_from_direction(std::string_view direction);
//! Throws core::ValueError "'{text}' is not a valid DraftOrderType".
[[nodiscard]] DraftOrderType parse_draft_order_type(std::string_view text);

struct DraftOrder {
    DraftOrderType type = DraftOrderType::MARKET_BUY;
    std::string direction = "BUY";
    std::optional<double> pending_sl;
    std::optional<double> pending_tp;
    //! "risk" sizes from the risk percent; anything else sizes like "fixed".
    std::string sizing_mode = std::string(SIZING_MODE_RISK);
    double fixed_lots = 0.01;
    std::optional<double> calculated_lots;
    std::optional<double> raw_calculated_lots;
    double risk_percent = 1.0;
    double risk_target_amount = 0.0;
    double risk_amount = 0.0;
    std::optional<double> stop_pips;
    std::optional<double> rr;
    double account_conversion_rate = 1.0;
    std::string calculation_error;

    //! A market buy draft.
    DraftOrder() = default;
    //! Reconciles type and direction: a MARKET_BUY type with a direction
    //! other than "BUY" becomes the market draft of that direction; otherwise
    //! the direction follows the type.
    explicit DraftOrder(DraftOrderType type, std::string_view direction = "BUY");
    //! The same with the type's value; throws core::ValueError for an unknown type.
    explicit DraftOrder(std::string_view type, std::string_view direction = "BUY");

    //! "Draft " and the type's label.
    [[nodiscard]] std::string title() const;
    [[nodiscard]] bool is_market() const noexcept { return is_market_draft(type); }
    [[nodiscard]] bool is_pending() const noexcept { return is_pending_draft(type); }

    void set_type(DraftOrderType order_type);
    //! Throws core::ValueError for an unknown type.
    void set_type(std::string_view order_type);
    //! Always a market draft of that direction, also from a pending type.
    void set_direction(std::string_view new_direction);
    void reset();
    //! Both levels and the calculated results.
    void clear_levels();
    //! "sl" or "tp"; nothing removes the level. Throws core::ValueError
    //! "Unknown draft level: {level}".
    void set_level(std::string_view level, std::optional<double> price);

    //! For a BUY draft the stop loss lies `distance_pips` pips below the entry
    //! and any other level above it; the other way round for a SELL draft.
    [[nodiscard]] double default_level(std::string_view level, double entry_price,
                                       double distance_pips = DEFAULT_PENDING_DISTANCE_PIPS,
                                       double pip_size = PIP_SIZE) const;
    double set_default_level(std::string_view level, double entry_price);

    //! The sizing calculation; results are left in the fields. A conversion
    //! rate that is not finite and positive is reported in `calculation_error`.
    //! A risk-sized quantity is rounded down to the quantity step (one unit of
    //! the last of `quantity_precision` decimals when none is given), so the
    //! money at the stop never exceeds the risk budget; commission is not in it.
    void recalculate(std::optional<double> entry_price, double balance,
                     std::optional<double> new_risk_percent = std::nullopt, double pip_size = PIP_SIZE,
                     double contract_multiplier = CONTRACT_SIZE, double minimum_quantity = 0.01,
                     std::optional<double> maximum_quantity = 100.0, int quantity_precision = 2,
                     bool supports_fraction = true, double conversion_rate = 1.0,
                     std::optional<double> quantity_step = std::nullopt);

    //! The calculated quantity in risk mode when there is one, else `fixed_lots`.
    [[nodiscard]] double execution_lots() const noexcept;
    //! The money at the take profit with `execution_lots()` at the last rate.
    [[nodiscard]] double reward_amount(std::optional<double> entry_price,
                                       double contract_multiplier = CONTRACT_SIZE) const noexcept;

private:
    [[nodiscard]] double reward_distance(double entry_price) const noexcept;
};

//! The largest whole number of `step`s not above `value` (within a rounding
//! error), written with `digits` decimals; `value` itself for a step that is
//! not positive.
[[nodiscard]] double floor_to_step(double value, double step, int digits);

//! `value` rounded to `digits` decimals, ties to even on the exact binary
//! value (0.125 gives 0.12, 2.675 gives 2.67).
[[nodiscard]] double round_half_even_double(double value, int digits);

}  // namespace tav::trading
