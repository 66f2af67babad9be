// Publication of the causal projection to the chart: after every publication
// the chart shows exactly the projection's candles, with the fewest mutations.
#include <gtest/gtest.h>

#include "CandleReplayFixtures.hpp"

namespace tav::replay {
namespace {

using testing::CandleRig;
using Ops = std::vector<std::string>;

TEST(CandleProjectionPublisher, EveryEventLeavesTheChartEqualToTheProjection) {
    CandleRig rig(200, "H1");
    rig.step->rebuild_projection_for_source_cursor(30, CandlePublicationMode::REPLACE, true);
    EXPECT_EQ(rig.operations(), (Ops{"replace"}));
    EXPECT_EQ(rig.chart_candles(), rig.projection_candles());
    EXPECT_EQ(rig.chart.model().timeframe(), "H1");
    EXPECT_EQ(rig.chart.model().source(), CAUSAL_CANDLE_REPLAY_SOURCE);

    for (std::size_t cursor = 31; cursor <= 200; ++cursor) {
        rig.step->process_source_event(cursor, true);
        ASSERT_EQ(rig.chart_candles(), rig.projection_candles()) << "cursor " << cursor;
        // Row 60 is 01:00, the first minute of the second hour.
        const Ops expected = (cursor - 1) % 60 == 0 ? Ops{"update", "append"} : Ops{"update"};
        ASSERT_EQ(rig.operations(), expected) << "cursor " << cursor;
    }
    EXPECT_EQ(rig.chart.model().candle_count(), 4U);
    ASSERT_FALSE(rig.chart.states.empty());
    EXPECT_EQ(rig.chart.states.back().current_bar, 4);
    EXPECT_EQ(rig.chart.states.back().total_bars, 4);
    EXPECT_TRUE(rig.chart.states.back().replay_active);
    EXPECT_EQ(rig.publisher->last_operation_sequence(), "update");
    ASSERT_TRUE(rig.publisher->last_published_fingerprint());
    EXPECT_EQ(rig.publisher->last_published_fingerprint()->row_count, 4U);
    EXPECT_EQ(rig.publisher->last_published_fingerprint()->source_granularity, "M1");
}

//! The chart candles of the projection at `cursor` rebuilt from scratch over a copy of the rows.
std::vector<ovt_engine::Candle> recomputed(const core::CandleSeries& source, std::string_view timeframe,
                                           std::size_t cursor) {
    TimeframeManager fresh;
    return chart_candles_of(*fresh.convert_causal(source, timeframe, source.times()[cursor - 1]));
}

TEST(CandleProjectionPublisher, AReplayAtTheSourcesTimeframeShowsItsRowsWithoutCopyingThem) {
    CandleRig rig(600, "M1");
    const auto& source = rig.context->source;
    rig.step->rebuild_projection_for_source_cursor(30, CandlePublicationMode::REPLACE, true);
    const std::size_t held_bytes = ovt_engine::ChartModel().memory_bytes();
    for (std::size_t cursor = 31; cursor <= 600; ++cursor) {
        rig.step->process_source_event(cursor, true);
        ASSERT_EQ(rig.chart_candles(), recomputed(*source, "M1", cursor)) << "cursor " << cursor;
    }
    // The projection and the chart read the source's rows; neither holds one.
    EXPECT_EQ(rig.context->active_df->candles().shared_table(), source);
    EXPECT_EQ(rig.chart.model().candles().table(), source);
    EXPECT_EQ(rig.chart.model().candles().table_rows(), 600U);
    EXPECT_LE(rig.chart.model().memory_bytes(), held_bytes + 64);
    ASSERT_EQ(rig.context->active_df->candle_states().size(), 600U);
    EXPECT_EQ(rig.context->active_df->candle_states().back(), CandleState::FORMING);
    EXPECT_EQ(rig.context->active_df->candle_states()[598], CandleState::CLOSED);

    // A coarser timeframe holds its own candles; back at one minute the rows are read again.
    for (const std::string_view timeframe : {"H1", "M1"}) {
        rig.timeframes.set_current_timeframe(timeframe);
        rig.step->rebuild_projection_for_source_cursor(450, CandlePublicationMode::REPLACE);
        EXPECT_EQ(rig.chart_candles(), recomputed(*source, timeframe, 450)) << timeframe;
        rig.step->process_source_event(451, true);
        EXPECT_EQ(rig.chart_candles(), recomputed(*source, timeframe, 451)) << timeframe;
    }
    EXPECT_EQ(rig.chart.model().candles().table(), source);
    EXPECT_EQ(rig.chart.model().candles().table_rows(), 451U);
}

TEST(CandleProjectionPublisher, ReplacesWhereIncrementalCannotHold) {
    CandleRig rig(300, "H1");
    // An empty chart: incremental becomes a replace.
    rig.step->rebuild_projection_for_source_cursor(90, CandlePublicationMode::INCREMENTAL);
    EXPECT_EQ(rig.operations(), (Ops{"replace"}));
    EXPECT_EQ(rig.publisher->last_dominant_operation(), "replace");
    // Several candles ahead of the chart (events committed without publication):
    // updating from the last two rows would corrupt a completed bar, so it replaces.
    for (std::size_t cursor = 91; cursor <= 250; ++cursor) {
        rig.step->process_source_event(cursor, false);
    }
    rig.publisher->publish();
    EXPECT_EQ(rig.operations(), (Ops{"replace"}));
    EXPECT_EQ(rig.chart_candles(), rig.projection_candles());
}

TEST(CandleProjectionPublisher, StaleGenerationChangesNothing) {
    CandleRig rig(120, "H1");
    rig.step->rebuild_projection_for_source_cursor(50);
    const auto revision = rig.chart.model().revision();
    const auto old_generation = rig.gate.begin("H1");
    rig.gate.begin("H1");
    rig.step->rebuild_projection_for_source_cursor(70, CandlePublicationMode::REPLACE, false, true, false);
    CandlePublicationRequest request;
    request.mode = CandlePublicationMode::REPLACE;
    request.generation = old_generation;
    EXPECT_TRUE(rig.publisher->publish(request).empty());
    EXPECT_EQ(rig.chart.model().revision(), revision);
    ASSERT_EQ(rig.gate.rejected_generations().size(), 1U);
    request.generation = rig.gate.current_generation();
    EXPECT_EQ(rig.publisher->publish(request).size(), 1U);
    EXPECT_EQ(rig.chart_candles(), rig.projection_candles());
}

TEST(CandleProjectionPublisher, NothingOutsideCandleReplayOnTheOwnEngine) {
    CandleRig rig(60, "M5");
    rig.context->tick_replay = true;
    rig.step->rebuild_projection_for_source_cursor(10);
    EXPECT_TRUE(rig.publisher->last_operations().empty());
    EXPECT_EQ(rig.chart.model().candle_count(), 0U);
    rig.context->tick_replay = false;
    rig.context->chart = nullptr;
    rig.step->rebuild_projection_for_source_cursor(10);
    EXPECT_TRUE(rig.publisher->last_operations().empty());
    EXPECT_FALSE(rig.publisher->capture_causal_replay_viewport_snapshot());
}

TEST(CandleProjectionPublisher, ChartCandleCacheReusesASwitchBackAtTheSameCursor) {
    CandleRig rig(300, "H1");
    const auto publish_replace = [&](std::string_view timeframe) {
        rig.timeframes.set_current_timeframe(timeframe);
        rig.step->rebuild_projection_for_source_cursor(150, CandlePublicationMode::REPLACE);
    };
    publish_replace("H1");
    publish_replace("M5");
    EXPECT_EQ(rig.publisher->cache_misses(), 2U);
    publish_replace("H1");
    EXPECT_EQ(rig.publisher->cache_hits(), 1U);
    EXPECT_EQ(rig.chart_candles(), rig.projection_candles());

    rig.step->rebuild_projection_for_source_cursor(151, CandlePublicationMode::REPLACE);
    EXPECT_EQ(rig.publisher->cache_misses(), 3U);
    EXPECT_TRUE(rig.publisher->remember_current_chart_candles("H1", *rig.context->active_df));
    EXPECT_FALSE(rig.publisher->remember_current_chart_candles("M5", *rig.context->active_df));
    rig.publisher->clear_chart_candle_cache();
    EXPECT_EQ(rig.publisher->cache_size(), 0U);
    EXPECT_EQ(rig.publisher->cache_hits() + rig.publisher->cache_misses(), 0U);
}

TEST(CandleProjectionPublisher, RecordsForTheChartCarryTheCandleState) {
    CandleRig rig(130, "H1");
    rig.step->rebuild_projection_for_source_cursor(125);
    const auto all = rig.publisher->causal_candle_records_for_chart();
    ASSERT_EQ(all.size(), 3U);
    EXPECT_EQ(all.front().candle_state, CandleState::CLOSED);
    EXPECT_EQ(all.back().candle_state, CandleState::FORMING);
    const auto last = rig.publisher->causal_candle_records_for_chart(0);
    ASSERT_EQ(last.size(), 1U);
    EXPECT_EQ(last.front().timestamp, testing::utc(2024, 3, 4, 2, 0));
}

//! A chart that only offers the plain viewport parts.
class ViewportChart final : public CandleChartPort {
public:
    ViewportChart() : controller(camera, space, 1000) {
        viewport.width = 900;
        session.replay_current = 500;
    }
    [[nodiscard]] const ovt_engine::ChartModel& model() const override { return model_; }
    void append_replay_candle(const ovt_engine::Candle& candle) override { model_.append_candle(candle); }
    void update_latest_replay_candle(const ovt_engine::Candle& candle) override { model_.update_latest_candle(candle); }
    void replace_replay_candles(std::span<const ovt_engine::Candle>, std::int64_t, const std::string&,
                                const std::string&, const std::string&) override {}
    [[nodiscard]] ChartViewportParts viewport_parts() override { return {&camera, &controller, &session, &viewport}; }
    void viewport_restored() override { ++restored; }

