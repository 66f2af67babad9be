// Tests of the replay session: window, cursor, transport and the playback clock.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "core/Errors.hpp"
#include "ovt_engine/playback/ReplaySession.hpp"

namespace tav::ovt_engine {
namespace {

using namespace std::chrono;

ReplaySession session_of(std::int64_t count) {
    ReplaySession session;
    session.set_dataset(count);
    return session;
}

TEST(ReplaySession, WindowsAreClamped) {
    struct Case {
        std::int64_t start;
        std::optional<std::int64_t> end;
        std::int64_t replay_start, replay_end;
    };
    const Case cases[] = {{-5, std::nullopt, 0, 99}, {10, 5, 10, 10}, {40, 60, 40, 60}, {150, 300, 99, 99}};
    for (const auto& c : cases) {
        ReplaySession session = session_of(100);
        session.play();
        session.set_replay_window(c.start, c.end);
        EXPECT_EQ(session.replay_start, c.replay_start);
        EXPECT_EQ(session.replay_end, c.replay_end);
        EXPECT_EQ(session.replay_current, c.replay_start);
        EXPECT_TRUE(session.replay_active);
        EXPECT_EQ(session.state, PlaybackState::STOPPED);
    }
}

TEST(ReplaySession, ClockCarriesFractionsAndStopsAtTheWindowEnd) {
    ReplaySession session = session_of(50);
    session.set_replay_window(0);
    session.set_speed(5);
    session.play();
    std::vector<std::int64_t> steps;
    for (int i = 0; i < 4; ++i) {
        steps.push_back(session.tick(0.1));
    }
    EXPECT_EQ(steps, (std::vector<std::int64_t>{0, 1, 0, 1}));
    EXPECT_EQ(session.tick(-3.0), 0);  // negative time counts as none
    EXPECT_EQ(session.accumulator(), 0.0);

    session.seek(0);
    session.play();
    EXPECT_EQ(session.tick(100.0), 49);
    EXPECT_EQ(session.state, PlaybackState::COMPLETED);
    EXPECT_EQ(session.accumulator(), 0.0);
    EXPECT_EQ(session.tick(1.0), 0);  // not playing any more
}

TEST(ReplaySession, TransportStates) {
    ReplaySession session = session_of(10);
    session.set_replay_window(2, 6);
    session.pause();  // only a playing session pauses
    EXPECT_EQ(session.state, PlaybackState::STOPPED);
    session.seek(6);
    EXPECT_EQ(session.state, PlaybackState::COMPLETED);
    session.previous_candle();
    EXPECT_EQ(session.state, PlaybackState::PAUSED);
    EXPECT_EQ(session.replay_current, 5);
    session.jump_to_candle(-10);
    EXPECT_EQ(session.replay_current, 2);

    session.seek(6);
    session.play();  // from the end: back to the window start
    EXPECT_EQ(session.replay_current, 2);
    EXPECT_TRUE(session.is_playing());
    session.pause();
    EXPECT_EQ(session.state, PlaybackState::PAUSED);
    session.next_candle();
    session.stop();
    EXPECT_EQ(session.replay_current, 2);
    EXPECT_EQ(session.state, PlaybackState::STOPPED);
    session.next_candle();
    session.restart();
    EXPECT_EQ(session.replay_current, 2);
    EXPECT_TRUE(session.is_playing());
}

TEST(ReplaySession, VisibleHistoryAndEmptyDataset) {
    ReplaySession session = session_of(100);
    session.next_candle();
    EXPECT_EQ(session.visible_history_end(), 99);  // browsing shows everything
    session.set_replay_window(10);
    session.seek(30);
    EXPECT_EQ(session.visible_history_end(), 30);
    EXPECT_EQ(session.visible_history_start(), 0);

    session.set_dataset(0);
    EXPECT_EQ(session.visible_history_end(), -1);
    EXPECT_EQ(session.replay_current, 0);
    session.play();
    EXPECT_EQ(session.state, PlaybackState::STOPPED);
    session.seek(4);
    EXPECT_EQ(session.replay_current, 0);
    session.set_replay_window(3, 5);
    EXPECT_FALSE(session.replay_active);
    EXPECT_EQ(session.current_time(), std::nullopt);
}

TEST(ReplaySession, StartTimeFindsTheFirstCandleAtOrAfter) {
    const core::UtcTime start = sys_days{year{2024} / March / 1};
    std::vector<core::UtcTime> times;
    for (int i = 0; i < 10; ++i) {
        times.push_back(start + minutes{5 * i});
    }
    ReplaySession session;
    session.set_dataset(10, std::span<const core::UtcTime>(times));
    EXPECT_EQ(session.set_replay_start_time(start + minutes{12}), 3);
    EXPECT_EQ(session.current_time(), start + minutes{15});
    EXPECT_EQ(session.set_replay_start_time(start + minutes{10}, 5), 2);
    EXPECT_EQ(session.replay_end, 5);
    // After the last candle: the window opens at the current window end.
    EXPECT_EQ(session.set_replay_start_time(start + hours{5}), 5);
    EXPECT_EQ(session.replay_end, 9);
}

TEST(ReplaySession, SeesTheLiveCandleList) {
    CandleList candles;
    ReplaySession session;
    session.set_dataset(0, candles);
    const core::UtcTime t = sys_days{year{2024} / January / 2};
    candles.push_back(Candle{0, t, 1, 1, 1, 1, {}});
    session.candle_count = 1;
    EXPECT_EQ(session.current_time(), t);
}

TEST(ReplaySession, UnsupportedSpeed) {
    ReplaySession session;
    session.set_speed(20);
    try {
        session.set_speed(3);
        FAIL() << "no error";
    } catch (const core::ValueError& error) {
        EXPECT_STREQ(error.what(), "Unsupported playback speed: 3");
    }
    EXPECT_EQ(session.speed, 20);
}

}  // namespace
}  // namespace tav::ovt_engine
