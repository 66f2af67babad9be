// instruments/PriceInput.hpp
//
// Any value a price or money amount may be given as. Prices arrive as exact
// decimals from the trading models, as floats from the chart and as texts from
// inputs and stored forms; all of them become one exact decimal the same way:
// a float through its shortest round-trip text (0.1 is exactly 0.1), an
// integer exactly, a text as a decimal number (blanks around it ignored).
//
// A parameter type: it may refer to the caller's text, so it is never stored.
#pragma once

#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/Decimal.hpp"

namespace tav::instruments {

class PriceInput {
public:
    PriceInput(const core::Decimal& amount) noexcept : value_(amount) {}  // NOLINT(google-explicit-constructor)
    PriceInput(double amount) noexcept : value_(amount) {}                // NOLINT
    template <std::integral T>
    requires(!std::same_as<T, bool>) PriceInput(T amount)
    noexcept : value_(core::Decimal(amount)) {}                                       // NOLINT
    PriceInput(std::string_view text) noexcept : value_(text) {}                      // NOLINT
    PriceInput(const std::string& text) noexcept : value_(std::string_view(text)) {}  // NOLINT
    PriceInput(const char* text) noexcept : value_(std::string_view(text)) {}         // NOLINT
    PriceInput(bool) = delete;

    //! The exact decimal. Throws core::ValueError "Price must be numeric." for a
    //! text that is no number and "Price must be finite." for NaN or an infinity
    //! (as a float or spelled as text).
    [[nodiscard]] core::Decimal decimal() const;
    //! The exact decimal, or nothing where `decimal` would throw. Never fails.
    [[nodiscard]] std::optional<core::Decimal> try_decimal() const noexcept;
    //! The value as it was given, in text: a text as is, a float as its shortest
    //! text ("1.1", "100.0"), a decimal with the digits it holds.
    [[nodiscard]] std::string text() const;

private:
    std::variant<core::Decimal, double, std::string_view> value_;
};

}  // namespace tav::instruments
