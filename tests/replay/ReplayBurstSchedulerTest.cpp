// MAX-speed bursts: configuration from the environment, burst endings,
// publication, fallback after a re-entrant firing and the factory.
#include <gtest/gtest.h>

#include <map>

#include "PlaybackFakes.hpp"
#include "core/Errors.hpp"

namespace tav::replay {
namespace {

using testing::PlaybackRig;

storage::EnvironmentLookup environment(std::map<std::string, std::string> values) {
    return [values = std::move(values)](const std::string& name) -> std::optional<std::string> {
        const auto found = values.find(name);
        return found == values.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
}

TEST(ReplayBurstScheduler, ConfigFromEnvironment) {
    struct Case {
        std::map<std::string, std::string> values;
        double budget_ms;
        std::int64_t units;
    };
    const std::vector<Case> cases{
        {{}, 12.0, 100000},
        {{{"OVT_BURST_BUDGET_MS", "0.5"}, {"OVT_BURST_MAX_UNITS", "1"}}, 1.0, 1},
        {{{"OVT_BURST_BUDGET_MS", " 20.5 "}, {"OVT_BURST_MAX_UNITS", "0"}}, 20.5, 1},
        {{{"OVT_BURST_BUDGET_MS", "fast"}, {"OVT_BURST_MAX_UNITS", "1.5"}}, 12.0, 100000},
        {{{"OVT_BURST_BUDGET_MS", "inf"}, {"OVT_BURST_MAX_UNITS", "-4"}}, 12.0, 1},
        {{{"OVT_BURST_BUDGET_MS", ""}, {"OVT_BURST_MAX_UNITS", "2_000"}}, 12.0, 2000},
    };
    for (const Case& c : cases) {
        const auto config = ReplayBurstSchedulerConfig::from_environment(environment(c.values));
        EXPECT_DOUBLE_EQ(config.burst_budget_ms, c.budget_ms);
        EXPECT_EQ(config.maximum_units_per_burst, c.units);
    }
}

TEST(ReplayBurstScheduler, SelectingMaxWhilePlayingArmsAZeroDelayFiring) {
    PlaybackRig rig(PlaybackRig::max_capable());
    rig.coordinator->start();
    const auto generation = rig.coordinator->generation();
    EXPECT_EQ(rig.coordinator->set_speed(std::string("\u26A1 MAX")), 1);
    EXPECT_EQ(rig.coordinator->speed(), ReplaySpeedValue(ReplaySpeedPreset::MAX));
    EXPECT_EQ(rig.coordinator->generation(), generation + 1);
    EXPECT_EQ(rig.timer->armed_ms(), 0);
    EXPECT_EQ(rig.coordinator->timer_interval_ms(), 1);
    EXPECT_EQ(rig.coordinator->scheduler_mode(), "burst");
    EXPECT_EQ(rig.coordinator->supported_speeds().back(), ReplaySpeedValue(ReplaySpeedPreset::MAX));
    EXPECT_EQ(rig.coordinator->supported_speeds().size(), 11U);

    const core::Json snapshot = rig.coordinator->snapshot();
    EXPECT_EQ(snapshot["speed"], "MAX");
    EXPECT_EQ(snapshot["effective_speed"], 0);
    EXPECT_EQ(snapshot["scheduler_mode"], "burst");
    EXPECT_EQ(snapshot["fallback_target_replay_units_per_second"], 3000);
    EXPECT_EQ(snapshot["burst_maximum_units_per_burst"], 100000);
}

TEST(ReplayBurstScheduler, BurstsEndAtTheUnitCapTheBudgetOrADuePublication) {
    ReplayBurstSchedulerConfig one_unit;
    one_unit.maximum_units_per_burst = 1;
    PlaybackRig capped(PlaybackRig::max_capable(one_unit));
    capped.coordinator->set_speed(std::string("MAX"));
    capped.coordinator->start();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(capped.slice_after(0).units_executed, 1);
        EXPECT_EQ(capped.timer->armed_ms(), 0);
    }

    PlaybackRig rig(PlaybackRig::max_capable());
    rig.executor.unit_cost_ms = 1.0;
    rig.coordinator->set_speed(std::string("MAX"));
    rig.coordinator->start();
    // Nothing published yet: the first burst runs to its 12 ms budget, then publishes.
    ReplaySliceResult result = rig.slice_after(0);
    EXPECT_EQ(result.units_executed, 12);
    EXPECT_TRUE(result.budget_exhausted);
    EXPECT_EQ(rig.executor.publications, std::vector<bool>{false});
    // Later bursts end at the budget without publishing until 250 ms have passed.
    int bursts = 0;
    while (rig.executor.publications.size() == 1) {
        result = rig.slice_after(0);
        ++bursts;
    }
    // Published at 12 ms; 20 full bursts reach 252 ms, the 21st stops at 262 ms.
    EXPECT_EQ(bursts, 21);
    EXPECT_FALSE(result.budget_exhausted);
    EXPECT_EQ(rig.coordinator->burst_publication_count(), 2);
    EXPECT_EQ(rig.coordinator->metrics().current_pacing_debt_units, 0.0);
}

// Units of a fifth of a microsecond: the burst reads the clock only every
// few units, and still ends within a few microseconds of its 12 ms budget.
TEST(ReplayBurstScheduler, FastUnitsReadTheClockRarelyAndStillEndAtTheBudget) {
    PlaybackRig rig(PlaybackRig::max_capable());
    rig.executor.unit_cost_ms = 0.0002;
    rig.coordinator->set_speed(std::string("MAX"));
    rig.coordinator->start();
    const std::int64_t reads_before = rig.clock.reads;
    const ReplaySliceResult result = rig.slice_after(0);
    EXPECT_TRUE(result.budget_exhausted);
    EXPECT_GE(result.units_executed, 60'000);
    EXPECT_LE(result.units_executed, 60'000 + 64);
    EXPECT_LT(rig.clock.reads - reads_before, 60'000 / 8);
    // Slow units again: the next burst reads after every unit and stops at exactly 12 of 1 ms.
    rig.executor.unit_cost_ms = 1.0;
    EXPECT_EQ(rig.slice_after(0).units_executed, 12);
}

TEST(ReplayBurstScheduler, PublicationRequestAndEndOfData) {
    PlaybackRig rig(PlaybackRig::max_capable());
    rig.executor.on_step = [](int step) {
        ReplayWorkResult result;
        result.publication_requested = step == 4;
        return result;
    };
    rig.executor.remaining = 6;
    rig.coordinator->set_speed(std::int64_t{5});
    rig.coordinator->set_speed(std::string("max"));
    rig.coordinator->start();
    EXPECT_EQ(rig.slice_after(0).units_executed, 4);
    EXPECT_EQ(rig.executor.publications, std::vector<bool>{false});

    const ReplaySliceResult last = rig.slice_after(0);
    EXPECT_EQ(last.units_executed, 2);
    EXPECT_TRUE(last.end_of_stream);
    EXPECT_FALSE(rig.coordinator->is_running());
    EXPECT_FALSE(rig.timer->is_active());
    EXPECT_EQ(rig.executor.publications, (std::vector<bool>{false, true}));
    EXPECT_EQ(rig.executor.stopped.size(), 1U);
    EXPECT_EQ(rig.executor.ends, 2);
}

TEST(ReplayBurstScheduler, ReEntrantFiringFallsBackUntilMaxIsChosenAgain) {
    PlaybackRig rig(PlaybackRig::max_capable());
    rig.coordinator->set_speed(std::string("MAX"));
    rig.coordinator->start();
    // A nested event loop inside a unit delivers the next firing.
    rig.executor.on_step = [&](int step) {
        if (step == 1) {
            rig.clock.advance_ms(1);
            rig.coordinator->process_scheduled_slice();
        }
        ReplayWorkResult result;
        result.publication_requested = true;
        return result;
    };
    rig.slice_after(0);
    EXPECT_EQ(rig.coordinator->burst_fallback_count(), 1);
    EXPECT_EQ(rig.coordinator->scheduler_mode(), "slice");
    EXPECT_EQ(rig.coordinator->speed(), ReplaySpeedValue(ReplaySpeedPreset::MAX));
    EXPECT_EQ(rig.executor.steps, 4);  // the burst's unit, plus 3 paced units at 3000 a second in 1 ms
    EXPECT_EQ(rig.timer->armed_ms(), 1);  // paced re-arm at 3000 units a second

    rig.coordinator->set_speed(std::string("MAX"));
    EXPECT_EQ(rig.coordinator->scheduler_mode(), "burst");
    EXPECT_EQ(rig.timer->armed_ms(), 0);
    rig.coordinator->set_speed(std::int64_t{10});
    EXPECT_EQ(rig.coordinator->scheduler_mode(), "slice");
    EXPECT_EQ(rig.timer->armed_ms(), 100);
    EXPECT_EQ(rig.coordinator->speed(), ReplaySpeedValue(std::int64_t{10}));
}

// A refused speed while at MAX used to clear the MAX flag before the check,
// leaving the speed reading 1000. It now changes nothing.
TEST(ReplayBurstScheduler, RefusedSpeedAtMaxKeepsMax) {
    PlaybackRig rig(PlaybackRig::max_capable());
    rig.coordinator->set_speed(std::string("MAX"));
    rig.coordinator->start();
    const auto generation = rig.coordinator->generation();
    for (const ReplaySpeedValue& bad : {ReplaySpeedValue(std::int64_t{3}), ReplaySpeedValue(std::string("fast"))}) {
        EXPECT_THROW(rig.coordinator->set_speed(bad), core::ValueError);
    }
    EXPECT_EQ(rig.coordinator->normalize_speed(std::string("010")), ReplaySpeedValue(std::int64_t{10}));
    EXPECT_EQ(rig.coordinator->speed(), ReplaySpeedValue(ReplaySpeedPreset::MAX));
    EXPECT_EQ(rig.coordinator->scheduler_mode(), "burst");
    EXPECT_EQ(rig.coordinator->generation(), generation);
}

TEST(ReplayBurstScheduler, UnitFailureInABurstStopsPlayback) {
    PlaybackRig rig(PlaybackRig::max_capable());
    std::string message;
    rig.coordinator->set_failure_handler([&](const std::string& m) { message = m; });
    rig.executor.on_step = [](int) -> ReplayWorkResult { throw std::runtime_error("bad tick"); };
    rig.coordinator->set_speed(std::string("MAX"));
    rig.coordinator->start();
    rig.timer->fire();
    EXPECT_FALSE(rig.coordinator->is_running());
    EXPECT_FALSE(rig.timer->is_active());
    EXPECT_EQ(message, "Replay stopped: bad tick");
    EXPECT_EQ(rig.executor.ends, 1);
    // The re-entry guard was cleared: a new start bursts again.
    rig.executor.on_step = nullptr;
    rig.executor.remaining = 1;
    rig.coordinator->start();
    EXPECT_EQ(rig.slice_after(0).units_executed, 1);
    EXPECT_EQ(rig.coordinator->burst_fallback_count(), 0);
}

TEST(ReplayBurstScheduler, FactoryBuildsTheMaxCapableCoordinatorFromTheEnvironment) {
    auto coordinator = create_replay_playback_coordinator(std::make_unique<testing::FakeTimer>(),
                                                          environment({{"OVT_BURST_MAX_UNITS", "64"}}));
    ASSERT_TRUE(coordinator->is_max_capable());
    EXPECT_EQ(coordinator->burst_config()->maximum_units_per_burst, 64);
    EXPECT_EQ(coordinator->speed(), ReplaySpeedValue(std::int64_t{1}));
    EXPECT_EQ(coordinator->snapshot()["scheduler_mode"], "slice");
}

}  // namespace
}  // namespace tav::replay
