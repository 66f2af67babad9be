// The replay controls as the user sees them: progress, status words, the
// navigation buttons and their tooltip, the dedupe of button updates, the
// diagnostics line, and the chart's replay state.
#include <gtest/gtest.h>

#include "ControlRig.hpp"

namespace tav::replay {
namespace {

using testing::ControlRig;

TEST(ReplayControlState, ProgressAndSessionTexts) {
    struct Case {
        std::int64_t current;
        std::int64_t total;
        const char* progress;
    };
    for (const Case& c : {Case{3, 120, "2%"}, Case{1, 250, "0%"}, Case{0, 0, "No dataset"}, Case{-4, 10, "0%"},
                          Case{120, 120, "100%"}, Case{130, 120, "100%"}, Case{119, 120, "99%"}}) {
        EXPECT_EQ(replay_progress_text(c.current, c.total), c.progress) << c.current << "/" << c.total;
    }
    EXPECT_EQ(replay_session_status(REPLAY_STATUS_STOPPED, true), "Completed");
    EXPECT_EQ(replay_session_status(REPLAY_STATUS_STOPPED, false), "Paused");
    EXPECT_EQ(replay_session_status(REPLAY_STATUS_PLAYING, false), "Running");
    EXPECT_EQ(replay_session_status(REPLAY_STATUS_PAUSED, true), "Paused");
}

TEST(ReplayControlState, NextTooltipFirstMatchWins) {
    EXPECT_EQ(replay_next_tooltip("Playing", true, false, false), NEXT_TOOLTIP_CANDLE_PROCESSING);
    EXPECT_EQ(replay_next_tooltip("Playing", false, true, true), NEXT_TOOLTIP_PAUSE_FIRST);
    EXPECT_EQ(replay_next_tooltip("Paused", false, false, true), NEXT_TOOLTIP_ENGINE_UNAVAILABLE);
    EXPECT_EQ(replay_next_tooltip("Stopped", false, true, false), NEXT_TOOLTIP_NO_NEXT_BAR);
    EXPECT_EQ(replay_next_tooltip("Paused", false, true, true), "");
}

TEST(ReplayControlState, CandleReplayThreeOfOneHundredTwentyCandles) {
    ControlRig rig(120 * 60, "H1");
    rig.reveal(150);  // three H1 candles, the third forming
    EXPECT_EQ(rig.controls->replay_chart_total_bars(), 3);
    EXPECT_EQ(rig.controls->replay_header_total_bars(), 120);
    rig.controls->sync_replay_controls();
    ASSERT_EQ(rig.panel.summaries.size(), 1U);
    const auto& summary = rig.panel.summaries.back();
    EXPECT_EQ(summary.progress, "2%");
    EXPECT_EQ(summary.status, "Paused");
    EXPECT_EQ(summary.session, "Paused");
    EXPECT_EQ(summary.time, "2024-03-04 01:00");
    EXPECT_EQ(summary.mode, CANDLE_REPLAY_MODE);
    ASSERT_EQ(rig.panel.buttons.size(), 1U);
    EXPECT_TRUE(rig.panel.buttons[0].resume);
    EXPECT_FALSE(rig.panel.buttons[0].previous);
    EXPECT_TRUE(rig.panel.buttons[0].next);
    EXPECT_EQ(rig.panel.buttons[0].tooltip, "");
    EXPECT_EQ(rig.panel.utilities, std::vector<std::string>{"London|0.8"});
    EXPECT_EQ(rig.window.header_statuses, std::vector<std::string>{"Paused"});
    EXPECT_EQ(rig.window.header_had_navigation, std::vector<bool>{true});
}

TEST(ReplayControlState, PausedOnTheLastRowReadsStoppedAndCompleted) {
    ControlRig rig(600, "H1");
    rig.reveal(600);
    EXPECT_TRUE(rig.controls->replay_is_at_end());
    EXPECT_FALSE(rig.controls->replay_has_next_candle());
    rig.controls->sync_replay_controls();
    EXPECT_EQ(rig.panel.statuses.back(), "Stopped");
    EXPECT_EQ(rig.panel.summaries.back().session, "Completed");
    EXPECT_EQ(rig.panel.summaries.back().progress, "100%");
    EXPECT_FALSE(rig.panel.buttons.back().next);
    EXPECT_TRUE(rig.panel.buttons.back().resume);
    EXPECT_EQ(rig.panel.buttons.back().tooltip, NEXT_TOOLTIP_NO_NEXT_BAR);
}

TEST(ReplayControlState, DuringANextCandleTheChartIsToldItIsNotPlaying) {
    ControlRig rig(600, "H1");
    rig.reveal(61);
    rig.navigating = true;
    const auto state = rig.controls->replay_navigation_control_state();
    EXPECT_EQ(state.replay_state, "Playing");
    EXPECT_TRUE(state.candle_navigation_busy);
    EXPECT_FALSE(state.can_step_forward);
    EXPECT_FALSE(state.next_enabled);
    EXPECT_EQ(state.next_tooltip, NEXT_TOOLTIP_CANDLE_PROCESSING);
    rig.rig.chart.states.clear();
    rig.controls->sync_chart_replay_state(true);
    ASSERT_EQ(rig.rig.chart.states.size(), 1U);
    EXPECT_FALSE(rig.rig.chart.states[0].playing);
    EXPECT_TRUE(rig.rig.chart.states[0].follow);
    EXPECT_EQ(rig.rig.chart.states[0].current_bar, 2);
    EXPECT_EQ(rig.rig.chart.states[0].total_bars, 2);
}

TEST(ReplayControlState, NoDatasetAndNoEngine) {
    ControlRig rig(0, "H1");
    EXPECT_FALSE(rig.controls->replay_engine_available());
    EXPECT_FALSE(rig.controls->replay_is_at_end());
    rig.controls->sync_replay_controls();
    EXPECT_EQ(rig.panel.summaries.back().progress, "No dataset");
    EXPECT_EQ(rig.panel.buttons.back().tooltip, NEXT_TOOLTIP_ENGINE_UNAVAILABLE);
    rig.rig.chart.states.clear();
    rig.controls->sync_chart_replay_state();
    rig.controls->update_view();
    EXPECT_TRUE(rig.rig.chart.states.empty());
    EXPECT_EQ(rig.indicator_refreshes, 0);
}

TEST(ReplayControlState, IdenticalSyncsUpdateTheButtonsOncePerPanel) {
    ControlRig rig(600, "H1");
    rig.reveal(61);
    rig.diagnostics = true;
    rig.controls->sync_replay_controls();
    rig.controls->sync_replay_controls();
    EXPECT_EQ(rig.panel.buttons.size(), 1U);
    EXPECT_EQ(rig.panel.statuses.size(), 2U);
    ASSERT_EQ(rig.printed.size(), 1U);
    EXPECT_EQ(rig.printed[0].rfind("[REPLAY_NAVIGATION_STATE] {", 0), 0U);
    const auto json = core::Json::parse(rig.printed[0].substr(std::string("[REPLAY_NAVIGATION_STATE] ").size()));
    EXPECT_EQ(json.at("replay_state"), "Paused");
    EXPECT_EQ(json.at("can_step_backward"), false);
    EXPECT_TRUE(json.at("current_tick_index").is_null());

    // A change of state updates them again; a new panel is updated once even when nothing changed.
    rig.rig.playback->start();
    rig.controls->sync_replay_controls();
    EXPECT_EQ(rig.panel.buttons.size(), 2U);
    EXPECT_EQ(rig.panel.buttons.back().tooltip, NEXT_TOOLTIP_PAUSE_FIRST);
    testing::RecordingPanel other;
    rig.window.panel = &other;
    rig.controls->sync_replay_controls();
    rig.controls->sync_replay_controls();
    EXPECT_EQ(other.buttons.size(), 1U);

    rig.window.panel = nullptr;
    rig.controls->sync_replay_controls();
    EXPECT_EQ(rig.window.header_statuses.size(), 5U);  // no panel: nothing at all
}

TEST(ReplayControlState, TickReplayChartCurrentBarIsTheTotal) {
    ReplayApplicationState state;
    state.current_position = 1;
    EXPECT_EQ(ReplayControlState::replay_chart_current_bar(state, 250, true), 250);
    EXPECT_EQ(ReplayControlState::replay_chart_current_bar(state, 250, false), 1);
    state.current_position = -3;
    EXPECT_EQ(ReplayControlState::replay_chart_current_bar(state, 250, false), 0);
}

TEST(ReplayControlState, InitializeChartLoadsTheProjectionWithAFreshView) {
    ControlRig rig(600, "H1");
    rig.reveal(200);
    rig.rig.chart.model_.clear();
    rig.rig.chart.states.clear();
    rig.controls->initialize_chart();
    EXPECT_EQ(rig.rig.chart.candle_count(), rig.rig.context->active_df->size());
    EXPECT_EQ(rig.rig.chart.model().timeframe(), "H1");
    EXPECT_EQ(rig.rig.chart.model().source(), SIMULATOR_CHART_SOURCE);
    ASSERT_EQ(rig.rig.chart.states.size(), 1U);
    EXPECT_TRUE(rig.rig.chart.states[0].initialize_view);
}

}  // namespace
}  // namespace tav::replay
