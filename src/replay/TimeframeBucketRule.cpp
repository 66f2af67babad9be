// replay/TimeframeBucketRule.cpp
#include "replay/TimeframeBucketRule.hpp"

#include <algorithm>
#include <chrono>

namespace tav::replay {

namespace {

using std::chrono::days;
using std::chrono::floor;
using std::chrono::seconds;

constexpr std::int64_t US_PER_MS = 1000;
constexpr std::int64_t US_PER_MINUTE = 60'000'000;

core::UtcTime from_ms(std::int64_t ms) noexcept {
    return core::from_epoch_us(ms * US_PER_MS);
}

// The latest instant not after `t` whose wall clock reads `local`; a reading the
// zone skips resolves to the change itself (the offset before it).
core::UtcTime resolve_not_after(core::LocalTime local, core::UtcTime t, const date::time_zone& zone) {
    const date::local_seconds key{floor<seconds>(local).time_since_epoch()};
    const date::local_info info = zone.get_info(key);
    const auto instant = [&](seconds offset) { return core::UtcTime{local.time_since_epoch() - offset}; };
    if (info.result == date::local_info::ambiguous) {
        const core::UtcTime later = instant(info.second.offset);
        return later <= t ? later : instant(info.first.offset);
    }
    return instant(info.first.offset);
}

core::UtcTime clamp_to_us(date::sys_seconds value) noexcept {
    // The zone database bounds its first and last periods with dates far beyond
    // any data; those still fit microseconds, but keep a margin anyway.
    constexpr auto LIMIT = std::chrono::duration_cast<seconds>(days{365 * 20'000});
    const auto since = std::clamp(value.time_since_epoch(), -LIMIT, LIMIT);
    return core::UtcTime{std::chrono::duration_cast<core::Microseconds>(since)};
}

}  // namespace

TimeframeBucketRule::TimeframeBucketRule(std::size_t timeframe,
                                         std::shared_ptr<const instruments::ReplayInstrumentContext> context)
    : timeframe_(timeframe), context_(std::move(context)) {
    if (context_) {
        zone_ = &context_->timezone();
    }
}

TimeframeBucket TimeframeBucketRule::bucket_of(core::UtcTime t) const {
    return zone_ == nullptr ? utc_bucket(t) : local_bucket(t);
}

TimeframeBucket TimeframeBucketRule::utc_bucket(core::UtcTime t) const noexcept {
    const auto& r = rule();
    const std::int64_t start_ms = bucket_start_ms(r, floor_div(core::epoch_us(t), US_PER_MS));
    const core::UtcTime start = from_ms(start_ms);
    return {start, start, from_ms(following_bucket_ms(r, start_ms))};
}

TimeframeBucket TimeframeBucketRule::local_bucket(core::UtcTime t) const {
    const auto& zone = *zone_;
    const date::sys_info period = zone.get_info(floor<seconds>(t));
    const core::Microseconds offset = period.offset;
    const core::LocalTime local{t.time_since_epoch() + offset};
    const auto& r = rule();

    core::LocalTime floor_local{};
    core::LocalTime next_local{};
    core::LocalTime label_local{};
    if (r.kind == BucketKind::FIXED && r.interval_ms < DAY_MS) {
        const std::int64_t width = timeframe_minutes(r) * US_PER_MINUTE;
        floor_local = core::LocalTime{core::Microseconds{floor_div(local.time_since_epoch().count(), width) * width}};
        next_local = floor_local + core::Microseconds{width};
        label_local = floor_local;
    } else {
        const instruments::Date date = floor<days>(local);
        instruments::Date first = date;
        instruments::Date after = date + days{1};
        if (r.kind == BucketKind::WEEK) {
            first = date - days{instruments::weekday_number(date)};
            after = first + days{7};
        } else if (r.kind == BucketKind::MONTH) {
            const std::chrono::year_month_day ymd{date};
            first = instruments::Date{ymd.year() / ymd.month() / std::chrono::day{1}};
            after = instruments::Date{(ymd.year() / ymd.month() + std::chrono::months{1}) / std::chrono::day{1}};
        }
        instruments::Date label = first;
        if (r.kind != BucketKind::FIXED) {
            label = std::min(first_trading_date(first, after - days{1}), date);
        }
        floor_local = core::LocalTime{first.time_since_epoch()};
        next_local = core::LocalTime{after.time_since_epoch()};
        label_local = core::LocalTime{label.time_since_epoch()};
    }
    TimeframeBucket bucket;
    bucket.begin = resolve_not_after(floor_local, t, zone);
    bucket.start = label_local == floor_local ? bucket.begin : resolve_not_after(label_local, t, zone);
    bucket.end = std::min(core::UtcTime{next_local.time_since_epoch() - offset}, clamp_to_us(period.end));
    return bucket;
}

instruments::Date TimeframeBucketRule::first_trading_date(instruments::Date first, instruments::Date last) const {
    if (memo_valid_ && memo_first_ == first) {
        return memo_trading_;
    }
    const instruments::Date found = context_->calendar().first_trading_date_in(first, last);
    memo_first_ = first;
    memo_trading_ = found;
    memo_valid_ = true;
    return found;
}

}  // namespace tav::replay
