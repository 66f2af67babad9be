// Drawings made with the mouse on a running replay's chart, through the
// timeframe toolbar, the keyboard and a saved simulation, as a user meets
// them: what is drawn stays drawn.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDockWidget>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <fstream>
#include <set>

#include "ReplayWorkspaceRig.hpp"
#include "RiskRewardGestures.hpp"
#include "ScreenShots.hpp"
#include "app/ReplayWorkspaceWindow.hpp"
#include "app/ShellReplayRuntime.hpp"
#include "app/TimeframeToolbar.hpp"
#include "app/WorkspaceDrawingTools.hpp"
#include "drawing/DrawingScene.hpp"
#include "drawing/RRTool.hpp"
#include "drawing/ui/DrawingManagerPanel.hpp"
#include "drawing/ui/DrawingWorkspaceToolbar.hpp"
#include "ovt_engine/widgets/OVTChartWidget.hpp"

namespace tav::app {
namespace {

using namespace test_support;
using namespace plans;

class ChartDrawingRoads : public ReplayWorkspaceRig {
protected:
    ReplayWorkspaceWindow* start_on(const QString& timeframe) {
        write_minute_csv(candle_folder() / "EURUSD_2024-03-04_2024-03-06_M1.csv", 3);
        if (!start_application()) return nullptr;
        ReplayWorkspaceWindow* window = open_workspace(timeframe, QDate(2024, 3, 5));
        if (window != nullptr) {
            window->resize(1280, 720);
            QApplication::processEvents();
        }
        return window;
    }
    WorkspaceDrawingTools& drawings() { return *dynamic_cast<WorkspaceDrawingTools*>(shell().shell_context.drawing.get()); }

    bool switch_to(ReplayWorkspaceWindow& window, const char* timeframe) {
        QPushButton* button = window.timeframe_toolbar()->button(timeframe);
        if (button == nullptr) return false;
        QTest::mouseClick(button, Qt::LeftButton);
        const bool switched = wait_until(
            [&] { return shell().replay_runtime->timeframe_manager.current_timeframe() == std::string(timeframe); });
        QApplication::processEvents();
        return switched;
    }

