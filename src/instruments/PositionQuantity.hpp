// instruments/PositionQuantity.hpp
//
// The one quantity value of every trading model: an exact, finite,
// non-negative decimal amount without a unit. Whether 1 means one lot, one
// share, one contract or one coin is decided by the instrument and trading
// product that own the operation, never by the quantity.
//
// The amount keeps the exponent it was made with (1.10 stays 1.10, so a
// normalised quantity shows its precision), but every comparison is numeric.
// The persisted text drops that exponent again: "1.1", "100", "0.0000001", "0".
//
// Quantities arrive as decimals, floats, integers and texts (order tickets,
// stored forms, legacy float lot sizes). `QuantityInput` accepts all of them at
// one boundary and turns them into a decimal the same way everywhere: a float
// through its shortest round-trip text (0.1 is exactly 0.1), an integer
// exactly, a text as a decimal number (blanks around it ignored, exponents
// accepted).
#pragma once

#include <compare>
#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/Decimal.hpp"
#include "core/Json.hpp"
#include "core/SharedText.hpp"

namespace tav::instruments {

class PositionQuantity;

//! Any value a quantity may be made from. A parameter type: it may refer to
//! the caller's text, so it is never stored.
class QuantityInput {
public:
    QuantityInput(const PositionQuantity& quantity) noexcept;  // NOLINT(google-explicit-constructor)
    QuantityInput(const core::Decimal& amount) noexcept : value_(amount) {}  // NOLINT
    QuantityInput(double amount) noexcept : value_(amount) {}  // NOLINT
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    QuantityInput(T amount) noexcept : value_(core::Decimal(amount)) {}  // NOLINT
    QuantityInput(std::string_view text) noexcept : value_(text) {}  // NOLINT
    QuantityInput(const std::string& text) noexcept : value_(std::string_view(text)) {}  // NOLINT
    QuantityInput(const char* text) noexcept : value_(std::string_view(text)) {}  // NOLINT
    QuantityInput(const core::SharedText& text) noexcept : value_(std::string_view(text.str())) {}  // NOLINT
    QuantityInput(bool) = delete;

    //! The exact decimal, without the finiteness and sign checks. Nothing for a
    //! text that is no number and for NaN or an infinity.
    [[nodiscard]] std::optional<core::Decimal> try_decimal() const noexcept;

    //! The checked amount of a quantity. Throws core::ValueError "Position
    //! quantity must be finite.", "Position quantity cannot be negative." (in
    //! that order) or "Position quantity must be a decimal number, not '{text}'.".
    [[nodiscard]] core::Decimal quantity_amount() const;

private:
    std::variant<core::Decimal, double, std::string_view> value_;
};

class PositionQuantity {
public:
    //! Zero.
    PositionQuantity() noexcept = default;
    //! Throws the value errors of `QuantityInput::quantity_amount`.
    explicit PositionQuantity(const QuantityInput& amount);

    //! A quantity from a legacy float lot size, exactly as construction.
    [[nodiscard]] static PositionQuantity from_legacy_lot_size(double lot_size);

    [[nodiscard]] const core::Decimal& amount() const noexcept { return amount_; }
    [[nodiscard]] bool is_zero() const noexcept { return amount_.is_zero(); }

    //! The nearest double.
    [[nodiscard]] double to_float() const noexcept { return amount_.to_double(); }
    //! At most 28 significant digits, no trailing zeros, no exponent; zero is "0".
    [[nodiscard]] std::string to_persistence_value() const;
    //! The same text as `to_persistence_value`.
    [[nodiscard]] std::string to_string() const { return to_persistence_value(); }

    //! Numeric equality with any quantity input; an input that is no number
    //! (or NaN) is simply unequal. Never fails.
    [[nodiscard]] bool equals(const QuantityInput& other) const noexcept;

    friend bool operator==(const PositionQuantity& a, const PositionQuantity& b) noexcept {
        return a.amount_ == b.amount_;
    }
    friend bool operator==(const PositionQuantity& a, const QuantityInput& b) noexcept { return a.equals(b); }
    friend std::weak_ordering operator<=>(const PositionQuantity& a, const PositionQuantity& b) noexcept {
        return a.amount_ <=> b.amount_;
    }

private:
    struct Checked {};
    PositionQuantity(Checked, const core::Decimal& amount) noexcept : amount_(amount) {}
    friend class QuantityNormalizer;

    core::Decimal amount_;
};

//! A value of a stored form as a quantity input (it refers to the JSON text).
//! Throws core::ValueError "Position quantity must be a decimal number, not
//! {json}." for null, flags and containers.
[[nodiscard]] QuantityInput quantity_input(const core::Json& value);
//! `PositionQuantity(quantity_input(value))`.
[[nodiscard]] PositionQuantity quantity_from_json(const core::Json& value);

}  // namespace tav::instruments
