// journal/ui/TerminalFormat.hpp
//
// The texts the terminal panel shows for money, prices, quantities, margin
// levels and times. With a trade presentation the instrument's and the
// account's own formats apply; without one the fixed fallbacks do (2-decimal
// money without currency, 5-decimal prices, 2-decimal quantities). A value
// that cannot be formatted (NaN, an infinity, a text that is no number) never
// stops a table fill: it shows as VALUE_PLACEHOLDER.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/Decimal.hpp"
#include "core/UtcTime.hpp"
#include "instruments/PositionQuantity.hpp"
#include "instruments/PriceInput.hpp"
#include "storage/TimeValue.hpp"

namespace tav::instruments {
struct TradeUiProjection;
}

namespace tav::journal {

//! What a money, price or quantity cell shows for a value that has no text.
inline constexpr std::string_view VALUE_PLACEHOLDER = "—";
inline constexpr std::string_view NO_MARGIN_USED = "No margin used";
inline constexpr std::string_view MARGIN_UNAVAILABLE = "Unavailable";
inline constexpr std::string_view TERMINAL_TIME_FORMAT = "%Y-%m-%d %H:%M";

//! With a projection its `format_money` ("USD 1,000.00"); without, the exact
//! decimal with thousands commas and 2 decimals rounded half to even ("1,000.00").
[[nodiscard]] std::string terminal_money_text(const instruments::TradeUiProjection* projection,
                                              const instruments::PriceInput& value) noexcept;
//! Empty for no price; with a projection its `format_price`, else 5 decimals.
[[nodiscard]] std::string terminal_price_text(const instruments::TradeUiProjection* projection,
                                              const std::optional<instruments::PriceInput>& value) noexcept;
//! With a projection its `format_quantity`, else 2 decimals.
[[nodiscard]] std::string terminal_quantity_text(const instruments::TradeUiProjection* projection,
                                                 const instruments::QuantityInput& value) noexcept;

//! "No margin used" for none or a value that is not finite, else "1,234.50%".
[[nodiscard]] std::string terminal_margin_level_text(std::optional<double> value) noexcept;
[[nodiscard]] std::string terminal_margin_level_text(const std::optional<core::Decimal>& value) noexcept;
//! A text: its number as above; "Unavailable" when it is no number.
[[nodiscard]] std::string terminal_margin_level_text(std::string_view value) noexcept;

//! Empty for nothing; the instant in the replay zone as "2024-03-01 14:05"
//! (a time without zone counts as UTC, an unknown zone as UTC); a value that
//! is no time shows its own text.
[[nodiscard]] std::string terminal_time_text(const storage::TimeValue& value, std::string_view replay_timezone) noexcept;
//! The first 16 characters of `terminal_time_text`.
[[nodiscard]] std::string terminal_date_only_text(const storage::TimeValue& value,
                                                  std::string_view replay_timezone) noexcept;
//! Nothing for nothing (or no time); a time without zone taken as UTC; a zoned time converted.
[[nodiscard]] std::optional<core::UtcTime> terminal_as_utc(const storage::TimeValue& value) noexcept;

}  // namespace tav::journal
