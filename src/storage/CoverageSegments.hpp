// storage/CoverageSegments.hpp
//
// The spans of whole days a dataset actually holds. Data that stops and
// starts again only after a whole trading week without it (two imports years
// apart merged into one candle file, or two files of one symbol and timeframe
// listed as one dataset) holds two segments with a gap between them; shorter
// pauses (weekends, holidays, an exchange closed for a few sessions as after
// 11 September 2001, a missing hour) stay inside one segment. Trading days are
// the weekdays: no installed calendar knows every exchange's past closures,
// and a week without a single session is a gap on every market. This is the
// one rule the library, the candle publication, Verify, Repair and the setup
// wizard share.
//
// A candle file records its segments in its metadata under
// COVERAGE_SEGMENTS_KEY, as [{"start_date": "YYYY-MM-DD", "end_date":
// "YYYY-MM-DD"}, ...] ascending. The key is optional: a file without it holds
// one segment, from its "start_date" to its "end_date".
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/Json.hpp"

namespace tav::storage {

//! Data resuming only after this many weekdays without it leaves a gap.
inline constexpr int COVERAGE_GAP_WEEKDAYS = 5;

inline constexpr std::string_view COVERAGE_SEGMENTS_KEY = "coverage_segments";

//! The first and last day held, both included.
struct CoverageSegment {
    std::chrono::sys_days first;
    std::chrono::sys_days last;

    bool operator==(const CoverageSegment&) const = default;
};

//! The Monday-to-Friday days strictly after `first` and strictly before `last`.
[[nodiscard]] constexpr int weekdays_between(std::chrono::sys_days first, std::chrono::sys_days last) noexcept {
    const int between = static_cast<int>((last - first).count()) - 1;
    if (between <= 0) {
        return 0;
    }
    int weekdays = between / 7 * 5;
    // The days of the last part week, from the day after `first` on.
    unsigned day = std::chrono::weekday{first + std::chrono::days{1}}.c_encoding();  // Sunday 0
    for (int left = between % 7; left > 0; --left, day = (day + 1) % 7) {
        weekdays += day != 0 && day != 6 ? 1 : 0;
    }
    return weekdays;
}

//! The rule: data last held on `last_held` and held again from `resumes`
//! leaves a gap when a whole trading week lies between them.
[[nodiscard]] constexpr bool leaves_coverage_gap(std::chrono::sys_days last_held,
                                                 std::chrono::sys_days resumes) noexcept {
    return weekdays_between(last_held, resumes) >= COVERAGE_GAP_WEEKDAYS;
}

//! The days one candle of a timeframe (upper case) holds from the day it
//! opens: 7 for "W1", 31 for "MN1" (its longest month), 1 for every other.
[[nodiscard]] std::chrono::days candle_period_days(std::string_view timeframe) noexcept;

//! The day a candle of `timeframe` opens on, as its market names that day:
//! for daily and longer candles ("D1", "W1", "MN1", "1D", "1WK", "1MO") of an
//! aware time, its date in `zone` (a bar of an exchange east of UTC opens the
//! evening before in UTC), for every other candle the date of its time as
//! stored. An unknown or empty zone reads as UTC.
[[nodiscard]] std::chrono::sys_days candle_trading_day(std::int64_t epoch_us, bool aware, std::string_view timeframe,
                                                       std::string_view zone);

//! Adds a span to ascending segments: it joins the last one unless the rule
//! finds a gap between that one's data and the span. Days are candle open
//! days, and a candle holds `period` days (candle_period_days), so weekly
//! candles a week apart leave no gap. The span must not start before the last
//! segment's first day (rows in time order).
void extend_coverage_segments(std::vector<CoverageSegment>& segments, CoverageSegment span,
                              std::chrono::days period = std::chrono::days{1});

//! The segments of spans in any order, joined as above.
[[nodiscard]] std::vector<CoverageSegment> join_coverage_segments(std::vector<CoverageSegment> spans,
                                                                  std::chrono::days period = std::chrono::days{1});

//! "YYYY-MM-DD".
[[nodiscard]] std::string coverage_day_text(std::chrono::sys_days day);
//! The day of a text that starts with "YYYY-MM-DD"; nothing otherwise.
[[nodiscard]] std::optional<std::chrono::sys_days> read_coverage_day(std::string_view text);

//! The metadata form of segments.
[[nodiscard]] core::Json coverage_segments_to_json(std::span<const CoverageSegment> segments);
//! The segments a metadata object records: nothing when it has no
//! COVERAGE_SEGMENTS_KEY, or when the key's value is not a non-empty list of
//! readable, ascending spans each a gap apart (such a value
//! says nothing reliable, and the file counts as one segment).
[[nodiscard]] std::optional<std::vector<CoverageSegment>> coverage_segments_from_metadata(
    const core::Json& metadata);

//! "2019-02-04 to 2019-02-05, 2024-09-15 to 2024-09-20".
[[nodiscard]] std::string coverage_segments_text(std::span<const CoverageSegment> segments);

}  // namespace tav::storage
