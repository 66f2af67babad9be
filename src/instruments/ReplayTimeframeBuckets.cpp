// instruments/ReplayTimeframeBuckets.cpp
#include "instruments/ReplayTimeframeBuckets.hpp"

#include <array>
#include <utility>

#include "instruments/ReplayContextError.hpp"

namespace tav::instruments {

using namespace std::chrono;

namespace {

constexpr std::array<std::pair<std::string_view, int>, 6> INTRADAY_MINUTES{{
    {"M1", 1},
    {"M5", 5},
    {"M15", 15},
    {"M30", 30},
    {"H1", 60},
    {"H4", 240},
}};

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

}  // namespace

ReplayTimeframeBuckets::ReplayTimeframeBuckets(const ReplayInstrumentContext& context, std::string_view timeframe)
    : timeframe_(timeframe.empty() ? std::string("M1") : upper(timeframe)),
      calendar_(context.calendar()),
      clock_(&context.timezone()) {
    if (timeframe_ == "MN1") {
        kind_ = Kind::MONTH;
    } else if (timeframe_ == "W1") {
        kind_ = Kind::WEEK;
    } else if (timeframe_ == "D1") {
        kind_ = Kind::DAY;
    } else {
        bool known = false;
        for (const auto& [name, minutes] : INTRADAY_MINUTES) {
            if (name == timeframe_) {
                minutes_ = minutes;
                known = true;
            }
        }
        if (!known) {
            throw ReplayContextError("Unsupported replay timeframe: " + std::string(timeframe));
        }
    }
}

core::UtcTime ReplayTimeframeBuckets::local_midnight(Date date) const {
    return clock_.to_utc(core::LocalTime{date.time_since_epoch()});
}

Date ReplayTimeframeBuckets::first_trading_date(Date first, Date last) const {
    return calendar_.first_trading_date_in(first, last);
}

core::UtcTime ReplayTimeframeBuckets::bucket_start(core::UtcTime instant) {
    const core::LocalTime local = clock_.to_local(instant);
    const Date date = floor<days>(local);
    switch (kind_) {
        case Kind::DAY:
            return local_midnight(date);
        case Kind::MINUTES: {
            const auto minute_of_day = duration_cast<minutes>(local - core::LocalTime{date.time_since_epoch()});
            const minutes start = minute_of_day - minute_of_day % minutes_;
            return clock_.to_utc(core::LocalTime{date.time_since_epoch()} + start);
        }
        case Kind::MONTH:
        case Kind::WEEK: {
            Date first{};
            Date last{};
            if (kind_ == Kind::MONTH) {
                const year_month_day ymd{date};
                first = Date{ymd.year() / ymd.month() / 1};
                last = Date{year_month_day{ymd.year() / ymd.month() / std::chrono::last}};
            } else {
                first = date - days{weekday_number(date)};
                last = first + days{6};
            }
            if (!cached_period_ || *cached_period_ != first) {
                cached_start_ = local_midnight(first_trading_date(first, last));
                cached_period_ = first;
            }
            return cached_start_;
        }
    }
    return instant;  // not reached: every kind returns above
}

}  // namespace tav::instruments
