// instruments/price_text.hpp
//
// The account money and spread texts of the trading workspace and terminal.
// Money is rounded to cents half away from zero, as the trading models round
// money; rupee amounts use Indian digit grouping (lakh and crore), every other
// currency groups by thousands.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/Decimal.hpp"
#include "instruments/Instrument.hpp"
#include "instruments/PriceInput.hpp"

namespace tav::instruments {

//! "{CURRENCY} {amount}" ("USD 1,234.50", "INR 1,23,45,678.90"); an empty
//! currency is "USD". Throws core::ValueError "Price must be numeric." or
//! "Price must be finite.".
[[nodiscard]] std::string format_account_money(const PriceInput& value, std::string_view currency);

//! A cents amount in Indian grouping: the last three whole digits, then groups
//! of two ("1,00,000.00"); a minus sign only when the amount is below zero.
[[nodiscard]] std::string indian_grouped_amount(const core::Decimal& amount);

//! The spread readout: the instrument's price precision, widened to the
//! spread's own significant decimals (up to 12) so that a spread finer than the
//! price grid does not show as zero. "—" when there is no spread. Throws as
//! `format_account_money`.
[[nodiscard]] std::string format_spread_value(const std::optional<PriceInput>& value, const Instrument& instrument);

}  // namespace tav::instruments
