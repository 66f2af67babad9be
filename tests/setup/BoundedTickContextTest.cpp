// The bounded context of a VAZA tick replay: only the chunks before the start
// tick are read, and the candles equal a full aggregation of the ticks before
// the start tick's bucket.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "setup/BoundedTickContext.hpp"
#include "storage/DatasetSourceCoordinator.hpp"
#include "storage/VazaTestSupport.hpp"

namespace tav::setup {
namespace {

namespace fs = std::filesystem;
using storage::VAZATickRecord;

constexpr std::int64_t BASE_NS = 1'704'153'600'000'000'000LL;  // 2024-01-02T00:00:00Z
constexpr std::int64_t SECOND_NS = 1'000'000'000LL;

struct Expected {
    double open, high, low, close, volume;
};

class BoundedTickContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (std::int64_t i = 0; i < 7200; ++i) {
            const double bid = 1.1 + 0.0001 * static_cast<double>((i * 37) % 101);
            records.push_back({BASE_NS + i * SECOND_NS, bid, bid + 0.0002, static_cast<double>(i % 3)});
        }
        storage::testing::write_container(path, storage::testing::valid_metadata(records), {records}, 500);
    }

    // Every minute bucket of the ticks before `boundary_ns`, by a plain walk.
    [[nodiscard]] std::map<std::int64_t, Expected> full_aggregation(std::int64_t boundary_ns) const {
        std::map<std::int64_t, Expected> out;
        for (const VAZATickRecord& r : records) {
            if (r.timestamp_ns >= boundary_ns) {
                break;
            }
            const double mid = (r.bid + r.ask) / 2.0;
            const std::int64_t minute = r.timestamp_ns / (60 * SECOND_NS);
            auto [it, fresh] = out.try_emplace(minute, Expected{mid, mid, mid, mid, 0.0});
            Expected& c = it->second;
            c.high = std::max(c.high, mid);
            c.low = std::min(c.low, mid);
            c.close = mid;
            c.volume += r.volume;
            (void)fresh;
        }
        return out;
    }

    static core::UtcTime at_second(std::int64_t s) {
        return core::UtcTime{std::chrono::microseconds{(BASE_NS + s * SECOND_NS) / 1000}};
    }

    storage::testing::TempFolder temp;
    fs::path path = temp.path() / "EURUSD_2024-01-02_2024-01-02_ticks.vaza";
    std::vector<VAZATickRecord> records;
};

TEST_F(BoundedTickContextTest, MidFileStartReadsFewChunksAndMatchesFullAggregation) {
    // 01:00:30 lies inside a minute: that minute is the replay's forming candle.
    const BoundedTickContext context = bounded_tick_context(path, at_second(3630), "M1", 10);
    EXPECT_EQ(context.start_tick_index, 3630);
    EXPECT_EQ(context.total_ticks, 7200);
    EXPECT_EQ(context.total_chunks, 15);
    EXPECT_EQ(context.seek_chunk, 7);
    EXPECT_EQ(context.chunks_read, 3);
    EXPECT_LT(context.bytes_read * 4, context.file_bytes);
    ASSERT_EQ(context.candles.size(), 10U);

    const auto expected = full_aggregation(BASE_NS + 3600 * SECOND_NS);
    auto it = std::prev(expected.end(), 10);
    for (std::size_t i = 0; i < 10; ++i, ++it) {
        const core::CandleRow row = context.candles.row(i);
        EXPECT_EQ(row.time.time_since_epoch(), std::chrono::minutes{it->first});
        EXPECT_DOUBLE_EQ(row.open, it->second.open);
        EXPECT_DOUBLE_EQ(row.high, it->second.high);
        EXPECT_DOUBLE_EQ(row.low, it->second.low);
        EXPECT_DOUBLE_EQ(row.close, it->second.close);
        EXPECT_DOUBLE_EQ(*row.volume, it->second.volume);
    }
    EXPECT_EQ(context.context_start, context.candles.times().front());
    EXPECT_EQ(context.dataset_start->time_since_epoch().count(), BASE_NS);
    EXPECT_EQ(context.dataset_end->time_since_epoch().count(), BASE_NS + 7199 * SECOND_NS);
}

TEST_F(BoundedTickContextTest, HourCandlesStraddlingChunksAreWhole) {
    const BoundedTickContext context = bounded_tick_context(path, at_second(7199), "H1", 5);
    // Only the first hour lies before the start tick's hour.
    ASSERT_EQ(context.candles.size(), 1U);
    const auto expected = full_aggregation(BASE_NS + 3600 * SECOND_NS);
    double high = 0.0;
    for (const auto& [minute, c] : expected) {
        high = std::max(high, c.high);
    }
    EXPECT_DOUBLE_EQ(context.candles.row(0).open, expected.begin()->second.open);
    EXPECT_DOUBLE_EQ(context.candles.row(0).close, std::prev(expected.end())->second.close);
    EXPECT_DOUBLE_EQ(context.candles.row(0).high, high);
    EXPECT_EQ(context.earliest_chunk_read, 0);
}

TEST_F(BoundedTickContextTest, StartOnFirstTickGivesAnEmptyContextAndStartsPastTheEndKeepTheLastCandles) {
    const BoundedTickContext first = bounded_tick_context(path, at_second(0), "M1", 300);
    EXPECT_TRUE(first.candles.empty());
    EXPECT_EQ(first.start_tick_index, 0);
    EXPECT_FALSE(first.context_start.has_value());
    EXPECT_TRUE(first.dataset_start.has_value());

    const BoundedTickContext late = bounded_tick_context(path, at_second(9000), "M1", 3);
    EXPECT_EQ(late.start_tick_index, 7200);
    EXPECT_FALSE(late.start_tick_timestamp.has_value());
    ASSERT_EQ(late.candles.size(), 3U);
    EXPECT_EQ(late.candles.times().back().time_since_epoch(), std::chrono::minutes{(BASE_NS / SECOND_NS + 7140) / 60});
}

TEST_F(BoundedTickContextTest, RefusesBadRequestsAndRepublishedSources) {
    EXPECT_THROW((void)bounded_tick_context(path, at_second(10), "M1", 0), core::ValueError);
    try {
        (void)bounded_tick_context(path, at_second(10), "M2", 5);
        FAIL();
    } catch (const core::ValueError& error) {
        EXPECT_STREQ(error.what(), "Unsupported candle timeframe: M2");
    }
    storage::DatasetSourceCoordinator coordinator;
    EXPECT_EQ(bounded_tick_context(path, at_second(600), "M1", 5, &coordinator).candles.size(), 5U);
    coordinator.shutdown();
    EXPECT_ANY_THROW((void)bounded_tick_context(path, at_second(600), "M1", 5, &coordinator));
}

}  // namespace
}  // namespace tav::setup
