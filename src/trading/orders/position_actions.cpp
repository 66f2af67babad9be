// trading/orders/position_actions.cpp
#include "trading/orders/position_actions.hpp"

#include "core/Errors.hpp"
#include "trading/orders/order_values.hpp"

namespace tav::trading {

namespace {

using core::Decimal;

enum class Reading { OK, UNREADABLE, NOT_FINITE };

//! A price read through its text. Non-finite values read (as a decimal
//! reader would read "nan" or "inf") but are no usable price.
Reading read_price(const instruments::PriceInput& value, Decimal& out) {
    try {
        out = value.decimal();
        return Reading::OK;
    } catch (const core::ValueError& error) {
        return std::string_view(error.what()) == "Price must be finite." ? Reading::NOT_FINITE : Reading::UNREADABLE;
    }
}

PositionProtectiveLevelValidation accept() { return {true, {}}; }
PositionProtectiveLevelValidation refuse(std::string reason) { return {false, std::move(reason)}; }

std::string title_direction(const std::string& direction) { return direction == "BUY" ? "Buy" : "Sell"; }

}  // namespace

PositionProtectiveLevelValidation validate_position_protective_level(
    std::string_view direction, const instruments::PriceInput& entry_price, std::string_view level,
    const std::optional<instruments::PriceInput>& value) {
    const std::string kind = order_values::lower(order_values::trimmed(level));
    if (kind != "sl" && kind != "tp") {
        return refuse("Unknown protective level.");
    }
    if (!value) {
        return accept();
    }
    Decimal entry;
    Decimal price;
    const Reading entry_reading = read_price(entry_price, entry);
    const Reading value_reading = read_price(*value, price);
    if (entry_reading == Reading::UNREADABLE || value_reading == Reading::UNREADABLE) {
        return refuse("Protective level must be numeric.");
    }
    if (entry_reading != Reading::OK || value_reading != Reading::OK || !(entry > Decimal(0)) ||
        !(price > Decimal(0))) {
        return refuse("Protective level must be a positive finite price.");
    }
    const std::string side = order_values::upper(order_values::trimmed(direction));
    if (side != "BUY" && side != "SELL") {
        return refuse("Position direction is unavailable.");
    }
    const bool stop = kind == "sl";
    // A buy stop and a sell target lie below the entry; the others above.
    const bool below = (side == "BUY") == stop;
    if (below ? price < entry : price > entry) {
        return accept();
    }
    return refuse(title_direction(side) + (stop ? " Stop Loss" : " Take Profit") + " must be " +
                  (below ? "below" : "above") + " the entry price.");
}

PositionProtectiveLevelValidation validate_open_position_protective_level(
    std::string_view direction, const instruments::PriceInput& entry_price,
    const std::optional<instruments::PriceInput>& current_market_price, std::string_view level,
    const std::optional<instruments::PriceInput>& value) {
    const std::string kind = order_values::lower(order_values::trimmed(level));
    if (kind != "sl") {
        return validate_position_protective_level(direction, entry_price, kind, value);
    }
    if (!value) {
        return accept();
    }
    Decimal market;
    Decimal price;
    const Reading market_reading = current_market_price ? read_price(*current_market_price, market)
                                                        : Reading::UNREADABLE;
    const Reading value_reading = read_price(*value, price);
    if (market_reading == Reading::UNREADABLE || value_reading == Reading::UNREADABLE) {
        return refuse("Stop Loss and current market price must be numeric.");
    }
    if (market_reading != Reading::OK || value_reading != Reading::OK || !(market > Decimal(0)) ||
        !(price > Decimal(0))) {
        return refuse("Stop Loss and current market price must be positive finite prices.");
    }
    const std::string side = order_values::upper(order_values::trimmed(direction));
    if (side == "BUY") {
        return price < market ? accept() : refuse("Buy Stop Loss must be below the current market price.");
    }
    if (side == "SELL") {
        return price > market ? accept() : refuse("Sell Stop Loss must be above the current market price.");
    }
    return refuse("Position direction is unavailable.");
}

PositionQuantityValidation validate_position_close_quantity(const instruments::QuantityInput& value,
                                                            const PositionActionProjection& projection) {
    PositionQuantityValidation result;
    std::optional<Decimal> requested = value.try_decimal();
    if (!requested) {
        // Either no number at all or a spelled non-finite one; the checked
        // reading tells which.
        try {
            (void)value.quantity_amount();
        } catch (const core::ValueError& error) {
            const bool not_finite = std::string_view(error.what()) == "Position quantity must be finite.";
            result.reason = not_finite ? "Close quantity must be finite." : "Close quantity must be numeric.";
            return result;
        }
        result.reason = "Close quantity must be numeric.";
        return result;
    }
    result.requested = requested;
    const Decimal zero(0);
    if (!(*requested > zero)) {
        result.reason = "Close quantity must be greater than zero.";
        return result;
    }
    if (*requested > projection.remaining_quantity) {
        result.reason = "Close quantity cannot exceed the remaining quantity.";
        return result;
    }
    if (!projection.supports_fraction && !(*requested % Decimal(1)).is_zero()) {
        result.reason = "Fractional shares are not supported.";
        return result;
    }
    if (projection.quantity_step > zero && !(*requested % projection.quantity_step).is_zero()) {
        result.reason = "Close quantity must align to the " + projection.quantity_step.to_string() + " step.";
        return result;
    }
    const Decimal remaining = projection.remaining_quantity - *requested;
    if (remaining > zero && remaining < projection.quantity_minimum) {
        result.remaining_after = remaining;
        result.reason = "Remaining quantity must be zero or at least " + projection.quantity_minimum.to_string() + ".";
        return result;
    }
    result.accepted = true;
    result.remaining_after = remaining;
    return result;
}

PositionCloseBatchResult close_positions_by_identity(
    const std::vector<std::string>& position_ids,
    const std::function<std::shared_ptr<Trade>(std::string_view)>& resolver,
    const std::function<bool(std::string_view)>& close_command,
    const std::function<std::string(const Trade&)>& context_validator) {
    PositionCloseBatchResult result;
    result.requested_ids = unique_identities(position_ids);
    for (const auto& identity : result.requested_ids) {
        const std::shared_ptr<Trade> position = resolver(identity);
        if (!position || order_values::upper(position->status) != "OPEN") {
            result.skipped.emplace_back(identity, std::string(POSITION_UNAVAILABLE_REASON));
            continue;
        }
        if (context_validator) {
            if (std::string reason = context_validator(*position); !reason.empty()) {
                result.skipped.emplace_back(identity, std::move(reason));
                continue;
            }
        }
        record_batch_command(result, identity, close_command, CLOSE_REJECTED_REASON);
    }
    return result;
}

}  // namespace tav::trading
