// Hour arithmetic of a download: clipping to the latest completed hour, the
// hour list and estimates, the range token and the coverage segments.
#include <gtest/gtest.h>

#include "providers/dukascopy_downloader/DownloadRange.hpp"

namespace tav::providers::dukascopy {
namespace {

using namespace std::chrono;

core::UtcTimeNs download_range_test_at(int day, int hour, int minute = 0, int second = 0, long long nanos = 0) {
    return core::UtcTimeNs{sys_days{year{2024} / 1 / day}.time_since_epoch() + hours{hour} + minutes{minute} +
                           seconds{second} + nanoseconds{nanos}};
}

TEST(DownloadRange, EndIsClippedToTheLastInstantOfTheLatestCompletedHour) {
    const auto now = download_range_test_at(31, 14, 25);
    EXPECT_EQ(effective_download_end(download_range_test_at(31, 18), now), download_range_test_at(31, 13, 59, 59, 999'999'999));
    EXPECT_EQ(effective_download_end(download_range_test_at(31, 12), now), download_range_test_at(31, 12));
    EXPECT_EQ(effective_download_end(download_range_test_at(31, 13, 59, 59, 999'999'999), now), download_range_test_at(31, 13, 59, 59, 999'999'999));
    // The clipped hour is planned, and every tick of it passes the end.
    const auto hours = hour_range(download_range_test_at(31, 12), effective_download_end(download_range_test_at(31, 18), now));
    ASSERT_EQ(hours.size(), 2U);
    EXPECT_EQ(hours.back(), download_range_test_at(31, 13));
}

TEST(DownloadRange, EstimatesCountWholeHoursBetweenTheBoundsHours) {
    struct Case {
        core::UtcTimeNs start, end;
        long long requests;
    };
    const std::vector<Case> cases{{download_range_test_at(2, 10, 59), download_range_test_at(2, 11), 2},
                                  {download_range_test_at(2, 11), download_range_test_at(2, 10, 59), 0},
                                  {download_range_test_at(2, 0), download_range_test_at(2, 23, 59), 24},
                                  {download_range_test_at(2, 10, 15), download_range_test_at(2, 10, 45), 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(estimated_request_count(c.start, c.end), c.requests);
        EXPECT_EQ(static_cast<long long>(hour_range(c.start, c.end).size()), c.requests);
    }
    EXPECT_EQ(estimate_download_bytes(download_range_test_at(2, 0), download_range_test_at(2, 23, 59)), 294912);
}

TEST(DownloadRange, TokenCarriesTheTimesUnlessTheRangeIsWholeDays) {
    EXPECT_EQ(output_range_token(download_range_test_at(1, 0), download_range_test_at(31, 23, 59, 59, 999'999'000)), "2024-01-01_2024-01-31");
    EXPECT_EQ(output_range_token(download_range_test_at(1, 0), download_range_test_at(31, 13, 59, 59, 999'999'999)), "2024-01-01_2024-01-31_000000-135959");
    EXPECT_EQ(output_range_token(download_range_test_at(1, 0, 0, 0, 5), download_range_test_at(1, 23, 59, 59)), "2024-01-01_2024-01-01");
    EXPECT_EQ(output_range_token(download_range_test_at(1, 9, 30), download_range_test_at(2, 23, 59, 58)), "2024-01-01_2024-01-02_093000-235958");
}

TEST(DownloadRange, CoverageHasAGapOnlyWhereAnHourFailedForGood) {
    const auto segments =
        resolved_hour_coverage_segments({download_range_test_at(1, 4), download_range_test_at(1, 0), download_range_test_at(1, 1), download_range_test_at(1, 2), download_range_test_at(1, 1, 30)}, download_range_test_at(1, 0),
                                        download_range_test_at(1, 4, 59, 59, 999'999'000));
    ASSERT_EQ(segments.size(), 2U);
    EXPECT_EQ(segments[0], (CoverageSegment{download_range_test_at(1, 0), download_range_test_at(1, 2, 59, 59, 999'999'999)}));
    EXPECT_EQ(segments[1], (CoverageSegment{download_range_test_at(1, 4), download_range_test_at(1, 4, 59, 59, 999'999'999)}));
    // Clipped to the requested bounds; nothing resolved gives nothing.
    const auto clipped = resolved_hour_coverage_segments({download_range_test_at(1, 0), download_range_test_at(1, 1)}, download_range_test_at(1, 0, 30), download_range_test_at(1, 1, 15));
    ASSERT_EQ(clipped.size(), 1U);
    EXPECT_EQ(clipped[0], (CoverageSegment{download_range_test_at(1, 0, 30), download_range_test_at(1, 1, 15)}));
    EXPECT_TRUE(resolved_hour_coverage_segments({}, download_range_test_at(1, 0), download_range_test_at(1, 1)).empty());
    EXPECT_TRUE(resolved_hour_coverage_segments({download_range_test_at(1, 5)}, download_range_test_at(1, 0), download_range_test_at(1, 1)).empty());
}

TEST(DownloadRange, IsoTextShowsOnlyTheFractionThatIsThere) {
    EXPECT_EQ(iso_text_ns(download_range_test_at(1, 2), false), "2024-01-01T02:00:00");
    EXPECT_EQ(iso_text_ns(download_range_test_at(1, 2), true), "2024-01-01T02:00:00+00:00");
    EXPECT_EQ(iso_text_ns(download_range_test_at(1, 2, 59, 59, 999'999'000), false), "2024-01-01T02:59:59.999999");
    EXPECT_EQ(iso_text_ns(download_range_test_at(1, 2, 59, 59, 999'999'999), true), "2024-01-01T02:59:59.999999999+00:00");
}

}  // namespace
}  // namespace tav::providers::dukascopy
