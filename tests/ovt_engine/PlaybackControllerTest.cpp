#include <gtest/gtest.h>

#include "core/Errors.hpp"
#include "ovt_engine/playback/PlaybackController.hpp"

namespace tav::ovt_engine {
namespace {

TEST(PlaybackController, CursorRunsOnePastTheLastCandleAndCompletesThere) {
    PlaybackController clock;
    clock.set_dataset(10);
    EXPECT_EQ(clock.current_index, 0);
    clock.seek(25);
    EXPECT_EQ(clock.current_index, 10);
    EXPECT_EQ(clock.state, PlaybackState::COMPLETED);
    clock.previous_candle();
    EXPECT_EQ(clock.current_index, 9);
    EXPECT_EQ(clock.state, PlaybackState::PAUSED);
    clock.seek(10);
    clock.play();  // from the end: back to the start
    EXPECT_EQ(clock.current_index, 0);
    EXPECT_TRUE(clock.is_playing());
}

TEST(PlaybackController, ClockCarriesFractionsAndStopsAtTheEnd) {
    PlaybackController clock;
    clock.set_dataset(50);
    clock.set_speed(5);
    clock.play();
    std::vector<std::int64_t> moved;
    for (int i = 0; i < 4; ++i) {
        moved.push_back(clock.tick(0.1));
    }
    EXPECT_EQ(moved, (std::vector<std::int64_t>{0, 1, 0, 1}));
    EXPECT_EQ(clock.tick(-3.0), 0);
    EXPECT_EQ(clock.tick(100.0), 48);
    EXPECT_EQ(clock.current_index, 50);
    EXPECT_EQ(clock.state, PlaybackState::COMPLETED);
    EXPECT_EQ(clock.accumulator(), 0.0);
}

TEST(PlaybackController, DatasetChangesKeepOrPlaceTheCursor) {
    PlaybackController clock;
    clock.set_dataset(100, {}, 40);
    EXPECT_EQ(clock.current_index, 40);
    clock.set_dataset(20);
    EXPECT_EQ(clock.current_index, 20);  // capped at the new count
    clock.set_dataset(30, {}, -5);
    EXPECT_EQ(clock.current_index, 0);

    PlaybackController empty;
    empty.state = PlaybackState::COMPLETED;
    empty.seek(3);
    EXPECT_EQ(empty.current_index, 0);
    EXPECT_EQ(empty.state, PlaybackState::PAUSED);
    EXPECT_FALSE(empty.current_time().has_value());
}

TEST(PlaybackController, UnsupportedSpeedIsRefusedAndChangesNothing) {
    PlaybackController clock;
    EXPECT_THROW(
        {
            try {
                clock.set_speed(3);
            } catch (const core::ValueError& e) {
                EXPECT_STREQ(e.what(), "Unsupported playback speed: 3");
                throw;
            }
        },
        core::ValueError);
    EXPECT_EQ(clock.speed, 1);
}

}  // namespace
}  // namespace tav::ovt_engine
