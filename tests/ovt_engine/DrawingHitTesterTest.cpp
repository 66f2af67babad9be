// Tests of the drawing hit tester: per-tool regions, cursors and the scene ranking.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DrawingTestItems.hpp"
#include "ovt_engine/interaction/DrawingHitTester.hpp"

namespace tav::ovt_engine {
namespace {

using testing::TestDrawing;

// Visible 0..100 bars over 1000 px and prices 0..100 over 1000 px: 10 px per
// bar and per price unit, so the 8 px tolerance is 0.8 in both directions.
DrawingHitTester make_tester(double logical_end = 200.0, int width = 1000, int height = 1000) {
    Camera camera;
    camera.visible_start = 0.0;
    camera.visible_end = 100.0;
    camera.price_min = 0.0;
    camera.price_max = 100.0;
    ChartSpace space;
    space.market_end = std::min(logical_end, 100.0);
    space.logical_end = logical_end;
    space.visible_start = 0.0;
    space.visible_end = 100.0;
    return DrawingHitTester(ChartSpaceVisibilityPolicy(camera, space), width, height, {0.0, 100.0}, {0.0, 100.0});
}

DrawingItemsSnapshot scene(std::vector<ChartDrawingItemPtr> objects) {
    DrawingItemsSnapshot snapshot;
    snapshot.scene_id = "workspace-drawings";
    snapshot.objects = std::move(objects);
    return snapshot;
}

TEST(DrawingHitTester, SelectedBodyLosesToUnselectedEdgeButSelectedEdgeWins) {
    auto line = testing::trend_line("line", 0.0, 30.0, 100.0, 30.0);
    auto rect = testing::rectangle("rect", 10.0, 10.0, 40.0, 40.0);
    rect->is_selected = true;
    const auto tester = make_tester();
    const auto snapshot = scene({line, rect});

    const auto candidates = tester.collect_candidates(snapshot, 30.0, 30.0);
    ASSERT_EQ(candidates.size(), 2U);
    EXPECT_EQ(candidates[0].region, "line");
    EXPECT_EQ(candidates[0].priority, 800);
    EXPECT_TRUE(candidates[0].hard);
    EXPECT_EQ(candidates[1].region, "rectangle");
    EXPECT_EQ(candidates[1].priority, 700);
    EXPECT_FALSE(candidates[1].hard);
    EXPECT_EQ(candidates[1].z_order, 1);

    const auto winner = tester.resolve_scene(snapshot, 30.0, 30.0);
    ASSERT_TRUE(winner);
    EXPECT_EQ(winner->item, line.get());
    EXPECT_EQ(winner->kind, DrawingInteractionKind::EDGE);

    // Selecting the line behind makes its handles and edge outrank everything unselected.
    rect->is_selected = false;
    line->is_selected = true;
    const auto selected = tester.hit_test_scene(snapshot, 30.0, 30.0);
    ASSERT_TRUE(selected);
    EXPECT_EQ(selected->first, line.get());
    EXPECT_EQ(selected->second, "line");
    EXPECT_EQ(tester.resolve_scene(snapshot, 30.0, 30.0)->priority, 900);
}

TEST(DrawingHitTester, FrontDrawingWinsATieAndTheScanSkipsHiddenOnes) {
    auto back = testing::horizontal_line("back", 30.0);
    auto front = testing::horizontal_line("front", 30.2);
    const auto tester = make_tester();
    auto snapshot = scene({back, front});
    EXPECT_EQ(tester.resolve_scene(snapshot, 50.0, 30.1)->item, front.get());
    front->is_visible = false;
    EXPECT_EQ(tester.resolve_scene(snapshot, 50.0, 30.1)->item, back.get());
    EXPECT_FALSE(tester.resolve_scene(scene({}), 50.0, 30.1));
}

TEST(DrawingHitTester, RectangleRegionsFollowItsOwnNamingAndIgnoreSelectionAndLock) {
    auto rect = testing::rectangle("rect", 10.0, 10.0, 40.0, 40.0);
    const auto tester = make_tester();
    struct Case {
        double x;
        double y;
        const char* region;
        const char* cursor;
    };
    // "top" is the lower price.
    const std::vector<Case> cases{
        {10.0, 10.0, "top_left", "resize_diagonal_forward"},
        {50.0, 10.3, "top_right", "resize_diagonal_backward"},
        {10.5, 50.0, "bottom_left", "resize_diagonal_backward"},
        {50.0, 50.0, "bottom_right", "resize_diagonal_forward"},
        {10.0, 30.0, "left", "resize_horizontal"},
        {49.5, 30.0, "right", "resize_horizontal"},
        {30.0, 9.5, "top", "resize_vertical"},
        {30.0, 50.7, "bottom", "resize_vertical"},
        {30.0, 30.0, "rectangle", "move"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.region);
        const auto region = tester.hit_test(*rect, c.x, c.y);
        ASSERT_TRUE(region);
        EXPECT_EQ(*region, c.region);
        EXPECT_EQ(tester.candidate_for(*rect, *region).cursor, c.cursor);
    }
    EXPECT_FALSE(tester.hit_test(*rect, 60.0, 30.0));

    const auto unselected = tester.candidate_for(*rect, "top_left");
    EXPECT_EQ(unselected.kind, DrawingInteractionKind::RESIZE_HANDLE);
    EXPECT_EQ(unselected.priority, 890);

    rect->is_locked = true;
    EXPECT_EQ(tester.hit_test(*rect, 10.0, 10.0), "top_left");
    EXPECT_EQ(tester.candidate_for(*rect, "top_left").cursor, "default");
    EXPECT_EQ(tester.candidate_for(*rect, "rectangle").cursor, "default");
}

TEST(DrawingHitTester, LineHandlesNeedASelectedUnlockedDrawing) {
    auto line = testing::trend_line("line", 10.0, 10.0, 60.0, 60.0);
    const auto tester = make_tester();
    EXPECT_EQ(tester.hit_test(*line, 10.2, 10.2), "line");
    line->is_selected = true;
    EXPECT_EQ(tester.hit_test(*line, 10.2, 10.2), "start_anchor");
    EXPECT_EQ(tester.hit_test(*line, 60.2, 59.8), "end_anchor");
    const auto anchor = tester.candidate_for(*line, "start_anchor");
    EXPECT_EQ(anchor.kind, DrawingInteractionKind::ANCHOR_HANDLE);
    EXPECT_EQ(anchor.priority, 1090);
    EXPECT_EQ(anchor.cursor, "cross");

    line->is_locked = true;
    EXPECT_EQ(tester.hit_test(*line, 10.2, 10.2), "line");
    EXPECT_EQ(tester.candidate_for(*line, "line").cursor, "default");
    EXPECT_FALSE(tester.hit_test(*line, 30.0, 40.0));
}

TEST(DrawingHitTester, NothingIsPickedBeyondTheChartSpace) {
    const auto tester = make_tester(80.0);
    auto line = testing::trend_line("line", 50.0, 50.0, 120.0, 50.0);
    EXPECT_EQ(tester.hit_test(*line, 60.0, 50.0), "line");
    EXPECT_FALSE(tester.hit_test(*line, 90.0, 50.0));

    auto level = testing::horizontal_line("level", 40.0);
    EXPECT_EQ(tester.hit_test(*level, 70.0, 40.3), "line");
    EXPECT_FALSE(tester.hit_test(*level, 90.0, 40.0));
    level->is_selected = true;
    EXPECT_EQ(tester.hit_test(*level, 50.0, 40.0), "price_handle");  // middle of the viewport

    level->is_visible = false;
    EXPECT_FALSE(tester.hit_test(*level, 70.0, 40.0));
    EXPECT_FALSE(tester.visibility_for(*level).visible);
}

TEST(DrawingHitTester, LowerFibonacciRatioAndLowerPathSegmentWin) {
    const auto tester = make_tester();
    // Levels 3.82 (0.382) and 5.0 (0.5): 4.6 is nearer 5.0 but within the tolerance of both.
    auto fib = testing::fib_retracement("fib", 10.0, 0.0, 50.0, 10.0);
    EXPECT_EQ(tester.hit_test(*fib, 30.0, 4.6), "level_0.382");
    EXPECT_EQ(tester.candidate_for(*fib, "level_0.382").kind, DrawingInteractionKind::EDGE);
    EXPECT_FALSE(tester.hit_test(*fib, 70.0, 5.0));
    fib->is_selected = true;
    EXPECT_EQ(tester.hit_test(*fib, 50.0, 10.0), "end_anchor");

    // Two segments meeting at (20, 20); the pointer lies within 8 px of both.
    auto route = testing::path("path", {{10.0, 10.0}, {20.0, 20.0}, {30.0, 10.0}});
    EXPECT_EQ(tester.hit_test(*route, 20.0, 19.5), "segment_0");
    EXPECT_EQ(tester.hit_test(*route, 25.0, 15.0), "segment_1");
    route->is_selected = true;
    EXPECT_EQ(tester.hit_test(*route, 20.0, 19.5), "anchor_1");
    EXPECT_FALSE(tester.hit_test(*testing::path("short", {{10.0, 10.0}}), 10.0, 10.0));
}

TEST(DrawingHitTester, RiskRewardRegions) {
    const auto tester = make_tester();
    auto rr = testing::risk_reward("rr", 50.0, 40.0, 70.0, 10.0, 60.0);
    EXPECT_EQ(tester.hit_test(*rr, 35.0, 50.0), "rr");
    EXPECT_EQ(tester.hit_test(*rr, 10.2, 65.0), "rr");
    EXPECT_EQ(tester.hit_test(*rr, 30.0, 60.0), "rr_body");
    const auto body = tester.candidate_for(*rr, "rr_body");
    EXPECT_EQ(body.cursor, "default");
    EXPECT_EQ(body.priority, 600);
    EXPECT_FALSE(tester.hit_test(*rr, 30.0, 80.0));

    rr->is_selected = true;
    EXPECT_EQ(tester.hit_test(*rr, 35.0, 50.0), "entry_level");
    EXPECT_EQ(tester.hit_test(*rr, 35.0, 40.0), "stop_level");
    EXPECT_EQ(tester.hit_test(*rr, 35.0, 70.0), "target_level");
    EXPECT_EQ(tester.hit_test(*rr, 10.0, 50.0), "left_width");
    EXPECT_EQ(tester.hit_test(*rr, 60.0, 50.0), "right_width");
    EXPECT_EQ(tester.candidate_for(*rr, "left_width").cursor, "resize_horizontal");
    EXPECT_EQ(tester.candidate_for(*rr, "stop_level").cursor, "resize_vertical");
}

TEST(DrawingHitTester, VerticalLineAndZeroSizeWidget) {
    auto vertical = std::make_shared<TestDrawing>("annotation.vertical_line", "v");
    vertical->time_value = 40.0;
    const auto tester = make_tester();
    EXPECT_EQ(tester.hit_test(*vertical, 40.5, 10.0), "line");
    vertical->is_selected = true;
    EXPECT_EQ(tester.hit_test(*vertical, 40.0, 50.0), "time_handle");
    EXPECT_FALSE(tester.hit_test(*vertical, 42.0, 10.0));

    // A zero-size widget counts as one pixel: the tolerance becomes 8 x the whole span.
    const auto tiny = make_tester(200.0, 0, 0);
    const auto [x_tol, y_tol] = tiny.data_tolerance();
    EXPECT_DOUBLE_EQ(x_tol, 800.0);
    EXPECT_DOUBLE_EQ(y_tol, 800.0);
    EXPECT_EQ(tiny.hit_test(*testing::horizontal_line("h", 90.0), 50.0, 10.0), "line");
}

TEST(DrawingHitTester, OtherToolsUseTheirReportedRegions) {
    const auto tester = make_tester();
    auto custom = std::make_shared<TestDrawing>("annotation.custom", "c");
    EXPECT_FALSE(tester.hit_test(*custom, 10.0, 10.0));

    DrawingHitRegion grip{"grip", "handle", 0, 10.0, 10.0, std::nullopt, std::nullopt, {}};
    DrawingHitRegion stroke{"stroke", "segment", 0, std::nullopt, std::nullopt, std::pair{20.0, 20.0},
                            std::pair{40.0, 20.0}, {}};
    DrawingHitRegion fill{"fill", "body", 0, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                          {50.0, 0.0, 30.0, 0.0}};
    DrawingHitRegion frame{"frame", "outline", 0, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                           {25.0, 35.0, 5.0, 15.0}};
    custom->regions = std::vector<DrawingHitRegion>{grip, fill, stroke, frame};
    EXPECT_EQ(tester.hit_test(*custom, 10.5, 9.5), "grip");
    EXPECT_EQ(tester.hit_test(*custom, 30.0, 20.5), "stroke");
    // The body box is remembered and a later non-body box wins over it.
    EXPECT_EQ(tester.hit_test(*custom, 30.0, 10.0), "frame");
    EXPECT_EQ(tester.hit_test(*custom, 45.0, 25.0), "fill");
    EXPECT_FALSE(tester.hit_test(*custom, 70.0, 70.0));

    EXPECT_EQ(tester.candidate_for(*custom, "grip").kind, DrawingInteractionKind::HANDLE);
    EXPECT_EQ(tester.candidate_for(*custom, "grip").priority, 850);
    EXPECT_EQ(tester.candidate_for(*custom, "stroke").kind, DrawingInteractionKind::EDGE);
    EXPECT_EQ(tester.candidate_for(*custom, "frame").kind, DrawingInteractionKind::BODY);
    EXPECT_EQ(tester.candidate_for(*custom, "control_1").kind, DrawingInteractionKind::CONTROL_POINT);
    EXPECT_EQ(tester.candidate_for(*custom, "rotation_handle").cursor, "rotation");
}

struct PlotChart {
    struct Range {
        std::pair<double, double> x;
        std::pair<double, double> y;
    };
    [[nodiscard]] Range viewRange() const { return {{0.0, 100.0}, {0.0, 100.0}}; }
    [[nodiscard]] int width() const { return 1000; }
    [[nodiscard]] int height() const { return 1000; }
};

TEST(DrawingHitTester, ChartCompatibilityQueryLimitsVisibilityToTheRange) {
    auto line = testing::trend_line("line", 50.0, 50.0, 150.0, 50.0);
    EXPECT_EQ(hit_test_drawing_with_chart(*line, 60.0, 50.2, PlotChart{}), "line");
    EXPECT_FALSE(hit_test_drawing_with_chart(*line, 60.0, 52.0, PlotChart{}));
}

}  // namespace
}  // namespace tav::ovt_engine
