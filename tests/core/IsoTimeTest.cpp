#include "core/IsoTime.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tav::core {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

constexpr auto DAY = local_days{2024y / January / 2};

struct ReadCase {
    const char* text;
    nanoseconds time_of_day;
    bool has_time;
    std::optional<seconds> offset;
};

TEST(IsoTime, ReadsEveryAcceptedForm) {
    const ReadCase cases[] = {
        {"2024-01-02", 0ns, false, std::nullopt},
        {"2024-01-02T03:04", 3h + 4min, true, std::nullopt},
        {"2024-01-02 03:04:05", 3h + 4min + 5s, true, std::nullopt},
        {"2024-01-02_03:04:05", 3h + 4min + 5s, true, std::nullopt},
        {"2024-01-02T03:04:05.5", 3h + 4min + 5s + 500ms, true, std::nullopt},
        {"2024-01-02T03:04:05,123456", 3h + 4min + 5s + 123456us, true, std::nullopt},
        {"2024-01-02T03:04:05.123456789", 3h + 4min + 5s + 123456789ns, true, std::nullopt},
        {"2024-01-02T03:04:05Z", 3h + 4min + 5s, true, 0s},
        {"2024-01-02T03:04:05+00:00", 3h + 4min + 5s, true, 0s},
        {"2024-01-02T03:04:05.25+0200", 3h + 4min + 5s + 250ms, true, 2h},
        {"2024-01-02T03:04-05:00", 3h + 4min, true, -5h},
        {"2024-01-02T03:04:05+05", 3h + 4min + 5s, true, 5h},
        {"2024-01-02T03:04:05+05:30:15", 3h + 4min + 5s, true, 5h + 30min + 15s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = parse_iso_datetime(c.text);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(parsed->day, DAY);
        EXPECT_EQ(parsed->time_of_day, c.time_of_day);
        EXPECT_EQ(parsed->has_time, c.has_time);
        EXPECT_EQ(parsed->utc_offset, c.offset);
    }
}

TEST(IsoTime, RefusesMalformedText) {
    for (const char* text : {"", "2024", "2024-1-02", "2024-13-01", "2024-02-30", "2023-02-29", "0000-01-01",
                             "2024-01-02T", "2024-01-02T3:04", "2024-01-02T24:00", "2024-01-02T03:60",
                             "2024-01-02T03:04:60", "2024-01-02T03:04:05.", "2024-01-02T03:04:05.1234567890",
                             "2024-01-02T03:04:05z", "2024-01-02T03:04:05+2", "2024-01-02T03:04:05+24:00",
                             "2024-01-02T03:04:05+00:00Z", "2024-01-02T03:04:05 ", " 2024-01-02", "2024-01-0203:04",
                             "2024-01-02T03:04.5", "abcd-ef-gh"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parse_iso_datetime(text).has_value());
    }
}

TEST(IsoTime, InstantsApplyTheOffsetAndKeepNanoseconds) {
    const auto parsed = parse_iso_datetime("2024-01-02T05:04:05.123456789+02:00");
    ASSERT_TRUE(parsed);
    const auto expected = sys_days{2024y / January / 2} + 3h + 4min + 5s;
    EXPECT_EQ(parsed->utc_ns(), expected + 123456789ns);
    EXPECT_EQ(parsed->utc_us(), expected + 123456us);  // cut, not rounded
    EXPECT_EQ(parsed->local_ns(), LocalTimeNs{(DAY + 5h + 4min + 5s + 123456789ns).time_since_epoch()});
}

TEST(IsoTime, FarYearsStayReadableAtMicroseconds) {
    // Nanoseconds since 1970 cannot hold year 9999; microseconds can.
    const auto parsed = parse_iso_datetime("9999-12-31T23:59:59.999999");
    ASSERT_TRUE(parsed);
    EXPECT_FALSE(parsed->local_ns().has_value());
    EXPECT_FALSE(parsed->utc_ns().has_value());
    EXPECT_EQ(format_iso_utc(parsed->utc_us(), IsoPrecision::MICROSECONDS), "9999-12-31T23:59:59.999999+00:00");
}

TEST(IsoTime, ReadsTimesOfDay) {
    EXPECT_EQ(parse_iso_time_of_day("21:30"), nanoseconds{21h + 30min});
    EXPECT_EQ(parse_iso_time_of_day("00:00:59"), nanoseconds{59s});
    EXPECT_EQ(parse_iso_time_of_day("23:59:59.000001"), nanoseconds{23h + 59min + 59s + 1us});
    for (const char* text : {"", "21", "21:3", "24:00", "21:30:", "21:30Z", "21:30 ", "2130"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parse_iso_time_of_day(text).has_value());
    }
}

TEST(IsoTime, WritersCutTheFraction) {
    const UtcTime t = sys_days{2024y / January / 2} + 3h + 4min + 5s + 999999us;
    EXPECT_EQ(format_iso_utc(t), "2024-01-02T03:04:05+00:00");
    EXPECT_EQ(format_iso_utc(t, IsoPrecision::MILLISECONDS), "2024-01-02T03:04:05.999+00:00");
    EXPECT_EQ(format_iso_utc(t, IsoPrecision::MICROSECONDS), "2024-01-02T03:04:05.999999+00:00");
    EXPECT_EQ(format_iso_utc(t, IsoPrecision::AUTO), "2024-01-02T03:04:05.999999+00:00");
    EXPECT_EQ(format_iso_utc(floor<seconds>(t), IsoPrecision::AUTO), "2024-01-02T03:04:05+00:00");
    EXPECT_EQ(format_iso_utc(t, IsoPrecision::SECONDS, ' '), "2024-01-02 03:04:05+00:00");
    EXPECT_EQ(format_iso_naive(LocalTime{t.time_since_epoch()}, IsoPrecision::MILLISECONDS),
              "2024-01-02T03:04:05.999");
    // Before 1970 the cut still goes toward the past.
    EXPECT_EQ(format_iso_utc(UtcTime{-1us}, IsoPrecision::MILLISECONDS), "1969-12-31T23:59:59.999+00:00");
}

TEST(IsoTime, WrittenTextReadsBack) {
    for (const UtcTime t : {UtcTime{}, UtcTime{sys_days{2024y / February / 29} + 23h + 59min + 59s + 1us},
                            UtcTime{sys_days{1900y / March / 1} + 12h}}) {
        const auto text = format_iso_utc(t, IsoPrecision::MICROSECONDS);
        SCOPED_TRACE(text);
        const auto back = parse_iso_datetime(text);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->utc_us(), t);
    }
}

TEST(IsoTime, TrimsAsciiBlanks) {
    EXPECT_EQ(trim_ascii("  2024-01-02\t\n"), "2024-01-02");
    EXPECT_EQ(trim_ascii(" \t "), "");
    // Every blank of " \t\n\r\f\v" on either side, and nothing else: not NUL, not 0x08 or 0x0E.
    EXPECT_EQ(trim_ascii("\v\f\r x\t y \n\f\v\r"), "x\t y");
    EXPECT_EQ(trim_ascii(std::string_view("\0x\0", 3)), std::string_view("\0x\0", 3));
    EXPECT_EQ(trim_ascii("\x08x\x0E"), "\x08x\x0E");
    EXPECT_EQ(trim_ascii(""), "");
}

}  // namespace
}  // namespace tav::core