    //! Whether the plan's reward zone is painted: the middle of the zone
    //! between the entry and the target takes the zone's green tint.
    static bool reward_zone_painted(ovt_engine::OVTChartWidget& chart, const drawing::RRTool& plan) {
        QApplication::processEvents();
        const QImage image = chart.grab().toImage();
        ovt_engine::CoordinateMapper mapper = chart.coordinate_mapper();
        // Near the zone's right edge, clear of the labels in its middle.
        const double x = mapper.logical_to_screen_x(plan.left_x() + (plan.right_x() - plan.left_x()) * 0.9);
        const double y = mapper.price_to_screen_y(plan.entry() + (plan.target() - plan.entry()) * 0.7);
        const qreal ratio = image.devicePixelRatio();
        const QPoint at(static_cast<int>(x * ratio), static_cast<int>(y * ratio));
        if (!image.rect().contains(at)) return false;
        const QColor colour = image.pixelColor(at);
        return colour.green() > colour.red() + 12;
    }
};

// A long plan placed by two clicks right of the last candle, where the chart
// shows no candles yet: committed to the scene, kept through Escape and a
// right click, still on the chart at M5 and back on M1 at the same times.
TEST_F(ChartDrawingRoads, ALongRiskRewardRightOfTheLastCandleIsKeptLikeAnyDrawing) {
    ReplayWorkspaceWindow* window = start_on(QStringLiteral("M1"));
    ASSERT_NE(window, nullptr) << (messages.empty() ? "" : messages.front());
    ovt_engine::OVTChartWidget& chart = *window->chart();
    drawing::DrawingScene& scene = drawings().drawing_scene();
    const std::size_t before = scene.size();

    ovt_engine::CoordinateMapper mapper = chart.coordinate_mapper();
    const double last_x = mapper.logical_to_screen_x(static_cast<double>(chart.candle_count()) - 1.0);
    const int mid_y = chart.height() / 2;
    const QPoint entry(static_cast<int>(last_x) + 30, mid_y);
    const QPoint stop(static_cast<int>(last_x) + 110, mid_y + 40);
    ASSERT_LT(stop.x(), chart.width() - 80) << "room right of the last candle";

    ASSERT_TRUE(window->activate_drawing_workspace_tool("long_rr"));
    QTest::mouseClick(&chart, Qt::LeftButton, Qt::NoModifier, entry);
    QTest::mouseMove(&chart, stop);
    QTest::mouseClick(&chart, Qt::LeftButton, Qt::NoModifier, stop);
    ASSERT_EQ(scene.size(), before + 1) << "the plan is a drawing of the scene";
    EXPECT_TRUE(chart.preview_items().empty());
    const auto plan = std::dynamic_pointer_cast<drawing::RRTool>(scene.snapshot()->objects().back());
    ASSERT_NE(plan, nullptr);
    EXPECT_GT(plan->left_x(), static_cast<double>(chart.candle_count()) - 1.0);

    EXPECT_TRUE(reward_zone_painted(chart, *plan));
    QTest::keyClick(&chart, Qt::Key_Escape);
    EXPECT_EQ(scene.size(), before + 1);
    EXPECT_TRUE(reward_zone_painted(chart, *plan));

    const double left = plan->left_x();
    const double right = plan->right_x();
    ASSERT_TRUE(switch_to(*window, "M5"));
    EXPECT_EQ(scene.size(), before + 1);
    EXPECT_TRUE(reward_zone_painted(chart, *plan)) << "shown at M5" << plan->left_x() << " " << plan->right_x() << " n=" << chart.candle_count() << " before " << left << " " << right << " view " << chart.viewRange().x.first << ".." << chart.viewRange().x.second << " y " << chart.viewRange().y.first << ".." << chart.viewRange().y.second << " entry " << plan->entry() << " target " << plan->target();
    EXPECT_LT(plan->right_x() - plan->left_x(), right - left) << "five minutes to a candle";
    ASSERT_TRUE(switch_to(*window, "M1"));
    EXPECT_TRUE(reward_zone_painted(chart, *plan));
    EXPECT_NEAR(plan->left_x(), left, 1e-6);
    EXPECT_NEAR(plan->right_x(), right, 1e-6);
    save_screen_shots(*window, "long_risk_reward_after_m1_m5_m1");
}

// The same plan dragged out: pressed at the entry, moved and released at the
// stop, far right of the last candle; Escape keeps it.
TEST_F(ChartDrawingRoads, ALongRiskRewardDraggedOutRightOfTheLastCandleIsKept) {
    ReplayWorkspaceWindow* window = start_on(QStringLiteral("M1"));
    ASSERT_NE(window, nullptr) << (messages.empty() ? "" : messages.front());
    ovt_engine::OVTChartWidget& chart = *window->chart();
    drawing::DrawingScene& scene = drawings().drawing_scene();
    const std::size_t before = scene.size();
    ovt_engine::CoordinateMapper mapper = chart.coordinate_mapper();
    const double last_x = mapper.logical_to_screen_x(static_cast<double>(chart.candle_count()) - 1.0);
    const QPoint entry(static_cast<int>(last_x) + 20, chart.height() / 2);
    const QPoint stop(chart.width() - 120, chart.height() / 2 + 50);
    ASSERT_GT(stop.x(), entry.x() + 40);

    ASSERT_TRUE(window->activate_drawing_workspace_tool("long_rr"));
    QTest::mousePress(&chart, Qt::LeftButton, Qt::NoModifier, entry);
    for (int step = 1; step <= 8; ++step) {
        QTest::mouseMove(&chart, entry + (stop - entry) * step / 8);
    }
    QTest::mouseRelease(&chart, Qt::LeftButton, Qt::NoModifier, stop);
    QApplication::processEvents();
    ASSERT_EQ(scene.size(), before + 1) << "the plan is a drawing of the scene";
    const auto plan = std::dynamic_pointer_cast<drawing::RRTool>(scene.snapshot()->objects().back());
    ASSERT_NE(plan, nullptr);
    QTest::keyClick(&chart, Qt::Key_Escape);
    EXPECT_EQ(scene.size(), before + 1);
    ASSERT_TRUE(switch_to(*window, "M5"));
    EXPECT_TRUE(reward_zone_painted(chart, *plan)) << "shown at M5";
    ASSERT_TRUE(switch_to(*window, "M1"));
    EXPECT_TRUE(reward_zone_painted(chart, *plan));
}


//! The price under a pixel row of the chart, and half a row's worth of price.
struct RowPrice {
    double price;
    double tolerance;
};
RowPrice price_at_row(ovt_engine::OVTChartWidget& chart, int y) {
    ovt_engine::CoordinateMapper mapper = chart.coordinate_mapper();
    const double price = mapper.screen_to_price_y(y);
    return {price, std::abs(mapper.screen_to_price_y(y + 1) - price) / 2.0};
}

// Every way of drawing a plan, long and short, towards the stop and towards the
// target, by two clicks and by press, drag and release, leaves a drawing: the
// preview goes, the click places the box the preview showed (the pointer on its
// stop or its target, the other level at the 2:1 ratio), the Drawing Manager
// lists it, M5 draws it and Ctrl+S writes it.
TEST_F(ChartDrawingRoads, EveryRiskRewardGestureLeavesADrawingTheManagerListsM5DrawsAndTheSaveKeeps) {
    ReplayWorkspaceWindow* window = start_on(QStringLiteral("M1"));
    ASSERT_NE(window, nullptr) << (messages.empty() ? "" : messages.front());
    ovt_engine::OVTChartWidget& chart = *window->chart();
    drawing::DrawingScene& scene = drawings().drawing_scene();
    drawing::DrawingWorkspaceToolbar* toolbar = drawings().toolbar();
    ASSERT_NE(toolbar, nullptr);
    const std::size_t before = scene.size();
    const ovt_engine::Viewport& viewport = chart.viewport_state;
    const int mid_y = viewport.plot_top() + viewport.plot_height() / 2;
    const double last_x =
        chart.coordinate_mapper().logical_to_screen_x(static_cast<double>(chart.candle_count()) - 1.0);

    // The issue's own plan, a Long dragged from the entry up to its target, right of
    // the last candle; the seven others over the history, side by side.
    std::vector<PlanGesture> gestures;
    gestures.push_back({"long_rr", true, true});
    for (const PlanGesture& gesture : EVERY_PLAN_GESTURE) {
        if (!(gesture.long_plan() && gesture.towards_target && gesture.drag)) gestures.push_back(gesture);
    }
    // Side by side over the candles left of the last one (the trading panel may push it left).
    const int slot = (static_cast<int>(last_x) - viewport.plot_left() - 40) / static_cast<int>(gestures.size() - 1);
    ASSERT_GE(slot, 45) << "room for seven plans";
    std::vector<std::shared_ptr<drawing::RRTool>> plans;
    for (std::size_t i = 0; i < gestures.size(); ++i) {
        const PlanGesture& gesture = gestures[i];
        SCOPED_TRACE(gesture.name());
        const int x = i == 0 ? static_cast<int>(last_x) + 40 : viewport.plot_left() + 30 + static_cast<int>(i - 1) * slot;
        const QPoint entry(x, mid_y);
        const QPoint second = entry + gesture.offset(i == 0 ? 70 : slot - 20, 45);
        ASSERT_LT(second.x(), i == 0 ? chart.width() - 80 : static_cast<int>(last_x)) << "room for the plan";
        const RowPrice entry_price = price_at_row(chart, entry.y());
        const RowPrice pointer = price_at_row(chart, second.y());

        ASSERT_TRUE(choose_on_toolbar(*toolbar, gesture.tool));
        draw_plan(chart, entry, second, gesture.drag);
        ASSERT_EQ(scene.size(), before + i + 1) << "the plan is a drawing of the scene";
        EXPECT_TRUE(chart.preview_items().empty()) << "no box is left that is not a drawing";
        auto plan = std::dynamic_pointer_cast<drawing::RRTool>(scene.snapshot()->objects().back());
        ASSERT_NE(plan, nullptr);
        EXPECT_EQ(plan->direction() == drawing::RRDirection::LONG, gesture.long_plan());
        EXPECT_NEAR(plan->entry(), entry_price.price, entry_price.tolerance);
        const double placed = gesture.towards_target ? plan->target() : plan->stop();
        EXPECT_NEAR(placed, pointer.price, pointer.tolerance) << "the pointer's level";
        EXPECT_NEAR(plan->reward_risk(), 2.0, 1e-9);
        plans.push_back(plan);
    }
    QTest::keyClick(&chart, Qt::Key_Escape);
    EXPECT_EQ(scene.size(), before + plans.size()) << "Escape removes none";
    EXPECT_TRUE(reward_zone_painted(chart, *plans.front()));

    // The Drawing Manager (the toolbar's O) lists every plan.
    QToolButton* manager_button = nullptr;
    for (QToolButton* button : toolbar->buttons()) {
        if (button->text() == "O") manager_button = button;
    }
    ASSERT_NE(manager_button, nullptr);
    QTest::mouseClick(manager_button, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return window->drawing_manager_dock()->isVisible(); }));
    QTableWidget* table = drawings().manager_panel()->table();
    std::set<std::string> listed;
    for (int row = 0; row < table->rowCount(); ++row) {
        for (int column = 0; column < table->columnCount(); ++column) {
            if (const QTableWidgetItem* cell = table->item(row, column)) listed.insert(cell->data(Qt::UserRole).toString().toStdString());
        }
    }
    for (const auto& plan : plans) EXPECT_TRUE(listed.contains(plan->object_id())) << "listed: " << plan->object_id();
    save_screen_shots(*window, "long_rr_towards_target_in_the_drawing_manager");

