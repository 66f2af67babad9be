// indicator_engine_v2/SessionCalculator.cpp
#include "indicator_engine_v2/SessionCalculator.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "indicators/setting_values.hpp"

namespace tav::indicator_engine_v2 {

namespace {

using std::chrono::microseconds;

std::string two_digits(std::int64_t hour, std::int64_t minute) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(hour), static_cast<int>(minute));
    return text;
}

// Minutes since midnight of an "HH:MM" text the settings already normalised.
std::int64_t minute_of(const std::string& text) {
    const auto hour = indicators::setting_to_integer(core::Json(text.substr(0, 2))).value_or(0);
    const auto minute = indicators::setting_to_integer(core::Json(text.substr(3, 2))).value_or(0);
    return hour * 60 + minute;
}

}  // namespace

int coerce_session_alpha(const core::Json& value) {
    const auto number = indicators::setting_to_integer(value);
    if (!number) return 42;
    return static_cast<int>(std::clamp<std::int64_t>(*number, 0, 255));
}

std::string session_time_text_or(const core::Json& value, const std::string& fallback) {
    std::string text = value.is_string() ? value.get<std::string>() : indicators::setting_text(value);
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t colon = text.find(':', start);
        parts.push_back(text.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    const auto hour = indicators::setting_to_integer(core::Json(parts[0]));
    const auto minute = parts.size() > 1 ? indicators::setting_to_integer(core::Json(parts[1]))
                                         : std::optional<std::int64_t>(0);
    if (!hour || !minute || *hour < 0 || *hour > 23 || *minute < 0 || *minute > 59) return fallback;
    return two_digits(*hour, *minute);
}

std::optional<SessionOverlayData> UtcSessionCalculator::build_data(const core::CandleSeries* table,
                                                                   std::int64_t current_bar) const {
    if (!enabled_ || table == nullptr || table->empty()) return std::nullopt;
    const auto rows = static_cast<std::int64_t>(table->size());
    const std::int64_t revealed = std::clamp<std::int64_t>(current_bar, 0, rows);
    if (revealed == 0) return std::nullopt;

    const microseconds start{minute_of(session_time_text_or(core::Json(settings_.start_time), "07:00")) * 60'000'000};
    const microseconds end{minute_of(session_time_text_or(core::Json(settings_.end_time), "16:00")) * 60'000'000};
    const bool wraps = start > end;

    SessionOverlayData overlay;
    overlay.name = settings_.name;
    overlay.color = settings_.color;
    overlay.alpha = std::clamp(settings_.alpha, 0, 255);
    const auto times = table->times();
    std::int64_t run_start = -1;
    for (std::int64_t i = 0; i < revealed; ++i) {
        const auto time = times[static_cast<std::size_t>(i)];
        const microseconds of_day = time - std::chrono::floor<std::chrono::days>(time);
        const bool inside = wraps ? (of_day >= start || of_day < end) : (of_day >= start && of_day < end);
        if (inside) {
            if (run_start < 0) run_start = i;
        } else if (run_start >= 0) {
            overlay.ranges.emplace_back(run_start, i - 1);
            run_start = -1;
        }
    }
    if (run_start >= 0) overlay.ranges.emplace_back(run_start, revealed - 1);
    return overlay;
}

}  // namespace tav::indicator_engine_v2
