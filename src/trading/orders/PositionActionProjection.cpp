// trading/orders/PositionActionProjection.cpp
#include "trading/orders/PositionActionProjection.hpp"

#include <cmath>
#include <cstdint>

#include "instruments/PositionQuantity.hpp"
#include "trading/orders/PendingOrderActionProjection.hpp"
#include "trading/orders/order_values.hpp"

namespace tav::trading {

namespace {

core::Decimal action_exact(const instruments::QuantityInput& value) { return instruments::PositionQuantity(value).amount(); }

//! A presentation figure: whole numbers without a decimal point, as the
//! presentation gives them for share and contract quantities (a step of 1
//! reads "1", not "1.0"), others through their shortest text.
core::Decimal presentation_figure(double value) {
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15) {
        return action_exact(static_cast<std::int64_t>(value));
    }
    return action_exact(value);
}

//! The record's exact text when it has one, else its double.
core::Decimal text_or_number(const std::string& text, double number) {
    return text.empty() ? action_exact(number) : action_exact(text);
}

}  // namespace

PositionActionProjection PositionActionProjection::from_trade(const Trade& trade,
                                                              const instruments::TradeUiProjection& trade_ui,
                                                              std::optional<double> current_price) {
    PositionActionProjection view;
    view.position_id = trade.trade_id;
    view.symbol = trade_ui.symbol;
    view.market = trade_ui.market;
    view.exchange = trade_ui.exchange;
    view.product_type = trade_ui.product_name;
    view.side = order_values::upper(trade.direction);
    view.original_quantity = text_or_number(trade.original_quantity_exact, trade.initial_volume);
    view.remaining_quantity = text_or_number(trade.remaining_quantity_exact, trade.current_volume);
    view.closed_quantity = trade.closed_quantity_exact.empty() ? view.original_quantity - view.remaining_quantity
                                                               : action_exact(trade.closed_quantity_exact);
    view.quantity_label = trade_ui.quantity_label;
    view.quantity_step = presentation_figure(trade_ui.quantity_step);
    view.quantity_minimum = presentation_figure(trade_ui.quantity_minimum);
    view.quantity_precision = trade_ui.quantity_precision;
    view.price_precision = trade_ui.price_precision();
    view.supports_fraction = trade_ui.quantity_supports_fraction;
    view.entry_price = trade.entry_price;
    view.current_price = current_price;
    view.stop_loss = trade.stop_loss;
    view.take_profit = trade.take_profit;
    view.unrealized_pl = trade.profit;
    view.realized_pl = trade.realized_profit;
    view.margin_used = trade.required_margin;
    view.charges_accrued = trade.total_costs;
    view.open_time = trade.entry_time;
    view.account_currency = trade_ui.account_currency;

    const bool open = !trade.trade_id.empty() && order_values::upper(trade.status) == "OPEN" &&
                      view.remaining_quantity > core::Decimal(0);
    view.can_modify = open;
    view.can_partial_close = open;
    view.can_full_close = open;
    view.can_remove_sl = open && trade.stop_loss.has_value();
    view.can_remove_tp = open && trade.take_profit.has_value();
    view.validation_reason = open ? std::string() : std::string(POSITION_NOT_OPEN_REASON);
    view.order_number = trade.order_number();
    return view;
}

std::string PositionActionProjection::format_quantity(const core::Decimal& quantity) const {
    return format_exact_quantity(quantity, quantity_precision);
}

}  // namespace tav::trading
