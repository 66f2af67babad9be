// replay/CandleAggregatorTest.cpp
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "core/TickSeries.hpp"
#include "replay/CandleAggregator.hpp"
#include "replay/TickFixtures.hpp"
#include "storage/TickStore.hpp"

namespace tav::replay {
namespace {

using testing::utc_ms;

core::UtcTime at(std::int64_t ms) { return core::UtcTime{std::chrono::milliseconds{ms}}; }

TEST(CandleAggregator, BucketsWeeksFromMondayAndSumsPresentVolumes) {
    core::TickSeries ticks;
    ticks.append(at(utc_ms(2024, 1, 7, 22)), 1.0, 1.0, 2.0);  // Sunday evening
    ticks.append(at(utc_ms(2024, 1, 7, 23)), 1.2, 1.2);       // no volume
    ticks.append(at(utc_ms(2024, 1, 8, 1)), 0.9, 0.9);        // Monday morning, no volume at all
    storage::TickStore store;
    store.open(ticks);
    CandleAggregator aggregator(store);
    const core::CandleSeries& w1 = aggregator.build_candles("W1");
    ASSERT_EQ(aggregator.candle_count(), 2);
    EXPECT_EQ(w1.row(0), (core::CandleRow{at(utc_ms(2024, 1, 1)), 1.0, 1.2, 1.0, 1.2, 2.0}));
    EXPECT_EQ(w1.row(1).time, at(utc_ms(2024, 1, 8)));
    EXPECT_FALSE(w1.row(1).volume.has_value());
    EXPECT_EQ(aggregator.get_candle(1).close, 0.9);
    EXPECT_TRUE(std::isnan(aggregator.get_candle(1).volume));
    EXPECT_NE(w1.attribute("volume_capability"), nullptr);
    EXPECT_EQ(&aggregator.build_candles("W1"), &w1);  // an unchanged store: the same table
    EXPECT_EQ(&aggregator.dataframe(), &w1);
    try {
        (void)aggregator.get_candle(-1);
        ADD_FAILURE();
    } catch (const core::IndexError& error) {
        EXPECT_STREQ(error.what(), "Candle index out of range: -1");
    }
    EXPECT_THROW((void)aggregator.build_candles("M2"), core::ValueError);
}

// Changed ticks with the same count and end times must give a new table.
TEST(CandleAggregator, CacheSeesChangedTicks) {
    const std::int64_t t = utc_ms(2024, 1, 2, 10);
    core::TickSeries first;
    core::TickSeries second;
    for (int i = 0; i < 3; ++i) {
        first.append(at(t + i * 1000), 1.0, 1.0, 1.0);
        second.append(at(t + i * 1000), i == 1 ? 5.0 : 1.0, i == 1 ? 5.0 : 1.0, 1.0);
    }
    storage::TickStore store;
    store.open(first);
    CandleAggregator aggregator(store);
    EXPECT_EQ(aggregator.build_candles("M1").highs()[0], 1.0);
    store.open(second);
    EXPECT_EQ(aggregator.build_candles("M1").highs()[0], 5.0);

    store.close();
    const core::CandleSeries& empty = aggregator.build_candles("M1");
    EXPECT_TRUE(empty.empty());
    EXPECT_TRUE(empty.has_volume());
}

}  // namespace
}  // namespace tav::replay
