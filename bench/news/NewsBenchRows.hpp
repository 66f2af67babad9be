// news/NewsBenchRows.hpp
//
// Calendar rows for the news benchmarks: `count` distinct scheduled events over
// many dates, zones and titles, twenty a day, the shape of a weekly feed.
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "core/Json.hpp"
#include "news/FixtureNewsNormalizer.hpp"

namespace tav::news::bench {

inline std::vector<core::Json> calendar_rows(int count) {
    const std::array<const char*, 4> zones = {"America/New_York", "Europe/London", "Asia/Tokyo", "UTC"};
    const std::array<const char*, 4> impacts = {"High", "Medium", "Low", "Holiday"};
    std::vector<core::Json> rows;
    rows.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const int day = i / 20;
        char date[16];
        std::snprintf(date, sizeof date, "%04d-%02d-%02d", 2020 + day / 336, day % 336 / 28 + 1, day % 28 + 1);
        rows.push_back({{"provider_key", "Forex Factory"},
                        {"title", "Indicator " + std::to_string(i % 20) + " m/m"},
                        {"currency", "usd"},
                        {"country", "US"},
                        {"impact", impacts[static_cast<std::size_t>(i % 4)]},
                        {"time_status", "scheduled"},
                        {"local_date", date},
                        {"local_time", std::to_string(8 + i % 10) + ":30"},
                        {"source_timezone", zones[static_cast<std::size_t>(i % 4)]},
                        {"forecast", "1.5K"},
                        {"previous", "-0.2%"}});
    }
    return rows;
}

inline std::vector<NormalizedNewsEvent> normalize_all(const std::vector<core::Json>& rows) {
    const FixtureNewsNormalizer normalizer;
    ProviderNormalizationContext context;
    context.provider_key = "forex_factory";
    std::vector<NormalizedNewsEvent> events;
    events.reserve(rows.size());
    for (const core::Json& row : rows) {
        events.push_back(normalizer.normalize(row, context));
    }
    return events;
}

}  // namespace tav::news::bench
