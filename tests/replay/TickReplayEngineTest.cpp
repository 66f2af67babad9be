// replay/TickReplayEngineTest.cpp
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "replay/TickFixtures.hpp"
#include "replay/TickReplayEngine.hpp"
#include "replay/tick_replay_batch.hpp"
#include "storage/TempFolder.hpp"
#include "storage/TickStore.hpp"
#include "storage/VAZAStreamingTickStore.hpp"

namespace tav::replay {
namespace {

using storage::Tick;
using testing::tick_at_ms;
using testing::utc_ms;

// One tick every 100 ms from 10:00.
std::vector<Tick> steady_ticks(int count) {
    std::vector<Tick> ticks;
    for (int i = 0; i < count; ++i) {
        ticks.push_back(tick_at_ms(utc_ms(2024, 1, 2, 10) + i * 100LL, 1.1 + (i % 50) / 100000.0));
    }
    return ticks;
}

TickReplayEngineOptions live(bool all) {
    TickReplayEngineOptions options;
    options.all_builders_live = all;
    return options;
}

class TickReplayEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ticks_ = steady_ticks(2000);
        store_.open(std::span<const Tick>(ticks_));
    }
    std::vector<Tick> ticks_;
    storage::TickStore store_;
};

TEST_F(TickReplayEngineTest, StepsAndKeepsStateOnEndOfStream) {
    TickReplayEngine engine(live(true));
    EXPECT_THROW(engine.step(), storage::TickStoreError);
    EXPECT_THROW(engine.play(), storage::TickStoreError);
    engine.open(ReplayCursor::over(store_));
    ReplayStatistics stats = engine.statistics();
    EXPECT_EQ(stats.state, ReplayState::STOPPED);
    EXPECT_EQ(stats.ticks_processed, 0);
    EXPECT_FALSE(stats.current_tick_index.has_value());

    EXPECT_EQ(engine.step(), ticks_[0]);
    EXPECT_EQ(engine.first_processed_tick_index(), 0);
    ASSERT_TRUE(engine.current_candle().has_value());
    EXPECT_TRUE(engine.last_step_timings_ms().empty());

    (void)store_.seek_index(1998);
    EXPECT_EQ(engine.step(), ticks_[1999]);
    const auto candles = engine.candle_builder().get_candles("M1");
    const auto before = engine.statistics();
    EXPECT_THROW(engine.step(), storage::EndOfStream);
    EXPECT_EQ(engine.statistics(), before);
    EXPECT_EQ(engine.current_tick(), ticks_[1999]);
    EXPECT_EQ(engine.candle_builder().get_candles("M1"), candles);
    EXPECT_TRUE(before.is_end);
}

TEST_F(TickReplayEngineTest, PlayStateAndStop) {
    TickReplayEngine engine(live(true));
    engine.open(ReplayCursor::over(store_));
    engine.pause();
    EXPECT_EQ(engine.state(), ReplayState::STOPPED);
    engine.play();
    engine.play();
    EXPECT_EQ(engine.state(), ReplayState::PLAYING);
    engine.pause();
    EXPECT_EQ(replay_state_text(engine.state()), "PAUSED");
    (void)engine.step();
    core::CandleSeries history;
    history.append(core::UtcTime{std::chrono::milliseconds{utc_ms(2024, 1, 1)}}, 1, 1, 1, 1);
    engine.candle_builder().seed_candles("D1", history);
    engine.stop();
    EXPECT_EQ(engine.state(), ReplayState::STOPPED);
    for (const auto& rule : TIMEFRAME_RULES) {
        EXPECT_TRUE(engine.candle_builder().get_candles(rule.code).empty()) << rule.code;
    }
    EXPECT_FALSE(engine.statistics().current_tick_index.has_value());
    EXPECT_EQ(engine.step(), ticks_[0]);
}

TEST_F(TickReplayEngineTest, CatchesUpATimeframeThatWasNotFed) {
    TickReplayEngine engine(live(false));
    engine.open(ReplayCursor::over(store_));
    EXPECT_EQ(engine.active_builder_timeframes(), std::vector<std::string>{"M1"});
    for (int i = 0; i < 1000; ++i) {
        (void)engine.step();
    }
    EXPECT_TRUE(engine.candle_builder().get_candles("H1").empty());
    EXPECT_THROW(engine.set_timeframe("M2"), core::ValueError);
    EXPECT_EQ(engine.timeframe(), "M1");
    engine.set_timeframe("H1");
    const auto& h1 = engine.candle_builder().get_candles("H1");
    ASSERT_EQ(h1.size(), 1U);
    EXPECT_EQ(engine.cursor()->current_index(), 999);
    EXPECT_EQ(engine.statistics().candle_count, 1);
    const TickCandle first = h1[0];
    engine.set_timeframe("H1");
    EXPECT_EQ(h1[0], first);  // nothing replayed twice
    (void)engine.step();
    EXPECT_EQ(engine.active_builder_timeframes(), std::vector<std::string>{"H1"});
}

