// The replay boundary of the chart widget: how the replay engine's state moves
// the cursor and the camera, and where the playback commands go with and
// without a bound delegate.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <QTimer>

#include "ChartWidgetFixture.hpp"
#include "core/Errors.hpp"

namespace tav::ovt_engine {
namespace {

const core::UtcTime REPLAY_STATE_START = core::UtcTime(std::chrono::sys_days(std::chrono::year{2024} / 1 / 2));

//! Numbers are their own multiplier, "MAX" the fallback, anything else unsupported.
class TestSpeedParser final : public ReplaySpeedParser {
public:
    int numeric_multiplier(const ChartReplaySpeed& speed, int max_fallback) const override {
        if (const auto* number = std::get_if<std::int64_t>(&speed)) {
            return static_cast<int>(*number);
        }
        if (std::get<std::string>(speed) == "MAX") {
            return max_fallback;
        }
        throw core::ValueError("Unsupported replay speed: '" + std::get<std::string>(speed) + "'");
    }
};

class ChartReplayStateTest : public test::ChartWidgetFixture {
protected:
    void SetUp() override {
        ChartWidgetFixture::SetUp();
        load(500);
    }
    void load(std::int64_t count) {
        std::vector<Candle> candles;
        for (std::int64_t i = 0; i < count; ++i) {
            const double base = 1.1 + 0.0001 * static_cast<double>(i % 40);
            candles.push_back(Candle{i, REPLAY_STATE_START + std::chrono::minutes(i), base, base + 0.0005, base - 0.0005,
                                     base + 0.0002, std::nullopt});
        }
        widget->replace_replay_candles(std::span<const Candle>(candles), 1, "EURUSD", "M1");
    }
    [[nodiscard]] std::pair<double, double> window() const {
        return {widget->camera.visible_start, widget->camera.visible_end};
    }
    //! The dirty flags an operation marks, read inside a publication batch.
    template <class Operation>
    DirtyFlag marks_of(Operation&& operation) {
        widget->update();  // hands anything marked earlier to the next paint
        widget->begin_publication_batch();
        operation();
        const DirtyFlag flags = widget->scheduler().dirty_flags();
        widget->end_publication_batch();
        widget->update();
        return flags;
    }
};

TEST_F(ChartReplayStateTest, OneBasedBarsBecomeClampedCandleIndices) {
    struct Case {
        std::int64_t bar;
        std::int64_t expected_index;
    };
    for (const Case c : {Case{1, 0}, Case{0, 0}, Case{-7, 0}, Case{250, 249}, Case{500, 499}, Case{900, 499}}) {
        widget->set_replay_state(c.bar, 500);
        EXPECT_EQ(widget->playback_controller.current_index(), c.expected_index) << "bar " << c.bar;
    }
    const ReplaySession& session = widget->playback_controller;
    EXPECT_TRUE(session.replay_active);
    EXPECT_EQ(session.replay_start, 0);
    EXPECT_EQ(session.replay_end, 499);
    EXPECT_EQ(session.state, PlaybackState::PAUSED);

    // The total defaults to the model's count, and the replay engine may name fewer bars.
    widget->set_replay_state(1000, std::nullopt, true, true);
    EXPECT_EQ(session.current_index(), 499);
    EXPECT_EQ(session.state, PlaybackState::PLAYING);
    widget->set_replay_state(1000, 120, false);
    EXPECT_EQ(session.current_index(), 119);
    EXPECT_EQ(session.candle_count, 120);
    EXPECT_FALSE(session.replay_active);
}

TEST_F(ChartReplayStateTest, NoBarsChangesNothingNotEvenTheClock) {
    widget->setXRange(0.0, 100.0);
    widget->play();  // the chart's own clock runs
    ASSERT_TRUE(widget->playback_timer->isActive());
    const std::int64_t cursor = widget->playback_controller.current_index();
    const Camera camera = widget->camera;
    widget->set_replay_state(30, 0, true, false);
    widget->set_replay_state(30, -5, true, false);
    EXPECT_TRUE(widget->playback_timer->isActive());
    EXPECT_EQ(widget->playback_controller.current_index(), cursor);
    EXPECT_EQ(widget->camera, camera);

    widget->clear_candles();
    widget->set_replay_state(30);  // an empty model and no total
    EXPECT_EQ(widget->playback_controller.candle_count, 0);

    // Any real state stops the clock.
    load(500);
    widget->play();
    ASSERT_TRUE(widget->playback_timer->isActive());
    widget->set_replay_state(30, 500, true, true);
    EXPECT_FALSE(widget->playback_timer->isActive());
}

TEST_F(ChartReplayStateTest, FollowMovesTheCameraWithoutPlayingAndStillStateLeavesIt) {
    widget->set_replay_state(100, 500, true, false, std::nullopt, false, true);
    const auto initialised = window();
    EXPECT_LE(initialised.first, 99.0);
    EXPECT_GE(initialised.second, 99.0);
    EXPECT_EQ(widget->viewport_controller->policy(), ViewportPolicy::REPLAY_FOLLOWING);

    // Neither playing nor following: the cursor moves, the camera stays.
    EXPECT_EQ(marks_of([&] { widget->set_replay_state(400, 500); }),
              DirtyFlag::REPLAY_STATE | DirtyFlag::CANDLES | DirtyFlag::AXIS);
    EXPECT_EQ(window(), initialised);
    EXPECT_EQ(widget->playback_controller.current_index(), 399);

    // Follow without playing still follows the cursor into view.
    EXPECT_EQ(marks_of([&] { widget->set_replay_state(400, 500, true, false, std::nullopt, true); }),
              DirtyFlag::REPLAY_STATE | DirtyFlag::VIEWPORT);
    const auto followed = window();
    EXPECT_GT(followed.first, initialised.first);
    EXPECT_LE(followed.first, 399.0);
    EXPECT_GE(followed.second, 399.0);

    // The same state again marks only the replay state.
    EXPECT_EQ(marks_of([&] { widget->set_replay_state(400, 500, true, false, std::nullopt, true); }),
              DirtyFlag::REPLAY_STATE);
    EXPECT_EQ(window(), followed);

    // The older entry follows exactly while playing.
    widget->set_replay_visual_state(420, 500, true, false);
    EXPECT_EQ(window(), followed);
    widget->set_replay_visual_state(480, 500, true, true);
    EXPECT_NE(window(), followed);
}

TEST_F(ChartReplayStateTest, AnAppendThatScrolledIsConsumedByTheNextStateOnce) {
    load(200);
    widget->set_replay_state(200, 200, true, true, std::nullopt, false, true);
    for (std::int64_t i = 200; i < 260 && !widget->replay_append_scroll_pending; ++i) {
        const double base = 1.1;
        widget->append_replay_candle(Candle{i, REPLAY_STATE_START + std::chrono::minutes(i), base, base + 0.0005,
                                            base - 0.0005, base, std::nullopt});
        if (!widget->replay_append_scroll_pending) {
            widget->set_replay_state(i + 1, i + 1, true, true);
        }
    }
    ASSERT_TRUE(widget->replay_append_scroll_pending);
    const auto scrolled = window();
    const auto bars = static_cast<std::int64_t>(widget->candle_count());
    widget->set_replay_state(bars, bars, true, true);
    EXPECT_EQ(window(), scrolled);  // the append already moved the camera for this candle
    EXPECT_FALSE(widget->replay_append_scroll_pending);
}

TEST_F(ChartReplayStateTest, SpeedsAreReadByTheReplayEnginesParserBeforeAnythingChanges) {
    widget->set_replay_state(10, 500, true, false, ChartReplaySpeed{std::int64_t{5}});
    EXPECT_EQ(widget->playback_controller.speed, 5);

    // Without the replay engine's vocabulary a text cannot be read.
    try {
        widget->set_replay_state(40, 500, true, true, ChartReplaySpeed{std::string("MAX")});
        FAIL() << "expected an unsupported speed";
    } catch (const core::ValueError& error) {
        EXPECT_STREQ(error.what(), "Unsupported replay speed: 'MAX'");
    }
    EXPECT_EQ(widget->playback_controller.current_index(), 9);
    EXPECT_FALSE(widget->playback_controller.is_playing());

    const TestSpeedParser parser;
    widget->bind_replay_speed_parser(&parser);
    widget->set_replay_state(40, 500, true, true, ChartReplaySpeed{std::string("MAX")});
    EXPECT_EQ(widget->playback_controller.speed, 1000);
    widget->set_replay_state(40, 500, true, true);  // no speed: kept
    EXPECT_EQ(widget->playback_controller.speed, 1000);

    // The local speed knows only the chart's own speeds.
    widget->bind_replay_speed_parser(nullptr);
    try {
        widget->set_playback_speed(3);
        FAIL() << "expected an unsupported speed";
    } catch (const core::ValueError& error) {
        EXPECT_STREQ(error.what(), "Unsupported playback speed: 3");
    }
    EXPECT_EQ(widget->playback_controller.speed, 1000);
}

TEST_F(ChartReplayStateTest, ABoundDelegateTakesEveryCommandAndTheLocalOnesAreIgnored) {
    std::vector<std::string> calls;
    ReplayCommandDelegate delegate;
    delegate.play = [&] { calls.emplace_back("play"); };
    delegate.pause = [&] { calls.emplace_back("pause"); };
    delegate.stop = [&] { calls.emplace_back("stop"); };
    delegate.toggle = [&] { calls.emplace_back("toggle"); };
    delegate.next_bar = [&] { calls.emplace_back("next_bar"); };
    delegate.previous_bar = [&] { calls.emplace_back("previous_bar"); };
    delegate.set_speed = [&](int speed) { calls.push_back("set_speed:" + std::to_string(speed)); };
    widget->bind_replay_command_delegate(delegate);
    widget->set_replay_state(50, 500);
    const ReplaySession before = widget->playback_controller;
    const Camera camera = widget->camera;

    widget->play();
    widget->pause();
    widget->stop_playback();
    widget->restart_playback();  // the delegate lacks restart: swallowed
    widget->toggle_playback();
    widget->next_candle();
    widget->previous_candle();
    widget->set_playback_speed(3);  // passed on unchanged, never checked here
    EXPECT_EQ(calls, (std::vector<std::string>{"play", "pause", "stop", "toggle", "next_bar", "previous_bar",
                                               "set_speed:3"}));

    widget->set_replay_start(200);
    EXPECT_EQ(widget->set_replay_start_time(REPLAY_STATE_START + std::chrono::minutes(300)), before.replay_start);
    widget->seek_playback(300);
    EXPECT_EQ(widget->playback_controller.current_index(), before.current_index());
    EXPECT_EQ(widget->playback_controller.state, before.state);
    EXPECT_EQ(widget->camera, camera);
    EXPECT_FALSE(widget->playback_timer->isActive());

    // Unbinding returns the commands to the chart's own replay.
    widget->bind_replay_command_delegate(std::nullopt);
    widget->play();
    EXPECT_TRUE(widget->playback_timer->isActive());
    EXPECT_EQ(calls.size(), 7U);
}

TEST_F(ChartReplayStateTest, LocalReplayWindowsSeeksAndHistoryEnd) {
    widget->set_replay_start(120);
    const ReplaySession& session = widget->playback_controller;
    EXPECT_TRUE(session.replay_active);
    EXPECT_EQ(session.replay_start, 120);
    EXPECT_EQ(session.current_index(), 120);
    EXPECT_EQ(widget->viewport_controller->policy(), ViewportPolicy::REPLAY_FOLLOWING);
    EXPECT_LE(widget->camera.visible_start, 120.0);
    EXPECT_GE(widget->camera.visible_end, 120.0);

    EXPECT_EQ(widget->set_replay_start_time(REPLAY_STATE_START + std::chrono::seconds(200 * 60 + 1), 450), 201);
    EXPECT_EQ(session.replay_end, 450);

    widget->play();
    ASSERT_TRUE(widget->playback_timer->isActive());
    widget->seek_playback(300);
    EXPECT_TRUE(widget->playback_timer->isActive());
    widget->seek_playback(450);  // the window's end completes the replay
    EXPECT_EQ(session.state, PlaybackState::COMPLETED);
    EXPECT_FALSE(widget->playback_timer->isActive());

    widget->set_replay_active(false);
    widget->set_visible_history_end(9000);
    EXPECT_EQ(session.current_index(), 499);
    EXPECT_TRUE(session.replay_active);
}

}  // namespace
}  // namespace tav::ovt_engine
