// replay/candle_timeframes.hpp
//
// The timeframes candles are built from ticks in, and their UTC buckets:
// fixed lengths counted from the UTC epoch (so H4 starts at 00:00, 04:00, ...
// UTC and D1 at 00:00 UTC), weeks from Monday 00:00 UTC, months from the first
// day 00:00 UTC. No market zone, session or calendar enters these buckets.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tav::replay {

enum class BucketKind { FIXED, WEEK, MONTH };

//! "fixed", "week", "month".
[[nodiscard]] std::string_view bucket_kind_text(BucketKind kind) noexcept;

struct TimeframeRule {
    std::string_view code;
    //! Bucket length; 0 for the calendar buckets.
    std::int64_t interval_ms = 0;
    BucketKind kind = BucketKind::FIXED;
};

inline constexpr std::int64_t DAY_MS = 86'400'000;
inline constexpr std::int64_t WEEK_MS = 7 * DAY_MS;

//! In the order of every timeframe list built from ticks.
inline constexpr std::array<TimeframeRule, 9> TIMEFRAME_RULES{{
    {"M1", 60'000, BucketKind::FIXED},
    {"M5", 300'000, BucketKind::FIXED},
    {"M15", 900'000, BucketKind::FIXED},
    {"M30", 1'800'000, BucketKind::FIXED},
    {"H1", 3'600'000, BucketKind::FIXED},
    {"H4", 14'400'000, BucketKind::FIXED},
    {"D1", DAY_MS, BucketKind::FIXED},
    {"W1", 0, BucketKind::WEEK},
    {"MN1", 0, BucketKind::MONTH},
}};

//! The nominal minutes of a timeframe (W1 10080, MN1 43200): what tells a
//! timeframe finer or coarser than a source, never a bucket length.
[[nodiscard]] constexpr std::int64_t timeframe_minutes(const TimeframeRule& rule) noexcept {
    switch (rule.kind) {
        case BucketKind::FIXED:
            return rule.interval_ms / 60'000;
        case BucketKind::WEEK:
            return 10'080;
        case BucketKind::MONTH:
            return 43'200;
    }
    return 0;
}

//! The place of `code` in TIMEFRAME_RULES, nothing for an unknown code.
[[nodiscard]] std::optional<std::size_t> find_timeframe(std::string_view code) noexcept;
//! As find_timeframe; ValueError "Unsupported candle timeframe: {code}" for an unknown code.
[[nodiscard]] std::size_t require_timeframe(std::string_view code);

[[nodiscard]] constexpr std::int64_t floor_div(std::int64_t value, std::int64_t divisor) noexcept {
    const std::int64_t quotient = value / divisor;
    return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

//! Start of the UTC month holding `timestamp_ms`, in epoch milliseconds.
[[nodiscard]] std::int64_t month_start_ms(std::int64_t timestamp_ms) noexcept;
//! Start of the month after the one holding `timestamp_ms`.
[[nodiscard]] std::int64_t next_month_start_ms(std::int64_t timestamp_ms) noexcept;

//! The bucket start holding an instant (UTC epoch milliseconds).
[[nodiscard]] inline std::int64_t bucket_start_ms(const TimeframeRule& rule, std::int64_t timestamp_ms) noexcept {
    switch (rule.kind) {
        case BucketKind::FIXED:
            return floor_div(timestamp_ms, rule.interval_ms) * rule.interval_ms;
        case BucketKind::WEEK: {
            const std::int64_t day = floor_div(timestamp_ms, DAY_MS);
            // 1 January 1970 was a Thursday: Monday is weekday 0.
            const std::int64_t weekday = ((day + 3) % 7 + 7) % 7;
            return (day - weekday) * DAY_MS;
        }
        case BucketKind::MONTH:
            return month_start_ms(timestamp_ms);
    }
    return timestamp_ms;
}

//! The start of the bucket after the one starting at `bucket_start` (a bucket start).
[[nodiscard]] inline std::int64_t following_bucket_ms(const TimeframeRule& rule, std::int64_t bucket_start) noexcept {
    switch (rule.kind) {
        case BucketKind::FIXED:
            return bucket_start + rule.interval_ms;
        case BucketKind::WEEK:
            return bucket_start + WEEK_MS;
        case BucketKind::MONTH:
            return next_month_start_ms(bucket_start);
    }
    return bucket_start;
}

}  // namespace tav::replay
