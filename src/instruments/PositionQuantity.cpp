// instruments/PositionQuantity.cpp
#include "instruments/PositionQuantity.hpp"

#include <cmath>

#include "core/Errors.hpp"
#include "core/IsoTime.hpp"

namespace tav::instruments {

namespace {

constexpr const char* NOT_FINITE = "Position quantity must be finite.";
constexpr const char* NEGATIVE = "Position quantity cannot be negative.";

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool equals_ignoring_case(std::string_view text, std::string_view word) {
    if (text.size() != word.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (lower(text[i]) != word[i]) {
            return false;
        }
    }
    return true;
}

//! Whether a trimmed text spells a NaN or an infinity the way decimal readers
//! accept them ("NaN", "sNaN12", "-Infinity", "+inf"). The decimal type has no
//! such values, so they are told apart here to give the finiteness message.
bool spells_non_finite(std::string_view text) {
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        text.remove_prefix(1);
    }
    if (equals_ignoring_case(text, "inf") || equals_ignoring_case(text, "infinity")) {
        return true;
    }
    std::string_view head = text;
    if (!head.empty() && lower(head.front()) == 's') {
        head.remove_prefix(1);
    }
    if (head.size() < 3 || !equals_ignoring_case(head.substr(0, 3), "nan")) {
        return false;
    }
    for (const char c : head.substr(3)) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

//! Zero of either sign reads as zero, so the persisted text never shows "-0".
core::Decimal without_negative_zero(const core::Decimal& amount) {
    return amount.is_zero() && amount.is_negative() ? amount.abs() : amount;
}

}  // namespace

QuantityInput::QuantityInput(const PositionQuantity& quantity) noexcept : value_(quantity.amount()) {}

std::optional<core::Decimal> QuantityInput::try_decimal() const noexcept {
    if (const auto* decimal = std::get_if<core::Decimal>(&value_)) {
        return *decimal;
    }
    if (const auto* number = std::get_if<double>(&value_)) {
        if (!std::isfinite(*number)) {
            return std::nullopt;
        }
        try {
            return core::Decimal::from_double(*number);
        } catch (...) {
            return std::nullopt;
        }
    }
    return core::Decimal::try_parse(core::trim_ascii(std::get<std::string_view>(value_)));
}

core::Decimal QuantityInput::quantity_amount() const {
    core::Decimal amount;
    if (const auto* decimal = std::get_if<core::Decimal>(&value_)) {
        amount = *decimal;
    } else if (const auto* number = std::get_if<double>(&value_)) {
        if (!std::isfinite(*number)) {
            throw core::ValueError(NOT_FINITE);
        }
        amount = core::Decimal::from_double(*number);
    } else {
        const std::string_view text = core::trim_ascii(std::get<std::string_view>(value_));
        if (spells_non_finite(text)) {
            throw core::ValueError(NOT_FINITE);
        }
        const auto parsed = core::Decimal::try_parse(text);
        if (!parsed) {
            throw core::ValueError("Position quantity must be a decimal number, not '" +
                                   std::string(std::get<std::string_view>(value_)) + "'.");
        }
        amount = *parsed;
    }
    if (amount.sign() < 0) {
        throw core::ValueError(NEGATIVE);
    }
    return without_negative_zero(amount);
}

PositionQuantity::PositionQuantity(const QuantityInput& amount) : amount_(amount.quantity_amount()) {}

PositionQuantity PositionQuantity::from_legacy_lot_size(double lot_size) { return PositionQuantity(lot_size); }

std::string PositionQuantity::to_persistence_value() const {
    if (amount_.is_zero()) {
        return "0";
    }
    return amount_.normalized_string();
}

bool PositionQuantity::equals(const QuantityInput& other) const noexcept {
    const auto decimal = other.try_decimal();
    return decimal && *decimal == amount_;
}

QuantityInput quantity_input(const core::Json& value) {
    switch (value.type()) {
        case core::Json::value_t::number_integer:
            return QuantityInput(value.get<std::int64_t>());
        case core::Json::value_t::number_unsigned:
            return QuantityInput(value.get<std::uint64_t>());
        case core::Json::value_t::number_float:
            return QuantityInput(value.get<double>());
        case core::Json::value_t::string:
            return QuantityInput(std::string_view(value.get_ref<const std::string&>()));
        default:
            throw core::ValueError("Position quantity must be a decimal number, not " + core::dump_json(value) + ".");
    }
}

PositionQuantity quantity_from_json(const core::Json& value) { return PositionQuantity(quantity_input(value)); }

}  // namespace tav::instruments
