// Pacing rules of the playback coordinator, driven by a fake clock and a
// timer fired by hand: credit and debt window, quota, slice budget,
// publication cadence, interruption and the unit-failure boundary.
#include <gtest/gtest.h>

#include "PlaybackFakes.hpp"
#include "core/Errors.hpp"
#include "core/Log.hpp"
#include "replay/CallbackReplayUnitExecutor.hpp"

namespace tav::replay {
namespace {

using testing::PlaybackRig;

TEST(ReplayPlaybackCoordinator, SpeedTableDrivesIntervalsBudgetsAndFirstDelay) {
    struct Row {
        int speed;
        int target;
        int interval_ms;
        double budget_ms;
        int publication_ms;
        int first_delay_ms;
    };
    const std::vector<Row> rows{{1, 1, 1000, 8.0, 150, 1000},  {2, 2, 500, 8.0, 150, 500},
                                {5, 5, 200, 8.0, 150, 200},    {10, 10, 100, 8.0, 150, 100},
                                {20, 20, 50, 8.0, 150, 50},    {50, 200, 5, 8.0, 150, 5},
                                {100, 500, 2, 8.0, 250, 2},    {200, 1000, 1, 10.0, 250, 1},
                                {500, 2000, 1, 16.0, 250, 1},  {1000, 3000, 1, 24.0, 250, 1}};
    for (const Row& row : rows) {
        PlaybackRig rig;
        EXPECT_EQ(rig.coordinator->set_speed(std::int64_t{row.speed}), row.interval_ms);
        EXPECT_EQ(rig.coordinator->target_replay_units_per_second(), row.target);
        EXPECT_DOUBLE_EQ(rig.coordinator->slice_budget_ms(), row.budget_ms);
        EXPECT_EQ(rig.coordinator->publication_interval_ms(), row.publication_ms);
        rig.coordinator->start();
        EXPECT_EQ(rig.timer->armed_ms(), row.first_delay_ms) << row.speed;
    }
}

TEST(ReplayPlaybackCoordinator, StallAtSpeedOneRunsOneUnitAndDiscardsTheRest) {
    PlaybackRig rig;
    rig.coordinator->start();
    const ReplaySliceResult result = rig.slice_after(5000);
    EXPECT_EQ(result.units_executed, 1);
    EXPECT_DOUBLE_EQ(rig.coordinator->metrics().discarded_pacing_debt_units, 4.0);
    EXPECT_DOUBLE_EQ(rig.coordinator->metrics().maximum_pacing_debt_units, 1.0);
    EXPECT_EQ(rig.timer->armed_ms(), 1000);  // credit spent: one unit period
}

TEST(ReplayPlaybackCoordinator, StallAtSpeed1000IsCutByTheBudgetAndReArmsAtOnce) {
    PlaybackRig rig;
    rig.coordinator->set_speed(std::int64_t{1000});
    rig.coordinator->start();
    rig.executor.unit_cost_ms = 0.1;
    const ReplaySliceResult result = rig.slice_after(1000);
    EXPECT_DOUBLE_EQ(rig.coordinator->metrics().maximum_pacing_debt_units, 750.0);
    EXPECT_DOUBLE_EQ(rig.coordinator->metrics().discarded_pacing_debt_units, 2250.0);
    EXPECT_TRUE(result.budget_exhausted);
    EXPECT_EQ(result.units_executed, 240);  // 24 ms at 0.1 ms a unit
    EXPECT_EQ(rig.timer->armed_ms(), 0);
    EXPECT_EQ(rig.executor.begins, 1);
    EXPECT_EQ(rig.executor.ends, 1);
}

TEST(ReplayPlaybackCoordinator, ZeroQuotaFiringTouchesNothingAndWaitsTheRest) {
    PlaybackRig rig;
    rig.coordinator->start();
    const ReplaySliceResult result = rig.slice_after(400);
    EXPECT_EQ(result, ReplaySliceResult{});
    EXPECT_EQ(rig.executor.calls(), 0);
    EXPECT_EQ(rig.coordinator->metrics().slice_count, 0);
    EXPECT_EQ(rig.timer->armed_ms(), 600);
}

TEST(ReplayPlaybackCoordinator, SpeedTenSlicesEvery100msAndPublishesEverySecondSlice) {
    PlaybackRig rig;
    rig.coordinator->set_speed(std::int64_t{10});
    rig.coordinator->start();
    std::vector<std::size_t> publications_after;
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(rig.timer->armed_ms(), 100);
        rig.fire_when_due();
        publications_after.push_back(rig.executor.publications.size());
    }
    EXPECT_EQ(rig.executor.steps, 6);
    EXPECT_EQ(publications_after, (std::vector<std::size_t>{1, 1, 2, 2, 3, 3}));
    EXPECT_EQ(rig.executor.publications, (std::vector<bool>{false, false, false}));
}

TEST(ReplayPlaybackCoordinator, EndOfDataOnTheFirstSliceStopsWithOneForcedPublication) {
    PlaybackRig rig;
    rig.executor.remaining = 0;
    rig.coordinator->start();
    const ReplaySliceResult result = rig.slice_after(1000);
    EXPECT_TRUE(result.end_of_stream);
    EXPECT_EQ(result.units_executed, 0);
    EXPECT_FALSE(rig.coordinator->is_running());
    EXPECT_FALSE(rig.timer->is_active());
    EXPECT_EQ(rig.executor.publications, std::vector<bool>{true});
    ASSERT_EQ(rig.executor.stopped.size(), 1U);
    EXPECT_FALSE(rig.executor.stopped[0].processed);
    EXPECT_EQ(rig.executor.steps, 0);
}

TEST(ReplayPlaybackCoordinator, UnitOutcomesEndTheSliceOrPlayback) {
    // A unit that did nothing ends playback even without saying end of stream;
    // a terminal event ends only the slice, publishing with force; a request
    // alone ends nothing (10 ms at 3000 units a second is a quota of 30) but
    // publishes without force.
    struct Case {
        ReplayWorkResult result;
        bool still_running;
        std::vector<bool> publications;
        int steps;
    };
    ReplayWorkResult idle;
    idle.processed = false;
    ReplayWorkResult terminal;
    terminal.terminal_event = true;
    terminal.publication_requested = true;
    ReplayWorkResult requested;
    requested.publication_requested = true;
    const std::vector<Case> cases{{idle, false, {true}, 1}, {terminal, true, {true}, 1}, {requested, true, {false}, 30}};
    for (const Case& c : cases) {
        PlaybackRig rig;
        rig.coordinator->set_speed(std::int64_t{1000});
        rig.executor.on_step = [&](int) { return c.result; };
        rig.coordinator->start();
        rig.coordinator->record_publication();  // nothing is due on its own
        rig.executor.publications.clear();
        const ReplaySliceResult result = rig.slice_after(10);
        EXPECT_EQ(rig.executor.steps, c.steps);
        EXPECT_EQ(rig.coordinator->is_running(), c.still_running);
        EXPECT_EQ(rig.timer->is_active(), c.still_running);
        EXPECT_EQ(rig.executor.publications, c.publications);
        EXPECT_EQ(rig.executor.stopped.size(), c.still_running ? 0U : 1U);
        EXPECT_EQ(result.terminal_event, c.result.terminal_event);
    }
}

TEST(ReplayPlaybackCoordinator, PauseInsideAUnitInterruptsTheSliceWithoutReArming) {
    PlaybackRig rig;
    rig.coordinator->set_speed(std::int64_t{1000});
    rig.coordinator->start();
    rig.executor.on_step = [&](int step) {
        if (step == 3) {
            rig.coordinator->interrupt("pause");
        }
        return ReplayWorkResult{};
    };
    const ReplaySliceResult result = rig.slice_after(100);
    EXPECT_TRUE(result.interrupted);
    EXPECT_EQ(result.units_executed, 3);
    EXPECT_FALSE(rig.timer->is_active());
    EXPECT_EQ(rig.executor.publications, std::vector<bool>{false});  // the first publication is always due
    EXPECT_EQ(rig.coordinator->metrics().interrupted_slices, 1);
    EXPECT_EQ(rig.coordinator->metrics().pause_count, 1);
    EXPECT_EQ(rig.executor.ends, 1);
}

TEST(ReplayPlaybackCoordinator, InterruptOnIdleBumpsGenerationAndCountsLatency) {
    PlaybackRig rig;
    const auto requested = rig.clock.now();
    rig.clock.advance_ms(7);
    EXPECT_EQ(rig.coordinator->interrupt("pause", true, requested), 1U);
    EXPECT_EQ(rig.executor.publications, std::vector<bool>{true});
    EXPECT_EQ(rig.coordinator->metrics().pause_count, 1);
    EXPECT_DOUBLE_EQ(rig.coordinator->metrics().maximum_pause_latency_ms, 7.0);
    rig.coordinator->interrupt("workspace_close");
    rig.coordinator->interrupt("seek");
    EXPECT_EQ(rig.coordinator->metrics().stop_count, 1);
    EXPECT_EQ(rig.coordinator->generation(), 3U);
}

TEST(ReplayPlaybackCoordinator, SpeedChangesRefuseUnsupportedAndBumpOnlyWhileRunning) {
    PlaybackRig rig;
    rig.coordinator->set_speed(std::int64_t{10});
    rig.coordinator->start();
    const auto generation = rig.coordinator->generation();
    try {
        rig.coordinator->set_speed(std::int64_t{3});
        ADD_FAILURE();
    } catch (const core::ValueError& error) {
        EXPECT_STREQ(error.what(), "Unsupported replay speed: 3");
    }
    EXPECT_EQ(rig.coordinator->speed(), ReplaySpeedValue(std::int64_t{10}));
    EXPECT_EQ(rig.coordinator->generation(), generation);
    EXPECT_EQ(rig.timer->starts.size(), 1U);
    EXPECT_THROW(rig.coordinator->set_speed(std::string("MAX")), core::ValueError);  // not MAX-capable

    rig.coordinator->set_speed(std::string(" 20 "));  // a plain integer text
    EXPECT_EQ(rig.coordinator->generation(), generation + 1);
    EXPECT_EQ(rig.timer->armed_ms(), 50);

    rig.coordinator->interrupt("pause");
    const auto idle_generation = rig.coordinator->generation();
    EXPECT_EQ(rig.coordinator->set_speed(std::int64_t{200}), 1);
    EXPECT_EQ(rig.coordinator->generation(), idle_generation);
    EXPECT_FALSE(rig.timer->is_active());
}

TEST(ReplayPlaybackCoordinator, StaleFiringAndMissingExecutor) {
    PlaybackRig rig;
    rig.coordinator->start();
    rig.coordinator->interrupt("pause");
    EXPECT_EQ(rig.slice_after(5000), ReplaySliceResult{});
    EXPECT_EQ(rig.executor.calls(), 0);

    rig.coordinator->set_executor_provider([] { return nullptr; });
    rig.coordinator->start();
    const ReplaySliceResult result = rig.slice_after(1000);
    EXPECT_TRUE(result.end_of_stream);
    EXPECT_FALSE(rig.coordinator->is_running());
    EXPECT_FALSE(rig.timer->is_active());
}

// A unit that throws at a timer firing used to leave playback marked running
// with nothing armed. The firing now stops playback and says why.
TEST(ReplayPlaybackCoordinator, UnitFailureAtAFiringStopsPlaybackHonestly) {
    for (const bool publication_fails : {false, true}) {
        PlaybackRig rig;
        std::vector<std::string> messages;
        rig.coordinator->set_failure_handler([&](const std::string& m) { messages.push_back(m); });
        rig.executor.on_step = [](int) -> ReplayWorkResult { throw core::RuntimeError("tick file truncated"); };
        if (publication_fails) {
            rig.executor.on_publish = [] { throw core::RuntimeError("chart gone"); };
        }
        rig.coordinator->start();
        const auto generation = rig.coordinator->generation();
        core::LogCapture log;
        rig.fire_when_due();
        EXPECT_FALSE(rig.coordinator->is_running());
        EXPECT_FALSE(rig.timer->is_active());
        EXPECT_GT(rig.coordinator->generation(), generation);
        EXPECT_EQ(rig.executor.ends, 1);
        EXPECT_EQ(rig.executor.publications, std::vector<bool>{true});
        EXPECT_EQ(messages, std::vector<std::string>{"Replay stopped: tick file truncated"});
        EXPECT_EQ(log.count_containing("ERROR:ovt.replay_playback:"), publication_fails ? 2U : 1U);
    }
}

TEST(ReplayPlaybackCoordinator, UnitFailureReachesADirectCallerAfterEndSlice) {
    PlaybackRig rig;
    rig.executor.on_step = [](int) -> ReplayWorkResult { throw core::RuntimeError("boom"); };
    rig.coordinator->start();
    EXPECT_THROW(rig.slice_after(1000), core::RuntimeError);
    EXPECT_EQ(rig.executor.ends, 1);
    EXPECT_EQ(rig.coordinator->metrics().slice_count, 0);
}

TEST(ReplayPlaybackCoordinator, MetricsAndSnapshot) {
    PlaybackRig rig;
    rig.executor.unit_cost_ms = 2;
    rig.coordinator->set_speed(std::int64_t{10});
    rig.coordinator->start();
    rig.fire_when_due();
    rig.fire_when_due();
    rig.memory.fail = true;
    rig.fire_when_due();
    rig.cpu.advance_ms(150);
    const core::Json snapshot = rig.coordinator->snapshot();
    EXPECT_EQ(snapshot["candle_units_executed"], 3);
    EXPECT_EQ(snapshot["tick_units_executed"], 0);
    EXPECT_EQ(snapshot["slice_count"], 3);
    EXPECT_DOUBLE_EQ(snapshot["average_slice_duration_ms"].get<double>(), 2.0);
    // Firings at 100, 202 and 302 ms (a late unit leaves credit that shortens
    // the next delay), the last unit ending at 304 ms.
    EXPECT_DOUBLE_EQ(snapshot["replay_wall_seconds"].get<double>(), 0.304);
    EXPECT_DOUBLE_EQ(snapshot["replay_cpu_seconds"].get<double>(), 0.15);
    EXPECT_EQ(snapshot["memory_usage_bytes"], 0);
    EXPECT_EQ(snapshot["peak_memory_usage_bytes"], 4096);
    EXPECT_EQ(snapshot["speed"], 10);
    EXPECT_EQ(snapshot["publication_interval_ms"], 150);
    EXPECT_FALSE(snapshot.contains("scheduler_mode"));
    std::vector<std::string> keys;
    for (const auto& item : snapshot.items()) {
        keys.push_back(item.key());
    }
    EXPECT_EQ(keys.front(), "replay_units_executed");
    EXPECT_EQ(keys[20], "replay_wall_seconds");
    EXPECT_EQ(keys.back(), "target_replay_units_per_second");
    EXPECT_EQ(keys.size(), 33U);

    rig.coordinator->reset_metrics();
    EXPECT_EQ(rig.coordinator->metrics().slice_count, 0);
    EXPECT_TRUE(rig.coordinator->publication_due());
}

TEST(ReplayPlaybackCoordinator, ConstructionAndCallbackExecutors) {
    ReplayPlaybackCoordinatorOptions options;
    options.supported_speeds = {};
    EXPECT_THROW(PlaybackRig{options}, core::ValueError);
    options.supported_speeds = {7, 3};
    PlaybackRig custom(options);
    EXPECT_EQ(custom.coordinator->speed(), ReplaySpeedValue(std::int64_t{7}));
    EXPECT_EQ(custom.coordinator->target_replay_units_per_second(), 7);  // not in the table: the speed itself

    int steps = 0;
    ReplayUnitCallbacks callbacks;
    callbacks.can_step = [] { return true; };
    callbacks.step_one = [&] { return ReplayWorkResult::from_flag(++steps < 3); };
    callbacks.force_final_state = [](bool) { return false; };
    TickReplayUnitExecutor tick(callbacks);
    EXPECT_EQ(tick.unit_name(), "tick");
    tick.begin_slice();  // optional callables absent: nothing happens
    EXPECT_EQ(tick.step_one(), ReplayWorkResult{});
    tick.step_one();
    const ReplayWorkResult last = tick.step_one();
    EXPECT_FALSE(last.processed);
    EXPECT_TRUE(last.end_of_stream);
    EXPECT_FALSE(tick.force_final_state(true));
    callbacks.step_one = nullptr;
    EXPECT_THROW(CandleReplayUnitExecutor{callbacks}, core::ValueError);
}

}  // namespace
}  // namespace tav::replay
