#include <gtest/gtest.h>

#include "CalendarTestSupport.hpp"
#include "core/Errors.hpp"
#include "instruments/MarketCalendar.hpp"

namespace tav::instruments {
namespace {

using namespace std::chrono;
using testing::at;
using testing::day;

struct OpenCase {
    const char* instant;
    bool open;
};

TEST(ForexCalendar, WeekEdgesAndHolidays) {
    const MarketCalendar fx = forex_calendar();
    const OpenCase cases[] = {
        {"2026-03-01T20:59:59", false},  // Sunday before the open
        {"2026-03-01T21:00:00", true},
        {"2026-03-02T00:00:00", true},  // Sunday session ends as Monday's starts
        {"2026-03-04T12:00:00", true},
        {"2026-03-06T22:59:59", true},  // Friday
        {"2026-03-06T23:00:00", false},
        {"2026-03-07T12:00:00", false},  // Saturday
        {"2026-03-01T21:00:00+05:30", false},  // 15:30 UTC on the Sunday
        {"2026-03-02T02:30:00+05:30", true},   // Sunday 21:00 UTC
        // 25 December 2026 is a Friday: closed from midnight to Sunday 21:00.
        {"2026-12-24T23:59:59", true},
        {"2026-12-25T00:00:00", false},
        {"2026-12-27T20:59:59", false},
        {"2026-12-27T21:00:00", true},
        // 1 January 2029 is a Monday: Sunday runs to midnight, Tuesday reopens.
        {"2028-12-31T23:59:59", true},
        {"2029-01-01T00:00:00", false},
        {"2029-01-01T18:00:00", false},
        {"2029-01-02T00:00:00", true},
        // 1 January 2023 is a Sunday: no Sunday evening session, Monday opens at midnight.
        {"2023-01-01T22:00:00", false},
        {"2023-01-02T00:00:00", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fx.is_market_open(at(c.instant)), c.open) << c.instant;
    }
    EXPECT_EQ(fx.next_market_open(at("2026-12-25T00:00:00")), at("2026-12-27T21:00:00"));
    EXPECT_EQ(fx.next_market_open(at("2022-12-31T12:00:00")), at("2023-01-02T00:00:00"));
    EXPECT_EQ(fx.next_market_open(at("2026-03-04T12:00:00")), at("2026-03-04T12:00:00"));
    // A close is the end of one segment, not of the week.
    EXPECT_EQ(fx.next_market_close(at("2026-03-04T12:00:00")), at("2026-03-05T00:00:00"));
    EXPECT_EQ(fx.next_market_close(at("2026-03-07T12:00:00")), at("2026-03-02T00:00:00") + days{7});

    EXPECT_EQ(fx.holidays().size(), 202U);
    EXPECT_EQ(fx.holiday_reasons().size(), 202U);
    EXPECT_EQ(fx.coverage_status(day("2026-01-01")), "unbounded");
    const auto christmas = fx.session_schedule(day("2026-12-25"));
    EXPECT_EQ(christmas.session_type, "holiday");
    EXPECT_EQ(christmas.reason, "Definite Forex holiday closure");
    EXPECT_TRUE(christmas.is_special());
    EXPECT_EQ(fx.session_schedule(day("2026-03-07")).reason, "Weekend");
    EXPECT_EQ(fx.next_trading_date(day("2026-12-24")), day("2026-12-27"));
    EXPECT_EQ(fx.previous_trading_date(day("2026-12-27")), day("2026-12-24"));
}

TEST(AlwaysOpenCalendar, NeverCloses) {
    const MarketCalendar cal = always_open_calendar("crypto_24x7");
    EXPECT_EQ(cal.calendar_id(), "crypto_24x7");
    for (const char* t : {"2026-03-07T00:00:00", "2026-03-07T23:59:59", "2026-12-25T12:00:00"}) {
        EXPECT_TRUE(cal.is_market_open(at(t))) << t;
        EXPECT_EQ(cal.next_market_open(at(t)), at(t));
    }
}

// A one-zone exchange: 09:15-15:30 Asia/Kolkata on weekdays, with every kind of exception.
MarketCalendar exchange_calendar() {
    MarketCalendarFields f;
    f.calendar_id = "TEST_EQ";
    f.timezone_name = "Asia/Kolkata";
    for (int wd = 0; wd <= 4; ++wd) {
        f.session_templates.emplace_back(wd, hours{9} + minutes{15}, hours{15} + minutes{30});
    }
    f.holidays = {day("2026-01-26"), day("2026-11-09")};
    f.early_closes = {{day("2026-03-03"), hours{13}},   // cuts
                      {day("2026-03-04"), hours{9}},    // before the open: no effect
                      {day("2026-03-05"), hours{16}},   // after the close: no effect
                      {day("2026-11-09"), hours{13}}};  // on a special-session date: no effect
    // Muhurat on a holiday, and a date whose only segment takes no replay events.
    f.special_sessions = {{day("2026-11-09"), {SessionTemplate(0, hours{18}, hours{19}, 0, "muhurat")}},
                          {day("2026-03-10"),
                           {SessionTemplate(1, hours{10}, hours{11}, 0, "auction", false, false)}}};
    f.special_session_types = {{day("2026-11-09"), "muhurat"}};
    f.coverage_start = day("2026-01-01");
    f.coverage_end = day("2026-12-31");
    return MarketCalendar(std::move(f));
}

TEST(MarketCalendar, ExceptionsOfAnExchange) {
    const MarketCalendar cal = exchange_calendar();
    const OpenCase cases[] = {
        {"2026-03-02T09:15:00+05:30", true},
        {"2026-03-02T15:29:59+05:30", true},
        {"2026-03-02T15:30:00+05:30", false},  // the end is exclusive
        {"2026-03-03T12:59:59+05:30", true},
        {"2026-03-03T13:00:00+05:30", false},  // early close
        {"2026-03-04T15:00:00+05:30", true},
        {"2026-03-05T15:29:00+05:30", true},
        {"2026-01-26T10:00:00+05:30", false},  // holiday
        {"2026-11-09T18:30:00+05:30", true},   // muhurat replaces the holiday
        {"2026-11-09T10:00:00+05:30", false},
        {"2026-03-10T10:30:00+05:30", true},   // no replay events, yet open
        {"2026-03-10T12:00:00+05:30", false},
        {"2026-03-02T03:45:00Z", true},  // 09:15 local
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cal.is_market_open(at(c.instant)), c.open) << c.instant;
    }
    const auto muhurat = cal.session_schedule(day("2026-11-09"));
    EXPECT_EQ(muhurat.session_type, "muhurat");
    ASSERT_EQ(muhurat.segments.size(), 1U);
    EXPECT_EQ(muhurat.segments[0].label, "muhurat");
    EXPECT_EQ(muhurat.regular_close(), at("2026-11-09T19:00:00+05:30"));
    EXPECT_EQ(cal.session_schedule(day("2026-03-03")).regular_close(), at("2026-03-03T13:00:00+05:30"));
    EXPECT_EQ(cal.session_schedule(day("2026-01-26")).reason, "Exchange holiday");
    EXPECT_EQ(cal.session_schedule(day("2026-03-10")).session_type, "special");
    EXPECT_FALSE(cal.is_trading_date(day("2026-03-10")));
    EXPECT_EQ(cal.next_trading_date(day("2026-03-09")), day("2026-03-11"));
    EXPECT_EQ(cal.next_market_open(at("2026-03-06T16:00:00+05:30")), at("2026-03-09T09:15:00+05:30"));
    EXPECT_EQ(cal.next_market_close(at("2026-03-06T16:00:00+05:30")), at("2026-03-09T15:30:00+05:30"));
    EXPECT_EQ(cal.early_close(day("2026-03-03")), hours{13});
    EXPECT_FALSE(cal.early_close(day("2026-03-02")));
}

TEST(MarketCalendar, CoverageStatus) {
    const MarketCalendar cal = exchange_calendar();
    struct Case {
        const char* start;
        const char* end;
        const char* status;
    } cases[] = {
        {"2026-02-01", "2026-03-01", "covered"},  {"2025-12-01", "2026-01-15", "partial"},
        {"2025-01-01", "2025-12-31", "outside"},  {"2027-01-01", nullptr, "outside"},
        {"2026-12-31", nullptr, "covered"},       {"2025-12-31", "2027-01-01", "partial"},
    };
    for (const auto& c : cases) {
        const auto end = c.end != nullptr ? std::optional(day(c.end)) : std::nullopt;
        EXPECT_EQ(cal.coverage_status(day(c.start), end), c.status) << c.start;
    }
    MarketCalendarFields one_bound = cal.fields();
    one_bound.coverage_end.reset();
    EXPECT_EQ(MarketCalendar(one_bound).coverage_status(day("2020-01-01")), "unbounded");
    EXPECT_TRUE(MarketCalendar(one_bound).covers(day("2099-01-01")));
    EXPECT_FALSE(cal.covers(day("2027-01-01")));
}

TEST(MarketCalendar, EmptyCalendarAndUnknownZone) {
    MarketCalendarFields f;
    f.calendar_id = "none";
    f.timezone_name = "UTC";
    const MarketCalendar empty(f);
    EXPECT_FALSE(empty.next_trading_date(day("2026-01-01")));
    EXPECT_FALSE(empty.previous_trading_date(day("2026-01-01")));
    EXPECT_FALSE(empty.next_market_open(at("2026-01-01T00:00:00")));
    EXPECT_FALSE(empty.next_market_close(at("2026-01-01T00:00:00")));

    f.timezone_name = "Mars/Olympus";
    const MarketCalendar unknown(f);  // building does not check the zone
    EXPECT_THROW({ (void)unknown.is_market_open(at("2026-01-01T00:00:00")); }, core::ValueError);
}

TEST(MarketCalendar, OvernightTemplateIsFoundOnTheNextDate) {
    MarketCalendarFields f;
    f.calendar_id = "night";
    f.timezone_name = "UTC";
    f.session_templates.emplace_back(0, hours{18}, hours{2}, 1);
    const MarketCalendar cal(f);
    EXPECT_TRUE(cal.is_market_open(at("2026-03-03T01:59:59")));  // Monday's session, asked on Tuesday
    EXPECT_FALSE(cal.is_market_open(at("2026-03-03T02:00:00")));
    EXPECT_EQ(cal.next_market_close(at("2026-03-02T20:00:00")), at("2026-03-03T02:00:00"));
}

TEST(IndianEquityCalendar, Defaults) {
    const MarketCalendar cal = indian_equity_calendar();
    EXPECT_EQ(cal.calendar_id(), "india-market-calendar-v1");
    EXPECT_EQ(cal.calendar_version(), "legacy");
    EXPECT_TRUE(cal.is_market_open(at("2026-03-02T09:15:00+05:30")));
    EXPECT_FALSE(cal.is_market_open(at("2026-03-07T10:00:00+05:30")));
}

}  // namespace
}  // namespace tav::instruments
