// Tests of the creation controller driven through a fake chart: the commit
// sequence, previews built once, risk/reward geometry, Escape, path finishing,
// refused geometry, damaged default templates and failures at entry points.
#include <gtest/gtest.h>

#include <string>

#include "controllers/ControllerFixture.hpp"
#include "core/Log.hpp"
#include "drawing/DrawingErrors.hpp"
#include "drawing/DrawingToolRegistry.hpp"
#include "drawing/FibonacciExtension.hpp"
#include "drawing/HorizontalLine.hpp"
#include "drawing/PathTool.hpp"
#include "drawing/Rectangle.hpp"
#include "drawing/TrendLine.hpp"
#include "drawing/builtin_drawing_catalogue.hpp"

namespace tav::controllers::testing {
namespace {

using drawing::DrawingObjectPtr;

TEST_F(ControllerTest, RectangleDrawnRightToLeftIsCommittedNormalisedAndUndoable) {
    creation.set_rectangle();
    // Without a first corner the move is ignored entirely: no preview, no hover.
    move(30.0, 40.0);
    EXPECT_TRUE(chart->previews.empty());
    EXPECT_FALSE(chart->cursor);

    click(50.0, 50.0);
    int scene_events = 0;
    scene.subscribe([&](const drawing::DrawingSceneEvent&) { ++scene_events; });
    move(40.0, 45.0);
    ASSERT_EQ(chart->previews.size(), 1U);
    const DrawingObjectPtr preview = chart->previews.front();
    move(30.0, 40.0);
    ASSERT_EQ(chart->previews.size(), 1U);
    EXPECT_EQ(chart->previews.front(), preview) << "the preview is created once";
    auto* shown = dynamic_cast<drawing::Rectangle*>(preview.get());
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->counts_as_interactive_preview());
    EXPECT_EQ(shown->geometry(), (drawing::RectangleGeometry{50.0, 50.0, 30.0, 40.0})) << "signed while previewing";
    EXPECT_EQ(scene_events, 0) << "moves send no scene event";
    EXPECT_GE(chart->preview_invalidations, 1);

    click(30.0, 40.0);
    EXPECT_TRUE(chart->previews.empty());
    auto rect = only_drawing<drawing::Rectangle>();
    ASSERT_TRUE(rect);
    EXPECT_DOUBLE_EQ(rect->x(), 30.0);
    EXPECT_DOUBLE_EQ(rect->y(), 40.0);
    EXPECT_DOUBLE_EQ(rect->width(), 20.0);
    EXPECT_DOUBLE_EQ(rect->height(), 10.0);
    EXPECT_EQ(objects.selected_item(), rect);
    EXPECT_EQ(selection.selected_ids(), std::vector<std::string>{rect->object_id()});
    EXPECT_FALSE(creation.drawing_mode) << "back to pointer mode";
    EXPECT_FALSE(creation.click_point_1);
    EXPECT_EQ(last_label(), CREATE_RECTANGLE_LABEL);
    EXPECT_TRUE(dispatcher.redo_stack().empty());

