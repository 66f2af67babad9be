// trading/execution_record_values.hpp
//
// The value rules the execution records share when they are built from or
// written to their mapping forms.
//
// - Optional decimal: null or empty text is absent; a number becomes the exact
//   decimal of its shortest text, a text the decimal it spells.
// - Optional date-time: null or empty text is absent; anything else is ISO
//   8601 text. Instants are kept in UTC; a text without offset counts as UTC.
// - Persisted: decimals as plain text with their digits as held ("1.50"),
//   quantities as their persistence text ("1.5"), instants as full-precision
//   ISO text with "+00:00", sets as sorted lists.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/Decimal.hpp"
#include "core/Json.hpp"
#include "core/UtcTime.hpp"

namespace tav::trading::record_values {

//! Throws core::ValueError for a value that is no decimal.
[[nodiscard]] std::optional<core::Decimal> optional_decimal(const core::Json& value);
//! Throws core::ValueError "Invalid ISO 8601 date-time: '{text}'." for a bad text or a non-text.
[[nodiscard]] std::optional<core::UtcTime> optional_datetime(const core::Json& value);
//! The value under `key` by the rules above; a missing key is absent.
[[nodiscard]] std::optional<core::Decimal> optional_decimal_at(const core::Json& object, std::string_view key);
[[nodiscard]] std::optional<core::UtcTime> optional_datetime_at(const core::Json& object, std::string_view key);
//! The text under `key`, empty when missing or null.
[[nodiscard]] std::string text_at(const core::Json& object, std::string_view key);
//! The text under a required `key` (core::KeyError "'{key}'" when missing).
[[nodiscard]] std::string required_text_at(const core::Json& object, std::string_view key);
//! The texts of the list under `key`, empty when missing or null.
[[nodiscard]] std::vector<std::string> texts_at(const core::Json& object, std::string_view key);
//! A required instant: core::KeyError "'{key}'" when missing, ValueError when unreadable.
[[nodiscard]] core::UtcTime required_datetime_at(const core::Json& object, std::string_view key);

[[nodiscard]] std::string iso_datetime_text(core::UtcTime instant);
[[nodiscard]] core::Json persisted(const std::optional<core::Decimal>& value);
[[nodiscard]] core::Json persisted(const std::optional<core::UtcTime>& value);
[[nodiscard]] core::Json persisted(const std::set<std::string>& values);

}  // namespace tav::trading::record_values
