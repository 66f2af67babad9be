// The candle step: one source event at a time in a fixed trading order, runs
// to a target that stop at the first terminal event, and the Home and End jumps.
#include <gtest/gtest.h>

#include <algorithm>

#include "CandleReplayFixtures.hpp"

namespace tav::replay {
namespace {

using testing::CandleRig;
using Calls = std::vector<std::string>;

TEST(CandleReplayStep, CursorEdgesAndEndOfStream) {
    CandleRig rig(5, "M1");
    rig.step->rebuild_projection_for_source_cursor(0);
    EXPECT_EQ(rig.step->source_cursor_bar(), 1U) << "a rebuild at 0 reveals the first row";
    EXPECT_EQ(rig.manager->current_bar(), 1);

    // A target below the cursor commits nothing.
    rig.step->rebuild_projection_for_source_cursor(3, CandlePublicationMode::REPLACE);
    const auto below = rig.step->step_to_source_cursor(2);
    EXPECT_FALSE(below.processed);
    EXPECT_TRUE(below.end_of_stream);
    EXPECT_EQ(rig.step->source_cursor_bar(), 3U);

    EXPECT_TRUE(rig.step->step().processed);
    const auto last = rig.step->step();
    EXPECT_TRUE(last.processed);
    EXPECT_FALSE(last.end_of_stream) << "revealing the last row is not the end yet";
    const auto after = rig.step->step();
    EXPECT_FALSE(after.processed);
    EXPECT_TRUE(after.end_of_stream);
    EXPECT_TRUE(after.publication_requested);
    EXPECT_EQ(rig.step->source_cursor_bar(), 5U);
    EXPECT_EQ(rig.chart_candles(), rig.projection_candles());
}

TEST(CandleReplayStep, EmptySourceIsNeverAnError) {
    CandleRig rig(5, "M1");
    rig.context->source = std::make_shared<const core::CandleSeries>();
    rig.step->rebuild_projection_for_source_cursor(3);
    EXPECT_EQ(rig.manager->current_bar(), 0);
    EXPECT_EQ(rig.step->source_cursor_bar(), 0U);
    const auto result = rig.step->step();
    EXPECT_FALSE(result.processed);
    EXPECT_TRUE(result.end_of_stream);
    EXPECT_FALSE(rig.step->execute_end());
    EXPECT_EQ(rig.step->next_selected_timeframe_source_cursor_bar(), 0U);
}

TEST(CandleReplayStep, FlatAccountEvaluatesNoTradesButCountsTheirSegments) {
    CandleRig rig(30, "M5");
    rig.step->rebuild_projection_for_source_cursor(1);
    rig.step->reset_event_profile();
    rig.step->step();
    EXPECT_TRUE(rig.calls.empty());
    const auto& profile = rig.step->event_profile();
    const auto calls = [&](CandleEventSegment segment) { return profile[static_cast<std::size_t>(segment)].calls; };
    EXPECT_EQ(calls(CandleEventSegment::PROJECTION), 1);
    EXPECT_EQ(calls(CandleEventSegment::PENDING_ORDERS), 1);
    EXPECT_EQ(calls(CandleEventSegment::OPEN_TRADE_EXIT), 1);
    EXPECT_EQ(calls(CandleEventSegment::PREPARE_TRADE), 0);
    EXPECT_EQ(calls(CandleEventSegment::MARKET_STATE), 0);
    EXPECT_EQ(calls(CandleEventSegment::EVENT_TOTAL), 1);
    EXPECT_EQ(rig.step->event_profile_json()["pending_orders_ms"]["calls"], 1);
}

TEST(CandleReplayStep, TradingOrderIsProjectionPendingExitsThenMarket) {
    CandleRig rig(30, "M5");
    rig.step->rebuild_projection_for_source_cursor(1);
    rig.pending_orders = 1;
    rig.trigger_at = {3};

    EXPECT_FALSE(rig.step->step().terminal_event);  // cursor 2: pending order evaluated, nothing happens
    EXPECT_EQ(rig.calls, (Calls{"pending"}));
    rig.calls.clear();

    const auto triggered = rig.step->step();  // cursor 3: triggers, and the new position is evaluated at once
    EXPECT_TRUE(triggered.terminal_event);
    EXPECT_TRUE(triggered.publication_requested);
    EXPECT_EQ(rig.calls, (Calls{"pending", "prepare", "exit", "market"}));
    // The trading snapshot is the minute just revealed, not the forming M5
    // candle: its time and range belong to that minute alone.
    ASSERT_TRUE(rig.last_snapshot);
    const auto minute = rig.context->source->row(rig.step->source_cursor_bar() - 1);
    const auto forming = rig.context->active_df->candles().row(rig.context->active_df->size() - 1);
    EXPECT_EQ(rig.last_snapshot->close, forming.close);
    EXPECT_EQ(rig.last_snapshot->time, minute.time);
    EXPECT_EQ(rig.last_snapshot->high, minute.high);
    EXPECT_EQ(rig.last_snapshot->low, minute.low);
    EXPECT_NE(rig.last_snapshot->time, forming.time) << "cursor 3 lies inside the first M5 candle";
    rig.calls.clear();

    rig.close_at = {4};
    const auto closed = rig.step->step();  // cursor 4: the stop closes the trade; no market-state pass
    EXPECT_TRUE(closed.terminal_event);
    EXPECT_EQ(rig.calls, (Calls{"prepare", "exit"}));
}

TEST(CandleReplayStep, RunStopsAfterTheFirstTerminalEvent) {
    struct Case {
        const char* name;
        bool close;  // else a rejected pending order
    };
    for (const Case& c : {Case{"stop closes a trade", true}, Case{"pending order rejected", false}}) {
        CandleRig rig(120, "H1");
        rig.step->rebuild_projection_for_source_cursor(1, CandlePublicationMode::REPLACE);
        if (c.close) {
            rig.open_positions = 1;
            rig.close_at = {7};
        } else {
            rig.pending_orders = 1;
            rig.reject_at = {7};
        }
        const auto frames = rig.chart.frames.size();
        const auto result = rig.step->step_to_source_cursor(61);
        EXPECT_TRUE(result.processed) << c.name;
        EXPECT_TRUE(result.terminal_event) << c.name;
        EXPECT_TRUE(result.publication_requested) << c.name;
        EXPECT_EQ(rig.step->source_cursor_bar(), 7U) << c.name;
        ASSERT_EQ(rig.chart.frames.size(), frames + 1) << c.name;
        EXPECT_TRUE(rig.chart.frames.back()) << c.name << ": a terminal run refreshes forced";
        EXPECT_EQ(rig.chart.depth, 0) << c.name;
    }
}

TEST(CandleReplayStep, VisualRefreshNeedsAChartAndClosesItsBatchOnFailure) {
    CandleRig rig(10, "M1");
    rig.context->chart = nullptr;
    EXPECT_FALSE(rig.step->refresh_visuals(true));

    rig.context->chart = &rig.chart;
    auto hooks = rig.step->trading();
    hooks.refresh_trade_panel = [] { throw core::RuntimeError("panel failed"); };
    rig.step->set_trading_hooks(hooks);
    EXPECT_THROW(rig.step->refresh_visuals(false), core::RuntimeError);
    EXPECT_EQ(rig.chart.depth, 0);
    EXPECT_TRUE(rig.chart.frames.empty());
}

TEST(CandleReplayStep, HomeAndEndJumpOnlyWhenFlat) {
    CandleRig rig(200, "H1");
    rig.step->rebuild_projection_for_source_cursor(50, CandlePublicationMode::REPLACE, true);
    ASSERT_TRUE(rig.step->execute_end());
    EXPECT_EQ(rig.step->source_cursor_bar(), 200U);
    EXPECT_EQ(rig.operations(), (std::vector<std::string>{"replace"}));
    EXPECT_TRUE(rig.chart.states.back().initialize_view);
    EXPECT_EQ(rig.chart_candles(), rig.projection_candles());
    ASSERT_TRUE(rig.step->execute_home());
    EXPECT_EQ(rig.step->source_cursor_bar(), 1U);
    EXPECT_EQ(rig.chart.model().candle_count(), 1U);

    // With a position open or an order pending the jump would skip (End) or
    // rewind past (Home) what the trades must be judged on: refused.
    for (const bool position : {true, false}) {
        rig.open_positions = position ? 1 : 0;
        rig.pending_orders = position ? 0 : 1;
        rig.statuses.clear();
        const auto revision = rig.chart.model().revision();
        EXPECT_FALSE(rig.step->execute_end());
        EXPECT_FALSE(rig.step->execute_home());
        EXPECT_EQ(rig.step->source_cursor_bar(), 1U);
        EXPECT_EQ(rig.chart.model().revision(), revision);
        EXPECT_EQ(rig.statuses, (std::vector<std::string>(2, std::string(HOME_END_REFUSED_MESSAGE))));
    }
    // A jump refreshes the market state but evaluates no orders and no exits.
    EXPECT_EQ(std::count(rig.calls.begin(), rig.calls.end(), "pending"), 0);
    EXPECT_EQ(std::count(rig.calls.begin(), rig.calls.end(), "exit"), 0);
}

TEST(CandleReplayStep, PlaybackExecutorMutatesInsideOneBatchPerSlice) {
    CandleRig rig(500, "M15");
    rig.step->rebuild_projection_for_source_cursor(1, CandlePublicationMode::REPLACE);
    auto executor = rig.step->make_unit_executor();
    EXPECT_EQ(executor->unit_name(), "candle");
    rig.playback->set_executor_provider([&] { return executor.get(); });
    rig.playback->set_speed(ReplaySpeedPreset::MAX);
    rig.playback->start();
    for (int firing = 0; firing < 1000 && rig.timer->armed_ms(); ++firing) {
        rig.timer->fire();
    }
    EXPECT_EQ(rig.step->source_cursor_bar(), 500U);
    EXPECT_FALSE(executor->can_step());
    EXPECT_EQ(rig.chart.depth, 0);
    EXPECT_EQ(rig.chart_candles(), rig.projection_candles());
    EXPECT_FALSE(rig.chart.frames.empty());
}

}  // namespace
}  // namespace tav::replay
