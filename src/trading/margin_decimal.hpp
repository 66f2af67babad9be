// trading/margin_decimal.hpp
//
// The exact-decimal conventions of the margin model, in one place.
//
// Every amount, rate and quantity the margin model keeps is a core::Decimal.
// Values arrive in many forms (decimals, doubles from the account, stored
// texts and JSON numbers); `decimal_value` turns each into a finite decimal
// the same way: a decimal unchanged, anything else through its text form, so
// the double 0.1 is exactly 0.1 and never the binary value behind it.
// Intermediate arithmetic is the Decimal's own (28 significant digits, ties to
// even); results are rounded explicitly, half-up, to a profile's precision.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "core/Decimal.hpp"
#include "core/Json.hpp"

namespace tav::trading {

//! Any value a margin figure may be made from. A parameter type: it may refer
//! to the caller's text or JSON, so it is never stored.
class MarginValueInput {
public:
    MarginValueInput(const core::Decimal& value) noexcept : value_(value) {}  // NOLINT(google-explicit-constructor)
    MarginValueInput(double value) noexcept : value_(value) {}                // NOLINT(google-explicit-constructor)
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    MarginValueInput(T value) noexcept : value_(core::Decimal(value)) {}  // NOLINT(google-explicit-constructor)
    MarginValueInput(std::string_view text) noexcept : value_(text) {}    // NOLINT(google-explicit-constructor)
    MarginValueInput(const std::string& text) noexcept : value_(std::string_view(text)) {}  // NOLINT
    MarginValueInput(const char* text) noexcept : value_(std::string_view(text)) {}         // NOLINT
    MarginValueInput(const core::Json& value) noexcept : value_(&value) {}  // NOLINT(google-explicit-constructor)
    MarginValueInput(bool) = delete;

    //! The finite decimal. Throws MarginError "Invalid decimal value: {value}."
    //! (texts shown in single quotes) and "Margin values must be finite.".
    [[nodiscard]] core::Decimal decimal() const;

private:
    std::variant<core::Decimal, double, std::string_view, const core::Json*> value_;
};

//! `input.decimal()`.
[[nodiscard]] inline core::Decimal decimal_value(const MarginValueInput& input) { return input.decimal(); }

//! Plain notation, no exponent, no trailing zeros: "100" for 100.00 and 1E+2,
//! "0.2" for 0.20. Every decimal of a margin mapping form or display field is
//! written this way.
[[nodiscard]] std::string decimal_text(const MarginValueInput& input);

//! Rounded half-up (ties away from zero) to `precision` decimals.
[[nodiscard]] core::Decimal quantize_half_up(const core::Decimal& value, int precision);

//! Zero with `precision` decimals (0.00 at precision 2).
[[nodiscard]] core::Decimal zero_at(int precision);

}  // namespace tav::trading
