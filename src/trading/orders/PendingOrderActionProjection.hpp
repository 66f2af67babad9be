// trading/orders/PendingOrderActionProjection.hpp
//
// The read-only view of one pending order that the terminal's order rows, the
// order details dialog and the report show, with the actions the order still
// allows. Built afresh from the order and the active instrument's trading
// presentation; it never changes the order.
#pragma once

#include <optional>
#include <string>

#include "core/Decimal.hpp"
#include "core/UtcTime.hpp"
#include "instruments/TradeUiProjection.hpp"
#include "trading/orders/PendingOrder.hpp"

namespace tav::trading {

struct PendingOrderActionProjection {
    std::string order_id;
    std::string symbol;
    std::string market;
    std::string exchange;
    std::string product_type;
    std::string order_type;
    std::string side;
    core::Decimal quantity;
    std::string quantity_label;
    int quantity_precision = 0;
    core::Decimal quantity_step;
    bool supports_fraction = false;
    //! Fraction digits of the instrument's prices.
    int price_precision = 5;
    double entry_price = 0.0;
    std::optional<double> stop_loss;
    std::optional<double> take_profit;
    std::optional<core::UtcTime> creation_time;
    //! Pending orders never expire, so this is always absent.
    std::optional<core::UtcTime> expiry;
    std::string trigger_state;
    std::string account_currency;
    //! "ready" while PENDING, else "terminal".
    std::string validation_state;
    bool can_modify = false;
    bool can_cancel = false;
    bool can_remove_sl = false;
    bool can_remove_tp = false;
    std::string order_number;

    //! Throws the quantity's core::ValueError for a quantity that cannot be
    //! made exact (negative, not a number).
    [[nodiscard]] static PendingOrderActionProjection from_order(const PendingOrder& order,
                                                                 const instruments::TradeUiProjection& trade_ui);

    //! `quantity` with exactly `quantity_precision` decimals.
    [[nodiscard]] std::string format_quantity() const;

    bool operator==(const PendingOrderActionProjection&) const = default;
};

//! An exact quantity with exactly `precision` decimals (ties to even), as the
//! terminal writes quantities.
[[nodiscard]] std::string format_exact_quantity(const core::Decimal& quantity, int precision);

}  // namespace tav::trading
