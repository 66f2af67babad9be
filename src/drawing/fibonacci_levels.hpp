// drawing/fibonacci_levels.hpp
//
// The level rules the Fibonacci retracement and extension share: the key and
// label of a ratio, the validation of a level list, and reading a level list
// from named values or a serialised form.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Json.hpp"

namespace tav::drawing::fibonacci_levels {

//! The ratio in fixed point with 6 decimals, trailing zeros and a bare point
//! dropped, "-" written "neg" and "." written "_": 0.236 -> "0_236",
//! 1.0 -> "1", -0.272 -> "neg0_272". Ratios equal to 6 decimals share a key.
[[nodiscard]] std::string level_key(double ratio);

//! ratio × 100 in printf's %g form followed by "%": 0.618 -> "61.8%",
//! 10000 -> "1e+06%".
[[nodiscard]] std::string level_label(double ratio);

//! The values with repeats dropped, ascending. ValueError "Fibonacci levels
//! must be finite" for a non-finite value, "<tool_name> requires at least one
//! enabled level" for an empty list.
[[nodiscard]] std::vector<double> validated(const std::vector<double>& values, std::string_view tool_name);

//! The numbers of a JSON list; nullopt for an absent, null or empty list.
//! ValueError "Fibonacci levels must be numbers" for anything else.
[[nodiscard]] std::optional<std::vector<double>> read_list(const core::Json* value);

//! The "enabled_levels" of a factory's named values: `defaults` when absent
//! or null. An explicit empty list stays empty, for validation to refuse.
[[nodiscard]] std::vector<double> named_list(const core::Json& values, const std::vector<double>& defaults);

//! The stored form `base` with "enabled_levels" placed just before its
//! "appearance" member, where both Fibonacci tools keep their level list.
[[nodiscard]] core::Json with_enabled_levels(const core::Json& base, const std::vector<double>& enabled_levels);

}  // namespace tav::drawing::fibonacci_levels
