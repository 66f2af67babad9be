// trading/cost_money.hpp
//
// Money on the cost side is exact decimal, never double. A double enters
// through its shortest decimal text, so 0.1 is exactly 0.1 and not the binary
// value nearest to it; an integer stays an integer. `money_text` is the one
// persisted form: no exponent, no trailing zeros, whole numbers bare.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/Decimal.hpp"
#include "core/Json.hpp"

namespace tav::trading {

//! Versions of the three cost calculations, recorded in saved simulations
//! under "charge_engine_version", "tax_engine_version" and "financing_engine_version".
inline constexpr int CHARGE_ENGINE_VERSION = 1;
inline constexpr int TAX_ENGINE_VERSION = 1;
inline constexpr int FINANCING_ENGINE_VERSION = 1;

//! Anything a money value may be made from; `std::monostate` is the absent value.
using MoneyInput = std::variant<std::monostate, core::Decimal, double, std::int64_t, std::string>;

//! The exact value. Throws CostModelError "Invalid monetary value {value}."
//! (text in single quotes, numbers plain, None for absent) and "Monetary
//! values must be finite.". Negative values pass.
[[nodiscard]] core::Decimal money(const MoneyInput& value);
[[nodiscard]] inline core::Decimal money(const core::Decimal& value) { return value; }
[[nodiscard]] core::Decimal money(double value);
[[nodiscard]] core::Decimal money(std::string_view text);
[[nodiscard]] inline core::Decimal money(const char* text) { return money(std::string_view(text)); }
[[nodiscard]] inline core::Decimal money(const std::string& text) { return money(std::string_view(text)); }
//! A stored value: numbers and texts as above; null, flags and containers are invalid.
[[nodiscard]] core::Decimal money_from_json(const core::Json& value);

//! "5" for 5.00, "1000" for 1E+3, "1.5" for 1.50, "0" for -0.
[[nodiscard]] std::string money_text(const core::Decimal& value);

//! `value` rounded to `precision` places, ties away from zero.
[[nodiscard]] core::Decimal round_half_up(const core::Decimal& value, int precision);

//! Account money is kept to the cent, as the account shows it: the book adds
//! doubles, so a figure such as 200.00000000000017 is the 200.00 the account
//! booked, and every record, history row, journal entry and report carries
//! that amount rather than the binary noise.
inline constexpr int ACCOUNT_MONEY_PRECISION = 2;
//! `value` to the cent, ties away from zero; a value beyond 28 digits stays as it is.
[[nodiscard]] core::Decimal account_money(const core::Decimal& value);
//! A double of the book through its shortest text, to the cent; absent when not finite.
[[nodiscard]] std::optional<core::Decimal> account_money(double value) noexcept;
//! The double nearest to that amount; a value that is not finite stays as it is.
[[nodiscard]] double account_money_value(double value) noexcept;

//! Both currencies non-empty and equal ignoring case. Throws
//! CurrencyConversionRequiredError "Explicit matching currencies are required."
//! or "Currency conversion required: {left} -> {right}.".
void require_matching_currencies(std::string_view left, std::string_view right);

//! ASCII upper case.
[[nodiscard]] std::string upper_text(std::string_view text);

}  // namespace tav::trading
