// indicators/setting_values.hpp
//
// How indicator settings are read. Settings come from files written by older
// versions and from dialogs, so every reader is total: a value it cannot use
// gives a fall-back, never an exception.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/Json.hpp"

namespace tav::indicators {

//! The three line style names, in dialog order.
inline constexpr std::array<std::string_view, 3> LINE_STYLES{"solid", "dashed", "dotted"};

//! Integers as they are (true/false as 1/0), finite reals cut toward zero,
//! text only when it is an integer literal (white space around, a sign, single
//! '_' between digits); anything else is nullopt. Out-of-range values saturate.
[[nodiscard]] std::optional<std::int64_t> setting_to_integer(const core::Json& value);

//! `setting_to_integer` narrowed to int and raised to `minimum`; `fallback` when unconvertible.
[[nodiscard]] int setting_to_int_at_least(const core::Json* value, int minimum, int fallback);

//! Any number (true/false as 1/0) or numeric text; nullopt otherwise.
[[nodiscard]] std::optional<double> setting_to_double(const core::Json& value);

//! `setting_to_double` raised to at least 0.0; `fallback` when absent, unconvertible or not finite.
[[nodiscard]] double setting_to_non_negative(const core::Json* value, double fallback);

//! The truth value of a setting: false for null, false, 0, 0.0, "" and empty containers.
[[nodiscard]] bool setting_truth(const core::Json& value);

//! The text of a setting: a string as it is, numbers as written in files
//! (10, 2.5), true/false as "True"/"False", null as "None".
[[nodiscard]] std::string setting_text(const core::Json& value);

//! The style in lower case when it is one of LINE_STYLES, else "solid".
[[nodiscard]] std::string normalized_line_style(const core::Json* value);

//! The member `key` of a settings object, or nullptr.
[[nodiscard]] const core::Json* find_setting(const core::Json& settings, std::string_view key) noexcept;

//! Sets `key` to `value` unless the settings already hold it.
void seed_setting(core::Json& settings, std::string_view key, core::Json value);

}  // namespace tav::indicators
