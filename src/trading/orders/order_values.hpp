// trading/orders/order_values.hpp
//
// Reading the loosely typed values of stored order forms and mappings, and
// the small text rules the order models share. A stored value that is
// missing, null or the empty text counts as absent everywhere in these forms.
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "core/Json.hpp"
#include "storage/TimeValue.hpp"

namespace tav::trading::order_values {

//! The member `key` when it is present, not null and not "", else nullptr.
[[nodiscard]] const core::Json* present(const core::Json& object, std::string_view key) noexcept;

//! A JSON number, or a text that reads as one. Throws core::ValueError
//! "'{key}' must be a number, not {json}." for anything else.
[[nodiscard]] double to_double(const core::Json& value, std::string_view key);
//! `to_double` of a present member, else nothing.
[[nodiscard]] std::optional<double> optional_number(const core::Json& object, std::string_view key);

//! A text as it is, a whole number in digits, a float in its shortest form,
//! anything else as its compact JSON text.
[[nodiscard]] std::string to_text(const core::Json& value);

//! A stored time as a boundary time value (texts and numbers; anything else
//! becomes a text of its JSON form, which no time reader accepts).
[[nodiscard]] storage::TimeValue to_time_value(const core::Json& value);

[[nodiscard]] std::string trimmed(std::string_view text);
[[nodiscard]] std::string upper(std::string_view text);
[[nodiscard]] std::string lower(std::string_view text);

//! The unqualified class name of an error ("RuntimeError"), for reports of
//! errors that carry no message.
[[nodiscard]] std::string error_kind_name(const std::exception& error);

}  // namespace tav::trading::order_values
