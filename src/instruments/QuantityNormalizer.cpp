// instruments/QuantityNormalizer.cpp
#include "instruments/QuantityNormalizer.hpp"

#include <algorithm>

#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "core/NumberText.hpp"

namespace tav::instruments {

namespace {

//! Whether the value has no fractional part, read from its digits (a remainder
//! would overflow the 28-digit quotient of large amounts).
bool is_whole(const core::Decimal& value) noexcept {
    if (value.exponent() >= 0 || value.is_zero()) {
        return true;
    }
    core::Decimal::Coefficient coefficient = value.coefficient();
    for (std::int32_t digit = value.exponent(); digit < 0; ++digit) {
        if (coefficient % 10 != 0) {
            return false;
        }
        coefficient /= 10;
    }
    return true;
}

}  // namespace

core::Decimal QuantityNormalizer::normalized_amount(const core::Decimal& amount) const {
    const core::Decimal& step = specification_.step().amount();
    try {
        const core::Decimal steps = (amount / step).quantize(0, core::Rounding::HALF_UP);
        return (steps * step).quantize(-specification_.decimal_precision(), core::Rounding::HALF_UP);
    } catch (const core::ValueError&) {
        // More whole steps or places than 28 digits hold: say so instead of
        // passing the arithmetic's own wording to an order ticket.
        throw core::ValueError("Position quantity " + amount.normalized_string() +
                               " is too large to normalise exactly.");
    }
}

PositionQuantity QuantityNormalizer::normalize(const QuantityInput& quantity) const {
    return PositionQuantity(PositionQuantity::Checked{}, normalized_amount(quantity.quantity_amount()));
}

QuantityValidationResult QuantityNormalizer::validate(const QuantityInput& input) const {
    QuantityValidationResult result;
    result.quantity = PositionQuantity(PositionQuantity::Checked{}, input.quantity_amount());
    result.normalized = PositionQuantity(PositionQuantity::Checked{}, normalized_amount(result.quantity.amount()));
    const core::Decimal& amount = result.quantity.amount();
    const auto& maximum = specification_.maximum();
    if (amount < specification_.minimum().amount()) {
        result.reason = BELOW_MINIMUM;
    } else if (maximum && amount > maximum->amount()) {
        result.reason = ABOVE_MAXIMUM;
    } else if (!specification_.supports_fraction() && !is_whole(amount)) {
        result.reason = FRACTION_NOT_SUPPORTED;
    } else if (result.normalized.amount() != amount) {
        result.reason = STEP_MISMATCH;
    } else {
        result.is_valid = true;
    }
    return result;
}

int QuantityNormalizer::compare(const QuantityInput& left, const QuantityInput& right) const {
    const core::Decimal a = left.quantity_amount();
    const core::Decimal b = right.quantity_amount();
    return (a > b) - (a < b);
}

PositionQuantity QuantityNormalizer::increment(const QuantityInput& quantity) const {
    return PositionQuantity(PositionQuantity::Checked{}, quantity.quantity_amount() + specification_.step().amount());
}

PositionQuantity QuantityNormalizer::decrement(const QuantityInput& quantity) const {
    const core::Decimal lower = quantity.quantity_amount() - specification_.step().amount();
    return lower.sign() <= 0 ? PositionQuantity() : PositionQuantity(PositionQuantity::Checked{}, lower);
}

std::string QuantityNormalizer::display(const QuantityInput& quantity) const {
    const double number = normalize(quantity).to_float();
    const std::string text =
        core::format_fixed(number, std::max(0, specification_.display_precision())) + " " +
        specification_.display_suffix();
    return std::string(core::trim_ascii(text));
}

}  // namespace tav::instruments
