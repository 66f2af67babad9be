// indicators/band_styles.hpp
//
// The per-line style settings shared by the three-line band calculators
// (Bollinger Bands, Donchian Channel, Keltner Channel).
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "core/Json.hpp"

namespace tav::indicators {

//! The band output keys, in drawing order.
inline constexpr std::array<std::string_view, 3> BAND_OUTPUT_KEYS{"upper", "middle", "lower"};

//! Band key -> the colour its line has until the user picks another.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 3> BAND_DEFAULT_COLORS{{
    {"upper", "#60A5FA"},
    {"middle", "#FACC15"},
    {"lower", "#60A5FA"},
}};

//! The default colour of a band key; a key that is not a band reads as an outer line ("#60A5FA").
[[nodiscard]] std::string_view band_default_color(std::string_view key) noexcept;

//! Seeds "<key>_color", "<key>_width" 2 and "<key>_style" "solid" for every band key
//! when absent, then `color` from `middle_color` when absent.
void initialize_band_styles(core::Json& settings);

//! The setting "<key>_color" as text, else the key's default colour.
[[nodiscard]] std::string band_color(const core::Json& settings, std::string_view key);
//! The setting "<key>_style" in lower case when a known style, else "solid".
[[nodiscard]] std::string band_style(const core::Json& settings, std::string_view key);
//! The setting "<key>_width" as a whole number within 1..5; 2 when absent or unreadable.
[[nodiscard]] int band_width(const core::Json& settings, std::string_view key);

}  // namespace tav::indicators
