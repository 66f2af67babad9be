// Tests of the drag controller driven through a fake chart: the press table,
// whole and handle drags recorded once at release, segment insertion, locks,
// selection changes during a drag, hover cursors and the coalescing pan.
#include <gtest/gtest.h>

#include <functional>

#include "controllers/ControllerFixture.hpp"
#include "drawing/DrawingToolRegistry.hpp"
#include "drawing/HorizontalLine.hpp"
#include "drawing/PathTool.hpp"
#include "drawing/TrendLine.hpp"

namespace tav::controllers::testing {
namespace {

using core::Json;
using drawing::DrawingObjectPtr;

class DragTest : public ControllerTest {
protected:
    DrawingObjectPtr add(const char* activation, Json values, bool select = true) {
        DrawingObjectPtr item = drawing::drawing_tool_registry().create(activation, values);
        scene.add(item);
        if (select) {
            EXPECT_TRUE(objects.select_item(item));
        }
        return item;
    }
    DrawingObjectPtr add_line(bool select = true) {
        return add("trendline", Json{{"x1", 10.0}, {"y1", 10.0}, {"x2", 30.0}, {"y2", 30.0}}, select);
    }
    static drawing::TrendlineGeometry line_of(const DrawingObjectPtr& item) {
        return dynamic_cast<drawing::TrendLine&>(*item).geometry();
    }
};

TEST_F(DragTest, HandleAndWholeDragsAreRecordedOnceAtRelease) {
    const DrawingObjectPtr line = add_line();
    int scene_events = 0;
    scene.subscribe([&](const drawing::DrawingSceneEvent&) { ++scene_events; });

    press(30.0, 30.0);
    EXPECT_TRUE(drag.dragging);
    EXPECT_EQ(drag.drag_mode, "end_anchor");
    move(35.0, 32.0);
    move(40.0, 35.0);
    EXPECT_EQ(line_of(line), (drawing::TrendlineGeometry{10.0, 10.0, 40.0, 35.0})) << "only that end moves";
    EXPECT_EQ(scene_events, 0) << "the scene hears of the edit at the release";
    EXPECT_GE(chart->dirty, 2);
    release();
    EXPECT_EQ(scene_events, 1);
    ASSERT_EQ(dispatcher.undo_stack().size(), 1U);
    EXPECT_EQ(last_label(), EDIT_DRAWING_GEOMETRY_LABEL);

    press(25.0, 22.5);
    EXPECT_EQ(drag.drag_mode, "line");
    move(26.0, 24.5);
    move(27.0, 25.5);
    release();
    EXPECT_EQ(line_of(line), (drawing::TrendlineGeometry{12.0, 13.0, 42.0, 38.0})) << "both ends by the same amount";
    EXPECT_EQ(dispatcher.undo_stack().size(), 2U);

    // A press and release without a move records nothing.
    press(27.0, 25.5);
    release();
    EXPECT_EQ(dispatcher.undo_stack().size(), 2U);

    ASSERT_TRUE(dispatcher.undo());
    EXPECT_EQ(line_of(line), (drawing::TrendlineGeometry{10.0, 10.0, 40.0, 35.0}));
    ASSERT_TRUE(dispatcher.undo());
    EXPECT_EQ(line_of(line), (drawing::TrendlineGeometry{10.0, 10.0, 30.0, 30.0}));
}

TEST_F(DragTest, APlainPressDragsTheDrawingUnderItAndCtrlTogglesItsSelectionInstead) {
    const DrawingObjectPtr line = add_line(false);
    const DrawingObjectPtr other = add("horizontal_line", Json{{"price", 80.0}});
    press(20.0, 20.0);
    EXPECT_TRUE(drag.dragging) << "an unselected drawing is dragged at once";
    EXPECT_EQ(drag.drag_mode, "line") << "whole: it showed no handles";
    EXPECT_EQ(objects.selected_item(), line) << "the same press selects it";
    move(22.0, 21.0);
    release();
    EXPECT_EQ(line_of(line), (drawing::TrendlineGeometry{12.0, 11.0, 32.0, 31.0}));
    EXPECT_DOUBLE_EQ(dynamic_cast<drawing::HorizontalLine&>(*other).price(), 80.0) << "the drawing selected before";
    ASSERT_EQ(dispatcher.undo_stack().size(), 1U);
    EXPECT_EQ(last_label(), EDIT_DRAWING_GEOMETRY_LABEL);
    press(22.0, 21.0);
    EXPECT_TRUE(drag.dragging);
    release();

    chart->ctrl = true;
    press(20.0, 20.0);
    EXPECT_FALSE(drag.dragging) << "Ctrl toggles the selection instead";
    EXPECT_FALSE(objects.selected_item());
    release();
}

TEST_F(DragTest, ASegmentDragInsertsOneAnchorThatFollowsThePointer) {
    const DrawingObjectPtr item =
        add("path", Json{{"anchors", Json::array({Json::array({10.0, 10.0}), Json::array({30.0, 10.0}),
                                                   Json::array({50.0, 30.0})})}});
    auto& path = dynamic_cast<drawing::PathTool&>(*item);
    press(20.0, 10.0);
    EXPECT_EQ(drag.drag_mode, "segment_0");
    move(20.0, 15.0);
    EXPECT_EQ(drag.drag_mode, "anchor_1");
    move(22.0, 18.0);
    move(24.0, 19.0);
    release();
    ASSERT_EQ(path.anchors().size(), 4U);
    EXPECT_EQ(path.anchors()[1], (drawing::PathAnchor{24.0, 19.0}));
    EXPECT_EQ(dispatcher.undo_stack().size(), 1U);
    ASSERT_TRUE(dispatcher.undo());
    EXPECT_EQ(path.anchors().size(), 3U);
}

TEST_F(DragTest, RiskRewardBodyStartsNoDragWhileItsEdgesMoveItWhole) {
    const DrawingObjectPtr item = add(
        "long_rr",
        Json{{"entry_price", 50.0}, {"stop_price", 40.0}, {"target_price", 70.0}, {"left_x", 20.0}, {"right_x", 40.0}});
    auto& rr = dynamic_cast<drawing::RRTool&>(*item);
    press(30.0, 60.0);
    EXPECT_EQ(drag.drag_mode, "rr_body");
    EXPECT_FALSE(drag.dragging);
    release();

    press(25.0, 70.0);
    EXPECT_EQ(drag.drag_mode, "rr");
    move(27.0, 72.0);
    release();
    EXPECT_EQ(rr.geometry(), (drawing::RRGeometry{22.0, 42.0, 52.0, 42.0, 72.0, drawing::RRDirection::LONG}));

    press(32.0, 42.0);
    EXPECT_EQ(drag.drag_mode, "stop_level");
    move(32.0, 45.0);
    release();
    EXPECT_DOUBLE_EQ(rr.stop(), 45.0);
    EXPECT_DOUBLE_EQ(rr.entry(), 52.0);
    EXPECT_EQ(dispatcher.undo_stack().size(), 2U);
}

TEST_F(DragTest, LockedDrawingsCannotBeDragged) {
    struct Case {
        const char* activation;
        Json values;
        double x;
        double y;
        bool drag_starts;
    } cases[] = {
        {"rectangle", Json{{"x", 10.0}, {"y", 10.0}, {"width", 20.0}, {"height", 20.0}}, 20.0, 20.0, false},
        {"path", Json{{"anchors", Json::array({Json::array({10.0, 10.0}), Json::array({30.0, 30.0})})}}, 20.0, 20.0,
         false},
        {"fib_retracement", Json{{"x1", 10.0}, {"y1", 10.0}, {"x2", 30.0}, {"y2", 30.0}}, 20.0, 20.0, false},
        {"horizontal_line", Json{{"price", 20.0}}, 50.0, 20.0, false},
        {"vertical_line", Json{{"time", 20.0}}, 20.0, 50.0, false},
        {"long_rr",
         Json{{"entry_price", 50.0}, {"stop_price", 40.0}, {"target_price", 70.0}, {"left_x", 20.0}, {"right_x", 40.0}},
         25.0, 70.0, false},
        // The trend line is pressed, but its setters refuse the change.
        {"trendline", Json{{"x1", 10.0}, {"y1", 10.0}, {"x2", 30.0}, {"y2", 30.0}}, 20.0, 20.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.activation);
        scene.clear();
        const DrawingObjectPtr item = add(c.activation, c.values);
        item->locked = true;
        const Json before = item->to_dict();
        press(c.x, c.y);
        EXPECT_EQ(drag.dragging, c.drag_starts);
        move(c.x + 3.0, c.y + 4.0);
        release();
        EXPECT_EQ(item->to_dict(), before);
        EXPECT_TRUE(dispatcher.undo_stack().empty());
    }
}

TEST_F(DragTest, AHorizontalLineJumpsToThePointer) {
    const DrawingObjectPtr item = add("horizontal_line", Json{{"price", 20.0}});
    press(50.0, 20.5);
    EXPECT_EQ(drag.drag_mode, "hline");
    move(50.0, 20.5);
    EXPECT_DOUBLE_EQ(dynamic_cast<drawing::HorizontalLine&>(*item).price(), 20.5);
    release();
    EXPECT_EQ(dispatcher.undo_stack().size(), 1U);
}

TEST_F(DragTest, APressThatCommitsANewDrawingRecordsNoGeometryEdit) {
    const DrawingObjectPtr line = add_line();
    creation.set_horizontal();
    press(20.0, 20.0);  // the armed tool owns the press: it commits a horizontal line and drags nothing
    EXPECT_FALSE(drag.dragging);
    ASSERT_NE(objects.selected_item(), line);
    move(25.0, 30.0);
    release();
    EXPECT_EQ(line_of(line), (drawing::TrendlineGeometry{10.0, 10.0, 30.0, 30.0}));
    ASSERT_EQ(dispatcher.undo_stack().size(), 1U);
    EXPECT_EQ(last_label(), CREATE_HORIZONTAL_LINE_LABEL);
    ASSERT_TRUE(dispatcher.undo());
    EXPECT_EQ(scene.size(), 1U);

    // A drawing removed during its drag ends the drag; the release records nothing.
    ASSERT_TRUE(objects.select_item(line));
    press(20.0, 20.0);
    scene.remove(*line);
    move(22.0, 22.0);
    EXPECT_FALSE(drag.dragging);
    release();
    EXPECT_TRUE(dispatcher.undo_stack().empty());
}

// A press, a drag and a release of an armed tool draw what two clicks at the
// press and the release draw; a release within the click's jitter (3 px here)
// places nothing, and the next click completes the drawing.
TEST_F(DragTest, APressDragReleaseOfAnArmedToolDrawsAsTwoClicksDo) {
    struct Case {
        const char* tool;
        std::function<void()> arm;
        const char* label;
    };
    const std::vector<Case> cases{
        {"trend line", [this] { creation.set_trendline(); }, CREATE_TRENDLINE_LABEL.c_str()},
        {"retracement", [this] { creation.set_fibonacci_retracement(); }, CREATE_FIBONACCI_RETRACEMENT_LABEL.c_str()},
        {"rectangle", [this] { creation.set_rectangle(); }, CREATE_RECTANGLE_LABEL.c_str()},
        {"long plan", [this] { creation.set_rr("long"); }, CREATE_RR_LABEL.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        scene.clear();
        dispatcher.clear();
        c.arm();
        press(40.0, 50.0);
        move(45.0, 45.0);
        move(60.0, 30.0);
        release();
        ASSERT_EQ(scene.size(), 1U);
        EXPECT_EQ(last_label(), c.label);
        EXPECT_FALSE(creation.drawing_mode) << "committed: back to pointer mode";
        const drawing::DrawingBounds bounds = scene.ordered().front()->bounds();
        EXPECT_DOUBLE_EQ(bounds.left, 40.0);
        EXPECT_DOUBLE_EQ(bounds.right, 60.0);
        EXPECT_TRUE(chart->previews.empty());

        c.arm();
        press(40.0, 50.0);
        move(40.2, 50.2);
        release();
        EXPECT_EQ(scene.size(), 1U) << "a click's jitter is no drag";
        EXPECT_TRUE(creation.creation_pending()) << "the first anchor waits";
        click(60.0, 30.0);
        EXPECT_EQ(scene.size(), 2U);
    }
}

TEST_F(DragTest, HoverSetsTheCursorOfTheRegionInPointerModeOnly) {
    const DrawingObjectPtr line = add_line(false);
    move(20.0, 20.0);
    EXPECT_EQ(chart->cursor, ChartCursor::SIZE_ALL);
    EXPECT_EQ(objects.hovered_item(), line);
    move(80.0, 80.0);
    EXPECT_FALSE(chart->cursor);
    ASSERT_TRUE(objects.select_item(line));
    move(10.0, 10.0);
    EXPECT_EQ(chart->cursor, ChartCursor::CROSS) << "an anchor handle of the selected line";

    creation.set_trendline();
    move(20.0, 20.0);
    EXPECT_EQ(chart->cursor, ChartCursor::CROSS) << "an armed tool leaves the cursor alone";
}

TEST_F(DragTest, PanTargetsCoalesceIntoOneUpdatePerFrame) {
    std::vector<int> delays;
    std::vector<std::function<void()>> timers;
    drag.set_pan_scheduler([&](int delay, std::function<void()> flush) {
        delays.push_back(delay);
        timers.push_back(std::move(flush));
    });
    int view_changes = 0;
    drag.manual_view_change_callback = [&] { ++view_changes; };

    drag.chart_pressed(50.0, 50.0, "right");
    EXPECT_TRUE(drag.panning);
    EXPECT_EQ(view_changes, 1);
    for (int i = 1; i <= 10; ++i) {
        move(50.0 + i, 50.0 - i);
    }
    EXPECT_EQ(delays, std::vector<int>{PAN_FRAME_MS});
    EXPECT_TRUE(chart->ranges.empty());
    timers.front()();
    ASSERT_EQ(chart->ranges.size(), 1U);
    EXPECT_EQ(chart->ranges.front(), (PanRange{-10.0, 90.0, 10.0, 110.0})) << "the tenth target";
    EXPECT_EQ(chart->crosshair_refreshes, 1);

    move(40.0, 50.0);
    release();
    ASSERT_EQ(chart->ranges.size(), 2U) << "the release applies the last target at once";
    EXPECT_EQ(chart->ranges.back(), (PanRange{10.0, 110.0, 0.0, 100.0}));
    EXPECT_FALSE(drag.panning);
    timers.back()();
    EXPECT_EQ(chart->ranges.size(), 2U) << "the stale timer finds nothing to do";

    // With a tool armed a right press cancels the creation and keeps the tool.
    creation.set_trendline();
    click(10.0, 10.0);
    drag.chart_pressed(20.0, 20.0, "right");
    EXPECT_FALSE(drag.panning);
    EXPECT_FALSE(creation.click_point_1);
    EXPECT_TRUE(creation.mode_is(MODE_TRENDLINE));
}

}  // namespace
}  // namespace tav::controllers::testing
