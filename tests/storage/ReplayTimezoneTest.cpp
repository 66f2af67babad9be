#include "storage/replay_timezone.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "core/Log.hpp"
#include "core/TimeZones.hpp"

namespace tav::storage {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;
using core::UtcTime;

const core::UtcTime JAN2_030405 = sys_days{2024y / January / 2} + 3h + 4min + 5s;

// Labels are process-wide and remembered forever, so each test uses its own.
std::string unique_label(std::string_view stem) {
    static std::atomic<int> counter{0};
    return std::string(stem) + "#" + std::to_string(counter++);
}

TEST(CanonicalUtcDatetime, EveryFormOfOneInstantAgrees) {
    const TimeValue forms[] = {
        "2024-01-02T03:04:05Z",
        "2024-01-02T03:04:05+00:00",
        "2024-01-02 03:04:05",
        "  2024-01-02T05:04:05+02:00\n",
        "2024-01-01T22:04:05-0500",
        core::LocalTime{(local_days{2024y / January / 2} + 3h + 4min + 5s).time_since_epoch()},
        JAN2_030405,
        core::to_utc_time_ns(JAN2_030405) + 999ns,  // table timestamps are cut, not rounded
        OffsetDateTime{core::LocalTime{(local_days{2024y / January / 2} + 8h + 34min + 5s).time_since_epoch()},
                       5h + 30min},
        date::zoned_time<seconds>{"Asia/Kolkata", floor<seconds>(JAN2_030405)},
    };
    for (const auto& value : forms) {
        SCOPED_TRACE(value.repr());
        EXPECT_EQ(canonical_utc_datetime(value), JAN2_030405);
    }
}

TEST(CanonicalUtcDatetime, DateTextIsMidnightButOtherNonDatetimesAreNothing) {
    EXPECT_EQ(canonical_utc_datetime("2024-01-02"), UtcTime{sys_days{2024y / January / 2}});
    const TimeValue nothing_from[] = {
        TimeValue{}, "", "   ", "garbage", "2024-01-02T03:04:05+00:00Z", 2024y / January / 2,
        local_days{2024y / January / 2}, 1704164645, 1704164645.0, std::optional<core::UtcTime>{},
    };
    for (const auto& value : nothing_from) {
        SCOPED_TRACE(value.repr());
        EXPECT_EQ(canonical_utc_datetime(value), std::nullopt);
    }
}

struct RefusalCase {
    TimeValue value;
    const char* message;
};

TEST(RequireCanonicalUtcDatetime, RefusesWithTheExactMessage) {
    const RefusalCase cases[] = {
        {"", "Invalid runtime timestamp from Trade.entry_time: ''. Expected ISO UTC datetime."},
        {"  ", "Invalid runtime timestamp from Trade.entry_time: '  '. Expected ISO UTC datetime."},
        {"it's late", "Invalid runtime timestamp from Trade.entry_time: \"it's late\". Expected ISO UTC datetime."},
        {TimeValue{}, "Invalid runtime timestamp from Trade.entry_time: None (NoneType)."},
        {2024y / January / 2, "Invalid runtime timestamp from Trade.entry_time: datetime.date(2024, 1, 2) (date)."},
        {42, "Invalid runtime timestamp from Trade.entry_time: 42 (int)."},
        {1.5, "Invalid runtime timestamp from Trade.entry_time: 1.5 (float)."},
        {1e16, "Invalid runtime timestamp from Trade.entry_time: 1e+16 (float)."},
        {100.0, "Invalid runtime timestamp from Trade.entry_time: 100.0 (float)."},
        {std::nan(""), "Invalid runtime timestamp from Trade.entry_time: nan (float)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            (void)require_canonical_utc_datetime(c.value, "Trade.entry_time");
            ADD_FAILURE() << "no error";
        } catch (const CanonicalTimestampError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
    // The family is a value error for callers that catch by kind.
    EXPECT_THROW((void)require_canonical_utc_datetime("x", "T.f"), core::ValueError);
}

TEST(RequireCanonicalUtcDatetime, AllowNoneLetsOnlyNothingThrough) {
    EXPECT_EQ(require_canonical_utc_datetime(TimeValue{}, "T.f", AllowNone::YES), std::nullopt);
    EXPECT_EQ(require_canonical_utc_datetime("2024-01-02T03:04:05Z", "T.f", AllowNone::YES), JAN2_030405);
    EXPECT_THROW((void)require_canonical_utc_datetime("", "T.f", AllowNone::YES), CanonicalTimestampError);
    EXPECT_THROW((void)require_canonical_utc_datetime(TimeValue{}, "T.f", AllowNone::NO), CanonicalTimestampError);
}

TEST(RequireCanonicalUtcDatetime, WarnsOncePerLabelForNaiveValues) {
    core::LogCapture capture;
    const auto first = unique_label("Snapshot.replay_time");
    const auto second = unique_label("Trade.close_time");
    const core::LocalTime naive{(local_days{2024y / January / 2} + 3h + 4min + 5s).time_since_epoch()};

    EXPECT_EQ(require_canonical_utc_datetime(naive, first), JAN2_030405);
    EXPECT_EQ(require_canonical_utc_datetime("2024-01-02 03:04:05", first), JAN2_030405);
    EXPECT_EQ(require_canonical_utc_datetime("2024-01-02T03:04:05Z", second), JAN2_030405);  // zoned: silent
    EXPECT_EQ(require_canonical_utc_datetime(naive + 250ms, second), JAN2_030405 + 250ms);

    EXPECT_THAT(capture.lines(),
                ::testing::ElementsAre(
                    "WARNING:ovt.canonical_time:Read a time without a zone offset as UTC; source=" + first +
                        " value=2024-01-02T03:04:05 (later ones from this source are read the same way without a "
                        "note)",
                    "WARNING:ovt.canonical_time:Read a time without a zone offset as UTC; source=" + second +
                        " value=2024-01-02T03:04:05.250000 (later ones from this source are read the same way "
                        "without a note)"));
}

TEST(RequireCanonicalUtcDatetime, ConcurrentLabelsWarnOnceEach) {
    core::LogCapture capture;
    constexpr int THREADS = 8;
    std::vector<std::string> labels;
    for (int i = 0; i < THREADS / 2; ++i) {
        labels.push_back(unique_label("Concurrent.value"));
    }
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            for (int n = 0; n < 200; ++n) {
                const core::LocalTime naive{(local_days{2024y / January / 2} + seconds{n}).time_since_epoch()};
                if (require_canonical_utc_datetime(naive, labels[t % labels.size()]) !=
                    core::UtcTime{naive.time_since_epoch()}) {
                    ++wrong;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong.load(), 0);
    for (const auto& label : labels) {
        EXPECT_EQ(capture.count_containing("source=" + label + " "), 1u) << label;
    }
}

TEST(CanonicalUtcDuration, SubtractsAndNamesTheFailingRole) {
    EXPECT_EQ(canonical_utc_duration("2024-01-02T03:04:05Z", "2024-01-02T03:04:04.5Z", "Trade"), -500ms);
    EXPECT_EQ(canonical_utc_duration(JAN2_030405, JAN2_030405 + 90min, "Trade"), 90min);
    try {
        (void)canonical_utc_duration(JAN2_030405, "soon", "Trade");
        ADD_FAILURE() << "no error";
    } catch (const CanonicalTimestampError& error) {
        EXPECT_STREQ(error.what(), "Invalid runtime timestamp from Trade.close_time: 'soon'. Expected ISO UTC datetime.");
    }
}

TEST(CanonicalUtcDelta, NeverThrowsAndWarnsOncePerLabel) {
    core::LogCapture capture;
    const auto axis = unique_label("ChartAxis.spacing");
    EXPECT_EQ(canonical_utc_delta(JAN2_030405 + 1min, JAN2_030405, axis), 1min);
    EXPECT_EQ(canonical_utc_delta("bad", JAN2_030405, axis), std::nullopt);
    EXPECT_EQ(canonical_utc_delta(JAN2_030405, TimeValue{}, axis), std::nullopt);
    const core::UtcTime far_future{core::Microseconds{std::numeric_limits<long long>::max()}};
    const core::UtcTime far_past{core::Microseconds{std::numeric_limits<long long>::min()}};
    EXPECT_EQ(canonical_utc_delta(far_future, far_past, unique_label("Overflow")), std::nullopt);

    EXPECT_EQ(capture.count_containing("Cannot calculate canonical UTC interval"), 2u);
    EXPECT_EQ(capture.lines().front(),
              "WARNING:ovt.canonical_time:Cannot calculate canonical UTC interval; source=" + axis +
                  " latest='bad' previous=datetime.datetime(2024, 1, 2, 3, 4, 5, tzinfo=datetime.timezone.utc)"
                  " error=Invalid runtime timestamp from " + axis + ".latest: 'bad'. Expected ISO UTC datetime.");
}

TEST(CanonicalUtcIso, CutsToThePrecisionAndAlwaysWritesTheOffset) {
    const TimeValue value = "2024-01-02 03:04:05.999";
    EXPECT_EQ(canonical_utc_iso(value), "2024-01-02T03:04:05+00:00");
    EXPECT_EQ(canonical_utc_iso(value, core::IsoPrecision::MILLISECONDS), "2024-01-02T03:04:05.999+00:00");
    EXPECT_EQ(canonical_utc_iso(value, core::IsoPrecision::AUTO), "2024-01-02T03:04:05.999000+00:00");
    EXPECT_EQ(canonical_utc_iso("2024-01-02T03:04:05Z"), "2024-01-02T03:04:05+00:00");
    EXPECT_EQ(canonical_utc_iso("2024-01-02T05:04:05+02:00"), "2024-01-02T03:04:05+00:00");
    EXPECT_EQ(canonical_utc_iso("nonsense"), "");
    EXPECT_EQ(canonical_utc_iso(TimeValue{}), "");
}

TEST(ReplayZone, FallsBackToUtc) {
    EXPECT_EQ(&replay_zone({}), &core::utc_zone());
    EXPECT_EQ(&replay_zone(""), &core::utc_zone());
    EXPECT_EQ(&replay_zone("Nowhere/Special"), &core::utc_zone());
    EXPECT_EQ(&replay_zone(static_cast<const date::time_zone*>(nullptr)), &core::utc_zone());
    EXPECT_EQ(replay_zone("America/New_York").name(), "America/New_York");
    EXPECT_EQ(&replay_zone(core::find_zone("Asia/Kolkata")), core::find_zone("Asia/Kolkata"));
}

TEST(ReplayDisplay, ShowsTheInstantInTheReplayZone) {
    const TimeValue noon = "2024-07-01T12:00:00Z";
    struct Case {
        ReplayZoneArg zone;
        const char* expected;
    };
    const Case cases[] = {
        {"America/New_York", "2024-07-01 08:00"},
        {"Asia/Kolkata", "2024-07-01 17:30"},
        {"Unknown/Zone", "2024-07-01 12:00"},
        {"", "2024-07-01 12:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(replay_display_text(noon, c.zone), c.expected);
    }
    EXPECT_EQ(replay_display_text("2024-07-01 12:00", "America/New_York", "%d %b %Y %I:%M %p %Z %z"),
              "01 Jul 2024 08:00 AM EDT -0400");
    EXPECT_EQ(replay_display_text("never", "America/New_York"), "");

    const auto zoned = replay_display_datetime(noon, "America/New_York");
    ASSERT_TRUE(zoned);
    EXPECT_EQ(zoned->get_time_zone()->name(), "America/New_York");
    EXPECT_EQ(zoned->get_sys_time(), UtcTime{sys_days{2024y / July / 1} + 12h});
    EXPECT_EQ(zoned->get_local_time().time_since_epoch(), (local_days{2024y / July / 1} + 8h).time_since_epoch());
    EXPECT_FALSE(replay_display_datetime(42, "UTC"));
    // A displayed value reads back as the same instant.
    EXPECT_EQ(canonical_utc_datetime(*zoned), UtcTime{sys_days{2024y / July / 1} + 12h});
}

TEST(ClockTimeConversion, ConvertsOnTheReferenceDay) {
    const auto winter = 2024y / January / 15;
    const auto summer = 2024y / July / 15;
    EXPECT_EQ(utc_time_to_replay_time("21:30", "Asia/Kolkata", winter), "03:00");
    EXPECT_EQ(utc_time_to_replay_time(" 21:30:59 ", "Asia/Kolkata", summer), "03:00");
    EXPECT_EQ(replay_time_to_utc_time("03:00", "Asia/Kolkata", winter), "21:30");
    EXPECT_EQ(utc_time_to_replay_time("13:30", "America/New_York", winter), "08:30");
    EXPECT_EQ(utc_time_to_replay_time("13:30", "America/New_York", summer), "09:30");
    EXPECT_EQ(replay_time_to_utc_time("09:30", "America/New_York", summer), "13:30");
    EXPECT_EQ(utc_time_to_replay_time("13:30", "Nowhere/Zone", summer), "13:30");

    // A date-time reference: its UTC date, or its date in the replay zone.
    const UtcTime late_utc = sys_days{2024y / March / 9} + 23h;
    EXPECT_EQ(utc_time_to_replay_time("12:00", "America/New_York", late_utc), "07:00");  // March 9: EST
    const UtcTime ny_evening = sys_days{2024y / March / 11} + 2h;  // still March 10 in New York: EDT
    EXPECT_EQ(replay_time_to_utc_time("12:00", "America/New_York", ny_evening), "16:00");

    // Gap and overlap take the offset in force before the transition.
    EXPECT_EQ(replay_time_to_utc_time("02:30", "America/New_York", 2024y / March / 10), "07:30");
    EXPECT_EQ(replay_time_to_utc_time("01:30", "America/New_York", 2024y / November / 3), "05:30");
}

TEST(ClockTimeConversion, RefusesUnreadableClockTimes) {
    for (const char* text : {"", "25:00", "9.30", "noon"}) {
        SCOPED_TRACE(text);
        try {
            (void)utc_time_to_replay_time(text, "UTC", 2024y / January / 1);
            ADD_FAILURE() << "no error";
        } catch (const core::ValueError& error) {
            EXPECT_EQ(std::string(error.what()), "Invalid replay time: '" + std::string(text) + "'");
        }
        EXPECT_THROW((void)replay_time_to_utc_time(text, "UTC", 2024y / January / 1), core::ValueError);
    }
}

TEST(TimeValueRepr, FollowsThePythonForms) {
    const core::LocalTime local{(local_days{2024y / January / 2} + 5h + 4min).time_since_epoch()};
    struct Case {
        TimeValue value;
        const char* repr;
    };
    const Case cases[] = {
        {"tab\there\\", "'tab\\there\\\\'"},
        {"both ' and \"", "'both \\' and \"'"},
        {local, "datetime.datetime(2024, 1, 2, 5, 4)"},
        {local + 7us, "datetime.datetime(2024, 1, 2, 5, 4, 0, 7)"},
        {OffsetDateTime{local, 2h}, "datetime.datetime(2024, 1, 2, 5, 4, tzinfo=datetime.timezone("
                                    "datetime.timedelta(seconds=7200)))"},
        {OffsetDateTime{local, -5h}, "datetime.datetime(2024, 1, 2, 5, 4, tzinfo=datetime.timezone("
                                     "datetime.timedelta(days=-1, seconds=68400)))"},
        {core::to_utc_time_ns(JAN2_030405) + 1ns, "Timestamp('2024-01-02 03:04:05.000000001+0000', tz='UTC')"},
        {core::to_utc_time_ns(JAN2_030405), "Timestamp('2024-01-02 03:04:05+0000', tz='UTC')"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.repr(), c.repr);
    }
}

}  // namespace
}  // namespace tav::storage
