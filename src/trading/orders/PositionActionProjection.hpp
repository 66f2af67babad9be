// trading/orders/PositionActionProjection.hpp
//
// The read-only view of one position with the actions it allows, for the
// terminal's rows, the position details and partial-close dialogs and the
// report. Quantities are exact decimals made from the record's texts (or
// from its doubles where a record has no text). A position counts as open
// when it has an identity, its status is "OPEN" in any case and some
// quantity remains.
#pragma once

#include <optional>
#include <string>

#include "core/Decimal.hpp"
#include "core/UtcTime.hpp"
#include "instruments/TradeUiProjection.hpp"
#include "trading/Trade.hpp"

namespace tav::trading {

inline constexpr std::string_view POSITION_NOT_OPEN_REASON = "Position is no longer open.";

struct PositionActionProjection {
    std::string position_id;
    std::string symbol;
    std::string market;
    std::string exchange;
    std::string product_type;
    std::string side;
    core::Decimal original_quantity;
    core::Decimal remaining_quantity;
    core::Decimal closed_quantity;
    std::string quantity_label;
    core::Decimal quantity_step;
    core::Decimal quantity_minimum;
    int quantity_precision = 0;
    bool supports_fraction = false;
    //! Fraction digits of the instrument's prices.
    int price_precision = 5;
    double entry_price = 0.0;
    std::optional<double> current_price;
    std::optional<double> stop_loss;
    std::optional<double> take_profit;
    double unrealized_pl = 0.0;
    double realized_pl = 0.0;
    double margin_used = 0.0;
    double charges_accrued = 0.0;
    std::optional<core::UtcTime> open_time;
    std::string account_currency;
    bool can_modify = false;
    bool can_partial_close = false;
    bool can_full_close = false;
    bool can_remove_sl = false;
    bool can_remove_tp = false;
    //! Empty when open, else "Position is no longer open.".
    std::string validation_reason;
    std::string order_number;

    //! Throws the quantity's core::ValueError for a quantity text that cannot
    //! be made exact.
    [[nodiscard]] static PositionActionProjection from_trade(const Trade& trade,
                                                             const instruments::TradeUiProjection& trade_ui,
                                                             std::optional<double> current_price = std::nullopt);

    [[nodiscard]] bool is_open() const noexcept { return validation_reason.empty(); }
    //! `quantity` with exactly `quantity_precision` decimals.
    [[nodiscard]] std::string format_quantity(const core::Decimal& quantity) const;

    bool operator==(const PositionActionProjection&) const = default;
};

}  // namespace tav::trading
