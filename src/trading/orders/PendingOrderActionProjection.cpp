// trading/orders/PendingOrderActionProjection.cpp
#include "trading/orders/PendingOrderActionProjection.hpp"

#include <algorithm>

#include "instruments/PositionQuantity.hpp"

namespace tav::trading {

PendingOrderActionProjection PendingOrderActionProjection::from_order(const PendingOrder& order,
                                                                      const instruments::TradeUiProjection& trade_ui) {
    const bool pending = order.is_pending();
    PendingOrderActionProjection view;
    view.order_id = order.order_id();
    view.symbol = trade_ui.symbol;
    view.market = trade_ui.market;
    view.exchange = trade_ui.exchange;
    view.product_type = trade_ui.product_name;
    view.order_type = std::string(order.label());
    view.side = std::string(order.direction());
    view.quantity = instruments::PositionQuantity(order.lot_size).amount();
    view.quantity_label = trade_ui.quantity_label;
    view.quantity_precision = trade_ui.quantity_precision;
    view.price_precision = trade_ui.price_precision();
    view.quantity_step = instruments::PositionQuantity(trade_ui.quantity_step).amount();
    view.supports_fraction = trade_ui.quantity_supports_fraction;
    view.entry_price = order.entry_price;
    view.stop_loss = order.stop_loss;
    view.take_profit = order.take_profit;
    view.creation_time = order.created_at;
    view.trigger_state = std::string(core::enum_text(order.state));
    view.account_currency = trade_ui.account_currency;
    view.validation_state = pending ? "ready" : "terminal";
    view.can_modify = pending;
    view.can_cancel = pending;
    view.can_remove_sl = pending && order.stop_loss.has_value();
    view.can_remove_tp = pending && order.take_profit.has_value();
    view.order_number = order.order_number();
    return view;
}

std::string PendingOrderActionProjection::format_quantity() const {
    return format_exact_quantity(quantity, quantity_precision);
}

std::string format_exact_quantity(const core::Decimal& quantity, int precision) {
    return quantity.quantize(-std::max(0, precision), core::Rounding::HALF_EVEN).to_string();
}

}  // namespace tav::trading
