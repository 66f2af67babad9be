#include "core/TimeFormat.hpp"

#include <gtest/gtest.h>

namespace tav::core {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

TEST(TimeFormat, WritesEveryDirectiveInEnglish) {
    // A Tuesday afternoon, with microseconds and a negative offset.
    const LocalTime local = local_days{2024y / January / 2} + 15h + 4min + 5s + 7us;
    const TimeFormatFields fields{local, -5h, "EST"};
    struct Case {
        const char* pattern;
        const char* expected;
    };
    const Case cases[] = {
        {"%Y-%m-%d %H:%M:%S", "2024-01-02 15:04:05"},
        {"%y|%b|%B|%a|%A|%j", "24|Jan|January|Tue|Tuesday|002"},
        {"%I:%M %p", "03:04 PM"},
        {"%f", "000007"},
        {"%z %Z", "-0500 EST"},
        {"100%% %q %", "100% %q %"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(format_time(c.pattern, fields), c.expected);
    }
}

TEST(TimeFormat, CoversTheEdgesOfTheClockAndCalendar) {
    const LocalTime midnight = local_days{2024y / December / 31};
    EXPECT_EQ(format_time("%I %p %j %a", midnight), "12 AM 366 Tue");
    EXPECT_EQ(format_time("%I %p", midnight + 12h), "12 PM");
    EXPECT_EQ(format_time("%Y %y", LocalTime{local_days{2000y / January / 1}.time_since_epoch()}), "2000 00");
    // Naive: no offset, no abbreviation.
    EXPECT_EQ(format_time("[%z][%Z]", midnight), "[][]");
    EXPECT_EQ(format_time("%z", TimeFormatFields{midnight, 5h + 30min, {}}), "+0530");
    EXPECT_EQ(format_time("%z", TimeFormatFields{midnight, 0s, {}}), "+0000");
    EXPECT_EQ(format_time("%z", TimeFormatFields{midnight, -(1h + 2min + 3s), {}}), "-010203");
}

}  // namespace
}  // namespace tav::core