    ASSERT_TRUE(switch_to(*window, "M5"));
    EXPECT_EQ(scene.size(), before + plans.size());
    EXPECT_TRUE(reward_zone_painted(chart, *plans.front())) << "M5 draws the plan";
    save_screen_shots(*window, "long_rr_towards_target_on_m5");

    // Ctrl+S writes every plan with its prices.
    const fs::path file = root() / "plans.simulation.json";
    answering_file_dialog(file, [&] { QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier); });
    ASSERT_TRUE(wait_until([&] { return fs::exists(file); }));
    std::ifstream in(file);
    const core::Json saved = core::Json::parse(in);
    std::size_t written = 0;
    for (const core::Json& record : saved.at("drawings")) {
        if (record.value("type", "") != "rr") continue;
        ++written;
        const auto plan = std::find_if(plans.begin(), plans.end(),
                                       [&](const auto& p) { return p->object_id() == record.value("object_id", ""); });
        ASSERT_NE(plan, plans.end());
        EXPECT_DOUBLE_EQ(record.at("geometry").at("target_price").get<double>(), (*plan)->target());
        EXPECT_DOUBLE_EQ(record.at("geometry").at("stop_price").get<double>(), (*plan)->stop());
    }
    EXPECT_EQ(written, plans.size());
}