    ovt_engine::ChartModel model_;
    ovt_engine::Camera camera;
    ovt_engine::ChartSpace space;
    ovt_engine::ViewportController controller;
    ovt_engine::ReplaySession session;
    ovt_engine::Viewport viewport;
    int restored = 0;
};

TEST(CandleProjectionPublisher, PlainViewportSnapshotClampsTheSpacing) {
    CandleRig rig(10, "M1");
    ViewportChart chart;
    rig.context->chart = &chart;
    const auto captured = rig.publisher->capture_causal_replay_viewport_snapshot();
    ASSERT_TRUE(captured);
    EXPECT_TRUE(captured->contains("visible_span"));
    EXPECT_TRUE(captured->contains("policy"));

    struct Case {
        double spacing;
        double expected;
    };
    for (const Case& c : {Case{100.0, 80.0}, Case{1.0, 2.0}, Case{12.0, 12.0}}) {
        core::Json snapshot = {{"visible_span", 40.0}, {"cursor_offset", 30.0}, {"candle_spacing", c.spacing}};
        ASSERT_TRUE(rig.publisher->restore_causal_replay_viewport_snapshot(snapshot));
        EXPECT_DOUBLE_EQ(chart.camera.candle_spacing, c.expected);
        const double span = std::max(40.0, chart.viewport.plot_width() / c.expected);
        EXPECT_DOUBLE_EQ(chart.camera.visible_end - chart.camera.visible_start, span);
        EXPECT_DOUBLE_EQ(chart.camera.visible_start, 500.0 - 30.0);
    }
    EXPECT_EQ(chart.restored, 3);
    EXPECT_FALSE(rig.publisher->restore_causal_replay_viewport_snapshot(std::nullopt));
}

}  // namespace
}  // namespace tav::replay
