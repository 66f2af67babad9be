// The bounded pre-start history of a VAZA tick replay: only chunks before the
// start are read, the candles equal the reference aggregation of every tick
// before the start tick's bucket, and the vector path equals the reference.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "replay/bounded_tick_context.hpp"
#include "replay/candle_timeframes.hpp"
#include "storage/DatasetSourceCoordinator.hpp"
#include "storage/OVTBinaryReader.hpp"
#include "support/ExceptionMessage.hpp"
#include "replay/TickPreparationFixtures.hpp"

namespace tav::replay {
namespace {

namespace fs = std::filesystem;
using namespace testing;
using tick_aggregation::TickBucketCandle;
using test_support::message_of;

class BoundedTickContextTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        records_ = new std::vector<storage::VAZATickRecord>(irregular_ticks(100));
        folder_ = new storage::testing::TempFolder();
        write_vaza(path(), *records_);
    }
    static void TearDownTestSuite() {
        delete folder_;
        delete records_;
    }
    static fs::path path() { return folder_->path() / "EURUSD_ticks.vaza"; }
    static const std::vector<storage::VAZATickRecord>& records() { return *records_; }

    // The last `bars` reference candles before the bucket of the first tick at or after `start_ns`.
    static std::vector<TickBucketCandle> expected(std::string_view timeframe, std::int64_t start_ns, int bars) {
        const std::size_t frame = tick_aggregation::require_tick_timeframe(timeframe);
        const auto first = std::find_if(records().begin(), records().end(),
                                        [&](const auto& r) { return r.timestamp_ns >= start_ns; });
        auto all = reference_before(records(), frame, tick_aggregation::bucket_start_ns(frame, first->timestamp_ns));
        if (all.size() > static_cast<std::size_t>(bars)) {
            all.erase(all.begin(), all.end() - bars);
        }
        return all;
    }

    static inline std::vector<storage::VAZATickRecord>* records_ = nullptr;
    static inline storage::testing::TempFolder* folder_ = nullptr;
};

TEST_F(BoundedTickContextTest, EveryTimeframeEqualsTheReferenceAggregationBeforeTheStartBucket) {
    const std::int64_t start_ns = JAN_1_2024_NS + 80 * DAY_NS + 10 * HOUR_NS + 30 * 60 * SECOND_NS;
    for (const TimeframeRule& rule : TIMEFRAME_RULES) {
        for (const int bars : {5, 300}) {
            SCOPED_TRACE(std::string{rule.code} + " x " + std::to_string(bars));
            const TickBootstrapContext context = bounded_tick_context(path(), at_ns(start_ns), rule.code, bars);
            EXPECT_EQ(as_buckets(context), expected(rule.code, start_ns, bars));
            EXPECT_LE(context.candles.size(), static_cast<std::size_t>(bars));
            EXPECT_FALSE(context.budget_exhausted);
        }
    }
    // A small target reads only the chunks it needs, newest first.
    const TickBootstrapContext h1 = bounded_tick_context(path(), at_ns(start_ns), "h1", 5);
    EXPECT_EQ(h1.chunks_loaded, h1.seek_chunk - h1.context_chunk + 1);
    EXPECT_LE(h1.chunks_loaded, 2);
    EXPECT_EQ(h1.bytes_loaded, h1.ticks_loaded * 32);
    EXPECT_EQ(h1.total_ticks, static_cast<std::int64_t>(records().size()));
    EXPECT_EQ(h1.dataset_start.time_since_epoch().count(), records().front().timestamp_ns);
    EXPECT_EQ(h1.dataset_end.time_since_epoch().count(), records().back().timestamp_ns);
}

TEST_F(BoundedTickContextTest, VectorPathEqualsReferencePath) {
    std::vector<storage::VAZATickRecord> ticks = records();
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        ticks[i].volume = 0.1 * static_cast<double>(i % 7);  // fractional: same order, same sums
    }
    for (const std::string_view code : {"H1", "M5", "M15", "H4", "D1", "W1"}) {
        SCOPED_TRACE(code);
        const std::size_t frame = tick_aggregation::require_tick_timeframe(code);
        ASSERT_TRUE(tick_aggregation::uses_vector_path(ticks, frame));
        const auto vector = tick_aggregation::aggregate_candles_vector(ticks, frame);
        EXPECT_FALSE(vector.empty());
        EXPECT_EQ(vector, tick_aggregation::aggregate_candles_reference(ticks, frame));
    }
    for (const std::string_view code : {"M1", "M30", "MN1"}) {
        EXPECT_FALSE(tick_aggregation::uses_vector_path(ticks, tick_aggregation::require_tick_timeframe(code)));
    }
}

