// instruments/PriceInput.cpp
#include "instruments/PriceInput.hpp"

#include <cmath>

#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "core/NumberText.hpp"

namespace tav::instruments {

namespace {

enum class Refusal { NONE, NOT_NUMERIC, NOT_FINITE };

//! Text that names NaN or an infinity is a number, just not a finite one.
bool price_input_spells_non_finite(std::string_view text) {
    const auto number = core::parse_double(text);
    return number.has_value() && !std::isfinite(*number);
}

std::optional<core::Decimal> read(const std::variant<core::Decimal, double, std::string_view>& value,
                                  Refusal& refusal) noexcept {
    refusal = Refusal::NONE;
    if (const auto* amount = std::get_if<core::Decimal>(&value)) {
        return *amount;
    }
    if (const auto* number = std::get_if<double>(&value)) {
        if (!std::isfinite(*number)) {
            refusal = Refusal::NOT_FINITE;
            return std::nullopt;
        }
        try {
            return core::Decimal::from_double(*number);
        } catch (...) {
            refusal = Refusal::NOT_FINITE;
            return std::nullopt;
        }
    }
    const std::string_view text = core::trim_ascii(std::get<std::string_view>(value));
    if (auto parsed = core::Decimal::try_parse(text)) {
        return parsed;
    }
    refusal = price_input_spells_non_finite(text) ? Refusal::NOT_FINITE : Refusal::NOT_NUMERIC;
    return std::nullopt;
}

}  // namespace

core::Decimal PriceInput::decimal() const {
    Refusal refusal = Refusal::NONE;
    if (auto amount = read(value_, refusal)) {
        return *amount;
    }
    if (refusal == Refusal::NOT_FINITE) {
        throw core::ValueError("Price must be finite.");
    }
    throw core::ValueError("Price must be numeric.");
}

std::optional<core::Decimal> PriceInput::try_decimal() const noexcept {
    Refusal refusal = Refusal::NONE;
    return read(value_, refusal);
}

std::string PriceInput::text() const {
    if (const auto* amount = std::get_if<core::Decimal>(&value_)) {
        return amount->to_string();
    }
    if (const auto* number = std::get_if<double>(&value_)) {
        return core::shortest_repr(*number);
    }
    return std::string(std::get<std::string_view>(value_));
}

}  // namespace tav::instruments
