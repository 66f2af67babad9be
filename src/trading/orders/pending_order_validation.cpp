// trading/orders/pending_order_validation.cpp
#include "trading/orders/pending_order_validation.hpp"

#include "core/NumberText.hpp"

namespace tav::trading {

namespace {

std::string refusal(PendingOrderType type, std::string_view relation, std::string_view quote_name, double entry,
                    double quote) {
    const std::string label(pending_order_label(type));
    return "Invalid " + label + "\n" + label + " entry must be " + std::string(relation) + " the current " +
           std::string(quote_name) + " price.\nEntry: " + core::format_fixed(entry, 5) + "\nCurrent " +
           std::string(quote_name) + ": " + core::format_fixed(quote, 5);
}

}  // namespace

std::string buy_pending_validation_message(PendingOrderType order_type, double entry_price, double current_ask) {
    if (order_type == PendingOrderType::BUY_LIMIT && !(entry_price < current_ask)) {
        return refusal(order_type, "below", "Ask", entry_price, current_ask);
    }
    if (order_type == PendingOrderType::BUY_STOP && !(entry_price > current_ask)) {
        return refusal(order_type, "above", "Ask", entry_price, current_ask);
    }
    return {};
}

std::string buy_pending_validation_message(std::string_view order_type, double entry_price, double current_ask) {
    return buy_pending_validation_message(parse_pending_order_type(order_type), entry_price, current_ask);
}

std::string pending_order_validation_message(PendingOrderType order_type, double entry_price,
                                             std::optional<double> current_bid, std::optional<double> current_ask) {
    if (is_buy_pending_type(order_type)) {
        if (!current_ask) {
            return "No Ask price available";
        }
        return buy_pending_validation_message(order_type, entry_price, *current_ask);
    }
    if (!current_bid) {
        return "No Bid price available";
    }
    if (order_type == PendingOrderType::SELL_LIMIT && !(entry_price > *current_bid)) {
        return refusal(order_type, "above", "Bid", entry_price, *current_bid);
    }
    if (order_type == PendingOrderType::SELL_STOP && !(entry_price < *current_bid)) {
        return refusal(order_type, "below", "Bid", entry_price, *current_bid);
    }
    return {};
}

std::string pending_order_validation_message(std::string_view order_type, double entry_price,
                                             std::optional<double> current_bid, std::optional<double> current_ask) {
    return pending_order_validation_message(parse_pending_order_type(order_type), entry_price, current_bid,
                                            current_ask);
}

}  // namespace tav::trading