TEST_F(BoundedTickContextTest, StartPositionsDecideTheStartTickAndTheCutOff) {
    // An H1 start at 10:30: the 10:00 bucket is the replay's own, the last context candle is 09:00.
    const std::int64_t day = JAN_1_2024_NS + 40 * DAY_NS;
    const TickBootstrapContext h1 = bounded_tick_context(path(), at_ns(day + 10 * HOUR_NS + 1800 * SECOND_NS), "H1", 3);
    ASSERT_EQ(h1.candles.size(), 3U);
    EXPECT_EQ(h1.candles.times().back().time_since_epoch(), std::chrono::nanoseconds{day + 9 * HOUR_NS});
    EXPECT_GE(h1.replay_start.time_since_epoch().count(), day + 10 * HOUR_NS + 1800 * SECOND_NS);
    EXPECT_EQ(records()[static_cast<std::size_t>(h1.start_tick_index)].timestamp_ns,
              h1.replay_start.time_since_epoch().count());
    EXPECT_EQ(h1.context_start, core::UtcTimeNs{h1.candles.times().front().time_since_epoch()});

    // A start after a chunk's last tick and before the next chunk's first.
    storage::OVTBinaryReader reader(path());
    reader.open();
    const storage::VAZAIndexEntry& left = reader.index()[10];
    const storage::VAZAIndexEntry& right = reader.index()[11];
    const std::int64_t gap_ns = (left.end_ns / 1000 + 1) * 1000;
    ASSERT_LT(gap_ns, right.start_ns);
    const TickBootstrapContext gap = bounded_tick_context(path(), at_ns(gap_ns), "M5", 4);
    EXPECT_EQ(gap.seek_chunk, 11);
    EXPECT_EQ(gap.start_tick_index, static_cast<std::int64_t>(right.tick_start));
    EXPECT_EQ(gap.replay_start.time_since_epoch().count(), right.start_ns);
    EXPECT_EQ(as_buckets(gap), expected("M5", gap_ns, 4));

    // Before the first tick: the replay starts there, with no history.
    const TickBootstrapContext early = bounded_tick_context(path(), at_ns(JAN_1_2024_NS - DAY_NS), "D1", 300);
    EXPECT_TRUE(early.candles.empty());
    EXPECT_EQ(early.start_tick_index, 0);
    EXPECT_EQ(early.replay_start.time_since_epoch().count(), records().front().timestamp_ns);
    EXPECT_EQ(early.context_start, early.replay_start);

    // After the last tick there is nothing to replay.
    EXPECT_EQ(message_of<core::ValueError>([&] {
                  (void)bounded_tick_context(path(), at_ns(JAN_1_2024_NS + 200 * DAY_NS), "H1", 3);
              }),
              "No VAZA tick exists at or after replay start: 2024-07-19T00:00:00+00:00");
}

TEST_F(BoundedTickContextTest, CalendarBucketsAreUtcMondaysAndMonthStarts) {
    const std::int64_t start_ns = JAN_1_2024_NS + 95 * DAY_NS;
    const TickBootstrapContext weeks = bounded_tick_context(path(), at_ns(start_ns), "W1", 300);
    ASSERT_GE(weeks.candles.size(), 13U);
    for (const core::UtcTime time : weeks.candles.times()) {
        const auto days = std::chrono::floor<std::chrono::days>(time);
        EXPECT_EQ(days, time);
        EXPECT_EQ(std::chrono::weekday{days}, std::chrono::Monday);
    }
    const TickBootstrapContext months = bounded_tick_context(path(), at_ns(start_ns), "MN1", 300);
    ASSERT_EQ(months.candles.size(), 3U);  // January to March; April is the replay's own
    for (const core::UtcTime time : months.candles.times()) {
        const std::chrono::year_month_day date{std::chrono::floor<std::chrono::days>(time)};
        EXPECT_EQ(date.day(), std::chrono::day{1});
        EXPECT_EQ(std::chrono::floor<std::chrono::days>(time), time);
    }
}

TEST_F(BoundedTickContextTest, RefusesBadRequests) {
    const core::UtcTime start = at_ns(JAN_1_2024_NS + 10 * DAY_NS);
    EXPECT_EQ(message_of<core::ValueError>([&] { (void)bounded_tick_context(path(), start, "H1", 0); }),
              "Tick bootstrap context must request at least one bar.");
    EXPECT_EQ(message_of<core::ValueError>([&] { (void)bounded_tick_context(path(), start, "m2", 5); }),
              "Unsupported Tick Replay timeframe: m2");
    storage::DatasetSourceCoordinator sources;
    sources.shutdown();
    BoundedTickContextOptions options;
    options.coordinator = &sources;
    EXPECT_THROW((void)bounded_tick_context(path(), start, "H1", 5, options), storage::SourceCoordinatorShutdown);
    options.coordinator = nullptr;
    options.cancel_check = [] { return true; };
    EXPECT_EQ(message_of<core::RuntimeError>([&] { (void)bounded_tick_context(path(), start, "H1", 5, options); }),
              "VAZA preparation was invalidated by source publication.");
}

