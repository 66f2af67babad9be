// trading/orders/DraftOrder.cpp
#include "trading/orders/DraftOrder.hpp"

#include <algorithm>
#include <cmath>

#include "core/Errors.hpp"
#include "core/NumberText.hpp"
#include "trading/orders/order_values.hpp"

namespace tav::trading {

std::string_view draft_order_direction(DraftOrderType type) noexcept {
    return core::enum_text(type).find("SELL") != std::string_view::npos ? "SELL" : "BUY";
}

std::string_view draft_order_label(DraftOrderType type) noexcept {
    switch (type) {
        case DraftOrderType::MARKET_BUY: return "Buy";
        case DraftOrderType::MARKET_SELL: return "Sell";
        case DraftOrderType::BUY_LIMIT: return "Buy Limit";
        case DraftOrderType::SELL_LIMIT: return "Sell Limit";
        case DraftOrderType::BUY_STOP: return "Buy Stop";
        case DraftOrderType::SELL_STOP: return "Sell Stop";
    }
    return {};
}

DraftOrderType draft_type_from_direction(std::string_view direction) {
    return order_values::upper(direction) == "SELL" ? DraftOrderType::MARKET_SELL : DraftOrderType::MARKET_BUY;
}

DraftOrderType parse_draft_order_type(std::string_view text) {
    return core::parse_enum_strict<DraftOrderType>(text);
}

DraftOrder::DraftOrder(DraftOrderType order_type, std::string_view initial_direction) {
    if (order_type == DraftOrderType::MARKET_BUY && order_values::upper(initial_direction) != "BUY") {
        order_type = draft_type_from_direction(initial_direction);
    }
    set_type(order_type);
}

DraftOrder::DraftOrder(std::string_view order_type, std::string_view initial_direction)
    : DraftOrder(parse_draft_order_type(order_type), initial_direction) {}

std::string DraftOrder::title() const { return "Draft " + std::string(draft_order_label(type)); }

void DraftOrder::set_type(DraftOrderType order_type) {
    type = order_type;
    direction = std::string(draft_order_direction(order_type));
}

void DraftOrder::set_type(std::string_view order_type) { set_type(parse_draft_order_type(order_type)); }

void DraftOrder::set_direction(std::string_view new_direction) { set_type(draft_type_from_direction(new_direction)); }

void DraftOrder::reset() { *this = DraftOrder(); }

void DraftOrder::clear_levels() {
    pending_sl.reset();
    pending_tp.reset();
    calculated_lots.reset();
    raw_calculated_lots.reset();
    stop_pips.reset();
    rr.reset();
}

void DraftOrder::set_level(std::string_view level, std::optional<double> price) {
    if (level == "sl") {
        pending_sl = price;
    } else if (level == "tp") {
        pending_tp = price;
    } else {
        throw core::ValueError("Unknown draft level: " + std::string(level));
    }
}

double DraftOrder::default_level(std::string_view level, double entry_price, double distance_pips,
                                 double pip_size) const {
    const double distance = distance_pips * pip_size;
    const bool stop = level == "sl";
    if (direction == "SELL") {
        return stop ? entry_price + distance : entry_price - distance;
    }
    return stop ? entry_price - distance : entry_price + distance;
}

double DraftOrder::set_default_level(std::string_view level, double entry_price) {
    const double price = default_level(level, entry_price);
    set_level(level, price);
    return price;
}

double DraftOrder::reward_distance(double entry_price) const noexcept {
    if (!pending_tp) {
        return 0.0;
    }
    return direction == "SELL" ? std::max(0.0, entry_price - *pending_tp) : std::max(0.0, *pending_tp - entry_price);
}

void DraftOrder::recalculate(std::optional<double> entry_price, double balance, std::optional<double> new_risk_percent,
                             double pip_size, double contract_multiplier, double minimum_quantity,
                             std::optional<double> maximum_quantity, int quantity_precision, bool supports_fraction,
                             double conversion_rate, std::optional<double> quantity_step) {
    if (new_risk_percent) {
        risk_percent = *new_risk_percent;
    }
    risk_target_amount = balance * risk_percent / 100.0;
    risk_amount = 0.0;
    stop_pips.reset();
    rr.reset();
    calculated_lots.reset();
    raw_calculated_lots.reset();
    calculation_error.clear();

    account_conversion_rate = conversion_rate;
    if (!std::isfinite(conversion_rate) || !(conversion_rate > 0.0)) {
        calculation_error = std::string(CONVERSION_RATE_UNAVAILABLE);
        return;
    }
    if (!entry_price || !pending_sl) {
        return;
    }
    const double entry = *entry_price;
    const double stop_distance =
        direction == "SELL" ? std::max(0.0, *pending_sl - entry) : std::max(0.0, entry - *pending_sl);
    if (!(stop_distance > 0.0)) {
        return;
    }
    stop_pips = stop_distance / pip_size;
    const double risk_per_unit = stop_distance * contract_multiplier * conversion_rate;
    if (risk_per_unit > 0.0) {
        double executed = 0.0;
        if (sizing_mode == SIZING_MODE_RISK) {
            const double raw = risk_target_amount / risk_per_unit;
            raw_calculated_lots = raw;
            double quantity = raw;
            if (!(raw < minimum_quantity)) {
                const int digits = std::max(0, quantity_precision);
                const double step = !supports_fraction ? 1.0
                                    : quantity_step && *quantity_step > 0.0 ? *quantity_step
                                                                            : std::pow(10.0, -digits);
                quantity = floor_to_step(raw, step, supports_fraction ? digits : 0);
            }
            if (maximum_quantity) {
                quantity = std::min(quantity, *maximum_quantity);
            }
            calculated_lots = quantity;
            executed = quantity;
        } else {
            executed = fixed_lots;
        }
        risk_amount = std::max(0.0, risk_per_unit * std::max(0.0, executed));
    }
    if (pending_tp) {
        const double reward =
            reward_distance(entry) * std::max(0.0, execution_lots()) * contract_multiplier * conversion_rate;
        if (risk_amount > 0.0) {
            rr = reward / risk_amount;
        }
    }
}

double DraftOrder::execution_lots() const noexcept {
    if (sizing_mode == SIZING_MODE_RISK && calculated_lots) {
        return *calculated_lots;
    }
    return fixed_lots;
}

double DraftOrder::reward_amount(std::optional<double> entry_price, double contract_multiplier) const noexcept {
    if (!entry_price || !pending_tp) {
        return 0.0;
    }
    return reward_distance(*entry_price) * std::max(0.0, execution_lots()) * contract_multiplier *
           account_conversion_rate;
}

double floor_to_step(double value, double step, int digits) {
    if (!std::isfinite(value) || !std::isfinite(step) || !(step > 0.0)) return value;
    // A quotient a rounding error short of a whole number of steps is that
    // number: 0.3 is thirty steps of 0.01, not twenty-nine.
    const double steps = std::floor(value / step + 1e-9);
    return round_half_even_double(steps * step, digits);
}

double round_half_even_double(double value, int digits) {
    // printf rounds on the exact binary value with ties to even, which is
    // the rounding of a float to a number of decimals the panel expects.
    if (!std::isfinite(value) || digits > 30) {
        return value;
    }
    return core::parse_double(core::format_fixed(value, std::max(0, digits))).value_or(value);
}

}  // namespace tav::trading
