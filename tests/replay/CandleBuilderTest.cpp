// replay/CandleBuilderTest.cpp
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "replay/CandleAggregator.hpp"
#include "replay/CandleBuilderActivationManager.hpp"
#include "replay/IncrementalCandleBuilder.hpp"
#include "replay/TickFixtures.hpp"
#include "storage/TickStore.hpp"

namespace tav::replay {
namespace {

using storage::Tick;
using testing::tick_at_ms;
using testing::utc_ms;

std::int64_t ms_of(core::UtcTime time) {
    return std::chrono::floor<std::chrono::milliseconds>(time).time_since_epoch().count();
}

std::vector<std::int64_t> starts(const std::vector<TickCandle>& candles) {
    std::vector<std::int64_t> result;
    for (const auto& candle : candles) {
        result.push_back(ms_of(candle.timestamp));
    }
    return result;
}

void expect_same_candles(const std::vector<TickCandle>& a, const std::vector<TickCandle>& b, const std::string& what) {
    ASSERT_EQ(a.size(), b.size()) << what;
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].timestamp, b[i].timestamp) << what << " #" << i;
        EXPECT_EQ(a[i].open, b[i].open) << what << " #" << i;
        EXPECT_EQ(a[i].high, b[i].high) << what << " #" << i;
        EXPECT_EQ(a[i].low, b[i].low) << what << " #" << i;
        EXPECT_EQ(a[i].close, b[i].close) << what << " #" << i;
        EXPECT_NEAR(a[i].volume, b[i].volume, 1e-9) << what << " #" << i;
    }
}

TEST(CandleTimeframes, BucketsFollowUtcCalendar) {
    struct Case {
        const char* timeframe;
        std::int64_t first;
        std::int64_t second;
        std::vector<std::int64_t> expected_starts;
    };
    const std::vector<Case> cases = {
        {"M1", utc_ms(2024, 1, 2, 10, 0, 59, 999), utc_ms(2024, 1, 2, 10, 1),
         {utc_ms(2024, 1, 2, 10, 0), utc_ms(2024, 1, 2, 10, 1)}},
        {"M1", utc_ms(2024, 1, 2, 10, 0), utc_ms(2024, 1, 2, 10, 5),  // a gap leaves no filler candles
         {utc_ms(2024, 1, 2, 10, 0), utc_ms(2024, 1, 2, 10, 5)}},
        {"H4", utc_ms(2024, 1, 2, 3, 59), utc_ms(2024, 1, 2, 4, 0), {utc_ms(2024, 1, 2, 0), utc_ms(2024, 1, 2, 4)}},
        // Sunday 7 January 2024 23:59 and Monday 8 January 00:00.
        {"W1", utc_ms(2024, 1, 7, 23, 59), utc_ms(2024, 1, 8), {utc_ms(2024, 1, 1), utc_ms(2024, 1, 8)}},
        {"MN1", utc_ms(2023, 12, 31, 23, 59), utc_ms(2024, 1, 1), {utc_ms(2023, 12, 1), utc_ms(2024, 1, 1)}},
        {"W1", utc_ms(1969, 12, 28, 12), utc_ms(1969, 12, 29), {utc_ms(1969, 12, 22), utc_ms(1969, 12, 29)}},
    };
    for (const auto& c : cases) {
        IncrementalCandleBuilder builder;
        EXPECT_TRUE(builder.process_tick_for_timeframes(tick_at_ms(c.first, 1.0), {c.timeframe}));
        EXPECT_TRUE(builder.process_tick_for_timeframes(tick_at_ms(c.second, 1.1), {c.timeframe}));
        EXPECT_EQ(starts(builder.get_candles(c.timeframe)), c.expected_starts) << c.timeframe;
    }
    IncrementalCandleBuilder builder;
    EXPECT_EQ(builder.next_bucket_start_ms("MN1", utc_ms(2023, 12, 31, 23, 59)), utc_ms(2024, 1, 1));
    EXPECT_EQ(builder.next_bucket_start_ms("MN1", utc_ms(2024, 2, 10)), utc_ms(2024, 3, 1));
    EXPECT_EQ(builder.next_bucket_start_ms("W1", utc_ms(2024, 1, 7, 23)), utc_ms(2024, 1, 8));
    EXPECT_EQ(builder.bucket_start_ms("D1", utc_ms(2024, 1, 7, 23)), utc_ms(2024, 1, 7));
}

TEST(CandleTimeframes, UnknownCodeFailsEverywhere) {
    IncrementalCandleBuilder builder;
    CandleBuilderActivationManager activation;
    const std::string message = "Unsupported candle timeframe: M2";
    const std::vector<std::function<void()>> calls = {
        [&] { (void)builder.get_candles("M2"); },
        [&] { (void)builder.prepare_timeframes({"M1", "M2"}); },
        [&] { builder.seed_candles("M2", std::nullopt); },
        [&] { (void)builder.bucket_start_ms("M2", 0); },
        [&] { (void)activation.active_timeframes("M2"); },
        [&] { activation.require_timeframe("M2"); },
    };
    for (const auto& call : calls) {
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const core::ValueError& error) {
            EXPECT_EQ(std::string(error.what()), message);
        }
    }
}

