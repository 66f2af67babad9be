// instruments/MarketCalendar.cpp
#include "instruments/MarketCalendar.hpp"

#include <array>

#include "core/Errors.hpp"
#include "core/TimeZones.hpp"

namespace tav::instruments {

using namespace std::chrono;

struct MarketCalendar::State {
    MarketCalendarFields fields;
    const date::time_zone* zone = nullptr;  // nullptr: unknown name, reported on use
    std::array<std::vector<std::size_t>, 7> templates_by_weekday;
};

MarketCalendar::MarketCalendar(MarketCalendarFields fields) {
    auto state = std::make_shared<State>();
    state->fields = std::move(fields);
    state->zone = core::find_zone(state->fields.timezone_name);
    const auto& templates = state->fields.session_templates;
    for (std::size_t i = 0; i < templates.size(); ++i) {
        // A weekday outside 0..6 never matches a date, as in the templates' own rule.
        if (templates[i].weekday >= 0 && templates[i].weekday <= 6) {
            state->templates_by_weekday[static_cast<std::size_t>(templates[i].weekday)].push_back(i);
        }
    }
    state_ = std::move(state);
}

const MarketCalendarFields& MarketCalendar::fields() const noexcept {
    return state_->fields;
}

const date::time_zone& MarketCalendar::zone() const {
    if (state_->zone == nullptr) {
        throw core::ValueError("Unknown time zone '" + state_->fields.timezone_name + "'.");
    }
    return *state_->zone;
}

const date::time_zone& MarketCalendar::timezone() const {
    return zone();
}

template <class Visit>
bool MarketCalendar::visit_segments(Date date, const date::time_zone& zone, Visit&& visit) const {
    const auto& f = state_->fields;
    const auto special = f.special_sessions.find(date);
    if (special != f.special_sessions.end()) {
        // A special session replaces the day whatever its weekday; early closes do not apply.
        for (const auto& tmpl : special->second) {
            const auto [local_start, local_end] = tmpl.local_bounds(date);
            if (visit(tmpl, local_start, local_end, local_instant(local_start, zone), local_instant(local_end, zone))) {
                return true;
            }
        }
        return false;
    }
    if (f.holidays.contains(date)) {
        return false;
    }
    const auto close = f.early_closes.find(date);
    for (const std::size_t index : state_->templates_by_weekday[static_cast<std::size_t>(weekday_number(date))]) {
        const auto& tmpl = f.session_templates[index];
        auto [local_start, local_end] = tmpl.local_bounds(date);
        const core::UtcTime start = local_instant(local_start, zone);
        core::UtcTime end = local_instant(local_end, zone);
        if (close != f.early_closes.end()) {
            // The session's start always lies on `date`, the key of the early close.
            const core::LocalTime local_close = core::LocalTime{date.time_since_epoch()} + close->second;
            const core::UtcTime close_instant = local_instant(local_close, zone);
            if (start < close_instant && close_instant < end) {
                local_end = local_close;
                end = close_instant;
            }
        }
        if (visit(tmpl, local_start, local_end, start, end)) {
            return true;
        }
    }
    return false;
}

TradingSessionSchedule MarketCalendar::session_schedule(Date date) const {
    const auto& f = state_->fields;
    const auto& z = zone();
    TradingSessionSchedule schedule;
    schedule.trading_date = date;
    schedule.timezone_name = f.timezone_name;
    schedule.calendar_id = f.calendar_id;
    schedule.calendar_version = f.calendar_version;
    schedule.source = f.source;
    visit_segments(date, z,
                   [&](const SessionTemplate& tmpl, core::LocalTime local_start, core::LocalTime local_end,
                       core::UtcTime start, core::UtcTime end) {
                       TradingSession session;
                       session.local_start = local_start;
                       session.local_end = local_end;
                       session.start = start;
                       session.end = end;
                       session.label = tmpl.label;
                       session.is_regular = tmpl.is_regular;
                       session.allows_replay_events = tmpl.allows_replay_events;
                       schedule.segments.push_back(std::move(session));
                       return false;
                   });
    const auto lookup = [](const std::map<Date, std::string>& map, Date key) -> const std::string* {
        const auto it = map.find(key);
        return it == map.end() ? nullptr : &it->second;
    };
    if (f.special_sessions.contains(date)) {
        const auto* type = lookup(f.special_session_types, date);
        schedule.session_type = type != nullptr ? *type : "special";
        const auto* reason = lookup(f.special_session_reasons, date);
        schedule.reason = reason != nullptr ? *reason : "";
    } else if (f.holidays.contains(date)) {
        schedule.session_type = "holiday";
        const auto* reason = lookup(f.holiday_reasons, date);
        schedule.reason = reason != nullptr ? *reason : "Exchange holiday";
    } else if (schedule.segments.empty()) {
        schedule.session_type = "closed";
        schedule.reason = weekday_number(date) >= 5 ? "Weekend" : "";
    } else {
        schedule.session_type = "regular";
    }
    return schedule;
}

std::vector<TradingSession> MarketCalendar::trading_sessions(Date date) const {
    return session_schedule(date).segments;
}

namespace {

Date local_date_of(core::UtcTime instant, const date::time_zone& zone) {
    return floor<days>(core::utc_to_local(instant, zone));
}

}  // namespace

bool MarketCalendar::is_market_open(core::UtcTime instant) const {
    const auto& z = zone();
    const Date date = local_date_of(instant, z);
    const auto contains = [instant](const SessionTemplate&, core::LocalTime, core::LocalTime, core::UtcTime start,
                                    core::UtcTime end) { return start <= instant && instant < end; };
    return visit_segments(date, z, contains) || visit_segments(date - days{1}, z, contains);
}

std::optional<core::UtcTime> MarketCalendar::next_market_open(core::UtcTime instant) const {
    if (is_market_open(instant)) {
        return instant;
    }
    const auto& z = zone();
    const Date first = local_date_of(instant, z);
    std::optional<core::UtcTime> found;
    for (int offset = 0; offset <= 370 && !found; ++offset) {
        visit_segments(first + days{offset}, z,
                       [&](const SessionTemplate&, core::LocalTime, core::LocalTime, core::UtcTime start,
                           core::UtcTime end) {
                           if (end <= instant) {
                               return false;
                           }
                           found = start >= instant ? start : instant;
                           return true;
                       });
    }
    return found;
}

std::optional<core::UtcTime> MarketCalendar::next_market_close(core::UtcTime instant) const {
    const auto& z = zone();
    const auto end_of_segment_holding = [&](core::UtcTime t) -> std::optional<core::UtcTime> {
        const Date date = local_date_of(t, z);
        std::optional<core::UtcTime> end_found;
        const auto holds = [&](const SessionTemplate&, core::LocalTime, core::LocalTime, core::UtcTime start,
                               core::UtcTime end) {
            if (start <= t && t < end) {
                end_found = end;
                return true;
            }
            return false;
        };
        if (!visit_segments(date, z, holds)) {
            visit_segments(date - days{1}, z, holds);
        }
        return end_found;
    };
    if (const auto end = end_of_segment_holding(instant)) {
        return end;
    }
    const auto opening = next_market_open(instant);
    if (!opening) {
        return std::nullopt;
    }
    return end_of_segment_holding(*opening);
}

bool MarketCalendar::is_trading_date(Date date) const {
    const auto& z = zone();
    return visit_segments(date, z,
                          [](const SessionTemplate& tmpl, core::LocalTime, core::LocalTime, core::UtcTime,
                             core::UtcTime) { return tmpl.allows_replay_events; });
}

std::optional<Date> MarketCalendar::previous_trading_date(Date date, int limit) const {
    for (int step = 1; step <= limit; ++step) {
        if (is_trading_date(date - days{step})) {
            return date - days{step};
        }
    }
    return std::nullopt;
}

std::optional<Date> MarketCalendar::next_trading_date(Date date, int limit) const {
    for (int step = 1; step <= limit; ++step) {
        if (is_trading_date(date + days{step})) {
            return date + days{step};
        }
    }
    return std::nullopt;
}

Date MarketCalendar::first_trading_date_in(Date first, Date last) const {
    for (Date day = first; day <= last; day += days{1}) {
        if (is_trading_date(day)) {
            return day;
        }
    }
    return first;
}

bool MarketCalendar::covers(Date date) const noexcept {
    const auto& f = state_->fields;
    return !((f.coverage_start && date < *f.coverage_start) || (f.coverage_end && date > *f.coverage_end));
}

std::string MarketCalendar::coverage_status(Date start, std::optional<Date> end) const {
    const auto& f = state_->fields;
    const Date last = end.value_or(start);
    if (!f.coverage_start || !f.coverage_end) {
        return "unbounded";
    }
    if (covers(start) && covers(last)) {
        return "covered";
    }
    if (last < *f.coverage_start || start > *f.coverage_end) {
        return "outside";
    }
    return "partial";
}

bool MarketCalendar::holiday(Date date) const noexcept {
    return state_->fields.holidays.contains(date);
}

std::optional<TimeOfDay> MarketCalendar::early_close(Date date) const noexcept {
    const auto& closes = state_->fields.early_closes;
    const auto it = closes.find(date);
    if (it == closes.end()) {
        return std::nullopt;
    }
    return it->second;
}

// ----- factories -------------------------------------------------------------

namespace {

MarketCalendar make_forex_calendar() {
    MarketCalendarFields f;
    f.calendar_id = "forex_utc_sun21_fri23";
    f.timezone_name = "UTC";
    f.session_templates = {
        SessionTemplate(6, hours{21}, hours{0}, 1), SessionTemplate(0, hours{0}, hours{0}, 1),
        SessionTemplate(1, hours{0}, hours{0}, 1),  SessionTemplate(2, hours{0}, hours{0}, 1),
        SessionTemplate(3, hours{0}, hours{0}, 1),  SessionTemplate(4, hours{0}, hours{23}, 0),
    };
    for (int y = 2000; y <= 2100; ++y) {
        for (const auto md : {January / 1, December / 25}) {
            const Date d{year{y} / md};
            f.holidays.insert(d);
            f.holiday_reasons.emplace(d, "Definite Forex holiday closure");
        }
    }
    return MarketCalendar(std::move(f));
}

MarketCalendar make_always_open_calendar(std::string_view calendar_id) {
    MarketCalendarFields f;
    f.calendar_id = std::string(calendar_id);
    f.timezone_name = "UTC";
    for (int wd = 0; wd <= 6; ++wd) {
        f.session_templates.emplace_back(wd, hours{0}, hours{0}, 1);
    }
    return MarketCalendar(std::move(f));
}

}  // namespace

MarketCalendar forex_calendar() {
    // Built once: 202 holidays are not worth rebuilding per specification.
    static const MarketCalendar calendar = make_forex_calendar();
    return calendar;
}

MarketCalendar always_open_calendar(std::string_view calendar_id) {
    if (calendar_id == "always_open") {
        static const MarketCalendar calendar = make_always_open_calendar("always_open");
        return calendar;
    }
    return make_always_open_calendar(calendar_id);
}

MarketCalendar indian_equity_calendar(std::string_view calendar_id, std::set<Date> holidays) {
    MarketCalendarFields f;
    f.calendar_id = std::string(calendar_id);
    f.timezone_name = "Asia/Kolkata";
    for (int wd = 0; wd <= 4; ++wd) {
        f.session_templates.emplace_back(wd, hours{9} + minutes{15}, hours{15} + minutes{30});
    }
    f.holidays = std::move(holidays);
    return MarketCalendar(std::move(f));
}

}  // namespace tav::instruments
