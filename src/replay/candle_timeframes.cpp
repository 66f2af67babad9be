// replay/candle_timeframes.cpp
#include "replay/candle_timeframes.hpp"

#include <chrono>
#include <string>

#include "core/Errors.hpp"

namespace tav::replay {

std::string_view bucket_kind_text(BucketKind kind) noexcept {
    switch (kind) {
        case BucketKind::FIXED:
            return "fixed";
        case BucketKind::WEEK:
            return "week";
        case BucketKind::MONTH:
            return "month";
    }
    return "fixed";
}

std::optional<std::size_t> find_timeframe(std::string_view code) noexcept {
    for (std::size_t i = 0; i < TIMEFRAME_RULES.size(); ++i) {
        if (TIMEFRAME_RULES[i].code == code) {
            return i;
        }
    }
    return std::nullopt;
}

std::size_t require_timeframe(std::string_view code) {
    if (const auto index = find_timeframe(code)) {
        return *index;
    }
    throw core::ValueError("Unsupported candle timeframe: " + std::string(code));
}

namespace {

std::chrono::year_month_day utc_date(std::int64_t timestamp_ms) noexcept {
    return std::chrono::year_month_day{std::chrono::sys_days{std::chrono::days{floor_div(timestamp_ms, DAY_MS)}}};
}

std::int64_t first_of_month_ms(std::chrono::year_month month) noexcept {
    const std::chrono::sys_days day{month / std::chrono::day{1}};
    return static_cast<std::int64_t>(day.time_since_epoch().count()) * DAY_MS;
}

}  // namespace

std::int64_t month_start_ms(std::int64_t timestamp_ms) noexcept {
    const auto date = utc_date(timestamp_ms);
    return first_of_month_ms(date.year() / date.month());
}

std::int64_t next_month_start_ms(std::int64_t timestamp_ms) noexcept {
    const auto date = utc_date(timestamp_ms);
    return first_of_month_ms(date.year() / date.month() + std::chrono::months{1});
}

}  // namespace tav::replay
