// indicators/default_indicator_settings.hpp
//
// The settings a new indicator of each type starts from when it is added from
// the workspace, and the median of the workspace glue.
#pragma once

#include <string_view>
#include <vector>

#include "core/Json.hpp"

namespace tav::indicators {

//! A new settings map for `type_id`; every map also holds `width` 2 and `style` "solid".
[[nodiscard]] core::Json default_indicator_settings(std::string_view type_id);

//! The median of `values`: the middle one, or the mean of the two middle ones; `fallback` when empty.
[[nodiscard]] double median_value(std::vector<double> values, double fallback = 0.0);

}  // namespace tav::indicators
