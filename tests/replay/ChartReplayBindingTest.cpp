// The chart bound to the replay application controller: its playback
// commands and keys reach the controller's commands, and the speeds the
// replay engine publishes are read with the engine's own vocabulary.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include "CandleReplayFixtures.hpp"
#include "core/Errors.hpp"
#include "replay/ChartReplaySpeedParser.hpp"
#include "replay/ui/ChartReplayBinding.hpp"
#include "replay/ui/OVTChartCandlePort.hpp"
#include "support/ExceptionMessage.hpp"

namespace tav::replay {
namespace {

struct ControllerRig {
    ControllerRig() {
        ReplayApplicationControllerBindings b;
        b.replay_engine = [] { return nullptr; };
        b.navigation_scheduler = [] { return nullptr; };
        b.mode = [] { return std::string("candle"); };
        b.tick_position = [] { return std::optional<std::int64_t>(); };
        b.engine_available = [] { return true; };
        b.play = [this] { calls.emplace_back("play"); };
        b.pause = [this] { calls.emplace_back("pause"); };
        b.stop = [this] { calls.emplace_back("stop"); };
        b.restart = [this] { calls.emplace_back("restart"); };
        b.next_tick = [this] {
            calls.emplace_back("next_tick");
            return std::optional<ReplayWorkResult>();
        };
        b.next_bar = [this] { calls.emplace_back("next_bar"); };
        b.previous_bar = [this] { calls.emplace_back("previous_bar"); };
        b.home = [this] { calls.emplace_back("home"); };
        b.end = [this] { calls.emplace_back("end"); };
        b.set_speed = [this](const ReplaySpeedValue& speed) { calls.push_back("set_speed:" + printed_speed_value(speed)); };
        b.set_mode = [](const std::string& mode) { return mode; };
        b.change_timeframe = [](const std::string&) {};
        b.reset = [] {};
        controller = std::make_unique<ReplayApplicationController>(*rig.manager, std::move(b));
    }
    testing::CandleRig rig{300, "H1"};
    std::unique_ptr<ReplayApplicationController> controller;
    std::vector<std::string> calls;
};

TEST(ChartReplayBinding, TheChartsCommandsAndKeysRunTheControllersCommands) {
    ControllerRig r;
    ovt_engine::OVTChartWidget chart(nullptr, false);
    chart.setMinimumSize(1, 1);
    chart.resize(900, 500);
    chart.show();
    QApplication::processEvents();
    chart.load_synthetic_candles(300);
    bind_chart_to_replay_controller(chart, *r.controller);
    EXPECT_EQ(chart.replay_speed_parser(), &chart_replay_speed_parser());

    chart.play();
    chart.pause();
    chart.stop_playback();
    chart.restart_playback();
    chart.next_candle();
    chart.previous_candle();
    chart.set_playback_speed(500);
    QTest::keyClick(&chart, Qt::Key_Space);  // the coordinator is not running: toggle plays
    EXPECT_EQ(r.calls, (std::vector<std::string>{"play", "pause", "stop", "restart", "next_bar", "previous_bar",
                                                 "set_speed:500", "play"}));
    EXPECT_FALSE(chart.playback_timer->isActive());
    EXPECT_FALSE(chart.playback_controller.replay_active);  // the chart never replayed on its own
}

TEST(ChartReplayBinding, PublishedSpeedsAreReadWithTheReplayEnginesVocabulary) {
    const ChartReplaySpeedParser& parser = chart_replay_speed_parser();
    struct Case {
        ReplaySpeedValue speed;
        int expected;
    };
    const std::vector<Case> cases{{ReplaySpeedPreset::MAX, 1000}, {ReplaySpeedPreset::X50, 50},
                                  {std::int64_t{200}, 200},    {std::string("x10"), 10},
                                  {std::string("\u26A1 MAX"), 1000}};
    for (const Case& c : cases) {
        EXPECT_EQ(parser.numeric_multiplier(chart_replay_speed(c.speed), 1000), c.expected)
            << printed_speed_value(c.speed);
    }
    EXPECT_EQ(test_support::message_of<core::ValueError>(
                  [&] { (void)parser.numeric_multiplier(ovt_engine::ChartReplaySpeed{std::int64_t{3}}, 1000); }),
              "Unsupported replay speed: 3");

    // The port hands the state to the widget, which reads MAX with the engine's parser.
    ovt_engine::OVTChartWidget chart(nullptr, false);
    chart.load_synthetic_candles(400);
    OVTChartCandlePort port(chart);
    ChartReplayState state;
    state.current_bar = 120;
    state.total_bars = 400;
    state.playing = true;
    state.speed = ReplaySpeedPreset::MAX;
    port.set_replay_state(state);
    EXPECT_EQ(chart.playback_controller.speed, 1000);
    EXPECT_EQ(chart.playback_controller.current_index(), 119);
    EXPECT_TRUE(chart.playback_controller.is_playing());
    EXPECT_TRUE(port.offers_replay_viewport_capture());
    const auto record = port.capture_replay_viewport_state();
    ASSERT_TRUE(record);
    EXPECT_EQ((*record)["version"], 1);
    EXPECT_TRUE(port.restore_replay_viewport_state(*record, true));
}

}  // namespace
}  // namespace tav::replay
