// instruments/TradingSession.cpp
#include "instruments/TradingSession.hpp"

#include <fmt/format.h>

#include "core/TimeZones.hpp"

namespace tav::instruments {

using namespace std::chrono;

int weekday_number(Date date) noexcept {
    return static_cast<int>(weekday{date}.iso_encoding()) - 1;
}

std::string iso_date_text(Date date) {
    const year_month_day ymd{date};
    return fmt::format("{:04d}-{:02d}-{:02d}", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                       static_cast<unsigned>(ymd.day()));
}

std::optional<Date> parse_iso_date(std::string_view text) noexcept {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
        return std::nullopt;
    }
    int fields[3] = {0, 0, 0};
    const std::size_t starts[3] = {0, 5, 8};
    const std::size_t lengths[3] = {4, 2, 2};
    for (int f = 0; f < 3; ++f) {
        for (std::size_t i = 0; i < lengths[f]; ++i) {
            const char c = text[starts[f] + i];
            if (c < '0' || c > '9') {
                return std::nullopt;
            }
            fields[f] = fields[f] * 10 + (c - '0');
        }
    }
    const year_month_day ymd{year{fields[0]}, month{static_cast<unsigned>(fields[1])},
                             day{static_cast<unsigned>(fields[2])}};
    if (fields[0] < 1 || !ymd.ok()) {
        return std::nullopt;
    }
    return Date{ymd};
}

core::UtcTime local_instant(core::LocalTime local, const date::time_zone& zone) {
    // EARLIER never refuses, so the optional is always engaged.
    return *core::local_to_utc(local, zone, core::LocalTimePolicy::EARLIER);
}

std::pair<core::LocalTime, core::LocalTime> SessionTemplate::local_bounds(Date date) const noexcept {
    const core::LocalTime start = core::LocalTime{date.time_since_epoch()} + start_time;
    core::LocalTime end = core::LocalTime{(date + days{end_day_offset}).time_since_epoch()} + end_time;
    if (end <= start) {
        end += days{1};
    }
    return {start, end};
}

TradingSession SessionTemplate::session_for(Date date, const date::time_zone& zone) const {
    const auto [local_start, local_end] = local_bounds(date);
    TradingSession session;
    session.local_start = local_start;
    session.local_end = local_end;
    session.start = local_instant(local_start, zone);
    session.end = local_instant(local_end, zone);
    session.label = label;
    session.is_regular = is_regular;
    session.allows_replay_events = allows_replay_events;
    return session;
}

std::optional<core::UtcTime> TradingSessionSchedule::regular_open() const noexcept {
    std::optional<core::UtcTime> open;
    for (const auto& segment : segments) {
        if (segment.is_regular && (!open || segment.start < *open)) {
            open = segment.start;
        }
    }
    return open;
}

std::optional<core::UtcTime> TradingSessionSchedule::regular_close() const noexcept {
    std::optional<core::UtcTime> close;
    for (const auto& segment : segments) {
        if (segment.is_regular && (!close || segment.end > *close)) {
            close = segment.end;
        }
    }
    return close;
}

bool TradingSessionSchedule::is_trading_date() const noexcept {
    for (const auto& segment : segments) {
        if (segment.allows_replay_events) {
            return true;
        }
    }
    return false;
}

}  // namespace tav::instruments
