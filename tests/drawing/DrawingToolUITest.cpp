// Tests of the per-family drawing UI services, their router and the
// workspace's delete command: copy, paste and duplicate through the system
// clipboard, undoable paste and delete, locked drawings, foreign clipboard
// content, and the floating toolbars' placement, edits and actions.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QMimeData>
#include <QSpinBox>
#include <QToolButton>
#include <QWidget>

#include "drawing/DrawingCommandDispatcher.hpp"
#include "drawing/DrawingObjectManager.hpp"
#include "drawing/DrawingScene.hpp"
#include "drawing/HorizontalLine.hpp"
#include "drawing/RRTool.hpp"
#include "drawing/Rectangle.hpp"
#include "drawing/SelectionManager.hpp"
#include "drawing/TrendLine.hpp"
#include "drawing/ui/ColorButton.hpp"
#include "drawing/ui/DrawingToolUI.hpp"
#include "drawing/ui/DrawingUIRouter.hpp"
#include "drawing/ui/RRFloatingToolbar.hpp"
#include "drawing/ui/RRPropertiesDialog.hpp"
#include "drawing/ui/TrendlineFloatingToolbar.hpp"
#include "drawing/ui/drawing_ui_controls.hpp"
#include "DrawingUiTestSupport.hpp"

namespace tav::drawing {
namespace {

class DrawingToolUITest : public test::QtWidgetTest {
protected:
    void SetUp() override {
        chart = std::make_unique<QWidget>();
        chart->resize(300, 200);
        manager.configure(nullptr, &scene);
        const DrawingToolUIContext context{&manager, &dispatcher};
        rr = std::make_unique<RRDrawingUI>(chart.get(), scene, [this] { ++repaints; }, false, context);
        horizontal = std::make_unique<HorizontalLineDrawingUI>(chart.get(), scene, [this] { ++repaints; }, context);
        rectangle = std::make_unique<RectangleDrawingUI>(chart.get(), scene, [this] { ++repaints; }, context);
        trend = std::make_unique<TrendlineDrawingUI>(chart.get(), scene, [this] { ++repaints; }, false, context);
        router = DrawingUIRouter({DrawingUIRouter::target(*rr), DrawingUIRouter::target(*horizontal),
                                  DrawingUIRouter::target(*rectangle), DrawingUIRouter::target(*trend)});
        manager.set_selection_changed_callback([this](const DrawingObjectPtr& item) { router.selection_changed(item); });
        QGuiApplication::clipboard()->clear();
        drawing_command_dispatcher().clear();
    }
    void TearDown() override {
        manager.set_selection_changed_callback({});
        trend.reset();
        rr.reset();
        chart.reset();
        drawing_command_dispatcher().clear();
    }
    DrawingObjectPtr add_trend(double x1, double x2, bool locked = false) {
        DrawingObjectOptions options;
        options.locked = locked;
        auto line = std::make_shared<TrendLine>(x1, 10.0, x2, 12.0, options);
        scene.add(line);
        manager.select_item(line);
        return line;
    }
    static double x1_of(const DrawingObjectPtr& item) { return std::dynamic_pointer_cast<TrendLine>(item)->x1(); }

    std::unique_ptr<QWidget> chart;
    DrawingScene scene{"tool-ui"};
    SelectionManager selection;
    DrawingCommandDispatcher dispatcher;
    DrawingObjectManager manager{&selection, &dispatcher};
    std::unique_ptr<RRDrawingUI> rr;
    std::unique_ptr<HorizontalLineDrawingUI> horizontal;
    std::unique_ptr<RectangleDrawingUI> rectangle;
    std::unique_ptr<TrendlineDrawingUI> trend;
    DrawingUIRouter router;
    int repaints = 0;
};

TEST_F(DrawingToolUITest, CopyPastePasteMakesTwoNewDrawingsOneBarRightTheSecondOnTopAndSelected) {
    const DrawingObjectPtr original = add_trend(3.0, 7.0);
    EXPECT_EQ(trend->item(), original);
    EXPECT_EQ(horizontal->item(), nullptr);
    ASSERT_TRUE(trend->copy());
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data->hasFormat("application/x-ovt-trendline-v2"));
    EXPECT_EQ(data->text(), QString::fromUtf8(data->data("application/x-ovt-trendline-v2")));

