// challenge/StoredValues.hpp
//
// How the challenge readers turn stored JSON values into record fields. The
// stored forms were first written by a Python program and are read the way
// it read them: numbers may arrive as text ("5000"), integers are cut from
// floats, and every scalar has a text form. On top of that, money must be
// finite: a NaN or an infinity would make the next save unreadable.
#pragma once

#include <string>
#include <string_view>

#include "core/Json.hpp"

namespace tav::challenge {

//! float(value), finite. Throws core::TypeError for null and containers,
//! core::ValueError for text that is no number and for NaN or infinities.
[[nodiscard]] double stored_double(const core::Json& value);

//! int(value). Throws core::TypeError for null and containers, core::ValueError
//! for text that is no whole number and for floats out of range.
[[nodiscard]] int stored_int(const core::Json& value);

//! str(value): text as is, "" for null, numbers and flags as Python writes them.
[[nodiscard]] std::string stored_string(const core::Json& value);

//! The text of `value`, or `fallback` when that text is empty (null included).
[[nodiscard]] std::string stored_string_or(const core::Json& value, std::string_view fallback);

//! The value as an error message quotes it: text in single quotes, anything else plain.
[[nodiscard]] std::string quoted_value(const core::Json& value);

//! `text` with ASCII letters upper-cased.
[[nodiscard]] std::string ascii_upper(std::string_view text);

//! Whether `a` and `b` are equal but for the case of ASCII letters.
[[nodiscard]] bool equals_ignoring_case(std::string_view a, std::string_view b) noexcept;

}  // namespace tav::challenge