    ASSERT_TRUE(dispatcher.undo());
    EXPECT_TRUE(scene.empty());
    ASSERT_TRUE(dispatcher.redo());
    EXPECT_EQ(scene.get(rect->object_id()), rect);
}

// The second point of a plan lies on either side of the entry: towards the stop
// it places the stop (the target at twice the distance), towards the target it
// places the target (the stop at half the distance). The preview is the plan the
// click commits; a point at the entry's time or price places nothing.
TEST_F(ControllerTest, RiskRewardSecondPointPlacesTheStopOrTheTargetAsThePreviewShows) {
    struct Case {
        const char* trade;
        double pointer;
        double stop;
        double target;
    } cases[] = {{"long", 95.0, 95.0, 110.0},
                 {"long", 105.0, 97.5, 105.0},
                 {"short", 105.0, 105.0, 90.0},
                 {"short", 95.0, 102.5, 95.0}};
    chart->view = {0.0, 100.0, 50.0, 150.0, 1000.0, 1000.0};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.trade) + " pointer " + std::to_string(c.pointer));
        scene.clear();
        creation.set_rr(c.trade);
        EXPECT_EQ(creation.position_trade_type, c.trade);
        click(40.0, 100.0);
        move(20.0, c.pointer);
        ASSERT_TRUE(creation.rr_preview);
        const auto* preview = dynamic_cast<const drawing::RRTool*>(creation.rr_preview.get());
        ASSERT_NE(preview, nullptr);
        EXPECT_DOUBLE_EQ(preview->stop(), c.stop);
        EXPECT_DOUBLE_EQ(preview->target(), c.target);
        click(40.0, c.pointer);  // at the entry's x: no width
        click(20.0, 100.0);      // at the entry's price: no risk
        EXPECT_TRUE(scene.empty());
        EXPECT_TRUE(creation.rr_entry) << "refused clicks keep the entry";

        click(20.0, c.pointer);
        auto rr = only_drawing<drawing::RRTool>();
        ASSERT_TRUE(rr);
        EXPECT_DOUBLE_EQ(rr->entry(), 100.0);
        EXPECT_DOUBLE_EQ(rr->stop(), c.stop);
        EXPECT_DOUBLE_EQ(rr->target(), c.target);
        EXPECT_DOUBLE_EQ(rr->left_x(), 20.0) << "committed edges are ordered";
        EXPECT_DOUBLE_EQ(rr->right_x(), 40.0);
        EXPECT_EQ(rr_direction_text(rr->direction()), c.trade);
        EXPECT_EQ(last_label(), CREATE_RR_LABEL);
        EXPECT_FALSE(creation.rr_entry);
        EXPECT_FALSE(creation.rr_preview);
        EXPECT_TRUE(chart->previews.empty());
    }
}

TEST_F(ControllerTest, EscapeCancelsThenDisarmsThenDeclines) {
    creation.set_horizontal();
    move(10.0, 42.0);
    ASSERT_EQ(chart->previews.size(), 1U);
    move(10.0, 43.0);
    EXPECT_DOUBLE_EQ(dynamic_cast<drawing::HorizontalLine&>(*chart->previews.front()).price(), 43.0);

    EXPECT_TRUE(creation.handle_escape());
    EXPECT_TRUE(chart->previews.empty());
    EXPECT_TRUE(creation.mode_is(MODE_HORIZONTAL));
    EXPECT_TRUE(creation.handle_escape());
    EXPECT_FALSE(creation.drawing_mode);
    EXPECT_FALSE(creation.handle_escape());
    EXPECT_TRUE(scene.empty());
}

TEST_F(ControllerTest, SwitchingToolsForgetsAnchorsAndPreview) {
    creation.set_trendline();
    click(10.0, 10.0);
    move(20.0, 20.0);
    ASSERT_EQ(chart->previews.size(), 1U);
    ASSERT_TRUE(creation.activate_registered_tool("fib_retracement"));
    EXPECT_TRUE(chart->previews.empty());
    EXPECT_FALSE(creation.click_point_1);
    EXPECT_TRUE(creation.mode_is(MODE_FIBONACCI_RETRACEMENT));
    move(30.0, 30.0);
    EXPECT_TRUE(chart->previews.empty()) << "no preview before the new first anchor";
}