    const DrawingObjectPtr first = trend->paste();
    const DrawingObjectPtr second = trend->paste();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first->object_id(), original->object_id());
    EXPECT_NE(second->object_id(), first->object_id());
    EXPECT_DOUBLE_EQ(x1_of(first), 4.0);
    EXPECT_DOUBLE_EQ(x1_of(second), 4.0);
    EXPECT_EQ(scene.ordered(true).front(), second);
    EXPECT_EQ(manager.selected_item(), second);
    EXPECT_EQ(trend->item(), second);
    ASSERT_EQ(dispatcher.undo_stack().size(), 2U);
    EXPECT_EQ(dispatcher.undo_stack().back()->command_label(), "Paste Trendline");
}

TEST_F(DrawingToolUITest, CopyDeletePasteUndoUndoBringsTheOriginalBack) {
    const DrawingObjectPtr original = add_trend(3.0, 7.0);
    const std::string id = original->object_id();
    ASSERT_TRUE(trend->copy());
    ASSERT_TRUE(trend->delete_drawing());
    EXPECT_FALSE(scene.contains(id));
    EXPECT_EQ(manager.selected_item(), nullptr);
    EXPECT_EQ(trend->item(), nullptr);
    EXPECT_EQ(dispatcher.undo_stack().back()->command_label(), "Delete Trendline");

    const DrawingObjectPtr pasted = trend->paste();
    ASSERT_NE(pasted, nullptr);
    EXPECT_DOUBLE_EQ(x1_of(pasted), 4.0);
    ASSERT_TRUE(dispatcher.undo());
    EXPECT_FALSE(scene.contains(pasted->object_id()));
    EXPECT_FALSE(scene.contains(id));
    ASSERT_TRUE(dispatcher.undo());
    EXPECT_EQ(scene.get(id), original);
    EXPECT_EQ(scene.size(), 1U);
}

TEST_F(DrawingToolUITest, NothingSelectedCopiesNothingAndLeavesTheClipboard) {
    auto* mine = new QMimeData();
    mine->setText("keep me");
    QGuiApplication::clipboard()->setMimeData(mine);
    EXPECT_FALSE(trend->copy());
    EXPECT_EQ(trend->duplicate(), nullptr);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "keep me");
    EXPECT_EQ(trend->paste(), nullptr);
    EXPECT_TRUE(scene.empty());
    EXPECT_TRUE(dispatcher.undo_stack().empty());
}

TEST_F(DrawingToolUITest, ForeignClipboardPastesNothingForTrendLineAndTheOwnCopyForRiskReward) {
    auto box = std::make_shared<LongPositionTool>(100.0, 95.0, 110.0, 2.0, 6.0);
    scene.add(box);
    manager.select_item(box);
    ASSERT_EQ(rr->item(), box);
    ASSERT_TRUE(rr->copy());
    EXPECT_FALSE(rr->own_copy().isEmpty());

    auto* foreign = new QMimeData();
    foreign->setText("from another program");
    QGuiApplication::clipboard()->setMimeData(foreign);
    EXPECT_EQ(trend->paste(), nullptr);
    const DrawingObjectPtr pasted = rr->paste();
    ASSERT_NE(pasted, nullptr);
    EXPECT_DOUBLE_EQ(std::dynamic_pointer_cast<RRTool>(pasted)->left_time(), 3.0);
    EXPECT_EQ(dispatcher.undo_stack().back()->command_label(), "Duplicate RR Drawing");

    // Data under our own format that fails to parse changes nothing.
    const std::size_t before = scene.size();
    auto* hostile = new QMimeData();
    hostile->setData("application/x-ovt-trendline-v2", QByteArray(2 * 1024 * 1024, '['));
    QGuiApplication::clipboard()->setMimeData(hostile);
    EXPECT_EQ(trend->paste(), nullptr);
    EXPECT_EQ(scene.size(), before);
    EXPECT_EQ(manager.selected_item(), pasted);
}

TEST_F(DrawingToolUITest, LockedDrawingDuplicatesLockedAndNeitherCanBeDeleted) {
    add_trend(3.0, 7.0, true);
    const DrawingObjectPtr copy = trend->duplicate();
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->locked);
    EXPECT_FALSE(trend->delete_drawing());
    EXPECT_EQ(scene.size(), 2U);
    EXPECT_FALSE(delete_selected_drawing({rr.get(), horizontal.get(), rectangle.get(), trend.get()}, manager));
    EXPECT_EQ(scene.size(), 2U);
}

