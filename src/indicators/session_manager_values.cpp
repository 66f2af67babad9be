// indicators/session_manager_values.cpp
#include "indicators/session_manager_values.hpp"

#include <chrono>
#include <cstdio>

#include "core/ColorText.hpp"
#include "core/IsoTime.hpp"
#include "core/Json.hpp"
#include "core/TimeZones.hpp"
#include "indicators/SessionIndicator.hpp"

namespace tav::indicators {

namespace {

using namespace std::chrono;

const date::time_zone& zone_or_utc(std::string_view name) {
    const date::time_zone* zone = core::find_zone(core::trim_ascii(name));
    return zone != nullptr ? *zone : core::utc_zone();
}

// Minutes since midnight of a normalisable time text, or -1.
int minutes_of(std::string_view text) {
    const std::string normal = SessionIndicator::_normalize_time_text(core::Json(std::string(text)), "");
    if (normal.empty()) return -1;
    return ((normal[0] - '0') * 10 + (normal[1] - '0')) * 60 + (normal[3] - '0') * 10 + (normal[4] - '0');
}

template <class Duration>
std::string hh_mm(Duration since_midnight) {
    const auto total = duration_cast<minutes>(since_midnight).count();
    char out[8];
    std::snprintf(out, sizeof out, "%02d:%02d", static_cast<int>(total / 60), static_cast<int>(total % 60));
    return out;
}

}  // namespace

std::string session_time_to_display(std::string_view utc_time, std::string_view zone, core::UtcTime reference) {
    const int minute = minutes_of(utc_time);
    if (minute < 0) return std::string(utc_time);
    const auto instant = floor<days>(reference) + minutes{minute};
    const auto local = core::utc_to_local(instant, zone_or_utc(zone));
    return hh_mm(local - floor<days>(local));
}

std::string session_time_to_utc(std::string_view display_time, std::string_view zone, core::UtcTime reference) {
    const int minute = minutes_of(display_time);
    if (minute < 0) return std::string(display_time);
    const date::time_zone& tz = zone_or_utc(zone);
    const auto local_reference = core::utc_to_local(reference, tz);
    const local_seconds entered{floor<days>(local_reference).time_since_epoch() + minutes{minute}};
    const auto instant = core::local_to_utc(entered, tz, core::LocalTimePolicy::EARLIER);
    const sys_seconds utc = instant.value_or(sys_seconds{entered.time_since_epoch()});
    return hh_mm(utc - floor<days>(utc));
}

std::string edited_session_time(std::string_view editor_time, std::string_view loaded_display_time,
                                std::string_view stored_utc_time, std::string_view zone, core::UtcTime reference) {
    if (minutes_of(editor_time) == minutes_of(loaded_display_time) && minutes_of(stored_utc_time) >= 0) {
        return std::string(stored_utc_time);
    }
    return session_time_to_utc(editor_time, zone, reference);
}

std::string style_sheet_color(std::string_view color, std::string_view fallback) {
    return std::string(core::is_strict_hex_color(color) ? color : fallback);
}

}  // namespace tav::indicators
