// instruments/stored_form_values.hpp
//
// How the readers of stored dictionary forms and dataset metadata turn JSON
// values into fields. The forms were first written by a Python program, so a
// value reads as it would there: an empty value is a false flag, any scalar
// has a text form, and a number may arrive as text ("0.01").
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/EnumText.hpp"
#include "core/Json.hpp"

namespace tav::instruments {

//! The member's truth value: `missing` when absent; false for null, 0, "" and empty containers.
[[nodiscard]] bool stored_flag(const core::Json& object, std::string_view key, bool missing);

//! The text form of a value: a string as is, "" for null or no value, "True"/"False",
//! numbers as Python writes them, containers as compact JSON.
[[nodiscard]] std::string stored_text(const core::Json* value);
//! The member's text form, or `fallback` when that is empty.
[[nodiscard]] std::string stored_text_or(const core::Json& object, std::string_view key, std::string_view fallback);

//! None for no value, null or empty text; otherwise the number it holds or spells.
//! Throws core::ValueError "could not convert string to float: '{text}'" or
//! "Expected a number, not {json}".
[[nodiscard]] std::optional<double> stored_number(const core::Json* value);
//! None for no value, null or empty text; otherwise the whole number (floats are
//! cut toward zero). Throws core::ValueError "invalid literal for int() with base
//! 10: '{text}'", "Expected a whole number, not {json}".
[[nodiscard]] std::optional<int> stored_whole_number(const core::Json* value);

//! The enumeration member the value's text names, `UNKNOWN` for anything else.
template <core::LenientTextEnum E>
[[nodiscard]] E stored_enum(const core::Json* value) {
    if (value == nullptr || !value->is_string()) {
        return E::UNKNOWN;
    }
    return core::parse_enum_lenient<E>(value->get_ref<const std::string&>());
}

}  // namespace tav::instruments