TEST_F(TickReplayEngineTest, ProfiledStepsReportTheirPhases) {
    TickReplayEngine engine(live(true));
    engine.open(ReplayCursor::over(store_));
    engine.set_profile_step_timings(true);
    (void)engine.step();
    const auto timings = engine.last_step_timings_ms();
    EXPECT_EQ(timings.size(), 4U);
    EXPECT_TRUE(timings.contains("total_ms") && timings.contains("cursor_ms") && timings.contains("builder_ms") &&
                timings.contains("chart_model_ms"));
}

struct RecordingChart final : TickReplayChartModel {
    std::vector<TickCandle> candles;
    void append_candle(const TickCandle& candle) override { candles.push_back(candle); }
    void update_latest_candle(const TickCandle& candle) override { candles.back() = candle; }
    void clear() override { candles.clear(); }
};

TEST(TickReplayEngineRaw, CommitsARawRangeInOneCall) {
    storage::testing::TempFolder dir;
    const auto ticks = steady_ticks(1200);
    testing::write_vaza(dir.path() / "t.vaza", ticks, 128);
    storage::VAZAStreamingTickStore store;
    store.open(dir.path() / "t.vaza");

    TickReplayEngine engine(live(true));
    engine.open(ReplayCursor::over(store));
    const std::int64_t boundary = ticks[500].timestamp_ms();
    ASSERT_EQ(engine.peek_raw_before(boundary)->size(), 500U);
    const auto committed = engine.step_raw_batch_before(boundary);
    ASSERT_TRUE(committed.has_value());
    EXPECT_EQ(committed->count, 500);
    EXPECT_EQ(committed->final_tick, ticks[499]);
    EXPECT_EQ(engine.ticks_processed(), 500);
    EXPECT_EQ(engine.first_processed_tick_index(), 0);
    EXPECT_EQ(engine.step(), ticks[500]);
    EXPECT_FALSE(engine.step_raw_batch_before(boundary).has_value());  // empty range
    EXPECT_EQ(engine.ticks_processed(), 501);

    // A fold through the engine's batch matches stepping every tick.
    TickReplayEngine stepped(live(true));
    storage::TickStore memory;
    memory.open(std::span<const Tick>(ticks));
    stepped.open(ReplayCursor::over(memory));
    for (int i = 0; i <= 500; ++i) {
        (void)stepped.step();
    }
    for (const auto& rule : TIMEFRAME_RULES) {
        EXPECT_EQ(engine.candle_builder().get_candles(rule.code), stepped.candle_builder().get_candles(rule.code));
    }

    RecordingChart chart;
    TickReplayEngineOptions with_chart = live(true);
    with_chart.chart_model = &chart;
    TickReplayEngine charted(with_chart);
    store.reset();
    charted.open(ReplayCursor::over(store));
    EXPECT_FALSE(charted.step_raw_batch_before(boundary).has_value());
    EXPECT_FALSE(store.statistics().current_tick_index.has_value());
    for (int i = 0; i < 601; ++i) {
        (void)charted.step();  // 60.1 seconds: two minutes
    }
    EXPECT_EQ(chart.candles, charted.candle_builder().get_candles("M1"));
    charted.stop();
    EXPECT_TRUE(chart.candles.empty());
}

TEST(TickReplayEngineSwitch, AllBuildersFromTheEnvironment) {
    const std::vector<std::pair<std::optional<std::string>, bool>> cases = {
        {std::nullopt, false}, {"1", true}, {" On ", true}, {"YES", true}, {"true\t", true},
        {"0", false},          {"", false}, {"enabled", false}};
    for (const auto& [value, expected] : cases) {
        const storage::EnvironmentLookup lookup = [value](const std::string& name) {
            return name == "REPLAY_ALL_BUILDERS" ? value : std::nullopt;
        };
        EXPECT_EQ(replay_all_builders_enabled(lookup), expected) << value.value_or("(unset)");
        TickReplayEngineOptions options;
        options.environment = lookup;
        EXPECT_EQ(TickReplayEngine(options).all_builders_live(), expected);
    }
}

TEST(TickBatchGate, GrantsOnlyWhenNothingNeedsSingleTicks) {
    const TickBatchNavigationInputs clear{false, false, false, false, true, false};
    EXPECT_TRUE(tick_batch_navigation_eligible(clear));
    for (int flag = 0; flag < 6; ++flag) {
        TickBatchNavigationInputs inputs = clear;
        bool* fields[] = {&inputs.pending_orders,           &inputs.prop_firm_active, &inputs.chart_model_active,
                          &inputs.external_tick_dependency, &inputs.has_raw_records,  &inputs.range_reaches_end};
        *fields[flag] = !*fields[flag];
        EXPECT_FALSE(tick_batch_navigation_eligible(inputs)) << flag;
    }
}

}  // namespace
}  // namespace tav::replay
