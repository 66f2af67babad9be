// Tests of the chart geometry: viewport extents, the chart space domain and the mapper.
#include <gtest/gtest.h>

#include <chrono>

#include "core/EnumText.hpp"
#include "ovt_engine/core/CoordinateMapper.hpp"

namespace tav::ovt_engine {
namespace {

TEST(Viewport, ExtentsNeverDropBelowOnePixel) {
    const Viewport tiny;
    EXPECT_EQ(tiny.plot_width(), 1);
    EXPECT_EQ(tiny.workspace_height(), 1);
    EXPECT_EQ(tiny.plot_height(), 1);

    Viewport panes;
    panes.width = 800;
    panes.height = 600;
    panes.indicator_reserved_height = 150;
    EXPECT_EQ(panes.workspace_height(), 568);
    EXPECT_EQ(panes.plot_height(), 418);
    EXPECT_EQ(panes.workspace_bottom(), 568);
    EXPECT_EQ(panes.plot_bottom(), 418);
    EXPECT_EQ(panes.plot_width(), 728);
    EXPECT_EQ(panes.plot_right(), 728);
}

ChartSpace space(double market_end, double logical_start, double logical_end, double configured, double visible_start,
                 double visible_end) {
    ChartSpace s;
    s.market_end = market_end;
    s.logical_start = logical_start;
    s.logical_end = logical_end;
    s.future_margin = std::max(0.0, logical_end - market_end);
    s.configured_future_margin = configured;
    s.visible_start = visible_start;
    s.visible_end = visible_end;
    return s;
}

TEST(ChartSpace, SetMarketBounds) {
    struct Case {
        const char* name;
        ChartSpace before;
        long long count;
        bool changed;
        ChartSpace after;
    };
    const ChartSpace fresh;
    const Case cases[] = {
        {"empty stays at one", fresh, 0, false, fresh},
        {"negative counts as empty", fresh, -3, false, fresh},
        {"fresh load", fresh, 100, true, space(100, 0, 100, 0, 0, 1)},
        // Reserved future room is measured from the old content and survives growth.
        {"reserved future kept", space(100, -5, 130, 25, 80, 128), 101, true, space(101, -5, 130, 25, 80, 128)},
        {"no reserve follows the data", space(100, 0, 100, 10, 80, 100), 120, true, space(120, 0, 130, 10, 80, 100)},
        {"shrinking keeps the old end", space(100, 0, 100, 0, 50, 100), 40, true, space(40, 0, 100, 0, 50, 100)},
        {"visible start raised into the domain", space(10, -2, 10, 0, -8, 5), 12, true, space(12, -8, 12, 0, -8, 5)},
    };
    for (const auto& c : cases) {
        ChartSpace s = c.before;
        EXPECT_EQ(s.set_market_bounds(c.count), c.changed) << c.name;
        EXPECT_EQ(s, c.after) << c.name;
    }
    ChartSpace fractional;
    EXPECT_TRUE(fractional.set_market_bounds(99.9));
    EXPECT_EQ(fractional.market_end, 99.0);
}

TEST(ChartSpace, RangesAndRegions) {
    ChartSpace s;
    s.set_visible_chart_range(5, 5);
    EXPECT_EQ(s.visible_chart_range(), (ChartRange{5, 6}));
    s.set_visible_chart_range(-20, 500);  // never clamped here
    EXPECT_EQ(s.visible_chart_range(), (ChartRange{-20, 500}));
    EXPECT_EQ((ChartRange{3, 1}).span(), 0.0);

    ChartSpace wide = space(100, 0, 300, 0, 0, 100);
    wide.maintain_future_editing_region(100, 18);
    EXPECT_EQ(wide.logical_end, 118.0);
    EXPECT_EQ(wide.future_margin, 18.0);
    wide.ensure_future_space(110);  // never shrinks
    EXPECT_EQ(wide.logical_end, 118.0);
    wide.ensure_future_space(150);
    EXPECT_EQ(wide.future_margin, 50.0);
    wide.ensure_past_space(-30);
    wide.ensure_past_space(-10);
    EXPECT_EQ(wide.chart_bounds(), (ChartRange{-30, 150}));
    wide.reset_future_space();
    EXPECT_EQ(wide.logical_end, 100.0);
    EXPECT_EQ(wide.configured_future_margin, 0.0);
    wide.reset_logical_space();
    EXPECT_EQ(wide, space(1, 0, 1, 0, wide.visible_start, wide.visible_end));
}

TEST(CoordinateMapper, RoundTripsAndOffsets) {
    Camera camera;
    camera.visible_start = 10;
    camera.candle_spacing = 8;
    camera.pixel_offset_x = 3;
    camera.pixel_offset_y = -4;
    camera.price_center = 1.2;
    camera.price_scale = 1000;
    Viewport viewport;
    viewport.width = 800;
    viewport.height = 600;
    viewport.left_axis_width = 20;
    const CoordinateMapper mapper(camera, viewport);
    EXPECT_EQ(mapper.logical_to_screen_x(10), 23.0);
    EXPECT_EQ(mapper.price_to_screen_y(1.2), 284.0 - 4.0);
    EXPECT_DOUBLE_EQ(mapper.screen_to_logical_x(mapper.logical_to_screen_x(42.25)), 42.25);
    EXPECT_DOUBLE_EQ(mapper.screen_to_price_y(mapper.price_to_screen_y(1.2345)), 1.2345);
    EXPECT_LT(mapper.price_to_screen_y(1.3), mapper.price_to_screen_y(1.1));  // y grows downwards

    ChartSpace chart_space;
    chart_space.visible_start = 20;  // the chart space's copy wins when attached
    EXPECT_EQ(CoordinateMapper(camera, viewport, &chart_space).logical_to_screen_x(20), 23.0);

    camera.candle_spacing = 0;
    camera.price_scale = 0;
    EXPECT_NEAR(mapper.screen_to_logical_x(23.0001), 11.0, 1e-6);
    EXPECT_NEAR(mapper.screen_to_price_y(279.9999), 2.2, 1e-6);
}

TEST(CoordinateMapper, DrawingTimes) {
    const Camera camera;
    const Viewport viewport;
    const CoordinateMapper plain(camera, viewport);
    EXPECT_EQ(plain.drawing_time_to_logical(3.5), 3.5);
    EXPECT_EQ(*plain.logical_to_drawing_time(3.5).get_if<double>(), 3.5);

    using namespace std::chrono;
    const core::UtcTime ten = sys_days{year{2024} / January / 1} + hours{10};
    const TimestampProjection projection({ten, ten + minutes{5}});
    const CoordinateMapper timed(camera, viewport, nullptr, &projection);
    EXPECT_EQ(timed.drawing_time_to_logical(ten + minutes{10}), 2.0);  // extrapolated
    EXPECT_EQ(timed.drawing_time_to_screen_x(ten + minutes{5}), 8.0);
    EXPECT_EQ(*timed.logical_to_drawing_time(0.5).get_if<core::UtcTime>(), ten + seconds{150});
}

TEST(CameraModes, ValueTextsAndAliases) {
    EXPECT_EQ(ViewportPolicy::FOLLOW_PLAYBACK, ViewportPolicy::REPLAY_FOLLOWING);
    EXPECT_EQ(ViewportPolicy::MANUAL_EXPLORE, ViewportPolicy::DETACHED_BY_USER);
    EXPECT_EQ(core::enum_text(ViewportPolicy::MANUAL_EXPLORE), "replay_detached");
    EXPECT_EQ(core::enum_text(CameraMovementOwner::USER_PAN), "user_pan");
    EXPECT_EQ(core::parse_enum_strict<PriceCameraMode>("manual_scale"), PriceCameraMode::MANUAL_SCALE);
    const Camera camera;
    EXPECT_EQ(camera.logical_span(), 200.0);
    EXPECT_EQ(camera.last_movement_owner, CameraMovementOwner::INITIALIZATION);
}

}  // namespace
}  // namespace tav::ovt_engine
