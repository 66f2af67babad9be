// Tests of the viewport controller's framing, replay following, validation and render ranges.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "ovt_engine/viewport/ViewportController.hpp"

namespace tav::ovt_engine {
namespace {

Viewport plot_of_width(int plot_width) {
    Viewport viewport;
    viewport.width = plot_width + viewport.right_axis_width;
    viewport.height = 600;
    return viewport;
}

// The widget's arrangement: one camera and one chart space shared with the controller.
struct Chart {
    Camera camera;
    ChartSpace space;
    ViewportController controller{camera, space};

    // A loaded dataset with the view and policy set by hand.
    Chart(std::int64_t count, double start, double end, ViewportPolicy policy) {
        controller.set_dataset(count, plot_of_width(728));
        camera.visible_start = start;
        camera.visible_end = end;
        controller.set_policy(policy);
    }
    Chart() = default;
};

TEST(ViewportController, ConstructionMirrorsPolicyAndBoundsAnUntouchedSpace) {
    Camera camera;
    ChartSpace fresh;
    const ViewportController controller(camera, fresh, 250);
    EXPECT_EQ(controller.policy(), ViewportPolicy::SNAP_TO_END);
    EXPECT_EQ(camera.viewport_policy, ViewportPolicy::SNAP_TO_END);
    EXPECT_EQ(fresh.market_end, 250.0);

    ChartSpace reserved;
    reserved.logical_end = 40.0;
    const ViewportController keeps(camera, reserved, 250, ViewportPolicy::BROWSING);
    EXPECT_EQ(reserved.market_end, 1.0);
    EXPECT_EQ(camera.viewport_policy, ViewportPolicy::BROWSING);

    const ViewportController owning(camera, -5);
    EXPECT_EQ(owning.candle_count(), 0);
    EXPECT_EQ(owning.chart_space(), ChartSpace{});
}

TEST(ViewportController, SetDatasetFramesTheEndAndResetsTheCamera) {
    struct Case {
        std::int64_t count;
        int plot_width;
        double start;
        double end;
    };
    const Case cases[] = {
        {1000, 728, 880.0, 1000.0},   // max(120, 728 / 8 = 91) = 120 candles
        {1000, 1600, 800.0, 1000.0},  // 1600 / 8 = 200
        {1000, 1603, 800.0, 1000.0},  // the width is divided as a whole number
        {50, 728, 0.0, 50.0},         // never more than the chart span
        {0, 728, 0.0, 1.0},           // an empty model still spans one unit
        {-7, 728, 0.0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " candles, plot " << c.plot_width);
        Chart chart;
        Camera& cam = chart.camera;
        cam.pixel_offset_x = 12.0;
        cam.pixel_offset_y = -3.0;
        cam.candle_spacing = 30.0;
        cam.zoom_level = 4.0;
        cam.auto_scale = false;
        cam.price_mode = PriceCameraMode::MANUAL_SCALE;
        cam.is_panning = true;
        cam.is_price_scaling = true;
        cam.last_movement_owner = CameraMovementOwner::USER_PAN;
        chart.controller.set_horizontal_view_modified_by_user(true);

        chart.controller.set_dataset(c.count, plot_of_width(c.plot_width));

        EXPECT_EQ(chart.controller.candle_count(), std::max<std::int64_t>(0, c.count));
        EXPECT_DOUBLE_EQ(cam.visible_start, c.start);
        EXPECT_DOUBLE_EQ(cam.visible_end, c.end);
        EXPECT_EQ(cam.pixel_offset_x, 0.0);
        EXPECT_EQ(cam.pixel_offset_y, 0.0);
        EXPECT_EQ(cam.candle_spacing, 8.0);
        EXPECT_EQ(cam.zoom_level, 1.0);
        EXPECT_TRUE(cam.auto_scale);
        EXPECT_EQ(cam.price_mode, PriceCameraMode::AUTO_SCALE);
        EXPECT_FALSE(cam.is_panning);
        EXPECT_FALSE(cam.is_price_scaling);
        EXPECT_EQ(cam.last_movement_owner, CameraMovementOwner::INITIALIZATION);
        EXPECT_FALSE(chart.controller.horizontal_view_modified_by_user());
        EXPECT_EQ(chart.controller.policy(), ViewportPolicy::BROWSING);
        EXPECT_EQ(cam.viewport_policy, ViewportPolicy::BROWSING);
    }
}

TEST(ViewportController, ValidateKeepsTheWidthInsideTheChartBounds) {
    struct Case {
        const char* name;
        double start;
        double end;
        double want_start;
        double want_end;
    };
    const Case cases[] = {
        {"past the end", 950.0, 1075.0, 875.0, 1000.0},
        {"before the start", -50.0, 50.0, 0.0, 100.0},
        {"wider than the chart", -10.0, 1500.0, 0.0, 1000.0},
        {"inside", 100.0, 220.0, 100.0, 220.0},
        {"inverted counts as one unit", 500.0, 400.0, 500.0, 501.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Chart chart(1000, c.start, c.end, ViewportPolicy::BROWSING);
        const bool inside = c.start == c.want_start && c.end == c.want_end;
        const auto revision = chart.camera.revision;
        const CameraRange range = chart.controller.validate_camera();
        EXPECT_DOUBLE_EQ(range.visible_start, c.want_start);
        EXPECT_DOUBLE_EQ(range.visible_end, c.want_end);
        EXPECT_EQ(range, (CameraRange{chart.camera.visible_start, chart.camera.visible_end}));
        EXPECT_EQ(chart.camera.revision, revision + (inside ? 0U : 1U));
    }
}

TEST(ViewportController, ValidateZeroesOffsetsOnlyOutsideAPan) {
    Chart chart(1000, 100.0, 200.0, ViewportPolicy::BROWSING);
    chart.camera.pixel_offset_x = 15.0;
    chart.camera.pixel_offset_y = -4.0;
    chart.camera.is_panning = true;
    chart.controller.validate_camera();
    EXPECT_EQ(chart.camera.pixel_offset_x, 15.0);
    EXPECT_EQ(chart.camera.pixel_offset_y, -4.0);
    chart.camera.is_panning = false;
    chart.controller.validate_camera();
    EXPECT_EQ(chart.camera.pixel_offset_x, 0.0);
    EXPECT_EQ(chart.camera.pixel_offset_y, 0.0);
}

TEST(ViewportController, ZeroChartSpanShowsTheFirstUnitAndBlocksReplayPlacement) {
    Chart chart(1000, 100.0, 200.0, ViewportPolicy::BROWSING);
    chart.space.logical_start = 5.0;
    chart.space.logical_end = 5.0;
    chart.camera.pixel_offset_x = 9.0;

    EXPECT_EQ(chart.controller.validate_camera(), (CameraRange{5.0, 6.0}));
    EXPECT_EQ(chart.camera.pixel_offset_x, 0.0);

    chart.controller.initialize_replay_camera(10, nullptr, true);
    EXPECT_EQ(chart.controller.policy(), ViewportPolicy::BROWSING);
    chart.controller.set_policy(ViewportPolicy::REPLAY_FOLLOWING);
    EXPECT_FALSE(chart.controller.follow_replay_cursor(900));
    EXPECT_FALSE(chart.controller.return_to_replay(900));
    EXPECT_EQ(chart.camera.visible_start, 5.0);
}

TEST(ViewportController, FollowBandKeepsTheCursorBetween68And82Percent) {
    struct Case {
        std::int64_t cursor;
        bool moved;
        double start;
        double past_start;
        double future_end;
    };
    const Case cases[] = {
        {83, true, 1.0, 0.0, 1000.0},       // beyond 0.82: back onto 0.82
        {75, false, 0.0, 0.0, 1000.0},      // inside the band
        {68, false, 0.0, 0.0, 1000.0},      // both edges belong to the band
        {82, false, 0.0, 0.0, 1000.0},
        {50, true, -18.0, -18.0, 1000.0},   // left of 0.68: onto 0.68, reserving past space
        {5000, true, 917.0, 0.0, 1017.0},   // the cursor is clamped to the last candle
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "cursor " << c.cursor);
        Chart chart(1000, 0.0, 100.0, ViewportPolicy::REPLAY_FOLLOWING);
        const auto revision = chart.camera.revision;
        EXPECT_EQ(chart.controller.follow_replay_cursor(c.cursor), c.moved);
        EXPECT_NEAR(chart.camera.visible_start, c.start, 1e-9);
        EXPECT_NEAR(chart.camera.visible_end, c.start + 100.0, 1e-9);
        EXPECT_NEAR(chart.space.logical_start, c.past_start, 1e-9);
        EXPECT_NEAR(chart.space.logical_end, c.future_end, 1e-9);
        EXPECT_EQ(chart.camera.revision, revision + (c.moved ? 1U : 0U));
        if (c.moved) {
            EXPECT_EQ(chart.camera.last_movement_owner, CameraMovementOwner::REPLAY_SAFETY_FOLLOW);
        }
    }

    for (const ViewportPolicy policy : {ViewportPolicy::BROWSING, ViewportPolicy::REPLAY_DETACHED,
                                        ViewportPolicy::SNAP_TO_END}) {
        Chart other(1000, 0.0, 100.0, policy);
        EXPECT_FALSE(other.controller.follow_right_safety(83));
        EXPECT_EQ(other.camera.visible_start, 0.0);
    }
}

TEST(ViewportController, ContinuousPlaybackScrollsOneCandlePerStep) {
    Chart chart(1000, 0.0, 100.0, ViewportPolicy::REPLAY_FOLLOWING);
    for (std::int64_t cursor = 0; cursor <= 300; ++cursor) {
        chart.controller.advance_progressive_replay_cursor(cursor - 1, cursor);
        const double share = (static_cast<double>(cursor) - chart.camera.visible_start) / 100.0;
        ASSERT_GE(share, 0.68 - 1e-9) << cursor;
        ASSERT_LE(share, 0.82 + 1e-9) << cursor;
    }
    EXPECT_NEAR(chart.camera.visible_start, 300.0 - 82.0, 1e-6);
}

TEST(ViewportController, ReplayStepsEnterFollowingUnlessDetached) {
    {
        Chart chart(1000, 0.0, 100.0, ViewportPolicy::BROWSING);
        EXPECT_TRUE(chart.controller.advance_replay_follow(90));
        EXPECT_EQ(chart.controller.policy(), ViewportPolicy::REPLAY_FOLLOWING);
        EXPECT_NEAR(chart.camera.visible_start, 8.0, 1e-9);
    }
    {
        // Detached: only validation, so the out-of-bounds view is pulled back but never follows.
        Chart chart(1000, 950.0, 1050.0, ViewportPolicy::REPLAY_DETACHED);
        EXPECT_FALSE(chart.controller.advance_replay_follow(10));
        EXPECT_EQ(chart.controller.policy(), ViewportPolicy::REPLAY_DETACHED);
        EXPECT_EQ(chart.camera.visible_start, 900.0);

        chart.camera.visible_start = 950.0;
        chart.camera.visible_end = 1050.0;
        chart.controller.advance_replay_detached(10);
        EXPECT_EQ(chart.camera.visible_start, 900.0);

        // The progressive step does not even validate while detached.
        chart.camera.visible_start = 950.0;
        chart.camera.visible_end = 1050.0;
        EXPECT_FALSE(chart.controller.advance_progressive_replay_cursor(9, 10));
        EXPECT_EQ(chart.camera.visible_start, 950.0);
    }
    {
        Chart chart(1000, 0.0, 100.0, ViewportPolicy::BROWSING);
        EXPECT_FALSE(chart.controller.advance_progressive_replay_cursor(90, 90));
        EXPECT_EQ(chart.controller.policy(), ViewportPolicy::BROWSING);
        EXPECT_TRUE(chart.controller.advance_progressive_replay_cursor(89, 90));
        EXPECT_EQ(chart.controller.policy(), ViewportPolicy::REPLAY_FOLLOWING);
    }
}

TEST(ViewportController, InitializeReplayCameraPlacesTheCursor) {
    struct Case {
        const char* name;
        std::int64_t cursor;
        bool center;
        double start;
        double future_end;
    };
    // The dataset framing leaves a span of 120 candles.
    const Case cases[] = {
        {"centred mid-data", 500, true, 500.0 - 0.72 * 120.0, 1000.0},
        {"centred near the end reserves future space", 990, true, 990.0 - 0.72 * 120.0, 990.0 + 0.28 * 120.0},
        {"centred near the start reserves past space", 10, true, 10.0 - 0.72 * 120.0, 1000.0},
        {"mid-span stays inside the bounds", 990, false, 880.0, 1000.0},
        {"mid-span mid-data", 500, false, 440.0, 1000.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Chart chart;
        const Viewport viewport = plot_of_width(728);
        chart.controller.set_dataset(1000, viewport);
        chart.camera.pixel_offset_x = 7.0;
        chart.controller.initialize_replay_camera(c.cursor, &viewport, c.center);
        EXPECT_EQ(chart.controller.policy(), ViewportPolicy::REPLAY_FOLLOWING);
        EXPECT_EQ(chart.camera.last_movement_owner, CameraMovementOwner::INITIALIZATION);
        EXPECT_NEAR(chart.camera.visible_start, c.start, 1e-9);
        EXPECT_NEAR(chart.camera.visible_end, c.start + 120.0, 1e-9);
        EXPECT_NEAR(chart.space.logical_start, std::min(0.0, c.start), 1e-9);
        EXPECT_NEAR(chart.space.logical_end, c.future_end, 1e-9);
        EXPECT_EQ(chart.camera.pixel_offset_x, 0.0);
        EXPECT_EQ(chart.camera.candle_spacing, 8.0);
    }
}

TEST(ViewportController, SparseDatasetsAreFramedAfresh) {
    const Viewport viewport = plot_of_width(728);
    const double span = 728.0 / 18.0;  // padding 2.5 per side is less than the plot-width minimum
    struct Case {
        const char* name;
        bool wide_chart;  // current span 120 over a chart with room to spare
        bool center;
        double start;
    };
    const Case cases[] = {
        {"centred on the cursor", false, true, 9.0 - 0.72 * span},
        {"whole dataset centred", false, false, -(span - 10.0) / 2.0},
        {"a wide view over few candles", true, true, 9.0 - 0.72 * span},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Chart chart;
        chart.controller.set_dataset(10, viewport);
        if (c.wide_chart) {
            chart.space.ensure_future_space(200.0);
            chart.camera.visible_start = 0.0;
            chart.camera.visible_end = 120.0;
        }
        chart.controller.initialize_replay_camera(9, &viewport, c.center);
        EXPECT_NEAR(chart.camera.visible_start, c.start, 1e-9);
        EXPECT_NEAR(chart.camera.visible_end - chart.camera.visible_start, span, 1e-9);
        EXPECT_DOUBLE_EQ(chart.camera.candle_spacing, 18.0);
        EXPECT_LE(chart.space.logical_start, c.start + 1e-9);
    }
    EXPECT_NEAR(9.0 - 0.72 * span, -20.12, 0.005);
    EXPECT_NEAR(-(span - 10.0) / 2.0, -15.22, 0.005);

    // Without a viewport the minimum span is 24 and the spacing is left alone.
    Chart chart;
    chart.controller.set_dataset(10, viewport);
    chart.controller.initialize_replay_camera(9, nullptr, true);
    EXPECT_NEAR(chart.camera.visible_start, 9.0 - 0.72 * 24.0, 1e-9);
    EXPECT_EQ(chart.camera.candle_spacing, 8.0);
}

TEST(ViewportController, ReturnToReplayPutsTheCursorAt72Percent) {
    Chart chart(1000, 0.0, 100.0, ViewportPolicy::REPLAY_DETACHED);
    chart.camera.candle_spacing = 13.0;
    chart.camera.zoom_level = 2.5;
    chart.camera.price_center = 42.0;
    EXPECT_TRUE(chart.controller.return_to_replay(600));
    EXPECT_NEAR(chart.camera.visible_start, 528.0, 1e-9);
    EXPECT_EQ(chart.controller.policy(), ViewportPolicy::REPLAY_FOLLOWING);
    EXPECT_EQ(chart.camera.last_movement_owner, CameraMovementOwner::EXPLICIT_RESET);
    EXPECT_EQ(chart.camera.candle_spacing, 13.0);
    EXPECT_EQ(chart.camera.zoom_level, 2.5);
    EXPECT_EQ(chart.camera.price_center, 42.0);

    // Already there and following: nothing moves, not even the revision.
    const auto revision = chart.camera.revision;
    EXPECT_FALSE(chart.controller.return_to_replay(600));
    EXPECT_EQ(chart.camera.revision, revision);

    // The same view while detached still counts as a move: the follow resumes.
    chart.controller.set_policy(ViewportPolicy::DETACHED_BY_USER);
    EXPECT_TRUE(chart.controller.return_to_replay(600));
    EXPECT_EQ(chart.camera.revision, revision + 1);
}

TEST(ViewportController, SnapToEndKeepsTheSpan) {
    Chart chart(1000, 100.0, 220.0, ViewportPolicy::REPLAY_DETACHED);
    chart.camera.pixel_offset_x = 5.0;
    chart.controller.snap_to_end();
    EXPECT_EQ(chart.camera.visible_start, 880.0);
    EXPECT_EQ(chart.camera.visible_end, 1000.0);
    EXPECT_EQ(chart.camera.pixel_offset_x, 0.0);
    EXPECT_EQ(chart.controller.policy(), ViewportPolicy::SNAP_TO_END);
    EXPECT_EQ(chart.camera.last_movement_owner, CameraMovementOwner::EXPLICIT_RESET);
}

TEST(ViewportController, UncalledOperationsKeepTheirRules) {
    {
        Chart chart(1000, 100.0, 200.0, ViewportPolicy::SNAP_TO_END);
        chart.controller.resize(plot_of_width(728), 0);
        EXPECT_EQ(chart.camera.visible_start, 900.0);
        EXPECT_EQ(chart.camera.visible_end, 1000.0);
    }
    {
        Chart chart(1000, 100.0, 200.0, ViewportPolicy::BROWSING);
        chart.controller.follow_playback(250);  // outside the view: 0.82 of the span left of it
        EXPECT_EQ(chart.controller.policy(), ViewportPolicy::REPLAY_FOLLOWING);
        EXPECT_NEAR(chart.camera.visible_start, 168.0, 1e-9);
        const auto revision = chart.camera.revision;
        chart.controller.follow_playback(240);  // inside, left of the margin: stays
        EXPECT_EQ(chart.camera.revision, revision);
    }
    {
        Chart chart(1000, 100.0, 200.0, ViewportPolicy::BROWSING);
        chart.controller.initialize_replay(150);
        EXPECT_EQ(chart.controller.policy(), ViewportPolicy::REPLAY_INITIALIZED);
        EXPECT_EQ(chart.camera.visible_start, 100.0);
    }
}

TEST(ViewportController, RenderRangeFollowsPixelGeometryAndTheHistoryEnd) {
    struct Case {
        const char* name;
        double visible_start;
        double spacing;
        double pixel_offset_x;
        std::int64_t cursor;
        std::int64_t history_start;
        std::optional<std::int64_t> history_end;
        RenderRange want;
    };
    const Case cases[] = {
        // 20 px slack: (-20 / 8 + 100) = 97.5 and (748 / 8 + 100) = 193.5, plus one.
        {"history end given", 100.0, 8.0, 0.0, 120, 0, 150, {97, 194, 97, 151, 120, 0, 150}},
        {"history end is the cursor", 100.0, 8.0, 0.0, 120, 0, std::nullopt, {97, 194, 97, 121, 120, 0, 120}},
        {"history start cuts the left", 100.0, 8.0, 0.0, 180, 130, 180, {97, 194, 130, 181, 180, 130, 180}},
        {"live pan offset", 100.0, 8.0, 40.0, 150, 0, 150, {92, 189, 92, 151, 150, 0, 150}},
        {"cursor before the view", 100.0, 8.0, 0.0, 50, 0, std::nullopt, {97, 194, 97, 97, 50, 0, 50}},
        {"history end clamped", 900.0, 8.0, 0.0, 5000, 0, 5000, {897, 994, 897, 995, 999, 0, 999}},
        {"zero spacing floored", 100.0, 0.0, 0.0, 120, 0, 150, {0, 999, 0, 151, 120, 0, 150}},
        {"history end below the start", 100.0, 8.0, 0.0, 120, 110, 20, {97, 194, 110, 111, 120, 110, 110}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Chart chart(1000, c.visible_start, c.visible_start + 91.0, ViewportPolicy::REPLAY_FOLLOWING);
        chart.camera.candle_spacing = c.spacing;
        chart.camera.pixel_offset_x = c.pixel_offset_x;
        chart.camera.is_panning = c.pixel_offset_x != 0.0;
        const RenderRange range =
            chart.controller.build_render_range(c.cursor, plot_of_width(728), c.history_start, c.history_end);
        EXPECT_EQ(range, c.want);
        EXPECT_EQ(range.rendered_candle_count(), c.want.render_end - c.want.render_start);
    }
    const RenderRange example{97, 194, 97, 151, 120, 0, 150};
    EXPECT_EQ(example.rendered_candle_count(), 54);
    EXPECT_TRUE(example.has_candles());

    Chart empty;
    empty.controller.set_dataset(0, plot_of_width(728));
    EXPECT_EQ(empty.controller.build_render_range(3, plot_of_width(728), 0, 2), RenderRange{});
    EXPECT_FALSE(RenderRange{}.has_candles());
}

TEST(ViewportController, RenderRangeOfAViewInFutureSpaceIsEmpty) {
    Chart chart(1000, 0.0, 100.0, ViewportPolicy::REPLAY_FOLLOWING);
    chart.space.ensure_future_space(3000.0);
    chart.camera.visible_start = 2000.0;
    chart.camera.visible_end = 2100.0;
    const RenderRange range = chart.controller.build_render_range(999, plot_of_width(728));
    EXPECT_FALSE(range.has_candles());
    EXPECT_EQ(range.last_visible_index, 999);
}

TEST(ViewportController, PolicyTraceWritesRealChangesOnly) {
    std::ostringstream trace;
    Chart chart;
    chart.controller.set_policy_trace(&trace);
    chart.controller.set_dataset(1000, plot_of_width(728));
    EXPECT_EQ(trace.str(),
              "[OVT_VIEWPORT_POLICY] snap_to_end -> browsing reason=dataset loaded cursor_policy=browsing "
              "camera=880.0000-1000.0000 pixel_offset_x=0.0000 zoom=1.0000\n");

    trace.str("");
    chart.controller.set_policy(ViewportPolicy::REPLAY_DETACHED);
    EXPECT_EQ(trace.str(),
              "[OVT_VIEWPORT_POLICY] browsing -> replay_detached reason=unspecified cursor_policy=replay_detached "
              "camera=880.0000-1000.0000 pixel_offset_x=0.0000 zoom=1.0000\n");

    // The alias names are the same value: no change, no line.
    trace.str("");
    chart.controller.set_policy(ViewportPolicy::DETACHED_BY_USER, "alias");
    chart.controller.set_policy(ViewportPolicy::MANUAL_EXPLORE, "alias");
    EXPECT_EQ(trace.str(), "");

    chart.controller.restore_policy(ViewportPolicy::BOUNDARY_NAVIGATION);
    EXPECT_EQ(trace.str(), "");
    EXPECT_EQ(chart.camera.viewport_policy, ViewportPolicy::BOUNDARY_NAVIGATION);
}

TEST(ViewportController, PolicyTraceSwitchIsReadAtConstruction) {
    Camera camera;
    ::setenv("OVT_TRACE_VIEWPORT_POLICY", "1", 1);
    ViewportController on(camera);
    ::setenv("OVT_TRACE_VIEWPORT_POLICY", "true", 1);
    ViewportController off(camera);
    ::unsetenv("OVT_TRACE_VIEWPORT_POLICY");

    testing::internal::CaptureStdout();
    off.snap_to_end();
    off.set_policy(ViewportPolicy::BROWSING);
    on.set_policy(ViewportPolicy::BROWSING, "test");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("[OVT_VIEWPORT_POLICY] snap_to_end -> browsing reason=test ", 0), 0U) << out;
    EXPECT_EQ(out.find('\n'), out.size() - 1) << out;
}

}  // namespace
}  // namespace tav::ovt_engine
