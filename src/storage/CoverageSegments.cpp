// storage/CoverageSegments.cpp
#include "storage/CoverageSegments.hpp"

#include <algorithm>
#include <iterator>

#include "core/IsoTime.hpp"
#include "core/TimeZones.hpp"

namespace tav::storage {

std::chrono::sys_days candle_trading_day(std::int64_t epoch_us, bool aware, std::string_view timeframe,
                                         std::string_view zone) {
    const std::chrono::sys_time<std::chrono::microseconds> instant{std::chrono::microseconds{epoch_us}};
    static constexpr std::string_view DAILY[] = {"D1", "W1", "MN1", "MN", "1D", "1WK", "1MO"};
    const bool daily = std::find(std::begin(DAILY), std::end(DAILY), timeframe) != std::end(DAILY);
    const date::time_zone* local = daily && aware && !zone.empty() ? core::find_zone(zone) : nullptr;
    if (local == nullptr) {
        return std::chrono::floor<std::chrono::days>(instant);
    }
    return std::chrono::sys_days{
        std::chrono::floor<std::chrono::days>(core::utc_to_local(instant, *local)).time_since_epoch()};
}

std::chrono::days candle_period_days(std::string_view timeframe) noexcept {
    if (timeframe == "W1") {
        return std::chrono::days{7};
    }
    if (timeframe == "MN1" || timeframe == "MN") {
        return std::chrono::days{31};
    }
    return std::chrono::days{1};
}

void extend_coverage_segments(std::vector<CoverageSegment>& segments, CoverageSegment span, std::chrono::days period) {
    if (span.last < span.first) {
        std::swap(span.first, span.last);
    }
    if (segments.empty() || leaves_coverage_gap(segments.back().last + (period - std::chrono::days{1}), span.first)) {
        segments.push_back(span);
        return;
    }
    segments.back().last = std::max(segments.back().last, span.last);
}

std::vector<CoverageSegment> join_coverage_segments(std::vector<CoverageSegment> spans, std::chrono::days period) {
    for (CoverageSegment& span : spans) {
        if (span.last < span.first) {
            std::swap(span.first, span.last);
        }
    }
    std::sort(spans.begin(), spans.end(), [](const CoverageSegment& a, const CoverageSegment& b) {
        return a.first < b.first || (a.first == b.first && a.last < b.last);
    });
    std::vector<CoverageSegment> joined;
    for (const CoverageSegment& span : spans) {
        extend_coverage_segments(joined, span, period);
    }
    return joined;
}

std::string coverage_day_text(std::chrono::sys_days day) { return core::format_iso_date(day); }

std::optional<std::chrono::sys_days> read_coverage_day(std::string_view text) {
    // A stored date may carry a time after its day.
    return text.size() < 10 ? std::nullopt : core::parse_iso_date(text.substr(0, 10));
}

core::Json coverage_segments_to_json(std::span<const CoverageSegment> segments) {
    core::Json list = core::Json::array();
    for (const CoverageSegment& segment : segments) {
        list.push_back(core::Json{{"start_date", coverage_day_text(segment.first)},
                                  {"end_date", coverage_day_text(segment.last)}});
    }
    return list;
}

std::optional<std::vector<CoverageSegment>> coverage_segments_from_metadata(const core::Json& metadata) {
    const core::Json* list = metadata.is_object() ? core::find_key(metadata, COVERAGE_SEGMENTS_KEY) : nullptr;
    if (list == nullptr || !list->is_array() || list->empty()) {
        return std::nullopt;
    }
    std::vector<CoverageSegment> segments;
    for (const core::Json& item : *list) {
        const auto day = [&item](std::string_view key) -> std::optional<std::chrono::sys_days> {
            const core::Json* value = item.is_object() ? core::find_key(item, key) : nullptr;
            return value != nullptr && value->is_string() ? read_coverage_day(value->get<std::string>())
                                                          : std::nullopt;
        };
        const auto first = day("start_date");
        const auto last = day("end_date");
        if (!first || !last || *last < *first ||
            (!segments.empty() && !leaves_coverage_gap(segments.back().last, *first))) {
            return std::nullopt;
        }
        segments.push_back({*first, *last});
    }
    return segments;
}

std::string coverage_segments_text(std::span<const CoverageSegment> segments) {
    std::string text;
    for (const CoverageSegment& segment : segments) {
        text += (text.empty() ? "" : ", ") + coverage_day_text(segment.first) + " to " +
                coverage_day_text(segment.last);
    }
    return text;
}

}  // namespace tav::storage