TEST_F(ControllerTest, PathCollectsDistinctAnchorsAndADoubleClickAddsOne) {
    creation.set_path();
    click(10.0, 10.0);
    click(10.0, 10.0);  // the same spot adds nothing
    move(20.0, 30.0);
    ASSERT_EQ(chart->previews.size(), 1U);
    EXPECT_EQ(dynamic_cast<drawing::PathTool&>(*chart->previews.front()).anchors().size(), 2U);
    click(20.0, 30.0);
    EXPECT_TRUE(chart->previews.empty()) << "a click drops the preview; the next move rebuilds it";
    move(25.0, 20.0);
    // The double click: its first press adds the last anchor, the double click finishes.
    click(30.0, 15.0);
    ASSERT_TRUE(creation.finish_path_creation());
    auto path = only_drawing<drawing::PathTool>();
    ASSERT_TRUE(path);
    ASSERT_EQ(path->anchors().size(), 3U);
    EXPECT_EQ(path->anchors().back(), (drawing::PathAnchor{30.0, 15.0}));
    EXPECT_EQ(last_label(), CREATE_PATH_LABEL);
    EXPECT_TRUE(chart->previews.empty());
    EXPECT_FALSE(creation.drawing_mode);

    // One anchor is not a path: finishing cancels and returns to pointer mode.
    creation.set_path();
    click(50.0, 50.0);
    move(60.0, 60.0);
    EXPECT_FALSE(creation.finish_path_creation());
    EXPECT_FALSE(creation.drawing_mode);
    EXPECT_TRUE(creation.path_points.empty());
    EXPECT_TRUE(chart->previews.empty());
    EXPECT_EQ(scene.size(), 1U);
    // A right press while drawing a path finishes it too.
    creation.set_path();
    click(50.0, 50.0);
    click(60.0, 55.0);
    drag.chart_pressed(70.0, 70.0, "right");
    EXPECT_EQ(scene.size(), 2U);
}

TEST_F(ControllerTest, TwoAndThreeClickToolsIgnoreRepeatedAnchors) {
    creation.set_trendline();
    click(10.0, 10.0);
    move(10.0, 10.0);
    EXPECT_TRUE(chart->previews.empty()) << "a pointer on the first anchor builds nothing";
    click(10.0, 10.0);
    EXPECT_TRUE(scene.empty());
    click(20.0, 15.0);
    auto line = only_drawing<drawing::TrendLine>();
    ASSERT_TRUE(line);
    EXPECT_EQ(line->geometry(), (drawing::TrendlineGeometry{10.0, 10.0, 20.0, 15.0}));
    EXPECT_EQ(last_label(), CREATE_TRENDLINE_LABEL);

    scene.clear();
    creation.set_fibonacci_extension();
    click(10.0, 10.0);
    move(15.0, 20.0);
    EXPECT_TRUE(chart->previews.empty()) << "no preview before the second anchor";
    click(20.0, 30.0);
    move(25.0, 20.0);
    EXPECT_EQ(chart->previews.size(), 1U);
    click(25.0, 20.0);
    auto fib = only_drawing<drawing::FibonacciExtension>();
    ASSERT_TRUE(fib);
    EXPECT_EQ(fib->geometry(), (drawing::FibonacciExtensionGeometry{10.0, 10.0, 20.0, 30.0, 25.0, 20.0}));
    EXPECT_TRUE(chart->previews.empty());
    EXPECT_EQ(last_label(), CREATE_FIBONACCI_EXTENSION_LABEL);
}

TEST_F(ControllerTest, RefusedGeometryKeepsTheFirstAnchorAndRecordsNothing) {
    creation.set_rectangle();
    click(10.0, 10.0);
    move(10.0, 20.0);
    ASSERT_EQ(chart->previews.size(), 1U);
    click(10.0, 20.0);  // no width
    EXPECT_TRUE(scene.empty());
    EXPECT_TRUE(dispatcher.undo_stack().empty());
    EXPECT_EQ(creation.click_point_1, (DrawingCreationPoint{10.0, 10.0}));
    EXPECT_TRUE(creation.mode_is(MODE_RECTANGLE));
    move(20.0, 20.0);
    EXPECT_EQ(chart->previews.size(), 1U) << "the next move rebuilds the preview";
    click(20.0, 20.0);
    EXPECT_EQ(scene.size(), 1U);
}

TEST_F(ControllerTest, PointerModeClicksSelectOrClear) {
    scene.add(std::make_shared<drawing::TrendLine>(10.0, 10.0, 30.0, 30.0));
    const DrawingObjectPtr line = scene.ordered().front();
    int heard = 0;
    objects.set_selection_changed_callback([&](const DrawingObjectPtr&) { ++heard; });
    click(20.0, 20.0);
    EXPECT_EQ(objects.selected_item(), line);
    click(80.0, 20.0);
    EXPECT_FALSE(objects.selected_item());
    EXPECT_EQ(heard, 2);
}