TEST_F(DrawingToolUITest, DeleteIfSelectedAcceptsOnlyItsOwnFamily) {
    const DrawingObjectPtr line = add_trend(3.0, 7.0);
    auto box = std::make_shared<Rectangle>(1.0, 1.0, 3.0, 2.0);
    scene.add(box);
    EXPECT_FALSE(trend->delete_if_selected(box));
    EXPECT_EQ(trend->item(), line);
    EXPECT_TRUE(scene.contains(*box));

    manager.select_item(box);
    EXPECT_TRUE(delete_selected_drawing({rr.get(), horizontal.get(), rectangle.get(), trend.get()}, manager));
    EXPECT_FALSE(scene.contains(*box));
    EXPECT_EQ(dispatcher.undo_stack().back()->command_label(), "Delete Rectangle");
}

TEST_F(DrawingToolUITest, ActiveServiceFollowsTheDrawingsFamily) {
    const std::vector<DrawingToolUI*> services = {rr.get(), horizontal.get(), rectangle.get(), trend.get()};
    EXPECT_EQ(active_drawing_ui(services, nullptr), nullptr);
    auto line = std::make_shared<HorizontalLine>(7.0);
    EXPECT_EQ(active_drawing_ui(services, line), horizontal.get());
    EXPECT_EQ(horizontal->item(), line);
    EXPECT_EQ(active_drawing_ui({trend.get()}, line), nullptr);
}

TEST_F(DrawingToolUITest, DuplicatedHorizontalLineLiesOnTheOriginal) {
    auto line = std::make_shared<HorizontalLine>(42.5);
    scene.add(line);
    manager.select_item(line);
    auto copy = std::dynamic_pointer_cast<HorizontalLine>(horizontal->duplicate());
    ASSERT_NE(copy, nullptr);
    EXPECT_DOUBLE_EQ(copy->price(), 42.5);
    EXPECT_EQ(scene.ordered(true).front(), copy);
}

TEST(DrawingUIRouterTest, PassesTheSameDrawingToEveryTargetInOrder) {
    DrawingUIRouter empty;
    empty.selection_changed(nullptr);
    std::vector<std::pair<int, DrawingObjectPtr>> heard;
    std::vector<DrawingUIRouter::Target> targets;
    for (int i = 0; i < 9; ++i) {
        targets.push_back([&heard, i](const DrawingObjectPtr& item) { heard.emplace_back(i, item); });
    }
    DrawingUIRouter router(std::move(targets));
    const DrawingObjectPtr line = std::make_shared<TrendLine>(1.0, 1.0, 2.0, 2.0);
    router.selection_changed(line);
    router.selection_changed(nullptr);
    ASSERT_EQ(heard.size(), 18U);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(heard[i], std::make_pair(i, line));
        EXPECT_EQ(heard[9 + i], std::make_pair(i, DrawingObjectPtr{}));
    }
}

TEST_F(DrawingToolUITest, ToolbarStaysHiddenWhenSwitchedOffAndSitsAtTheLeftMarginOnANarrowChart) {
    add_trend(3.0, 7.0);
    EXPECT_FALSE(trend->toolbar()->isVisibleTo(chart.get()));
    EXPECT_EQ(trend->item(), scene.ordered(true).front());

    trend->toolbar_enabled = true;
    trend->toolbar()->setMinimumWidth(400);
    trend->selection_changed(trend->item());
    EXPECT_TRUE(trend->toolbar()->isVisibleTo(chart.get()));
    EXPECT_EQ(trend->toolbar()->pos(), QPoint(8, 12));
    EXPECT_EQ(floating_toolbar_position(1000, 400), QPoint(300, 12));
    EXPECT_EQ(floating_toolbar_position(301, 100), QPoint(100, 12));

    trend->selection_changed(std::make_shared<HorizontalLine>(1.0));
    EXPECT_FALSE(trend->toolbar()->isVisibleTo(chart.get()));
    EXPECT_EQ(trend->item(), nullptr);
}

