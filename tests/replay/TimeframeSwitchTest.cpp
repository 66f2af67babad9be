// Candle timeframe switches end to end: cache hits on switching back, the
// no-op switch, playback around a command switch, the publication gate, and
// a failed switch that must leave timeframe, chart and playback as they were.
#include <gtest/gtest.h>

#include <algorithm>

#include "ControlRig.hpp"
#include "support/ExceptionMessage.hpp"

namespace tav::replay {
namespace {

using testing::ControlRig;

std::vector<std::int64_t> times_of(const std::vector<ovt_engine::Candle>& candles) {
    std::vector<std::int64_t> times;
    for (const auto& candle : candles) {
        times.push_back(candle.timestamp.time_since_epoch().count());
    }
    return times;
}

void expect_chart_shows_projection(const ControlRig& rig, std::string_view timeframe) {
    EXPECT_EQ(rig.rig.timeframes.current_timeframe(), timeframe);
    EXPECT_EQ(rig.rig.chart.model().timeframe(), timeframe);
    EXPECT_EQ(rig.rig.context->active_df->timeframe(), timeframe);
    EXPECT_EQ(times_of(rig.rig.chart_candles()), times_of(rig.rig.projection_candles()));
    EXPECT_EQ(rig.rig.manager->current_bar(), static_cast<std::int64_t>(rig.rig.context->active_df->size()));
}

TEST(TimeframeSwitch, SwitchingBackHitsTheChartCandleCacheAtTheSameCursor) {
    ControlRig rig(600, "H1");
    rig.reveal(200);
    const auto cursor = rig.rig.step->source_cursor_bar();
    rig.switcher->change_workspace_timeframe("M5");
    expect_chart_shows_projection(rig, "M5");
    EXPECT_EQ(rig.rig.step->source_cursor_bar(), cursor);
    EXPECT_EQ(rig.rig.context->active_df->size(), 40U);  // 200 minutes in M5
    const auto hits = rig.rig.publisher->cache_hits();
    rig.switcher->change_workspace_timeframe("H1");
    expect_chart_shows_projection(rig, "H1");
    EXPECT_EQ(rig.rig.publisher->cache_hits(), hits + 1);
    EXPECT_EQ(rig.rig.step->source_cursor_bar(), cursor);
    EXPECT_EQ(rig.window.marks, (std::vector<std::string>{"M5", "H1"}));
    // Each switch: one batch closed, one forced frame.
    EXPECT_EQ(rig.rig.chart.depth, 0);
    EXPECT_EQ(std::count(rig.rig.chart.frames.begin(), rig.rig.chart.frames.end(), true), 2);
    const auto events = rig.trace_events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "TF_SWITCH_REQUEST"), 2);
    EXPECT_EQ(std::count(events.begin(), events.end(), "PROJECTION_BUILD"), 2);
    EXPECT_EQ(std::count(events.begin(), events.end(), "TF_SWITCH_COMPLETE"), 2);
    // The trade interaction ends first, anchors are captured before and drawings re-mapped after.
    EXPECT_EQ(rig.calls, (std::vector<std::string>{"timeframe_changed", "capture", "remap", "trades",
                                                   "timeframe_changed", "capture", "remap", "trades"}));
}

TEST(TimeframeSwitch, ChoosingTheShownTimeframeOnlyMarksIt) {
    ControlRig rig(600, "H1");
    rig.reveal(200);
    rig.switcher->change_workspace_timeframe("M5");
    const auto generation = rig.rig.gate.current_generation();
    const auto replacements = rig.rig.chart.replacements;
    rig.traces.clear();
    rig.switcher->change_workspace_timeframe("M5");
    EXPECT_EQ(rig.rig.gate.current_generation(), generation);
    EXPECT_EQ(rig.rig.chart.replacements, replacements);
    EXPECT_TRUE(rig.traces.empty());
    EXPECT_EQ(rig.window.marks.back(), "M5");
}

TEST(TimeframeSwitch, PlaybackIsInterruptedAndRestartedPausedStaysPaused) {
    ControlRig rig(600, "H1");
    rig.reveal(200);
    rig.rig.playback->start();
    const auto generation = rig.rig.playback->generation();
    rig.switcher->change_workspace_timeframe("M15");
    EXPECT_TRUE(rig.rig.playback->is_running());
    EXPECT_GT(rig.rig.playback->generation(), generation + 1);  // interrupted, then started
    EXPECT_EQ(rig.navigation_clears, 1);

    rig.rig.playback->interrupt("pause");
    rig.switcher->change_workspace_timeframe("H4");
    EXPECT_FALSE(rig.rig.playback->is_running());
    expect_chart_shows_projection(rig, "H4");
}

