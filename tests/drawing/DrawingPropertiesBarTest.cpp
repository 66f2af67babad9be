// Tests of the drawing properties bar on a chart: the editors built from the
// descriptors and their order, edits and the lock through the undo history,
// editors bound back after a refused value, Escape, the first placement in
// the chart's corner and the suggested position above or below a drawing.
#include <gtest/gtest.h>

#include <cmath>

#include <QKeyEvent>
#include <QToolButton>

#include "drawing/DrawingCommandDispatcher.hpp"
#include "drawing/DrawingPropertyModel.hpp"
#include "drawing/HorizontalLine.hpp"
#include "drawing/RRTool.hpp"
#include "drawing/Rectangle.hpp"
#include "drawing/TrendLine.hpp"
#include "drawing/TrendlinePropertyFramework.hpp"
#include "drawing/VerticalLine.hpp"
#include "drawing/ui/DrawingPropertiesBar.hpp"
#include "drawing/ui/drawing_ui_controls.hpp"
#include "DrawingUiTestSupport.hpp"

namespace tav::drawing {
namespace {

class DrawingPropertiesBarTest : public test::ChartHostTest {
protected:
    void SetUp() override {
        ChartHostTest::SetUp();
        bar = std::make_unique<DrawingPropertiesBar>(
            chart.get(), [this] { ++repaints; }, [this](const std::string& name) { actions.push_back(name); });
    }
    void TearDown() override {
        bar.reset();
        ChartHostTest::TearDown();
    }
    static double value_of(const DrawingObject& item, const std::string& key) {
        return drawing_property_model().values(item).at(key).number();
    }
    template <class Editor>
    Editor* editor_at(std::size_t index) const {
        return qobject_cast<Editor*>(bar->editors().at(index).second);
    }
    [[nodiscard]] std::vector<QString> tooltips() const {
        std::vector<QString> out;
        for (const auto& [key, editor] : bar->editors()) {
            out.push_back(editor->toolTip());
        }
        return out;
    }
    //! A mapper over the chart as the bar sees it.
    ovt_engine::CoordinateMapper mapper() {
        chart->viewport_state.width = chart->width();
        chart->viewport_state.height = chart->height();
        return chart->coordinate_mapper();
    }

