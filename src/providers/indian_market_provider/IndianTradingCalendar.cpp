// providers/indian_market_provider/IndianTradingCalendar.cpp

#include "providers/indian_market_provider/IndianTradingCalendar.hpp"

#include <chrono>
#include <utility>

#include "core/AsciiText.hpp"
#include "instruments/ExchangeCalendarResolver.hpp"

namespace tav::providers::indian {

using namespace std::chrono;

namespace {

constexpr TimeOfDay clock_time(int hour, int minute) { return hours{hour} + minutes{minute}; }

IndianTradingSession pre_open_session() {
    return {.session_id = "pre_open",
            .display_name = "Pre-open",
            .start_time = clock_time(9, 0),
            .end_time = clock_time(9, 15),
            .metadata_only = true};
}

IndianTradingSession post_close_session() {
    return {.session_id = "post_close",
            .display_name = "Post-close",
            .start_time = clock_time(15, 40),
            .end_time = clock_time(16, 0),
            .metadata_only = true};
}

//! "special_session" -> "Special Session".
std::string label_display_name(std::string_view label) {
    std::string name;
    bool word_start = true;
    for (const char c : label) {
        const char shown = c == '_' ? ' ' : c;
        name.push_back(word_start ? core::ascii_upper(shown) : core::ascii_lower(shown));
        word_start = shown == ' ';
    }
    return name;
}

bool is_weekend(Date date) { return instruments::weekday_number(date) >= 5; }

Date date_of(core::LocalTime local) { return floor<days>(local); }

}  // namespace

IndianTradingCalendar::IndianTradingCalendar() : IndianTradingCalendar(std::nullopt, std::nullopt) {}

IndianTradingCalendar::IndianTradingCalendar(std::optional<std::set<Date>> holidays,
                                             std::optional<std::set<Date>> half_days, std::string version)
    : packaged_(!holidays && !half_days),
      holidays_(std::move(holidays).value_or(std::set<Date>{})),
      half_days_(std::move(half_days).value_or(std::set<Date>{})),
      version_(std::move(version)) {
    if (packaged_) {
        const auto calendar = instruments::resolved_exchange_calendar(calendar_id(core::ExchangeId::NSE));
        if (version_.empty()) {
            version_ = calendar.calendar_version();
        }
    } else if (version_.empty()) {
        version_ = "india-market-calendar-v1";
    }
}

std::string IndianTradingCalendar::calendar_id(const core::EnumOrText<core::ExchangeId>& exchange_id) {
    return normalize_exchange(exchange_id) == core::ExchangeId::NSE ? "NSE_EQ" : "BSE_EQ";
}

IndianTradingDay IndianTradingCalendar::sessions_for(Date trading_date,
                                                     const core::EnumOrText<core::ExchangeId>& exchange_id) const {
    const core::ExchangeId exchange = normalize_exchange(exchange_id);
    return packaged_ ? packaged_day(trading_date, exchange) : explicit_day(trading_date, exchange);
}

IndianTradingDay IndianTradingCalendar::packaged_day(Date trading_date, core::ExchangeId exchange) const {
    const auto calendar = instruments::resolved_exchange_calendar(calendar_id(exchange));
    const auto schedule = calendar.session_schedule(trading_date);
    IndianTradingDay day{.trading_date = trading_date, .exchange_id = exchange};
    day.reason = schedule.reason;
    if (!schedule.is_trading_date()) {
        day.holiday = true;
        return day;
    }
    day.sessions.push_back(pre_open_session());
    for (const auto& segment : schedule.segments) {
        day.sessions.push_back(IndianTradingSession{
            .session_id = segment.label,
            .display_name = label_display_name(segment.label),
            .start_time = segment.local_start - floor<days>(segment.local_start),
            .end_time = segment.local_end - floor<days>(segment.local_end),
            .metadata_only = !segment.allows_replay_events,
        });
    }
    day.sessions.push_back(post_close_session());
    day.half_day = schedule.session_type == "early_close";
    return day;
}

IndianTradingDay IndianTradingCalendar::explicit_day(Date trading_date, core::ExchangeId exchange) const {
    IndianTradingDay day{.trading_date = trading_date, .exchange_id = exchange};
    if (is_weekend(trading_date)) {
        day.holiday = true;
        day.reason = "Weekend";
        return day;
    }
    if (holidays_.contains(trading_date)) {
        day.holiday = true;
        day.reason = "Market holiday";
        return day;
    }
    day.half_day = half_days_.contains(trading_date);
    day.sessions = {
        pre_open_session(),
        IndianTradingSession{.session_id = "regular",
                             .display_name = "Regular Session",
                             .start_time = clock_time(9, 15),
                             .end_time = day.half_day ? clock_time(15, 0) : clock_time(15, 30)},
        post_close_session(),
    };
    return day;
}

std::vector<Date> IndianTradingCalendar::skipped_holidays(core::LocalTime start, core::LocalTime end,
                                                          const core::EnumOrText<core::ExchangeId>& exchange_id) const {
    std::vector<Date> result;
    for (Date date = date_of(start); date <= date_of(end); date += days{1}) {
        if (sessions_for(date, exchange_id).holiday) {
            result.push_back(date);
        }
    }
    return result;
}

int count_regular_sessions(core::LocalTime start, core::LocalTime end,
                           const core::EnumOrText<core::ExchangeId>& exchange_id, const IndianTradingCalendar& calendar) {
    int count = 0;
    for (Date date = date_of(start); date <= date_of(end); date += days{1}) {
        for (const auto& session : calendar.sessions_for(date, exchange_id).sessions) {
            count += session.session_id == "regular" ? 1 : 0;
        }
    }
    return count;
}

}  // namespace tav::providers::indian