TEST(TimeframeSwitch, AFailedSwitchLeavesTimeframeChartAndPlaybackAsTheyWere) {
    ControlRig rig(600, "H1");
    rig.reveal(200);
    const auto before = times_of(rig.rig.chart_candles());
    rig.rig.playback->start();
    rig.fail_remaps = 1;
    const auto message = tav::test_support::message_of<core::RuntimeError>([&] { rig.switcher->change_workspace_timeframe("M5"); });
    EXPECT_EQ(message, "drawing remap failed");
    expect_chart_shows_projection(rig, "H1");
    EXPECT_EQ(times_of(rig.rig.chart_candles()), before);
    EXPECT_EQ(rig.rig.gate.current_timeframe(), "H1");
    EXPECT_TRUE(rig.rig.playback->is_running());
    EXPECT_EQ(rig.window.marks, std::vector<std::string>{"H1"});
    EXPECT_EQ(rig.rig.chart.depth, 0);

    // The next unit publishes onto the same timeframe's candles, never a mixed chart.
    rig.rig.playback->interrupt("pause");
    for (int i = 0; i < 70; ++i) {
        rig.rig.step->step();
    }
    expect_chart_shows_projection(rig, "H1");

    // And a later switch works.
    rig.switcher->change_workspace_timeframe("M5");
    expect_chart_shows_projection(rig, "M5");
}

TEST(TimeframeSwitch, IncrementalPublicationOntoAnotherTimeframeReplaces) {
    ControlRig rig(600, "H1");
    rig.reveal(200);
    // The chart still shows M5 candles (a switch that died half-way) while the projection is H1.
    std::vector<ovt_engine::Candle> foreign;
    for (std::int64_t i = 0; i < 4; ++i) {
        foreign.push_back(ovt_engine::Candle{i, testing::utc(2024, 3, 4, 0, static_cast<int>(5 * i)), 1, 1, 1, 1, 0});
    }
    rig.rig.chart.model_.set_candles(std::span<const ovt_engine::Candle>(foreign), "EURUSD", "M5", "x");
    rig.rig.step->step();
    EXPECT_EQ(rig.rig.operations(), std::vector<std::string>{"replace"});
    expect_chart_shows_projection(rig, "H1");
}

TEST(TimeframeSwitch, AStalePublicationGenerationIsRefused) {
    ControlRig rig(600, "H1");
    rig.reveal(200);
    const auto stale = rig.rig.gate.begin("M5");
    (void)rig.rig.gate.begin("M15");
    rig.rig.timeframes.set_current_timeframe("M5");
    rig.rig.context->active_df = rig.rig.publisher->causal_timeframe_projection("M5", std::nullopt);
    CandlePublicationRequest request;
    request.mode = CandlePublicationMode::REPLACE;
    request.requested_timeframe = "M5";
    request.generation = stale;
    EXPECT_TRUE(rig.rig.publisher->publish(request).empty());
    EXPECT_EQ(rig.rig.chart.model().timeframe(), "H1");
}

TEST(TimeframeSwitch, CandleSwitchRestoresTheRememberedViewElseTheOutgoingOneAnchored) {
    ControlRig rig(600, "H1");
    rig.reveal(200);
    auto& chart = rig.rig.chart;
    chart.viewport = true;
    chart.view = core::Json{{"version", 1}, {"span", "h1"}};  // untouched: not kept by the chart
    rig.switcher->change_workspace_timeframe("M5");
    ASSERT_EQ(chart.restores.size(), 1U);
    // The outgoing snapshot, always carried over; its prices fit the new candles.
    core::Json carried = chart.view;
    carried["price_mode"] = "auto_scale";
    carried["auto_scale"] = true;
    EXPECT_EQ(chart.restores[0].first, carried);
    EXPECT_TRUE(chart.restores[0].second);
    EXPECT_EQ(chart.autoscales, 0);

    chart.view = core::Json{{"version", 1}, {"span", "m5"}, {"manual_view", true}};
    rig.switcher->change_workspace_timeframe("H1");  // remembers the M5 view
    chart.view = core::Json{{"version", 1}, {"span", "h1-again"}};
    rig.switcher->change_workspace_timeframe("M5");
    ASSERT_EQ(chart.restores.size(), 3U);
    EXPECT_EQ(chart.restores[2].first.at("span"), "m5");
    EXPECT_FALSE(chart.restores[2].first.contains("price_mode")) << "M5's own view keeps its prices";
    EXPECT_TRUE(chart.restores[2].second);
    chart.auto_scale = true;
    rig.switcher->change_workspace_timeframe("M15");
    EXPECT_EQ(chart.autoscales, 1);  // the camera's auto-scale is on
}

TEST(TimeframeSwitch, SetupBoxOnlySelectsWithData) {
    ControlRig empty(0, "H1");
    empty.switcher->manager_timeframe_changed("M5");
    EXPECT_EQ(empty.rig.timeframes.current_timeframe(), "H1");
    empty.switcher->change_workspace_timeframe("M5");
    EXPECT_TRUE(empty.window.marks.empty());

    ControlRig rig(600, "H1");
    rig.switcher->manager_timeframe_changed("M5");
    EXPECT_EQ(rig.rig.timeframes.current_timeframe(), "M5");
}

}  // namespace
}  // namespace tav::replay
