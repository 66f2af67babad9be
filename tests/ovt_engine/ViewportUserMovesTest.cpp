// Tests of the user's pans and zooms and of the price window's fit and safety follow.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ovt_engine/viewport/ViewportController.hpp"

namespace tav::ovt_engine {
namespace {

constexpr double PLOT_HEIGHT = 500.0;

// 1000 candles, a view of 100 candles at spacing 8 and the price window 1 .. 2 on 500 px.
struct ViewportUserMovesTestChart {
    Camera camera;
    ChartSpace space;
    ViewportController controller{camera, space};

    explicit ViewportUserMovesTestChart(ViewportPolicy policy = ViewportPolicy::REPLAY_FOLLOWING, double start = 500.0) {
        Viewport viewport;
        viewport.width = 800;
        controller.set_dataset(1000, viewport);
        camera.visible_start = start;
        camera.visible_end = start + 100.0;
        controller.set_policy(policy);
        camera.price_center = 1.5;
        camera.price_min = 1.0;
        camera.price_max = 2.0;
        camera.price_scale = PLOT_HEIGHT;
    }

    void pan(double dx, double dy, std::optional<std::int64_t> cursor) {
        controller.begin_pan(300.0, 200.0);
        controller.update_pan(300.0 + dx / 2, 200.0 + dy / 2);
        controller.update_pan(300.0 + dx, 200.0 + dy);
        controller.end_pan(cursor);
    }
};

TEST(ViewportUserMoves, HorizontalPanDetachesWhenTheCursorLeavesTheView) {
    struct Case {
        const char* name;
        std::optional<std::int64_t> cursor;
        ViewportPolicy want;
    };
    const Case cases[] = {
        {"cursor still in view", 560, ViewportPolicy::REPLAY_FOLLOWING},
        {"cursor on the new right edge", 595, ViewportPolicy::REPLAY_FOLLOWING},
        {"cursor left behind", 598, ViewportPolicy::REPLAY_DETACHED},
        {"outside a replay", std::nullopt, ViewportPolicy::REPLAY_DETACHED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewportUserMovesTestChart chart;
        const auto revision = chart.camera.revision;
        chart.pan(40.0, 0.0, c.cursor);  // 40 px at spacing 8: five candles to the left
        EXPECT_DOUBLE_EQ(chart.camera.visible_start, 495.0);
        EXPECT_DOUBLE_EQ(chart.camera.visible_end, 595.0);
        EXPECT_EQ(chart.controller.policy(), c.want);
        EXPECT_EQ(chart.camera.viewport_policy, c.want);
        EXPECT_TRUE(chart.controller.horizontal_view_modified_by_user());
        EXPECT_EQ(chart.camera.last_movement_owner, CameraMovementOwner::USER_HORIZONTAL_PAN);
        EXPECT_EQ(chart.camera.price_mode, PriceCameraMode::AUTO_SCALE);
        EXPECT_EQ(chart.camera.pixel_offset_x, 0.0);
        EXPECT_FALSE(chart.camera.is_panning);
        EXPECT_EQ(chart.camera.revision, revision + 1);
    }
}

TEST(ViewportUserMoves, PanMovesOnlyOffsetsUntilItEnds) {
    ViewportUserMovesTestChart chart;
    chart.controller.begin_pan(100.0, 100.0);
    chart.controller.update_pan(130.0, 90.0);
    EXPECT_TRUE(chart.camera.is_panning);
    EXPECT_EQ(chart.camera.pixel_offset_x, 30.0);
    EXPECT_EQ(chart.camera.pixel_offset_y, -10.0);
    EXPECT_EQ(chart.camera.visible_start, 500.0);
    chart.controller.validate_camera();  // a frame during the pan keeps the offsets
    EXPECT_EQ(chart.camera.pixel_offset_x, 30.0);

    // Outside a pan, updates and ends are ignored.
    ViewportUserMovesTestChart idle;
    const Camera before = idle.camera;
    idle.controller.update_pan(50.0, 50.0);
    idle.controller.end_pan(10);
    EXPECT_EQ(idle.camera, before);
}

TEST(ViewportUserMoves, VerticalPanRaisesPricesAndGoesManual) {
    ViewportUserMovesTestChart chart;
    chart.camera.price_scale = 100.0;
    chart.pan(0.0, 10.0, std::nullopt);
    EXPECT_NEAR(chart.camera.price_center, 1.6, 1e-12);
    EXPECT_NEAR(chart.camera.price_min, 1.1, 1e-12);
    EXPECT_NEAR(chart.camera.price_max, 2.1, 1e-12);
    EXPECT_EQ(chart.camera.price_mode, PriceCameraMode::MANUAL_SCALE);
    EXPECT_FALSE(chart.camera.auto_scale);
    EXPECT_EQ(chart.camera.last_movement_owner, CameraMovementOwner::USER_VERTICAL_PAN);
    EXPECT_EQ(chart.controller.policy(), ViewportPolicy::REPLAY_FOLLOWING);
    EXPECT_FALSE(chart.controller.horizontal_view_modified_by_user());
    EXPECT_EQ(chart.camera.visible_start, 500.0);
}

TEST(ViewportUserMoves, PanStopsAtTheLogicalStartButGrowsFutureSpace) {
    ViewportUserMovesTestChart left(ViewportPolicy::BROWSING, 0.0);
    left.pan(80.0, 0.0, std::nullopt);
    EXPECT_EQ(left.camera.visible_start, 0.0);
    EXPECT_EQ(left.camera.visible_end, 100.0);
    EXPECT_EQ(left.space.logical_start, 0.0);

    ViewportUserMovesTestChart right(ViewportPolicy::BROWSING, 900.0);
    right.pan(-80.0, 0.0, std::nullopt);
    EXPECT_EQ(right.camera.visible_start, 910.0);
    EXPECT_EQ(right.camera.visible_end, 1010.0);
    EXPECT_EQ(right.space.logical_end, 1010.0);
    EXPECT_EQ(right.space.future_margin, 10.0);
}

TEST(ViewportUserMoves, WheelZoomKeepsTheCandleUnderThePointer) {
    struct Case {
        const char* name;
        double spacing;
        double zoom;
        double delta;
        double want_spacing;
        double want_zoom;
    };
    const Case cases[] = {
        {"one notch in", 8.0, 1.0, 120.0, 8.96, 1.12},
        {"one notch out", 8.0, 1.0, -120.0, 8.0 / 1.12, 1.0 / 1.12},
        {"spacing clamped while the zoom grows", 78.0, 1.0, 120.0, 80.0, 1.12},
        {"zoom clamped while the spacing grows", 8.0, 19.0, 120.0, 8.96, 20.0},
        {"spacing floor", 2.1, 0.5, -240.0, 2.0, 0.5 / 1.12 / 1.12},
        {"zoom floor", 8.0, 0.105, -120.0, 8.0 / 1.12, 0.1},
        {"half a notch", 8.0, 1.0, 60.0, 8.0 * std::sqrt(1.12), std::sqrt(1.12)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewportUserMovesTestChart chart(ViewportPolicy::BROWSING);
        chart.camera.candle_spacing = c.spacing;
        chart.camera.zoom_level = c.zoom;
        chart.camera.visible_end = 500.0 + 728.0 / c.spacing;
        const double anchor = 200.0;
        const double under = 500.0 + anchor / c.spacing;
        const auto revision = chart.camera.revision;

        chart.controller.zoom_at(anchor, 728.0, c.delta, 0);

        EXPECT_NEAR(chart.camera.candle_spacing, c.want_spacing, 1e-12);
        EXPECT_NEAR(chart.camera.zoom_level, c.want_zoom, 1e-12);
        EXPECT_NEAR(chart.camera.visible_start + anchor / chart.camera.candle_spacing, under, 1e-9);
        EXPECT_NEAR(chart.camera.visible_end - chart.camera.visible_start, 728.0 / chart.camera.candle_spacing, 1e-9);
        EXPECT_EQ(chart.camera.last_movement_owner, CameraMovementOwner::USER_HORIZONTAL_ZOOM);
        EXPECT_TRUE(chart.controller.horizontal_view_modified_by_user());
        EXPECT_EQ(chart.controller.policy(), ViewportPolicy::BROWSING);
        EXPECT_EQ(chart.camera.revision, revision + 1);
    }

    ViewportUserMovesTestChart none;
    const Camera before = none.camera;
    none.controller.zoom_at(100.0, 0.0, 120.0, 0);
    none.controller.zoom_at(100.0, 728.0, std::numeric_limits<double>::quiet_NaN(), 0);
    EXPECT_EQ(none.camera, before);
}

TEST(ViewportUserMoves, ZoomWhileFollowingKeepsTheCursorInTheBand) {
    for (const double anchor : {0.0, 100.0, 364.0, 700.0}) {
        for (const double delta : {-360.0, -120.0, 120.0, 480.0}) {
            SCOPED_TRACE(testing::Message() << "anchor " << anchor << " delta " << delta);
            ViewportUserMovesTestChart chart;  // cursor 580 at 0.80 of the span
            chart.controller.zoom_at(anchor, 728.0, delta, 580);
            const double span = chart.camera.visible_end - chart.camera.visible_start;
            const double share = (580.0 - chart.camera.visible_start) / span;
            EXPECT_GE(share, 0.68 - 1e-9);
            EXPECT_LE(share, 0.82 + 1e-9);
            EXPECT_EQ(chart.controller.policy(), ViewportPolicy::REPLAY_FOLLOWING);
        }
    }
}

TEST(ViewportUserMoves, PriceZoomKeepsThePriceUnderThePointer) {
    ViewportUserMovesTestChart chart;
    const double anchor = 100.0;  // 150 px above the middle: price 1.8
    chart.controller.scale_price_at(anchor, PLOT_HEIGHT, 2.0);
    EXPECT_NEAR(chart.camera.price_scale, PLOT_HEIGHT * 1.21, 1e-9);
    EXPECT_NEAR(chart.camera.price_center + (PLOT_HEIGHT / 2 - anchor) / chart.camera.price_scale, 1.8, 1e-12);
    EXPECT_NEAR(chart.camera.price_max - chart.camera.price_min, PLOT_HEIGHT / chart.camera.price_scale, 1e-12);
    EXPECT_NEAR((chart.camera.price_max + chart.camera.price_min) / 2, chart.camera.price_center, 1e-12);
    EXPECT_EQ(chart.camera.price_mode, PriceCameraMode::MANUAL_SCALE);
    EXPECT_FALSE(chart.camera.auto_scale);
    EXPECT_EQ(chart.camera.last_movement_owner, CameraMovementOwner::USER_VERTICAL_SCALE);

    chart.controller.scale_price_at(anchor, PLOT_HEIGHT, 1000.0);
    EXPECT_EQ(chart.camera.price_scale, 1e6);

    const Camera before = chart.camera;
    chart.controller.scale_price_at(anchor, 0.0, 1.0);
    EXPECT_EQ(chart.camera, before);
}

TEST(ViewportUserMoves, PriceAxisDragScalesFromTheStartValues) {
    ViewportUserMovesTestChart chart;
    chart.controller.begin_price_axis_drag(200.0);
    EXPECT_TRUE(chart.camera.is_price_scaling);
    chart.controller.update_price_axis_drag(210.0, PLOT_HEIGHT);
    EXPECT_NEAR(chart.camera.price_scale, PLOT_HEIGHT * std::pow(1.01, -10.0), 1e-9);
    EXPECT_GT(chart.camera.price_scale / PLOT_HEIGHT, 0.9);
    EXPECT_EQ(chart.camera.price_center, 1.5);
    EXPECT_NEAR(chart.camera.price_max - chart.camera.price_min, PLOT_HEIGHT / chart.camera.price_scale, 1e-12);
    EXPECT_EQ(chart.camera.price_mode, PriceCameraMode::MANUAL_SCALE);

    chart.controller.update_price_axis_drag(150.0, PLOT_HEIGHT);
    chart.controller.update_price_axis_drag(200.0, PLOT_HEIGHT);  // back to the start point
    EXPECT_EQ(chart.camera.price_scale, PLOT_HEIGHT);
    EXPECT_EQ(chart.camera.price_min, 1.0);
    EXPECT_EQ(chart.camera.price_max, 2.0);

    chart.controller.end_price_axis_drag();
    EXPECT_FALSE(chart.camera.is_price_scaling);
    const Camera before = chart.camera;
    chart.controller.update_price_axis_drag(300.0, PLOT_HEIGHT);
    EXPECT_EQ(chart.camera, before);
}

TEST(ViewportUserMoves, SetPriceRangeFitsAndIgnoresRepeats) {
    struct Case {
        double low;
        double high;
        double want_min;
        double want_max;
    };
    const Case cases[] = {
        {1.2, 1.7, 1.2, 1.7},
        {100.0, 100.0, 99.9, 100.1},      // a flat range is widened by 0.1 %
        {0.0, 0.0, -0.0001, 0.0001},      // ... but at least by 0.0001
        {-50.0, -50.0, -50.05, -49.95},
        {1.7, 1.2, 1.2, 1.7},             // given upside down
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.low << " .. " << c.high);
        ViewportUserMovesTestChart chart;
        chart.camera.price_mode = PriceCameraMode::MANUAL_SCALE;
        const auto revision = chart.camera.revision;
        chart.controller.set_price_range(c.low, c.high, PLOT_HEIGHT);
        EXPECT_NEAR(chart.camera.price_min, c.want_min, 1e-12);
        EXPECT_NEAR(chart.camera.price_max, c.want_max, 1e-12);
        EXPECT_NEAR(chart.camera.price_center, (c.want_min + c.want_max) / 2, 1e-12);
        EXPECT_NEAR(chart.camera.price_scale / (PLOT_HEIGHT / (c.want_max - c.want_min)), 1.0, 1e-9);
        EXPECT_EQ(chart.camera.last_movement_owner, CameraMovementOwner::INITIALIZATION);
        EXPECT_EQ(chart.camera.price_mode, PriceCameraMode::MANUAL_SCALE);
        EXPECT_EQ(chart.camera.revision, revision + 1);

        chart.controller.set_price_range(c.low, c.high, PLOT_HEIGHT);
        EXPECT_EQ(chart.camera.revision, revision + 1);
    }

    ViewportUserMovesTestChart same;  // the fit equals the window already shown
    const Camera before = same.camera;
    same.controller.set_price_range(1.0, 2.0, PLOT_HEIGHT);
    same.controller.set_price_range(std::numeric_limits<double>::quiet_NaN(), 2.0, PLOT_HEIGHT);
    same.controller.set_price_range(1.0, std::numeric_limits<double>::infinity(), PLOT_HEIGHT);
    EXPECT_EQ(same.camera, before);
}

TEST(ViewportUserMoves, FollowPriceSafetyShiftsTheWindowTowardsTheCandle) {
    struct Case {
        const char* name;
        double low;
        double high;
        bool moved;
        double shift;
    };
    const Case cases[] = {
        {"inside the safe zone", 1.2, 1.8, false, 0.0},
        {"grazing the top margin: 35 % of the overshoot", 1.80, 1.95, true, 0.035},
        {"above the window: the high comes in at once", 1.80, 2.10, true, 0.101},
        {"grazing the bottom margin", 1.05, 1.20, true, -0.035},
        {"below the window", 0.90, 1.20, true, -0.101},
        {"taller than the window: the low wins", 0.90, 2.10, true, -0.101},
        {"both margins but inside: centred by smoothing", 1.10, 1.96, true, 0.35 * 0.03},
        {"given high first", 1.95, 1.80, true, 0.035},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewportUserMovesTestChart chart;
        chart.camera.price_scale = 123.0;
        chart.camera.price_mode = PriceCameraMode::MANUAL_SCALE;
        const auto revision = chart.camera.revision;
        EXPECT_EQ(chart.controller.follow_price_safety(c.low, c.high, PLOT_HEIGHT + 0.7), c.moved);
        EXPECT_NEAR(chart.camera.price_min, 1.0 + c.shift, 1e-12);
        EXPECT_NEAR(chart.camera.price_max, 2.0 + c.shift, 1e-12);
        EXPECT_NEAR(chart.camera.price_center, 1.5 + c.shift, 1e-12);
        EXPECT_EQ(chart.camera.price_mode, PriceCameraMode::MANUAL_SCALE);
        EXPECT_EQ(chart.camera.revision, revision + (c.moved ? 1U : 0U));
        if (c.moved) {
            EXPECT_NEAR(chart.camera.price_scale, PLOT_HEIGHT, 1e-9);  // whole pixels over the same span
            EXPECT_EQ(chart.camera.last_movement_owner, CameraMovementOwner::REPLAY_SAFETY_FOLLOW);
        } else {
            EXPECT_EQ(chart.camera.price_scale, 123.0);
        }
    }

    ViewportUserMovesTestChart chart;
    EXPECT_FALSE(chart.controller.follow_price_safety(std::numeric_limits<double>::quiet_NaN(), 2.5, PLOT_HEIGHT));
    EXPECT_EQ(chart.camera.price_max, 2.0);
}

}  // namespace
}  // namespace tav::ovt_engine