TEST(IncrementalCandleBuilder, FoldsPricesAndVolumes) {
    IncrementalCandleBuilder builder;
    const std::int64_t t = utc_ms(2024, 1, 2, 10);
    EXPECT_TRUE(builder.process_tick(tick_at_ms(t, 1.0, 1.0, 2)));
    EXPECT_FALSE(builder.process_tick(tick_at_ms(t + 10, 1.5, 1.5, 3)));
    EXPECT_FALSE(builder.process_tick(tick_at_ms(t + 20, 0.5, 0.5, 1)));
    EXPECT_FALSE(builder.process_tick(tick_at_ms(t + 30, 0.8, 0.8, 4)));
    for (const auto& rule : TIMEFRAME_RULES) {
        ASSERT_EQ(builder.candle_count(rule.code), 1U);
        EXPECT_EQ(builder.get_candles(rule.code)[0], (TickCandle{builder.get_candles(rule.code)[0].timestamp, 1.0, 1.5, 0.5, 0.8, 10}));
    }
    const core::CandleSeries table = builder.to_dataframe("M1");
    EXPECT_EQ(table.size(), 1U);
    EXPECT_TRUE(table.has_volume());
    EXPECT_NE(table.attribute("volume_capability"), nullptr);
    EXPECT_EQ(builder.to_dataframe("M1", -1).size(), 1U);
    EXPECT_EQ(builder.to_dataframe("M1", 0, -1).size(), 0U);
}