// The toolbar's F: its menu pops up as the button is pressed, its "Fibonacci
// Retracement" entry arms the retracement (F shows active) and two clicks on
// the chart draw one; F stays marked until the cursor button is pressed.
TEST_F(ChartDrawingRoads, TheFibonacciButtonsMenuArmsARetracementThatTwoClicksDraw) {
    ReplayWorkspaceWindow* window = start_on(QStringLiteral("M1"));
    ASSERT_NE(window, nullptr) << (messages.empty() ? "" : messages.front());
    ovt_engine::OVTChartWidget& chart = *window->chart();
    drawing::DrawingScene& scene = drawings().drawing_scene();
    drawing::DrawingWorkspaceToolbar* toolbar = drawings().toolbar();
    ASSERT_NE(toolbar, nullptr);
    QToolButton* fibonacci = toolbar->category_buttons().at("Fibonacci");
    ASSERT_EQ(fibonacci->text(), "F");

    // The menu runs its own event loop from the press: the hand lifts the
    // button over it and then clicks the entry.
    QStringList entries;
    bool chosen = false;
    QTimer hand;
    hand.setInterval(10);
    QObject::connect(&hand, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr || !menu->isVisible()) return;
        hand.stop();
        QTest::mouseRelease(menu, Qt::LeftButton, Qt::NoModifier,
                            menu->mapFromGlobal(fibonacci->mapToGlobal(fibonacci->rect().center())));
        for (QAction* action : menu->actions()) {
            entries << action->text();
            if (!chosen && action->text().contains(QStringLiteral("Fibonacci Retracement"))) {
                chosen = true;
                QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
            }
        }
        if (!chosen) menu->close();
    });
    hand.start();
    QTest::mousePress(fibonacci, Qt::LeftButton, Qt::NoModifier, fibonacci->rect().center());
    hand.stop();
    QApplication::processEvents();
    ASSERT_TRUE(chosen) << "the press pops the menu with the retracement: " << entries.join(" | ").toStdString();
    EXPECT_TRUE(fibonacci->property("active").toBool()) << "F shows the armed tool";
    EXPECT_EQ(toolbar->active_tool_id(), std::optional<std::string>("fib_retracement"));

    const std::size_t before = scene.size();
    const int mid_y = chart.viewport_state.plot_top() + chart.viewport_state.plot_height() / 2;
    const QPoint low(chart.viewport_state.plot_left() + 200, mid_y + 60);
    const QPoint high(chart.viewport_state.plot_left() + 420, mid_y - 60);
    QTest::mouseClick(&chart, Qt::LeftButton, Qt::NoModifier, low);
    for (int step = 1; step <= 8; ++step) QTest::mouseMove(&chart, low + (high - low) * step / 8);
    QTest::mouseClick(&chart, Qt::LeftButton, Qt::NoModifier, high);
    QApplication::processEvents();
    ASSERT_EQ(scene.size(), before + 1) << "two clicks drew the retracement";
    EXPECT_EQ(scene.snapshot()->objects().back()->type_id(), "annotation.fibonacci_retracement");
    save_screen_shots(*window, "fibonacci_retracement_from_the_f_menu");
    // The active look follows the toolbar, not the chart: the finished drawing
    // leaves F marked until the cursor button is pressed.
    EXPECT_TRUE(fibonacci->property("active").toBool());
    QTest::mouseClick(toolbar->cursor_button(), Qt::LeftButton);
    EXPECT_FALSE(fibonacci->property("active").toBool());
    EXPECT_TRUE(toolbar->cursor_button()->property("active").toBool());
}

}  // namespace
}  // namespace tav::app
