// instruments/TradingSession.cpp
#include "instruments/TradingSession.hpp"

#include "core/IsoTime.hpp"
#include "core/TimeZones.hpp"

namespace tav::instruments {

using namespace std::chrono;

int weekday_number(Date date) noexcept {
    return static_cast<int>(weekday{date}.iso_encoding()) - 1;
}

std::string iso_date_text(Date date) { return core::format_iso_date(date); }

std::optional<Date> parse_iso_date(std::string_view text) noexcept {
    const auto day = core::parse_iso_date(text);
    if (!day || year_month_day{*day}.year() < year{1}) {
        return std::nullopt;
    }
    return Date{day->time_since_epoch()};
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
