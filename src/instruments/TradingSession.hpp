// instruments/TradingSession.hpp
//
// The pieces a market calendar is made of: one session interval, the weekly
// rule that produces it, and what one local trading date holds.
//
// Dates carry no zone; times of day are wall-clock times of the calendar's
// zone. A session keeps both its wall-clock bounds and the instants they
// stand for, and containment compares instants, so a session is never
// misjudged around a daylight-saving change.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <date/tz.h>

#include "core/UtcTime.hpp"

namespace tav::instruments {

//! A calendar date without a zone.
using Date = std::chrono::local_days;
//! A local time of day: the time since local midnight.
using TimeOfDay = std::chrono::microseconds;

//! Monday 0 to Sunday 6, the numbering of calendars and calendar resources.
[[nodiscard]] int weekday_number(Date date) noexcept;
//! "2026-01-26".
[[nodiscard]] std::string iso_date_text(Date date);
//! Reads exactly "YYYY-MM-DD" naming a real date; nullopt otherwise.
[[nodiscard]] std::optional<Date> parse_iso_date(std::string_view text) noexcept;
//! A date and a wall-clock time in a zone to an instant. A time skipped or
//! repeated by a daylight-saving change takes the offset in force before it.
[[nodiscard]] core::UtcTime local_instant(core::LocalTime local, const date::time_zone& zone);

//! One half-open interval [start, end) during which the market is in session.
struct TradingSession {
    core::LocalTime local_start{};  //!< wall clock in the calendar's zone
    core::LocalTime local_end{};
    core::UtcTime start{};  //!< the instant of `local_start`
    core::UtcTime end{};    //!< the instant of `local_end`
    std::string label = "regular";
    bool is_regular = true;  //!< bounds the regular session
    bool allows_replay_events = true;  //!< false: in the schedule, yet no replay events expected

    [[nodiscard]] bool contains(core::UtcTime t) const noexcept { return start <= t && t < end; }
    bool operator==(const TradingSession&) const = default;
};

//! A weekly session rule in the calendar's local time.
struct SessionTemplate {
    SessionTemplate(int weekday_, TimeOfDay start_time_, TimeOfDay end_time_, int end_day_offset_ = 0,
                    std::string label_ = "regular", bool is_regular_ = true, bool allows_replay_events_ = true)
        : weekday(weekday_),
          start_time(start_time_),
          end_time(end_time_),
          end_day_offset(end_day_offset_),
          label(std::move(label_)),
          is_regular(is_regular_),
          allows_replay_events(allows_replay_events_) {}

    int weekday;  //!< 0 Monday .. 6 Sunday
    TimeOfDay start_time;
    TimeOfDay end_time;
    int end_day_offset = 0;  //!< days after the session date on which it ends
    std::string label = "regular";
    bool is_regular = true;
    bool allows_replay_events = true;

    //! Local bounds on `date`: start at `start_time`, end `end_day_offset` days
    //! later at `end_time`, moved one more day when it would not be after the start.
    [[nodiscard]] std::pair<core::LocalTime, core::LocalTime> local_bounds(Date date) const noexcept;
    //! The session this rule gives on `date` in `zone`.
    [[nodiscard]] TradingSession session_for(Date date, const date::time_zone& zone) const;

    bool operator==(const SessionTemplate&) const = default;
};

//! What one local date of a calendar holds.
struct TradingSessionSchedule {
    Date trading_date{};
    std::string timezone_name;
    std::vector<TradingSession> segments;
    std::string calendar_id;
    std::string calendar_version;
    //! "regular", "closed", "holiday" or the type of a special session.
    std::string session_type = "regular";
    std::string source;
    std::string reason;

    //! Earliest start among regular segments.
    [[nodiscard]] std::optional<core::UtcTime> regular_open() const noexcept;
    //! Latest end among regular segments.
    [[nodiscard]] std::optional<core::UtcTime> regular_close() const noexcept;
    //! At least one segment allows replay events.
    [[nodiscard]] bool is_trading_date() const noexcept;
    //! Anything but "regular", so closed days and holidays count too.
    [[nodiscard]] bool is_special() const noexcept { return session_type != "regular"; }
};

}  // namespace tav::instruments
