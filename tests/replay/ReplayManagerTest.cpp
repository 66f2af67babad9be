// The replay manager's bar counter and its positioning by time.
#include <gtest/gtest.h>

#include "CandleReplayFixtures.hpp"

namespace tav::replay {
namespace {

using testing::utc;

TEST(ReplayManager, PositionsByTimeAndClampsTheCounter) {
    testing::CandleRig rig(10, "M1");
    ReplayManager& manager = *rig.manager;
    const auto& frame = *rig.context->source;  // 00:00 .. 00:09
    struct Case {
        core::UtcTime start;
        std::int64_t bar;
    };
    for (const Case& c : {Case{utc(2024, 3, 3, 23, 0), 1}, Case{utc(2024, 3, 4, 0, 4), 5},
                          Case{utc(2024, 3, 4, 0, 4) + std::chrono::seconds{30}, 6}, Case{utc(2024, 3, 5), 10}}) {
        EXPECT_EQ(manager.start_from_date(frame, c.start), c.bar);
    }
    EXPECT_EQ(manager.synchronize_to_timestamp(core::CandleSeries{}, utc(2024, 3, 4)), 0);
    EXPECT_FALSE(manager.current_timestamp(core::CandleSeries{}));
    EXPECT_EQ(manager.current_timestamp(frame), frame.times().front());
    manager.set_current_bar(50);
    EXPECT_EQ(manager.current_timestamp(frame), frame.times().back());

    manager.set_current_bar(1);
    EXPECT_EQ(manager.previous_bar(), 1);
    EXPECT_EQ(manager.next_bar(2), 2);
    EXPECT_EQ(manager.next_bar(2), 2);
}

TEST(ReplayManager, ResetInterruptsPlaybackAndReturnsToTheWarmUp) {
    testing::CandleRig rig(10, "M1");
    ReplayManager& manager = *rig.manager;
    EXPECT_EQ(manager.current_bar(), ReplayManager::DEFAULT_WARMUP_BARS);
    const int interval = manager.set_speed(std::int64_t{10});
    EXPECT_EQ(interval, manager.interval_ms());
    EXPECT_EQ(manager.ticks_per_second(), ReplaySpeedValue(std::int64_t{10}));
    rig.playback->start();
    const auto generation = rig.playback->generation();
    manager.set_current_bar(5000);
    manager.reset();
    EXPECT_EQ(manager.current_bar(), 300);
    EXPECT_FALSE(rig.playback->is_running());
    EXPECT_GT(rig.playback->generation(), generation);
    EXPECT_EQ(&manager.speed_engine(), rig.playback.get());
}

}  // namespace
}  // namespace tav::replay
