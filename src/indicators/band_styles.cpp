// indicators/band_styles.cpp
#include "indicators/band_styles.hpp"

#include <algorithm>

#include "indicators/setting_values.hpp"

namespace tav::indicators {

std::string_view band_default_color(std::string_view key) noexcept {
    for (const auto& [band, color] : BAND_DEFAULT_COLORS) {
        if (band == key) return color;
    }
    return BAND_DEFAULT_COLORS[0].second;
}

void initialize_band_styles(core::Json& settings) {
    for (std::string_view key : BAND_OUTPUT_KEYS) {
        const std::string prefix(key);
        seed_setting(settings, prefix + "_color", std::string(band_default_color(key)));
        seed_setting(settings, prefix + "_width", 2);
        seed_setting(settings, prefix + "_style", "solid");
    }
    if (!settings.contains("color")) settings["color"] = settings["middle_color"];
}

std::string band_color(const core::Json& settings, std::string_view key) {
    const core::Json* value = find_setting(settings, std::string(key) + "_color");
    if (value == nullptr || value->is_null()) return std::string(band_default_color(key));
    return setting_text(*value);
}

std::string band_style(const core::Json& settings, std::string_view key) {
    return normalized_line_style(find_setting(settings, std::string(key) + "_style"));
}

int band_width(const core::Json& settings, std::string_view key) {
    const core::Json* value = find_setting(settings, std::string(key) + "_width");
    if (value == nullptr) return 2;
    const auto converted = setting_to_integer(*value);
    if (!converted) return 2;
    return static_cast<int>(std::clamp<std::int64_t>(*converted, 1, 5));
}

}  // namespace tav::indicators
