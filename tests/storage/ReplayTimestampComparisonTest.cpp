#include "storage/replay_timestamp_comparison.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "core/TimeZones.hpp"

namespace tav::storage {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

const TimestampColumn NAIVE_COLUMN{true, "datetime64[ns]", ""};
const TimestampColumn NEW_YORK_COLUMN{true, "datetime64[ns, America/New_York]", "America/New_York"};
const TimestampColumn UTC_COLUMN{true, "datetime64[ns, UTC]", "UTC"};

core::LocalTimeNs wall(sys_days day, nanoseconds time) {
    return core::LocalTimeNs{(day + time).time_since_epoch()};
}

std::string refusal(const TimeValue& value, const TimestampColumn& column, const SeriesZoneNames& zones = {}) {
    try {
        (void)normalize_timestamp_for_series(value, column, zones);
    } catch (const ReplayTimestampNormalizationError& error) {
        return error.what();
    }
    return "(no error)";
}

TEST(NormalizeTimestampForSeries, MovesTheStartIntoTheColumnConvention) {
    const auto& new_york = *core::find_zone("America/New_York");
    const auto july1 = sys_days{2024y / July / 1};

    // Naive start, naive column: unchanged, even for an hour the dataset zone never shows.
    const auto gap_hour = normalize_timestamp_for_series("2024-03-10 02:30", NAIVE_COLUMN,
                                                         {.dataset_timezone = "America/New_York"});
    EXPECT_EQ(gap_hour, (SeriesTimestamp{wall(sys_days{2024y / March / 10}, 2h + 30min), {}, nullptr}));

    // Naive start, zoned column: wall clock of the source zone (here the column's own).
    EXPECT_EQ(normalize_timestamp_for_series("2024-07-01 08:00:00.123456789", NEW_YORK_COLUMN),
              (SeriesTimestamp{{}, july1 + 12h + 123456789ns, &new_york}));
    EXPECT_EQ(normalize_timestamp_for_series("2024-07-01 17:30", UTC_COLUMN, {.calendar_timezone = "Asia/Kolkata"}),
              (SeriesTimestamp{{}, july1 + 12h, &core::utc_zone()}));

    // Zoned start, zoned column: the same instant in the column's zone.
    EXPECT_EQ(normalize_timestamp_for_series("2024-07-01T12:00:00Z", NEW_YORK_COLUMN,
                                             {.dataset_timezone = "Asia/Kolkata"}),
              (SeriesTimestamp{{}, july1 + 12h, &new_york}));

    // Zoned start, naive column: the wall clock of the source zone, zone dropped.
    EXPECT_EQ(normalize_timestamp_for_series(core::UtcTime{july1 + 12h}, NAIVE_COLUMN,
                                             {.replay_context = ReplayContextZone{" Asia/Kolkata "}}),
              (SeriesTimestamp{wall(july1, 17h + 30min), {}, nullptr}));

    // Dates count as naive midnight.
    EXPECT_EQ(normalize_timestamp_for_series(2024y / July / 1, NAIVE_COLUMN),
              (SeriesTimestamp{wall(july1, 0ns), {}, nullptr}));
}

TEST(NormalizeTimestampForSeries, RefusesWithMessagesForTheUser) {
    struct Case {
        const char* what;
        TimeValue value;
        TimestampColumn column;
        SeriesZoneNames zones;
        const char* message;
    };
    const Case cases[] = {
        {"non-datetime column", "2024-01-02", {false, "float64", ""}, {},
         "Replay timestamp column has non-datetime dtype float64."},
        {"unparsable", "next tuesday", NAIVE_COLUMN, {}, "Replay start value 'next tuesday' is not a valid timestamp."},
        {"a number", 1704164645, NAIVE_COLUMN, {}, "Replay start value 1704164645 is not a valid timestamp."},
        {"beyond nanoseconds", "2300-01-01", NAIVE_COLUMN, {},
         "Replay start value '2300-01-01' is not a valid timestamp."},
        {"nothing", TimeValue{}, NAIVE_COLUMN, {}, "Replay start timestamp is missing or non-finite."},
        {"blank", "  ", NAIVE_COLUMN, {}, "Replay start timestamp is missing or non-finite."},
        {"nan", std::nan(""), NAIVE_COLUMN, {}, "Replay start timestamp is missing or non-finite."},
        {"gap", "2024-03-10 02:30", NEW_YORK_COLUMN, {},
         "Replay start time 2024-03-10 02:30:00 is ambiguous or does not exist in timezone America/New_York."},
        {"overlap in the source zone", "2024-11-03T01:30:15.5", UTC_COLUMN, {.environment_timezone = "America/New_York"},
         "Replay start time 2024-11-03 01:30:15 is ambiguous or does not exist in timezone America/New_York."},
        {"zoned start, naive column", "2024-07-01T12:00:00+00:00", NAIVE_COLUMN, {},
         "Timezone-aware replay start cannot be compared with a naive dataset timestamp column."},
        {"first non-blank name decides", "2024-07-01 12:00", NAIVE_COLUMN,
         {.dataset_timezone = "  ", .replay_context = ReplayContextZone{"Mars/Base"}, .calendar_timezone = "UTC"},
         "Replay dataset timezone 'Mars/Base' is not recognized."},
        {"unknown column zone", "2024-07-01T12:00:00Z", {true, "datetime64[ns, Bogus]", "Bogus"},
         {.dataset_timezone = "UTC"}, "Replay dataset timezone 'Bogus' is not recognized."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(refusal(c.value, c.column, c.zones), c.message);
    }
    EXPECT_THROW((void)normalize_timestamp_for_series("x", NAIVE_COLUMN), core::ValueError);
}

}  // namespace
}  // namespace tav::storage
