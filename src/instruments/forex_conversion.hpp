// instruments/forex_conversion.hpp
//
// The shared vocabulary of account-currency conversion: currency codes, pair
// symbols, rates, conversion times and file fingerprints.
//
// Two validators exist for currency codes because two families report them:
// conversions at run time raise CurrencyConversionError (a value error the
// trade engine turns into a rejection), session set-up raises
// ConversionContextError (which stops the launch). The rule is the same:
// trimmed, upper-cased, exactly three ASCII letters.
//
// Times are UTC instants at nanosecond resolution throughout; the C++ type
// already carries the zone, so "a value without a zone counts as UTC" only
// matters where times are read from text (`parse_conversion_time`).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "core/Decimal.hpp"
#include "core/UtcTime.hpp"

namespace tav::instruments {

class Instrument;

//! Longest route the currency graph builds and a saved manifest may hold.
inline constexpr int MAX_CONVERSION_HOPS = 3;
//! How far before the replay start an acquisition reaches back.
inline constexpr std::chrono::days CONVERSION_LOOKBACK{7};

//! A rate as callers hand it over: an exact decimal is used unchanged, a
//! float through its shortest decimal text, an integer exactly, text parsed.
using RateValue = std::variant<core::Decimal, double, std::int64_t, std::string>;

//! Trimmed, upper-cased, with every "/", "_" and "-" removed ("eur/usd" ->
//! "EURUSD"); blanks inside the text stay.
[[nodiscard]] std::string normalize_pair_symbol(std::string_view value);

//! The code of a conversion; CurrencyConversionError "Invalid currency code: 'x'.".
[[nodiscard]] std::string validate_currency_code(std::string_view value);

//! The code of a conversion set-up; ConversionContextError "Invalid currency code: 'x'.".
[[nodiscard]] std::string require_context_currency_code(std::string_view value);

//! A pair the currency graph may use: six letters whose halves differ, else
//! ConversionContextError "Invalid supported Forex pair: 'x'.".
[[nodiscard]] std::string require_supported_pair(std::string_view value);

//! True for six ASCII letters.
[[nodiscard]] bool is_six_letter_pair(std::string_view pair) noexcept;

//! The exact, finite, positive rate; CurrencyConversionError "Conversion rate
//! must be numeric." or "Conversion rate must be finite and positive.".
[[nodiscard]] core::Decimal validate_conversion_rate(const RateValue& value);

//! "YYYY-MM-DDTHH:MM:SS[.ffffff|.fffffffff]+00:00": no fraction for whole
//! seconds, six digits for whole microseconds, nine otherwise.
[[nodiscard]] std::string conversion_iso_text(core::UtcTimeNs instant);

//! An ISO 8601 date or date-time (surrounding blanks allowed); a text without
//! offset counts as UTC. Nullopt when unreadable or outside the nanosecond range.
[[nodiscard]] std::optional<core::UtcTimeNs> parse_conversion_time(std::string_view text) noexcept;

//! "2024-03-01 12:00:00 UTC".
[[nodiscard]] std::string conversion_required_at_text(core::UtcTimeNs instant);

//! "sha256-v1:{size}:{hex}": SHA-256 over the file's size in decimal ASCII
//! followed by its whole content, read in chunks of FINGERPRINT_CHUNK_BYTES.
//! OsError when the file cannot be read.
inline constexpr std::size_t FINGERPRINT_CHUNK_BYTES = 4194304;
[[nodiscard]] std::string file_fingerprint(const std::filesystem::path& path);

//! The absolute path with links followed; the file need not exist.
[[nodiscard]] std::filesystem::path resolved_path(const std::filesystem::path& path);

//! (base, quote) of a currency-pair instrument: the contract metadata's
//! "base_currency" and "quote_currency" (the quote falling back to the
//! instrument's currency), completed from a six-letter symbol (else the
//! instrument id); both validated as conversion codes.
[[nodiscard]] std::pair<std::string, std::string> forex_pair_currencies(const Instrument& instrument);

}  // namespace tav::instruments