TEST_F(BoundedTickContextTest, ATickBudgetKeepsOnlyWholeCandles) {
    const std::int64_t start_ns = JAN_1_2024_NS + 90 * DAY_NS;
    BoundedTickContextOptions options;
    options.tick_budget = 2000;  // four chunks, about nine days
    const TickBootstrapContext context = bounded_tick_context(path(), at_ns(start_ns), "D1", 300, options);
    EXPECT_TRUE(context.budget_exhausted);
    EXPECT_EQ(context.chunks_loaded, 4);
    ASSERT_GE(context.candles.size(), 5U);
    ASSERT_LT(context.candles.size(), 12U);
    // Each kept day equals the unbudgeted one: the cut bucket was dropped.
    const auto all = expected("D1", start_ns, 300);
    const auto kept = as_buckets(context);
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), all.end() - static_cast<std::ptrdiff_t>(kept.size())));
}

TEST(BoundedTickContextFragments, MissingPricesGoToTheReferencePathAndEmptyBucketsVanish) {
    storage::testing::TempFolder folder;
    const fs::path path = folder.path() / "EURUSD_nan.vaza";
    std::vector<storage::VAZATickRecord> ticks;
    const double nan = std::nan("");
    for (int minute = 0; minute < 60; ++minute) {
        const std::int64_t t = JAN_1_2024_NS + minute * 60 * SECOND_NS;
        const bool hole = minute >= 10 && minute < 15;  // the 00:10 bucket has no price at all
        ticks.push_back({t, hole ? nan : 1.1 + minute * 0.0001, 1.1002 + minute * 0.0001, 1.0});
    }
    ticks[3].bid = nan;  // one unpriced tick inside the 00:00 bucket
    write_vaza(path, ticks, 16);
    const std::size_t m5 = tick_aggregation::require_tick_timeframe("M5");
    EXPECT_FALSE(tick_aggregation::uses_vector_path(ticks, m5));

    const TickBootstrapContext context = bounded_tick_context(path, at_ns(JAN_1_2024_NS + 59 * 60 * SECOND_NS), "M5", 50);
    const auto buckets = as_buckets(context);
    EXPECT_EQ(buckets, reference_before(ticks, m5, JAN_1_2024_NS + 55 * 60 * SECOND_NS));
    ASSERT_EQ(buckets.size(), 10U);  // eleven five-minute buckets, one without a price
    EXPECT_EQ(buckets[2].bucket_ns, JAN_1_2024_NS + 15 * 60 * SECOND_NS);
    EXPECT_DOUBLE_EQ(buckets[0].volume, 5.0);  // the unpriced tick's volume still counts
    EXPECT_DOUBLE_EQ(buckets[0].open, (1.1 + 1.1002) / 2.0);
}

TEST(BoundedTickContextThreads, ACommitOfTheFileDuringABuildInvalidatesIt) {
    storage::testing::TempFolder folder;
    const fs::path path = folder.path() / "EURUSD_ticks.vaza";
    write_vaza(path, irregular_ticks(30));
    storage::DatasetSourceCoordinator sources;
    std::thread publisher;
    int checks = 0;
    {
        const storage::DatasetSourceReadScope lease = sources.acquire_read(path);
        BoundedTickContextOptions options;
        options.source_lease = &lease.lease();
        options.coordinator = &sources;
        options.cancel_check = [&] {
            if (++checks == 2) {
                // A publisher reserves the file now; it waits for this lease.
                publisher = std::thread([&] { sources.acquire_commit(path).advance_after_publication(); });
                while (!sources.is_cancelled(lease.lease())) {
                    std::this_thread::yield();
                }
            }
            return false;
        };
        EXPECT_EQ(message_of<core::RuntimeError>([&] {
                      (void)bounded_tick_context(path, at_ns(JAN_1_2024_NS + 29 * DAY_NS), "D1", 300, options);
                  }),
                  "VAZA preparation was invalidated by source publication.");
        EXPECT_EQ(checks, 2);  // stopped at the very next chunk
    }
    publisher.join();
    EXPECT_EQ(sources.source_generation(path), 1);
}

}  // namespace
}  // namespace tav::replay