TEST_F(ControllerTest, ADamagedDefaultTemplateNeverDisablesATool) {
    core::LogCapture log;
    templates.save("Broken", drawing::TRENDLINE_TYPE_ID, {{"appearance.line_width", 99.0}}, true);
    templates.save("Thick", drawing::RECTANGLE_TYPE_ID, {{"appearance.border_width", 5.0}}, true);
    for (int round = 0; round < 2; ++round) {
        const double y = 10.0 + 10.0 * round;
        creation.set_trendline();
        click(60.0, y);
        move(70.0, y + 10.0);
        ASSERT_EQ(chart->previews.size(), 1U) << "the preview shows with the tool defaults";
        click(80.0, y + 20.0);
    }
    ASSERT_EQ(scene.size(), 2U);
    for (const DrawingObjectPtr& item : scene.ordered()) {
        EXPECT_DOUBLE_EQ(dynamic_cast<drawing::TrendLine&>(*item).appearance().line_width, 2.0);
    }
    EXPECT_EQ(log.count_containing("\"Broken\""), 1U) << "logged once";
    EXPECT_EQ(dispatcher.undo_stack().size(), 2U);

    // A sound default template dresses the drawing without an undo step of its own.
    creation.set_rectangle();
    click(10.0, 10.0);
    click(20.0, 20.0);
    EXPECT_DOUBLE_EQ(dynamic_cast<drawing::Rectangle&>(*scene.ordered().back()).appearance().border_width, 5.0);
    EXPECT_EQ(dispatcher.undo_stack().size(), 3U);
}

TEST_F(ControllerTest, AFailingChartNeverThrowsThroughAnEntryPoint) {
    core::LogCapture log;
    creation.set_trendline();
    click(10.0, 10.0);
    chart->fail_ensure = true;
    EXPECT_NO_THROW(creation.chart_clicked(20.0, 20.0));
    EXPECT_NO_THROW(drag.chart_moved(20.0, 20.0));
    EXPECT_NO_THROW(creation.finish_path_creation());
    EXPECT_TRUE(scene.empty());
    EXPECT_FALSE(creation.click_point_1) << "the creation under way is cancelled";
    EXPECT_TRUE(creation.mode_is(MODE_TRENDLINE)) << "the tool stays armed";
    EXPECT_GE(log.count_containing("drawing click failed: chart space unavailable"), 1U);
    chart->fail_ensure = false;
    click(10.0, 10.0);
    click(20.0, 20.0);
    EXPECT_EQ(scene.size(), 1U);
}

TEST_F(ControllerTest, ActivationArmsByInteractionMode) {
    drawing::DrawingToolRegistry registry;
    drawing::register_builtin_drawing_tools(registry);
    drawing::DrawingToolActivationFields odd;
    odd.activation_id = "lasso";
    odd.display_name = "Lasso";
    odd.type_id = drawing::TRENDLINE_TYPE_ID;
    odd.interaction_mode = "lasso";
    registry.register_activation(drawing::DrawingToolActivation(odd));
    DrawingCreationController own({&registry, &templates, &objects, &dispatcher, &snap});

    EXPECT_THROW(own.activate_registered_tool("no_such_tool"), drawing::LookupError);
    EXPECT_FALSE(own.activate_registered_tool("lasso"));
    EXPECT_FALSE(own.drawing_mode);
    ASSERT_TRUE(own.activate_registered_tool("short_rr"));
    EXPECT_TRUE(own.mode_is(MODE_RR));
    EXPECT_EQ(own.rr_activation_id, "short_rr");
    EXPECT_EQ(own.position_trade_type, "short");
    own.set_rr("LONG");
    EXPECT_EQ(own.rr_activation_id, "long_rr");
    for (const char* tool : {"trendline", "path", "rectangle", "horizontal_line", "vertical_line", "fib_extension"}) {
        EXPECT_TRUE(own.activate_registered_tool(tool)) << tool;
    }
    own.set_cursor();
    EXPECT_FALSE(own.drawing_mode);
}

}  // namespace
}  // namespace tav::controllers::testing