TEST_F(DrawingToolUITest, TrendToolbarOffersOnlyAcceptedValuesAndLockAndHideAreUndoableEdits) {
    const DrawingObjectPtr line = add_trend(3.0, 7.0);
    TrendlineFloatingToolbar* toolbar = trend->toolbar();
    for (const double width : toolbar->width_combo->presets()) {
        EXPECT_LE(width, 8.0);
    }
    EXPECT_FALSE(toolbar->style_combo->styles().contains("dash_dot"));

    trend->_action("lock");
    EXPECT_TRUE(line->locked);
    trend->_action("lock");
    EXPECT_FALSE(line->locked);
    ASSERT_TRUE(drawing_command_dispatcher().undo());
    EXPECT_TRUE(line->locked);
    ASSERT_TRUE(drawing_command_dispatcher().undo());
    EXPECT_FALSE(line->locked);

    toolbar->style_combo->set_current_style("dash");
    emit toolbar->style_combo->styleChanged("dash");
    EXPECT_EQ(std::dynamic_pointer_cast<TrendLine>(line)->appearance().line_style, "dash");

    trend->_action("hide");
    EXPECT_FALSE(line->visible);
    EXPECT_EQ(manager.selected_item(), nullptr);
    EXPECT_EQ(trend->item(), nullptr);
}

TEST_F(DrawingToolUITest, RiskRewardToolbarBindsWidthsAndHideKeepsTheSelection) {
    auto box = std::make_shared<LongPositionTool>(100.0, 95.0, 110.0, 2.0, 6.0);
    scene.add(box);
    rr->toolbar_enabled = true;
    manager.select_item(box);
    RRFloatingToolbar* toolbar = rr->toolbar();
    ASSERT_TRUE(toolbar->isVisibleTo(chart.get()));
    rr->_apply(PropertyValues{{"appearance.line_width", 1.5}});
    EXPECT_EQ(toolbar->width_combo->currentText(), "1.5");
    rr->_apply(PropertyValues{{"appearance.line_width", 0.75}});
    EXPECT_EQ(toolbar->width_combo->currentText(), "1.5");
    EXPECT_EQ(compact_width_text(2.0), "2");

    rr->_apply(PropertyValues{{"appearance.overall_opacity", 0.425}});
    EXPECT_EQ(toolbar->opacity->value(), 42);

    int dialogs = 0;
    rr->dialog_runner = [&dialogs](QDialog&) { ++dialogs; };
    rr->_action("properties");
    EXPECT_EQ(dialogs, 1);
    RRPropertiesDialog named(box);
    EXPECT_EQ(named.item(), box);

    rr->_action("hide");
    EXPECT_FALSE(box->visible);
    EXPECT_FALSE(toolbar->isVisibleTo(chart.get()));
    EXPECT_EQ(rr->item(), box);
}

TEST_F(DrawingToolUITest, ToolbarDestroyedWithTheChartMakesSelectionChangesDoNothing) {
    const DrawingObjectPtr line = add_trend(3.0, 7.0);
    chart.reset();
    EXPECT_EQ(trend->toolbar(), nullptr);
    trend->selection_changed(nullptr);
    EXPECT_EQ(trend->item(), line);
}

TEST(ColorButtonTest, StoresUpperCaseSignalsChangesAndKeepsStyleSheetsStrict) {
    test::ensure_qt_application();
    ColorButton button("#26a69a");
    EXPECT_EQ(button.color(), "#26a69a");
    QStringList heard;
    QObject::connect(&button, &ColorButton::colorChanged, [&heard](const QString& c) { heard << c; });
    button.set_color("#26a69a");
    EXPECT_EQ(button.color(), "#26A69A");
    button.set_color("#26A69A");
    EXPECT_EQ(heard, QStringList{"#26A69A"});

    button.color_dialog = [](const QColor&, QWidget*) { return QColor(); };
    button.choose_color();
    EXPECT_EQ(button.color(), "#26A69A");
    button.color_dialog = [](const QColor&, QWidget*) { return QColor("#00ff00"); };
    button.choose_color();
    EXPECT_EQ(button.color(), "#00FF00");

    ColorButton hostile("red; background-image:url(x)");
    EXPECT_FALSE(hostile.styleSheet().contains("url"));
    EXPECT_TRUE(hostile.styleSheet().contains(COLOR_BUTTON_FALLBACK));
}

}  // namespace
}  // namespace tav::drawing
