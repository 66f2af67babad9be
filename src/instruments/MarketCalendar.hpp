// instruments/MarketCalendar.hpp
//
// When one market or exchange trades: its zone, weekly sessions, holidays,
// early closes, special sessions and the dates it is authoritative for.
//
// A calendar is an immutable value; copies share one read-only state, so
// handing calendars around (every specification and market definition holds
// one) costs a reference count. The zone is looked up once when the calendar
// is built and the weekly templates are grouped by weekday then, so the
// open/closed question walks at most two dates without building a schedule
// or allocating.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "instruments/TradingSession.hpp"

namespace tav::instruments {

//! Everything a calendar is built from, in the calendar's field order.
struct MarketCalendarFields {
    std::string calendar_id;
    std::string timezone_name;  //!< a time-zone database name; not checked when building
    std::vector<SessionTemplate> session_templates;
    std::set<Date> holidays;
    std::map<Date, TimeOfDay> early_closes;  //!< date -> local close time
    std::map<Date, std::vector<SessionTemplate>> special_sessions;
    std::string calendar_version = "legacy";
    std::string source = "built-in";
    std::optional<Date> published_date;
    std::optional<Date> coverage_start;
    std::optional<Date> coverage_end;
    std::map<Date, std::string> holiday_reasons;
    std::map<Date, std::string> special_session_types;
    std::map<Date, std::string> special_session_reasons;
};

class MarketCalendar {
public:
    explicit MarketCalendar(MarketCalendarFields fields);

    [[nodiscard]] const MarketCalendarFields& fields() const noexcept;
    [[nodiscard]] const std::string& calendar_id() const noexcept { return fields().calendar_id; }
    [[nodiscard]] const std::string& timezone_name() const noexcept { return fields().timezone_name; }
    [[nodiscard]] const std::vector<SessionTemplate>& session_templates() const noexcept {
        return fields().session_templates;
    }
    [[nodiscard]] const std::set<Date>& holidays() const noexcept { return fields().holidays; }
    [[nodiscard]] const std::map<Date, TimeOfDay>& early_closes() const noexcept { return fields().early_closes; }
    [[nodiscard]] const std::map<Date, std::vector<SessionTemplate>>& special_sessions() const noexcept {
        return fields().special_sessions;
    }
    [[nodiscard]] const std::string& calendar_version() const noexcept { return fields().calendar_version; }
    [[nodiscard]] const std::string& source() const noexcept { return fields().source; }
    [[nodiscard]] std::optional<Date> published_date() const noexcept { return fields().published_date; }
    [[nodiscard]] std::optional<Date> coverage_start() const noexcept { return fields().coverage_start; }
    [[nodiscard]] std::optional<Date> coverage_end() const noexcept { return fields().coverage_end; }
    [[nodiscard]] const std::map<Date, std::string>& holiday_reasons() const noexcept {
        return fields().holiday_reasons;
    }
    [[nodiscard]] const std::map<Date, std::string>& special_session_types() const noexcept {
        return fields().special_session_types;
    }
    [[nodiscard]] const std::map<Date, std::string>& special_session_reasons() const noexcept {
        return fields().special_session_reasons;
    }

    //! The zone of `timezone_name`. Throws ValueError "Unknown time zone '{name}'."
    //! when the database does not know it (as does every query below).
    [[nodiscard]] const date::time_zone& timezone() const;

    //! What the local `date` holds (coverage is not consulted).
    [[nodiscard]] TradingSessionSchedule session_schedule(Date date) const;
    [[nodiscard]] std::vector<TradingSession> trading_sessions(Date date) const;

    //! Whether any segment (replay events allowed or not) of the instant's
    //! local date or of the day before contains it.
    [[nodiscard]] bool is_market_open(core::UtcTime instant) const;
    //! The instant itself when open, else the next segment start within 371 local dates.
    [[nodiscard]] std::optional<core::UtcTime> next_market_open(core::UtcTime instant) const;
    //! The end of the segment holding the instant, or of the one the next opening starts.
    [[nodiscard]] std::optional<core::UtcTime> next_market_close(core::UtcTime instant) const;

    [[nodiscard]] bool is_trading_date(Date date) const;
    [[nodiscard]] std::optional<Date> previous_trading_date(Date date, int limit = 370) const;
    [[nodiscard]] std::optional<Date> next_trading_date(Date date, int limit = 370) const;
    //! The earliest trading date of first..last (both included), else `first`:
    //! the label of a calendar period whose first days are holidays.
    [[nodiscard]] Date first_trading_date_in(Date first, Date last) const;

    [[nodiscard]] bool covers(Date date) const noexcept;
    //! "unbounded", "covered", "outside" or "partial"; a missing end means the start.
    [[nodiscard]] std::string coverage_status(Date start, std::optional<Date> end = std::nullopt) const;

    [[nodiscard]] bool holiday(Date date) const noexcept;
    [[nodiscard]] std::optional<TimeOfDay> early_close(Date date) const noexcept;

private:
    struct State;
    [[nodiscard]] const date::time_zone& zone() const;
    //! Calls `visit(template, start, end)` for each segment of `date` in schedule
    //! order until it returns true; returns whether it did.
    template <class Visit>
    bool visit_segments(Date date, const date::time_zone& zone, Visit&& visit) const;

    std::shared_ptr<const State> state_;
};

//! The forex week: Sunday 21:00 to Friday 23:00 UTC, closed on 1 January and
//! 25 December of 2000..2100.
[[nodiscard]] MarketCalendar forex_calendar();
//! Every date one full-day session in UTC; never closed.
[[nodiscard]] MarketCalendar always_open_calendar(std::string_view calendar_id = "always_open");
//! Monday to Friday 09:15 to 15:30 in Asia/Kolkata with the given holidays.
[[nodiscard]] MarketCalendar indian_equity_calendar(std::string_view calendar_id = "india-market-calendar-v1",
                                                    std::set<Date> holidays = {});

}  // namespace tav::instruments