// A tick from an earlier bucket must not append a candle after later ones.
TEST(IncrementalCandleBuilder, LateTickJoinsTheFormingCandleAndIsCounted) {
    IncrementalCandleBuilder builder;
    const std::int64_t t = utc_ms(2024, 1, 2, 10, 5);
    builder.process_tick(tick_at_ms(t, 1.0, 1.0, 1));
    EXPECT_FALSE(builder.process_tick(tick_at_ms(t - 120'000, 2.0, 2.0, 1)));  // 10:03, two minutes late
    const auto& m1 = builder.get_candles("M1");
    ASSERT_EQ(m1.size(), 1U);
    EXPECT_EQ(ms_of(m1[0].timestamp), t);
    EXPECT_EQ(m1[0].high, 2.0);
    EXPECT_EQ(m1[0].close, 2.0);
    EXPECT_EQ(m1[0].volume, 2.0);
    EXPECT_EQ(builder.late_ticks("M1"), 1);
    EXPECT_EQ(builder.late_ticks("H1"), 0);  // the same hour: not late there

    // The same through a raw batch.
    IncrementalCandleBuilder batch;
    const auto records = testing::to_records({tick_at_ms(t, 1.0, 1.0, 1), tick_at_ms(t - 120'000, 2.0, 2.0, 1)});
    batch.process_raw_tick_batch(records, batch.all_descriptors());
    EXPECT_EQ(batch.get_candles("M1"), m1);
    EXPECT_EQ(batch.late_ticks("M1"), 1);
}

TEST(IncrementalCandleBuilder, SeededHistoryContinuesWithTicks) {
    IncrementalCandleBuilder builder;
    const auto& h1 = builder.get_candles("H1");
    core::CandleSeries history;
    for (int hour = 7; hour <= 9; ++hour) {
        history.append(core::UtcTime{std::chrono::milliseconds{utc_ms(2024, 1, 2, hour)}}, 1.0, 1.2, 0.9, 1.1);
    }
    builder.seed_candles("H1", history);
    ASSERT_EQ(h1.size(), 3U);  // the list handed out earlier shows the seed
    EXPECT_TRUE(std::isnan(h1[2].volume));
    EXPECT_FALSE(builder.process_tick_for_timeframes(tick_at_ms(utc_ms(2024, 1, 2, 9, 30), 1.5, 1.5), {"H1"}));
    EXPECT_EQ(h1.size(), 3U);
    EXPECT_EQ(h1[2].high, 1.5);
    EXPECT_TRUE(builder.process_tick_for_timeframes(tick_at_ms(utc_ms(2024, 1, 2, 10), 1.4, 1.4), {"H1"}));
    EXPECT_EQ(h1.size(), 4U);

    builder.seed_candles("H1", std::nullopt);
    EXPECT_TRUE(h1.empty());
    EXPECT_FALSE(builder.state("H1").has_bounds);
    EXPECT_TRUE(builder.process_tick_for_timeframes(tick_at_ms(utc_ms(2024, 1, 2, 9, 30), 1.5, 1.5), {"H1"}));
}

// Random streams across week, month and year ends, cut into random batches.
TEST(IncrementalCandleBuilder, BatchFoldEqualsTickFoldInEveryTimeframe) {
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
        const auto ticks = testing::random_ticks(3000, utc_ms(2023, 12, 20), seed);
        ASSERT_GT(ticks.back().timestamp_ms(), utc_ms(2024, 1, 8));
        IncrementalCandleBuilder one_by_one;
        IncrementalCandleBuilder batched;
        for (const auto& tick : ticks) {
            one_by_one.process_tick(tick);
        }
        const auto records = testing::to_records(ticks);
        std::mt19937 random(seed);
        std::uniform_int_distribution<std::size_t> length(0, 400);
        bool any_started = false;
        for (std::size_t at = 0; at < records.size();) {
            const std::size_t n = std::min(length(random), records.size() - at);
            any_started |= batched.process_raw_tick_batch(RawTickRange(records).subspan(at, n), batched.all_descriptors());
            at += n;
        }
        EXPECT_TRUE(any_started);
        for (const auto& rule : TIMEFRAME_RULES) {
            expect_same_candles(batched.get_candles(rule.code), one_by_one.get_candles(rule.code),
                                std::string(rule.code) + " seed " + std::to_string(seed));
        }
    }
}

TEST(IncrementalCandleBuilder, BatchFlagsTellAnyStartFromFinalStart) {
    IncrementalCandleBuilder builder;
    const std::int64_t t = utc_ms(2024, 1, 2, 10);
    const auto& m1 = builder.prepare_timeframes({"M1"});
    EXPECT_TRUE(builder.process_raw_tick_batch(testing::to_records({tick_at_ms(t, 1), tick_at_ms(t + 1, 1)}), m1));
    EXPECT_FALSE(builder.last_tick_started_new_candle());
    EXPECT_TRUE(builder.process_raw_tick_batch(testing::to_records({tick_at_ms(t + 2, 1), tick_at_ms(t + 60'000, 1)}), m1));
    EXPECT_TRUE(builder.last_tick_started_new_candle());
    EXPECT_FALSE(builder.process_raw_tick_batch({}, m1));
    EXPECT_FALSE(builder.last_tick_started_new_candle());
}

// The aggregator and the builders agree on every timeframe.
TEST(IncrementalCandleBuilder, AgreesWithTheAggregator) {
    const auto ticks = testing::random_ticks(4000, utc_ms(2023, 12, 27), 42);
    storage::TickStore store;
    store.open(std::span<const Tick>(ticks));
    CandleAggregator aggregator(store);
    IncrementalCandleBuilder builder;
    for (const auto& tick : ticks) {
        builder.process_tick(tick);
    }
    for (const auto& rule : TIMEFRAME_RULES) {
        const core::CandleSeries& expected = aggregator.build_candles(rule.code);
        const core::CandleSeries built = builder.to_dataframe(rule.code);
        ASSERT_EQ(built.size(), expected.size()) << rule.code;
        for (std::size_t i = 0; i < built.size(); ++i) {
            const auto a = built.row(i);
            const auto b = expected.row(i);
            EXPECT_EQ(a.time, b.time) << rule.code << " #" << i;
            EXPECT_EQ(a.open, b.open);
            EXPECT_EQ(a.high, b.high);
            EXPECT_EQ(a.low, b.low);
            EXPECT_EQ(a.close, b.close);
            EXPECT_NEAR(*a.volume, *b.volume, 1e-9);
        }
    }
}

TEST(CandleBuilderActivationManager, ActiveSetsKeepTableOrder) {
    const std::vector<std::string> m1{"M1"};
    CandleBuilderActivationManager activation({"M1", "M5", "M15", "M30", "H1", "H4", "D1", "W1", "MN1"}, m1);
    EXPECT_EQ(activation.active_timeframes("H1"), (std::vector<std::string>{"M1", "H1"}));
    activation.require_timeframe("D1");
    EXPECT_EQ(activation.active_timeframes("M5"), (std::vector<std::string>{"M1", "M5", "D1"}));
    activation.release_timeframe("D1");
    activation.release_timeframe("D1");
    EXPECT_EQ(activation.active_timeframes("M1"), m1);
    const std::vector<std::string> bad{"H1", "M2"};
    EXPECT_THROW(activation.set_base_timeframes(bad), core::ValueError);
    EXPECT_EQ(activation.active_timeframes("H1"), (std::vector<std::string>{"M1", "H1"}));  // previous set kept
    activation.set_base_timeframes(activation.supported_timeframes());
    EXPECT_EQ(activation.active_timeframes("H1"), activation.supported_timeframes());
}

}  // namespace
}  // namespace tav::replay