    std::unique_ptr<DrawingPropertiesBar> bar;
    int repaints = 0;
    std::vector<std::string> actions;
};

TEST_F(DrawingPropertiesBarTest, TrendLineWidthOneAndAHalfShowsOneAndReportsTheExactValue) {
    auto line = std::make_shared<TrendLine>(10, 1.1, 20, 1.2);
    ASSERT_TRUE(trendline_property_framework().apply(*line, {{"appearance.line_width", 1.5}}, std::nullopt, false));
    bar->selection_changed(line);
    EXPECT_FALSE(bar->isHidden());
    ASSERT_EQ(bar->editors().size(), 4u);
    EXPECT_EQ(tooltips(), (std::vector<QString>{"Line color", "Line width", "Line style", "Opacity"}));
    auto* width = editor_at<WidthPresetComboBox>(1);
    ASSERT_NE(width, nullptr);
    EXPECT_EQ(width->currentText(), "1");
    EXPECT_DOUBLE_EQ(width->value(), 1.5);
    EXPECT_EQ(bar->height(), DRAWING_PROPERTIES_BAR_HEIGHT);
    EXPECT_EQ(bar->objectName(), "drawingPropertiesBar");
}

TEST_F(DrawingPropertiesBarTest, EditorsFollowTheRoleOrderOfEachFamily) {
    bar->selection_changed(std::make_shared<LongPositionTool>(1.10000, 1.09500, 1.11000, 10, 20));
    EXPECT_EQ(tooltips(), (std::vector<QString>{"Target color", "Stop color", "Line width", "Line style", "Opacity"}));
    EXPECT_EQ(bar->editors().at(0).first, "appearance.reward_color");
    EXPECT_EQ(bar->editors().at(1).first, "appearance.risk_color");

    bar->selection_changed(std::make_shared<Rectangle>(0, 1, 10, 0.5));
    ASSERT_EQ(bar->editors().size(), 4u);
    EXPECT_EQ(tooltips().front(), "Line color");

    // Fixed buttons follow the editors.
    const auto buttons = bar->findChildren<QToolButton*>("drawingAction");
    std::vector<QString> names;
    for (auto* button : buttons) {
        if (button->isVisibleTo(bar.get())) {
            names.push_back(button->accessibleName());
        }
    }
    EXPECT_EQ(names, (std::vector<QString>{"Lock drawing", "Duplicate drawing", "Delete drawing", "More properties"}));
    ASSERT_NE(bar->lock_button(), nullptr);
    EXPECT_TRUE(bar->lock_button()->isCheckable());
}

TEST_F(DrawingPropertiesBarTest, NoDrawingHidesTheBarAndEscapeThenDoesNothing) {
    show_chart();
    bar->selection_changed(std::make_shared<TrendLine>(10, 1.1, 20, 1.2));
    EXPECT_TRUE(bar->isVisible());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(bar.get(), &escape);
    EXPECT_EQ(actions, (std::vector<std::string>{"deselect"}));

    bar->selection_changed(nullptr);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(bar->item(), nullptr);
    QKeyEvent again(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(bar.get(), &again);
    bar->_action("more");
    EXPECT_EQ(actions.size(), 1u);
}

TEST_F(DrawingPropertiesBarTest, EditsGoThroughTheUndoHistoryAndRepaint) {
    auto line = std::make_shared<TrendLine>(10, 1.1, 20, 1.2);
    bar->selection_changed(line);
    auto& history = drawing_command_dispatcher();
    const std::size_t before = history.undo_stack().size();
    editor_at<PropertyColorButton>(0)->set_color("#FF0000");
    EXPECT_EQ(drawing_property_model().values(*line).at("appearance.line_color").as_text(), "#FF0000");
    auto* width = editor_at<WidthPresetComboBox>(1);
    width->setCurrentIndex(width->findText("4"));
    EXPECT_DOUBLE_EQ(value_of(*line, "appearance.line_width"), 4.0);
    editor_at<OpacityControl>(3)->set_value(0.5);
    EXPECT_DOUBLE_EQ(value_of(*line, "appearance.overall_opacity"), 0.5);
    EXPECT_EQ(history.undo_stack().size(), before + 3);
    EXPECT_EQ(repaints, 3);
    ASSERT_TRUE(history.undo());
    EXPECT_DOUBLE_EQ(value_of(*line, "appearance.overall_opacity"), 1.0);
}

// The bar never offers a value the drawing refuses, and a refusal that still
// happens shows the drawing's real value again.
TEST_F(DrawingPropertiesBarTest, RefusedValuesAreNotOfferedAndEditorsShowTheRealValue) {
    auto line = std::make_shared<TrendLine>(10, 1.1, 20, 1.2);
    bar->selection_changed(line);
    auto* width = editor_at<WidthPresetComboBox>(1);
    EXPECT_EQ(width->findText("10"), -1);
    EXPECT_EQ(width->presets(), (std::vector<double>{1, 2, 3, 4, 5, 6, 8}));
    auto* style = editor_at<LineStyleComboBox>(2);
    EXPECT_EQ(style->styles(), (QStringList{"solid", "dash", "dot"}));

    const std::size_t before = drawing_command_dispatcher().undo_stack().size();
    {
        const QSignalBlocker blocker(width);
        width->set_value(8);  // stands for an editor left on a value the drawing does not hold
    }
    bar->_apply({{"appearance.line_width", 10.0}});
    EXPECT_DOUBLE_EQ(width->value(), 2.0);
    EXPECT_EQ(width->currentText(), "2");
    {
        const QSignalBlocker blocker(style);
        style->set_current_style("dot");
    }
    bar->_apply({{"appearance.line_style", "dash_dot"}});
    EXPECT_EQ(style->current_style(), "solid");
    EXPECT_EQ(drawing_command_dispatcher().undo_stack().size(), before);
    EXPECT_EQ(repaints, 0);
    EXPECT_DOUBLE_EQ(value_of(*line, "appearance.line_width"), 2.0);
}

TEST_F(DrawingPropertiesBarTest, LockToggleIsUndoableAndTheButtonShowsTheRealState) {
    auto line = std::make_shared<TrendLine>(10, 1.1, 20, 1.2);
    bar->selection_changed(line);
    auto& history = drawing_command_dispatcher();
    const std::size_t before = history.undo_stack().size();
    bar->lock_button()->click();
    EXPECT_TRUE(line->locked);
    EXPECT_TRUE(bar->lock_button()->isChecked());
    EXPECT_EQ(history.undo_stack().size(), before + 1);
    ASSERT_TRUE(history.undo());
    EXPECT_FALSE(line->locked);
    bar->selection_changed(line);
    EXPECT_FALSE(bar->lock_button()->isChecked());
    EXPECT_TRUE(actions.empty());
    for (const char* name : {"duplicate", "delete", "more"}) {
        bar->_action(name);
    }
    EXPECT_EQ(actions, (std::vector<std::string>{"duplicate", "delete", "more"}));
}

TEST_F(DrawingPropertiesBarTest, FirstShowingOnAShownChartIsTheTopLeftCorner) {
    show_chart();
    const double top = mapper().screen_to_price_y(300);
    bar->selection_changed(std::make_shared<HorizontalLine>(top));
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->pos(), QPoint(8, 8));
    // Dragged into the bottom-right corner, then the chart shrinks: the bar is pulled back in.
    bar->begin_drag(QPoint(0, 0));
    bar->end_drag(QPoint(5000, 5000));
    EXPECT_EQ(bar->pos(), QPoint(1000 - bar->width() - 8, 600 - 40 - 8));
    chart->resize(700, 400);
    QApplication::processEvents();

    EXPECT_EQ(bar->pos(), QPoint(std::max(8, 700 - bar->width() - 8), 400 - 40 - 8));
    // A rebuild on the visible bar keeps its place and takes its full preferred width.
    const int wide = bar->width();
    bar->selection_changed(std::make_shared<HorizontalLine>(top));
    EXPECT_EQ(bar->width(), wide);
    EXPECT_EQ(bar->pos(), QPoint(std::max(8, 700 - bar->width() - 8), 400 - 40 - 8));
    bar->selection_changed(std::make_shared<LongPositionTool>(1.10000, 1.09500, 1.11000, 10, 20));
    EXPECT_GT(bar->width(), wide);  // one more swatch
    EXPECT_EQ(bar->width(), bar->sizeHint().width());
}

TEST_F(DrawingPropertiesBarTest, SuggestionSitsAboveOrBelowTheDrawing) {
    show_chart();
    chart->autoscale_visible_prices_now();
    ASSERT_LT(chart->camera.price_min, chart->camera.price_max);
    const ovt_engine::CoordinateMapper map = mapper();
    const double x_left = map.screen_to_logical_x(400);
    const double x_right = map.screen_to_logical_x(500);

    // 300 px down: 8 px above the upper edge.
    auto low = std::make_shared<TrendLine>(x_left, map.screen_to_price_y(300), x_right, map.screen_to_price_y(350));
    bar->selection_changed(low);
    const double width = bar->sizeHint().width();
    QPoint suggested = bar->_position();
    const ovt_engine::CoordinateMapper again = mapper();
    const double y_top = again.price_to_screen_y(low->bounds().top);
    const double x_mid = (again.logical_to_screen_x(x_left) + again.logical_to_screen_x(x_right)) / 2.0;
    EXPECT_EQ(suggested.y(), static_cast<int>(std::nearbyint(y_top - 40 - 8)));
    EXPECT_EQ(suggested.x(), static_cast<int>(std::nearbyint(x_mid - width / 2.0)));

    // Upper edge 30 px from the top (less than 56): 8 px below the lower edge.
    auto high = std::make_shared<TrendLine>(x_left, map.screen_to_price_y(30), x_right, map.screen_to_price_y(70));
    bar->selection_changed(high);
    suggested = bar->_position();
    const double y_bottom = mapper().price_to_screen_y(high->bounds().bottom);
    EXPECT_EQ(suggested.y(), static_cast<int>(std::nearbyint(y_bottom + 8)));
    EXPECT_GT(suggested.y(), 56);

    // A vertical line: centred on the line, the whole price range vertically.
    auto vertical = std::make_shared<VerticalLine>(map.screen_to_logical_x(600));
    bar->selection_changed(vertical);
    suggested = bar->_position();
    const ovt_engine::CoordinateMapper now = mapper();
    const double line_x = now.logical_to_screen_x(vertical->time());
    const double lowest = now.price_to_screen_y(chart->camera.price_min);
    EXPECT_EQ(suggested.x(), static_cast<int>(std::nearbyint(line_x - bar->sizeHint().width() / 2.0)));
    EXPECT_EQ(suggested.y(), static_cast<int>(std::nearbyint(std::min(600.0 - 40 - 8, lowest + 8))));

    // A horizontal line: centred on the visible range.
    auto horizontal = std::make_shared<HorizontalLine>(map.screen_to_price_y(300));
    bar->selection_changed(horizontal);
    suggested = bar->_position();
    const ovt_engine::CoordinateMapper latest = mapper();
    const double centre = (latest.logical_to_screen_x(chart->camera.visible_start) +
                           latest.logical_to_screen_x(chart->camera.visible_end)) / 2.0;
    const double expected_x = std::clamp(centre - bar->sizeHint().width() / 2.0, 8.0,
                                         1000.0 - bar->sizeHint().width() - 8.0);
    EXPECT_EQ(suggested.x(), static_cast<int>(std::nearbyint(expected_x)));
}

TEST_F(DrawingPropertiesBarTest, WithoutAnEngineChartTheSuggestionIsTheTopCentre) {
    QWidget plain;
    plain.resize(900, 500);
    DrawingPropertiesBar plain_bar(&plain);
    plain_bar.selection_changed(std::make_shared<TrendLine>(10, 1.1, 20, 1.2));
    const int width = plain_bar.sizeHint().width();
    EXPECT_EQ(plain_bar._position(), QPoint(std::max(8, (900 - width) / 2), 12));
    plain.resize(100, 500);
    EXPECT_EQ(plain_bar._position(), QPoint(8, 12));
}

}  // namespace
}  // namespace tav::drawing
