// The replay workspace as a trader works it, on a temporary installation
// started through the launcher: moving the chart and its price window with
// the mouse, drawing with the mouse (a risk/reward plan, a trend line dragged
// out, a Fibonacci clicked next to a position's stop, a drawing moved by its
// line), resizing a pending order in its modify dialog and opening the user
// manual from the Help menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QStatusBar>
#include <cstdlib>
#include <cmath>
#include <fstream>

#include "ReplayWorkspaceRig.hpp"
#include "app/ShellTradingWorkspace.hpp"
#include "app/TerminalPanelWorkspaceTerminal.hpp"
#include "app/WorkspaceTradingPanel.hpp"
#include "app/app_style.hpp"
#include "trading/PositionManager.hpp"
#include "trading/Trade.hpp"
#include "trading/orders/PendingOrder.hpp"
#include "trading_ui/DraftOrderCard.hpp"
#include "trading_ui/FloatingControlPanel.hpp"
#include "app/WorkspaceDrawingTools.hpp"
#include "app/manual_resources.hpp"
#include "drawing/DrawingScene.hpp"
#include "drawing/FibonacciRetracement.hpp"
#include "drawing/RRTool.hpp"
#include "drawing/TrendLine.hpp"
#include "journal/ui/PendingOrderModifyDialog.hpp"
#include "support/WidgetEvents.hpp"

namespace tav::app {
namespace {

using namespace test_support;
using tav::test_support::send_double_click;
using tav::test_support::send_mouse_move;
using tav::test_support::send_wheel;

//! A steady rise: every minute a tenth of a pip above the last.
MinuteRow rising_minute(int i) {
    const double open = 1.0800 + 0.00001 * i;
    return {FIRST_MINUTE + std::chrono::minutes{i}, open, open + 0.00008, open - 0.00008, open + 0.00001};
}

//! Whether every candle in the chart's view lies inside its price window.
::testing::AssertionResult view_holds_its_candles(const ovt_engine::OVTChartWidget& chart) {
    const auto& candles = chart.model.candles();
    const auto count = static_cast<std::int64_t>(candles.size());
    const auto first = std::max<std::int64_t>(0, static_cast<std::int64_t>(chart.camera.visible_start));
    const auto last = std::min<std::int64_t>(count - 1, static_cast<std::int64_t>(chart.camera.visible_end));
    for (std::int64_t i = first; i <= last; ++i) {
        const auto& candle = candles[static_cast<std::size_t>(i)];
        if (candle.low < chart.camera.price_min || candle.high > chart.camera.price_max) {
            return ::testing::AssertionFailure() << "candle " << i << " (" << candle.low << " .. " << candle.high
                                                 << ") outside " << chart.camera.price_min << " .. "
                                                 << chart.camera.price_max;
        }
    }
    return ::testing::AssertionSuccess();
}

class WorkspaceWindowFlows : public ReplayWorkspaceRig {
protected:
    //! Starts the program on three days of `row_of` minutes and opens an M1
    //! replay at the second day, so a day of candles lies behind the cursor.
    ReplayWorkspaceWindow* open(const std::function<MinuteRow(int)>& row_of = minute) {
        write_minute_csv(candle_folder() / "EURUSD_2024-03-04_2024-03-06_M1.csv", 3, row_of);
        if (!start_application()) return nullptr;
        ReplayWorkspaceWindow* window = open_workspace(QStringLiteral("M1"), QDate(2024, 3, 5));
        if (window != nullptr) {
            window->resize(1600, 900);
            QApplication::processEvents();
            (void)window->chart()->grab();  // one painted frame, as a user sees on opening
        }
        return window;
    }
    [[nodiscard]] ShellTradingWorkspace& trading() { return *shell().replay_runtime->trading(); }
    [[nodiscard]] drawing::DrawingScene& scene() {
        return dynamic_cast<WorkspaceDrawingTools&>(*shell().shell_context.drawing).drawing_scene();
    }
    //! A Buy Limit ten pips under the market, drafted and confirmed; the order, or null.
    const trading::PendingOrder* place_buy_limit_under_the_market() {
        trading_ui::TradingWorkspace& workspace = trading().workspace();
        const auto snapshot = workspace.current_replay_market_snapshot();
        if (!snapshot || !snapshot->close() ||
            workspace.start_pending_order_draft(trading::PendingOrderType::BUY_LIMIT, *snapshot->close() - 0.0010) ==
                nullptr) {
            return nullptr;
        }
        workspace.confirm_draft_trade();
        const auto& orders = workspace.pending_order_manager().all_orders();
        return orders.size() == 1U ? orders.front().get() : nullptr;
    }
    //! A press, a move in six steps with the button held, and a release, as a hand drags.
    static void drag(QWidget& widget, QPoint from, QPoint to) {
        QTest::mousePress(&widget, Qt::LeftButton, Qt::NoModifier, from);
        for (int step = 1; step <= 6; ++step) {
            send_mouse_move(widget, QPointF(from) + QPointF(to - from) * step / 6.0, Qt::LeftButton);
        }
        QTest::mouseRelease(&widget, Qt::LeftButton, Qt::NoModifier, to);
    }
};

//! The chart pixel of a logical x and a price.
QPointF chart_pixel(ovt_engine::OVTChartWidget& chart, double logical, double price) {
    const ovt_engine::CoordinateMapper mapper = chart.coordinate_mapper();
    return {mapper.logical_to_screen_x(logical), mapper.price_to_screen_y(price)};
}

TEST_F(WorkspaceWindowFlows, ARightDragOnTheChartOrTheTimeAxisScrollsBackThroughTheReplayedCandles) {
    ReplayWorkspaceWindow* window = open();
    ASSERT_NE(window, nullptr) << (messages.empty() ? "" : messages.front());
    ovt_engine::OVTChartWidget& chart = *window->chart();
    for (const double y : {chart.viewport_state.plot_top() + 150.0, chart.viewport_state.workspace_bottom() + 10.0}) {
        SCOPED_TRACE(y);
        const double start = chart.camera.visible_start;
        const QPointF from(300, y);
        const QPointF to(900, y);
        QTest::mousePress(&chart, Qt::RightButton, Qt::NoModifier, from.toPoint());
        for (int step = 1; step <= 6; ++step) {
            send_mouse_move(chart, from + (to - from) * step / 6.0, Qt::RightButton);
        }
        QTest::mouseRelease(&chart, Qt::RightButton, Qt::NoModifier, to.toPoint());
        EXPECT_NEAR(chart.camera.visible_start, start - 600.0 / chart.camera.candle_spacing, 1e-6)
            << "dragging right shows earlier candles";
    }
    EXPECT_TRUE(chart.return_to_replay_button->isVisibleTo(&chart)) << "the view has left the replay cursor";
}

TEST_F(WorkspaceWindowFlows, TheAutomaticPriceWindowFitsTheCandlesAfterAZoomAndADoubleClickOnTheAxisRestoresIt) {
    ReplayWorkspaceWindow* window = open(rising_minute);
    ASSERT_NE(window, nullptr) << (messages.empty() ? "" : messages.front());
    ovt_engine::OVTChartWidget& chart = *window->chart();
    const QPointF inside(chart.viewport_state.plot_left() + 400.0, chart.viewport_state.plot_top() + 200.0);
    ASSERT_TRUE(view_holds_its_candles(chart));

    // Zooming out brings older, lower candles into the view: the window fits them.
    send_wheel(chart, inside, -4 * 120);
    (void)chart.grab();
    EXPECT_TRUE(view_holds_its_candles(chart));

    // So does a step of the replay.
    QTest::keyClick(&chart, Qt::Key_Right);
    ASSERT_TRUE(wait_until([&] { return !shell().replay_runtime->replay_shell->navigation().active(); }));
    (void)chart.grab();
    EXPECT_TRUE(view_holds_its_candles(chart));

    // Shift and the wheel make the window manual; a double click on the price axis hands it back.
    send_wheel(chart, inside, 3 * 120, Qt::ShiftModifier);
    (void)chart.grab();
    EXPECT_FALSE(view_holds_its_candles(chart)) << "the prices were zoomed in by hand";
    EXPECT_EQ(chart.camera.price_mode, ovt_engine::PriceCameraMode::MANUAL_SCALE);
    const QPointF axis(chart.viewport_state.plot_right() + 20.0, inside.y());
    QTest::mouseClick(&chart, Qt::LeftButton, Qt::NoModifier, axis.toPoint());
    send_double_click(chart, axis);
    QTest::mouseRelease(&chart, Qt::LeftButton, Qt::NoModifier, axis.toPoint());
    (void)chart.grab();
    EXPECT_EQ(chart.camera.price_mode, ovt_engine::PriceCameraMode::AUTO_SCALE);
    EXPECT_TRUE(view_holds_its_candles(chart));
}

// A long plan never has its stop above the entry: a second click above the
// entry places its target there, and the stop below at half the distance.
TEST_F(WorkspaceWindowFlows, ALongRiskRewardPlanIsNeverPlacedWithItsStopAboveTheEntry) {
    ReplayWorkspaceWindow* window = open();
    ASSERT_NE(window, nullptr) << (messages.empty() ? "" : messages.front());
    ovt_engine::OVTChartWidget& chart = *window->chart();
    auto* drawings = dynamic_cast<WorkspaceDrawingTools*>(shell().shell_context.drawing.get());
    ASSERT_NE(drawings, nullptr);
    ASSERT_TRUE(window->activate_drawing_workspace_tool("long_rr"));
    const QPoint entry = chart.rect().center();
    QTest::mouseClick(&chart, Qt::LeftButton, Qt::NoModifier, entry);

    const QPoint above = entry + QPoint(80, -40);
    QTest::mouseMove(&chart, above);
    QTest::mouseClick(&chart, Qt::LeftButton, Qt::NoModifier, above);
    ASSERT_EQ(drawings->drawing_scene().size(), 1U) << "a click above the entry places the plan";
    const auto* plan = dynamic_cast<const drawing::RRTool*>(drawings->drawing_scene().ordered().front().get());
    ASSERT_NE(plan, nullptr);
    EXPECT_LT(plan->stop(), plan->entry());
    EXPECT_GT(plan->target(), plan->entry());
    EXPECT_NEAR(plan->target(), chart.coordinate_mapper().screen_to_price_y(above.y()), 1e-5) << "at the click";
}

// A trend line dragged out with the tool is drawn from the press to the
// release, and it stays when the trader picks the next tool.
TEST_F(WorkspaceWindowFlows, ATrendLineDraggedOutWithTheToolStaysWhenTheNextToolIsChosen) {
    ReplayWorkspaceWindow* window = open();
    ASSERT_NE(window, nullptr) << (messages.empty() ? "" : messages.front());
    ovt_engine::OVTChartWidget& chart = *window->chart();
    ASSERT_TRUE(window->activate_drawing_workspace_tool("trendline"));
    const QPoint from(chart.viewport_state.plot_left() + 300, chart.viewport_state.plot_top() + 320);
    const QPoint to = from + QPoint(280, -150);
    drag(chart, from, to);
    ASSERT_TRUE(window->activate_drawing_workspace_tool("horizontal_line"));
    ASSERT_EQ(scene().size(), 1U) << "the dragged line is drawn";
    const auto* line = dynamic_cast<const drawing::TrendLine*>(scene().ordered().front().get());
    ASSERT_NE(line, nullptr);
    const drawing::TrendlineGeometry g = line->geometry();
    const QPointF start = chart_pixel(chart, g.start_time, g.start_price);
    const QPointF end = chart_pixel(chart, g.end_time, g.end_price);
    EXPECT_NEAR(start.x(), from.x(), 1.0);
    EXPECT_NEAR(start.y(), from.y(), 1.0);
    EXPECT_NEAR(end.x(), to.x(), 1.0);
    EXPECT_NEAR(end.y(), to.y(), 1.0);
}

// A tool armed in one workspace is not armed in the next one the program
// opens: a right drag there pans the chart instead of disarming a tool the
// trader never chose in that window.
TEST_F(WorkspaceWindowFlows, AToolArmedInOneWorkspaceIsNotArmedInTheNextAndARightDragThereStillPans) {
    ReplayWorkspaceWindow* first = open();
    ASSERT_NE(first, nullptr) << (messages.empty() ? "" : messages.front());
    ASSERT_TRUE(first->activate_drawing_workspace_tool("horizontal_line"));
    first->close();
    application.reset();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    ReplayWorkspaceWindow* window = open();
    ASSERT_NE(window, nullptr) << (messages.empty() ? "" : messages.front());
    auto& drawings = dynamic_cast<WorkspaceDrawingTools&>(*shell().shell_context.drawing);
    EXPECT_FALSE(drawings.drawing_mode_active());
    ASSERT_NE(drawings.toolbar(), nullptr);
    EXPECT_EQ(drawings.toolbar()->active_tool_id(), std::nullopt);
    ovt_engine::OVTChartWidget& chart = *window->chart();
    const double start = chart.camera.visible_start;
    const QPointF from(300, chart.viewport_state.plot_top() + 150.0);
    const QPointF to(900, from.y());
    QTest::mousePress(&chart, Qt::RightButton, Qt::NoModifier, from.toPoint());
    for (int step = 1; step <= 6; ++step) {
        send_mouse_move(chart, from + (to - from) * step / 6.0, Qt::RightButton);
    }
    QTest::mouseRelease(&chart, Qt::RightButton, Qt::NoModifier, to.toPoint());
    EXPECT_NEAR(chart.camera.visible_start, start - 600.0 / chart.camera.candle_spacing, 1e-6);
}

// With the Fibonacci tool armed, two clicks, the first 8 px from an open
// position's stop loss, draw the retracement: the stop is neither grabbed nor
// edited and no placement starts.
TEST_F(WorkspaceWindowFlows, AClickNextToAPositionsStopWithAToolArmedDrawsAndLeavesTheStop) {
    ReplayWorkspaceWindow* window = open();
    ASSERT_NE(window, nullptr) << (messages.empty() ? "" : messages.front());
    ovt_engine::OVTChartWidget& chart = *window->chart();
    auto* trading_panel = dynamic_cast<WorkspaceTradingPanel*>(window->control_panel_widget());
    ASSERT_NE(trading_panel, nullptr);
    trading_panel->panel().buy_button()->click();
    auto* card = dynamic_cast<trading_ui::DraftOrderCard*>(trading().services().draft_order_card());
    ASSERT_NE(card, nullptr);
    card->confirm_button()->click();
    trading_ui::TradingWorkspace& workspace = trading().workspace();
    ASSERT_EQ(workspace.position_manager().open_positions_view().size(), 1U) << (messages.empty() ? "" : messages.front());
    const trading::Trade& trade = *workspace.position_manager().open_positions_view().front();
    ASSERT_TRUE(trade.stop_loss);
    const double stop = *trade.stop_loss;
    (void)chart.grab();

    ASSERT_TRUE(window->activate_drawing_workspace_tool("fib_retracement"));
    const double stop_y = chart_pixel(chart, 0.0, stop).y();
    const int x = chart.viewport_state.plot_left() + 200;
    const QPoint first(x, static_cast<int>(std::lround(stop_y)) + 8);
    const QPoint second(x + 240, first.y() - 120);
    QTest::mouseClick(&chart, Qt::LeftButton, Qt::NoModifier, first);
    QTest::mouseMove(&chart, second);
    QTest::mouseClick(&chart, Qt::LeftButton, Qt::NoModifier, second);

    ASSERT_EQ(scene().size(), 1U) << "status: " << window->statusBar()->currentMessage().toStdString();
    EXPECT_NE(dynamic_cast<const drawing::FibonacciRetracement*>(scene().ordered().front().get()), nullptr);
    EXPECT_EQ(workspace.placement_mode(), trading_ui::PLACEMENT_NONE);
    EXPECT_FALSE(window->statusBar()->currentMessage().contains("Live Stop Loss"));
    EXPECT_DOUBLE_EQ(*workspace.position_manager().open_positions_view().front()->stop_loss, stop);
}

// A drawing that is not selected moves with a press on its line and a drag,
// without a click to select it first.
TEST_F(WorkspaceWindowFlows, AnUnselectedDrawingMovesWithTheDragThatGrabsIt) {
    ReplayWorkspaceWindow* window = open();
    ASSERT_NE(window, nullptr) << (messages.empty() ? "" : messages.front());
    ovt_engine::OVTChartWidget& chart = *window->chart();
    ASSERT_TRUE(window->activate_drawing_workspace_tool("trendline"));
    const QPoint a(chart.viewport_state.plot_left() + 200, chart.viewport_state.plot_top() + 300);
    const QPoint b = a + QPoint(300, -100);
    QTest::mouseClick(&chart, Qt::LeftButton, Qt::NoModifier, a);
    QTest::mouseMove(&chart, b);
    QTest::mouseClick(&chart, Qt::LeftButton, Qt::NoModifier, b);
    ASSERT_EQ(scene().size(), 1U);
    const drawing::DrawingObjectPtr item = scene().ordered().front();
    const auto& line = dynamic_cast<const drawing::TrendLine&>(*item);
    const drawing::TrendlineGeometry drawn = line.geometry();
    // A click on empty chart leaves it unselected.
    QTest::mouseClick(&chart, Qt::LeftButton, Qt::NoModifier, a + QPoint(0, 150));
    ASSERT_FALSE(item->selected());

    const QPoint grab = (a + b) / 2;
    const QPoint delta(60, 40);
    drag(chart, grab, grab + delta);
    const drawing::TrendlineGeometry moved = line.geometry();
    EXPECT_NEAR(chart_pixel(chart, moved.start_time, moved.start_price).x(),
                chart_pixel(chart, drawn.start_time, drawn.start_price).x() + delta.x(), 1.0);
    EXPECT_NEAR(chart_pixel(chart, moved.end_time, moved.end_price).y(),
                chart_pixel(chart, drawn.end_time, drawn.end_price).y() + delta.y(), 1.0);
    EXPECT_TRUE(item->selected()) << "the drag selected it";
}

TEST_F(WorkspaceWindowFlows, TheModifyDialogsRiskPercentFollowsTheQuantityAndSizesIt) {
    ReplayWorkspaceWindow* window = open();
    ASSERT_NE(window, nullptr) << (messages.empty() ? "" : messages.front());
    trading_ui::TradingWorkspace& workspace = trading().workspace();
    const trading::PendingOrder* placed = place_buy_limit_under_the_market();
    ASSERT_NE(placed, nullptr) << (messages.empty() ? "" : messages.front());
    const std::string order_id = placed->order_id();

    // What the user sees when changing the quantity, then the risk.
    struct Seen {
        double per_lot = 0.0;  // the risk of one lot at the dialog's entry and stop loss
        double risk_of_half_lot = -1.0;
        double risk_of_one_lot = -1.0;
        double lots_for_three_percent = -1.0;
    };
    const auto work = [](QDialog& shown, Seen& seen) {
        auto* dialog = qobject_cast<journal::PendingOrderModifyDialog*>(&shown);
        ASSERT_NE(dialog, nullptr);
        // An account of 10,000 USD; a EURUSD lot is 100,000 units.
        seen.per_lot = (dialog->entry_input->value() - dialog->sl_input->value()) * 100000.0 / 10000.0 * 100.0;
        dialog->lot_input->setValue(0.5);
        seen.risk_of_half_lot = dialog->risk_input->value();
        dialog->lot_input->setValue(1.0);
        seen.risk_of_one_lot = dialog->risk_input->value();
        dialog->risk_input->setValue(3 * seen.per_lot);
        seen.lots_for_three_percent = dialog->lot_input->value();
        dialog->buttons->button(QDialogButtonBox::Cancel)->click();
    };
    // The dialog opens from the chart's "Modify Pending Order" and from the terminal's row.
    Seen from_chart;
    QTimer::singleShot(0, [&] { work(*qobject_cast<QDialog*>(QApplication::activeModalWidget()), from_chart); });
    EXPECT_FALSE(workspace.modify_pending_order_interactively(order_id));
    Seen from_terminal;
    auto* terminal = dynamic_cast<TerminalPanelWorkspaceTerminal*>(window->terminal_panel());
    ASSERT_NE(terminal, nullptr);
    terminal->panel().set_dialog_runner([&](QDialog& dialog) { work(dialog, from_terminal); });
    terminal->panel().open_pending_order_modify_dialog(order_id,
                                                       *workspace.pending_order_manager().all_orders().front());
    for (const Seen& seen : {from_chart, from_terminal}) {
        ASSERT_GT(seen.per_lot, 0.0);
        EXPECT_NEAR(seen.risk_of_half_lot, 0.5 * seen.per_lot, 0.006);
        EXPECT_NEAR(seen.risk_of_one_lot, seen.per_lot, 0.006);
        EXPECT_NEAR(seen.lots_for_three_percent, 3.0, 0.006);
    }
}

// With a fixed spread of one pip, the panel's Spread readout shows the spread
// in force (the candle itself has none), and the terminal's Current Price of a
// short is the ask it closes at, the price its P/L uses.
TEST_F(WorkspaceWindowFlows, TheSpreadReadoutAndAShortsCurrentPriceFollowTheFixedSpread) {
    write_minute_csv(candle_folder() / "EURUSD_2024-03-04_2024-03-06_M1.csv", 3);
    ASSERT_TRUE(start_application());
    shell().startup_window->btn_new_simulation->click();
    setup_ui::SimulationSetupWindow* setup = shell().manager_window();
    ASSERT_NE(setup, nullptr);
    setup->library_dataset_combo->setCurrentIndex(setup->library_dataset_combo->findText("EURUSD", Qt::MatchContains));
    setup->btn_load_library_data->click();
    setup->start_date_edit->setDate(QDate(2024, 3, 5));
    setup->spread_fixed_radio->setChecked(true);
    setup->spread_input->setValue(1.0);
    ASSERT_TRUE(setup->btn_start_simulation->isEnabled());
    setup->btn_start_simulation->click();
    ReplayWorkspaceWindow* window = shell().workspace_window;
    ASSERT_NE(window, nullptr) << (messages.empty() ? "" : messages.front());
    auto* trading_panel = dynamic_cast<WorkspaceTradingPanel*>(window->control_panel_widget());
    ASSERT_NE(trading_panel, nullptr);
    trading_ui::FloatingControlPanel& panel = trading_panel->panel();
    QTest::keyClick(window->chart(), Qt::Key_Right);
    ASSERT_TRUE(wait_until([&] { return !shell().replay_runtime->replay_shell->navigation().active(); }));
    EXPECT_EQ(panel.spread_label()->text(), "Spread: 0.00010");

    trading_ui::TradingWorkspace& workspace = trading().workspace();
    const auto snapshot = workspace.current_replay_market_snapshot();
    ASSERT_TRUE(snapshot && snapshot->close());
    panel.fixed_sizing_radio()->click();
    panel.lot_size_input()->setValue(0.10);
    panel.sell_button()->click();
    auto* card = dynamic_cast<trading_ui::DraftOrderCard*>(trading().services().draft_order_card());
    ASSERT_NE(card, nullptr);
    card->confirm_button()->click();
    ASSERT_EQ(workspace.position_manager().open_positions_view().size(), 1U) << (messages.empty() ? "" : messages.front());
    EXPECT_NEAR(workspace.position_manager().open_positions_view().front()->entry_price, *snapshot->close(), 1e-9)
        << "a short opens at the bid";

    auto* terminal = dynamic_cast<TerminalPanelWorkspaceTerminal*>(window->terminal_panel());
    ASSERT_NE(terminal, nullptr);
    workspace.refresh_terminal_panel();
    QTableWidget& table = *terminal->panel().trade_table();
    int column = -1;
    for (int c = 0; c < table.columnCount(); ++c) {
        if (table.horizontalHeaderItem(c) != nullptr && table.horizontalHeaderItem(c)->text() == "Current Price") column = c;
    }
    ASSERT_GE(column, 0);
    ASSERT_EQ(table.rowCount(), 1);
    ASSERT_NE(table.item(0, column), nullptr);
    EXPECT_EQ(table.item(0, column)->text().toStdString(), price(*snapshot->close() + 0.0001)) << "the ask";
}

// Collapsed and expanded where the window put it, the trading panel keeps its
// right edge left of the price axis; placed by the user, it keeps the user's
// place through a collapse, an expand and a resize of the window.
TEST_F(WorkspaceWindowFlows, CollapseExpandAndResizesKeepThePanelsPlace) {
    ReplayWorkspaceWindow* window = open();
    ASSERT_NE(window, nullptr) << (messages.empty() ? "" : messages.front());
    auto* frame = window->control_panel_widget();
    auto* trading_panel = dynamic_cast<WorkspaceTradingPanel*>(frame);
    ASSERT_NE(trading_panel, nullptr);
    trading_ui::FloatingControlPanel& panel = trading_panel->panel();
    const ovt_engine::OVTChartWidget& chart = *window->chart();
    const int axis_left = chart.mapToGlobal(QPoint(chart.width() - chart.viewport_state.right_axis_width, 0)).x();
    const int right_edge = frame->frameGeometry().right();
    EXPECT_LT(right_edge, axis_left);

    for (int click = 0; click < 2; ++click) {
        panel.collapse_button()->click();
        QApplication::processEvents();
        EXPECT_EQ(panel.is_collapsed(), click == 0);
        EXPECT_EQ(frame->frameGeometry().right(), right_edge) << "collapsed: " << panel.is_collapsed();
        EXPECT_FALSE(window->control_panel_position_initialized());
    }

    const QRect area = window->control_panel_movement_rect();
    const QPoint mine = area.topLeft() + QPoint(200, 160);
    frame->move(mine);
    QApplication::processEvents();
    panel.collapse_button()->click();
    QApplication::processEvents();
    EXPECT_EQ(frame->pos(), mine);
    panel.collapse_button()->click();
    QApplication::processEvents();
    EXPECT_EQ(frame->pos(), mine);
    window->resize(1400, 860);
    QApplication::processEvents();
    EXPECT_EQ(frame->pos(), mine);
}

//! The chart's price axis on the screen.
QRect price_axis(const ovt_engine::OVTChartWidget& chart) {
    const int width = chart.viewport_state.right_axis_width;
    return {chart.mapToGlobal(QPoint(chart.width() - width, 0)), QSize(width, chart.height())};
}

//! The window's menu entry with `text`.
QAction* menu_entry(QWidget& window, const QString& text) {
    for (QAction* action : window.findChildren<QAction*>()) {
        if (action->text() == text) return action;
    }
    return nullptr;
}

// The trader puts the panel beside the prices; the window shrinks to 1280 x
// 720: the panel stays inside the window and off the price axis. "Reset
// Workspace Layout..." (answered Reset) puts it back where the window places it.
// (The offscreen screen is 800 px wide, too narrow for a hand's drag of the
// header there; the panel is put in place as the header drag puts it, by a move.)
TEST_F(WorkspaceWindowFlows, AMovedPanelStaysInsideAndOffThePricesThroughAResizeAndTheResetPutsItBack) {
    ReplayWorkspaceWindow* window = open();
    ASSERT_NE(window, nullptr) << (messages.empty() ? "" : messages.front());
    QWidget& frame = *window->control_panel_widget();
    const ovt_engine::OVTChartWidget& chart = *window->chart();
    const QPoint beside_prices(price_axis(chart).left() - 40 - frame.width(),
                               window->control_panel_movement_rect().top() + 260);
    frame.move(beside_prices);
    QApplication::processEvents();
    ASSERT_TRUE(window->control_panel_position_initialized());

    window->resize(1280, 720);
    QApplication::processEvents();
    EXPECT_TRUE(window->control_panel_movement_rect().contains(frame.frameGeometry()))
        << "the panel hangs outside the window";
    EXPECT_FALSE(frame.frameGeometry().intersects(price_axis(chart))) << "the panel covers the prices";

    QAction* reset = menu_entry(*window, QStringLiteral("Reset Workspace Layout..."));
    ASSERT_NE(reset, nullptr);
    QTimer::singleShot(0, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            for (QAbstractButton* button : box->buttons()) {
                if (button->text() == "Reset") button->click();
            }
        }
    });
    reset->trigger();
    QApplication::processEvents();
    EXPECT_EQ(window->statusBar()->currentMessage(), "Workspace layout restored");
    EXPECT_FALSE(window->control_panel_position_initialized());
    const QRect client = window->geometry();
    const int right = std::min(client.right() - CONTROL_PANEL_RIGHT_OFFSET, price_axis(chart).left() - CONTROL_PANEL_AXIS_GAP);
    EXPECT_EQ(frame.pos(), QPoint(right - frame.width(), client.top() + CONTROL_PANEL_TOP_OFFSET)) << "the window's place";
}

// A modal file dialog that opens over the panel is never covered by it: the
// panel steps aside while the dialog is open and comes back where it was.
TEST_F(WorkspaceWindowFlows, TheSaveDialogIsNotCoveredByThePanel) {
    ReplayWorkspaceWindow* window = open();
    ASSERT_NE(window, nullptr) << (messages.empty() ? "" : messages.front());
    window->move(0, 0);
    window->resize(1024, 700);
    QApplication::processEvents();
    QWidget& frame = *window->control_panel_widget();
    // The trader keeps the panel in the middle of the window, where dialogs open.
    const QPoint middle = window->geometry().center() - QPoint(frame.width() / 2, frame.height() / 2);
    frame.move(middle);
    QApplication::processEvents();
    QAction* save = menu_entry(*window, QStringLiteral("Save Simulation"));
    ASSERT_NE(save, nullptr);

    bool dialog_seen = false;
    bool covered = false;
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [&, poll] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible()) return;
        // Once the dialog has had a turn of its own event loop.
        if (!dialog_seen) {
            dialog_seen = true;
            return;
        }
        poll->stop();
        poll->deleteLater();
        covered = frame.isVisible() && frame.frameGeometry().intersects(dialog->frameGeometry());
        dialog->reject();
    });
    poll->start();
    save->trigger();
    QApplication::processEvents();
    ASSERT_TRUE(dialog_seen);
    EXPECT_FALSE(covered);
    EXPECT_TRUE(frame.isVisible()) << "back once the dialog closed";
    EXPECT_EQ(frame.pos(), middle);
    EXPECT_TRUE(window->control_panel_toggle_action()->isChecked());
}

// The order's Confirm card is never left under the trading panel. A panel the
// trader keeps over the middle of the chart steps aside, inside the window,
// when a draft's card opens there, and comes back when the card closes; a
// panel beside the prices that a smaller window brings over the open card
// steps aside too.
TEST_F(WorkspaceWindowFlows, ThePanelStepsAsideForTheConfirmCard) {
    ReplayWorkspaceWindow* window = open();
    ASSERT_NE(window, nullptr) << (messages.empty() ? "" : messages.front());
    trading_ui::DraftOrderCard::forget_last_position();  // the card opens in the chart's middle
    QWidget& frame = *window->control_panel_widget();
    trading_ui::FloatingControlPanel& panel = dynamic_cast<WorkspaceTradingPanel&>(frame).panel();
    auto* card = dynamic_cast<trading_ui::DraftOrderCard*>(trading().services().draft_order_card());
    ASSERT_NE(card, nullptr);
    const ovt_engine::OVTChartWidget& chart = *window->chart();
    const auto card_rect = [&] { return QRect(card->mapToGlobal(QPoint(0, 0)), card->size()); };
    const auto expect_beside_the_card = [&](const char* when) {
        ASSERT_TRUE(card->isVisible()) << when;
        EXPECT_TRUE(frame.isVisible()) << when;
        EXPECT_FALSE(frame.frameGeometry().intersects(card_rect())) << when << ": the card's buttons are covered";
        EXPECT_TRUE(window->control_panel_movement_rect().contains(frame.frameGeometry())) << when;
        EXPECT_TRUE(window->control_panel_toggle_action()->isChecked()) << when;
    };

    const QPoint middle = chart.mapToGlobal(chart.rect().center()) - QPoint(frame.width() / 2, frame.height() / 2);
    frame.move(middle);
    QApplication::processEvents();
    panel.buy_button()->click();
    QApplication::processEvents();
    expect_beside_the_card("the card opened under the panel");
    QTest::mouseClick(card->cancel_button(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(card->isVisible());
    EXPECT_EQ(frame.pos(), middle) << "back where the trader keeps it";

    const QPoint beside_prices(price_axis(chart).left() - 40 - frame.width(),
                               window->control_panel_movement_rect().top() + 120);
    frame.move(beside_prices);
    QApplication::processEvents();
    panel.buy_button()->click();
    QApplication::processEvents();
    ASSERT_TRUE(card->isVisible());
    ASSERT_FALSE(frame.frameGeometry().intersects(card_rect())) << "apart before the resize";
    window->resize(1024, 700);
    QApplication::processEvents();
    expect_beside_the_card("after the resize");
    QTest::mouseClick(card->cancel_button(), Qt::LeftButton);
    QApplication::processEvents();
}

// In a small window the trading panel covers the right of the chart: a following
// replay keeps its newest candle left of it, and playing on keeps it there.
TEST_F(WorkspaceWindowFlows, InASmallWindowTheNewestCandleStaysLeftOfThePanel) {
    ReplayWorkspaceWindow* window = open();
    ASSERT_NE(window, nullptr) << (messages.empty() ? "" : messages.front());
    window->resize(1280, 720);
    QApplication::processEvents();
    QApplication::processEvents();
    const ovt_engine::OVTChartWidget& chart = *window->chart();
    const QWidget& frame = *window->control_panel_widget();
    ASSERT_TRUE(frame.isVisible());
    const auto newest_right = [&] {
        const double cursor = static_cast<double>(chart.playback_controller.current_index());
        const double x = chart.viewport_state.plot_left() +
                         (cursor + 1.0 - chart.camera.visible_start) * chart.camera.candle_spacing;
        return chart.mapToGlobal(QPoint(static_cast<int>(x), 0)).x();
    };
    EXPECT_GT(chart.covered_plot_right(), 0) << "the panel is over the plot";
    EXPECT_LT(newest_right(), frame.frameGeometry().left()) << "at once";
    auto* trading_panel = dynamic_cast<WorkspaceTradingPanel*>(window->control_panel_widget());
    ASSERT_NE(trading_panel, nullptr);
    trading_ui::FloatingControlPanel& panel = trading_panel->panel();
    ShellReplayRuntime& runtime = *shell().replay_runtime;
    const std::size_t from = runtime.candle_step->source_cursor_bar();
    panel.speed_selector()->setCurrentText(QString::fromUtf8("\u26A1 MAX"));
    panel.play_button()->click();
    ASSERT_TRUE(wait_until([&] { return runtime.candle_step->source_cursor_bar() > from + 300; }));
    panel.play_button()->click();
    QApplication::processEvents();
    EXPECT_LT(newest_right(), frame.frameGeometry().left()) << "after playing";
    window->resize(1920, 1080);
    QApplication::processEvents();
    EXPECT_LT(newest_right(), frame.frameGeometry().left()) << "in a large window";
}

//! Flat at 1.08000 but for the bar of 00:05 on the second day, whose low dips 12 pips.
MinuteRow dipping_minute(int i) {
    const double low = i == 1445 ? 1.0788 : 1.07995;
    return {FIRST_MINUTE + std::chrono::minutes{i}, 1.0800, 1.08005, low, 1.0800};
}

TEST_F(WorkspaceWindowFlows, ABuyLimitTouchedByABarsLowFillsAtItsOwnPriceOnThatBar) {
    if (std::getenv("TAV_WORKSPACE_SHOTS") != nullptr) qApp->setStyleSheet(app_style());
    ReplayWorkspaceWindow* window = open(dipping_minute);
    ASSERT_NE(window, nullptr) << (messages.empty() ? "" : messages.front());
    trading_ui::TradingWorkspace& workspace = trading().workspace();
    ASSERT_NE(workspace.create_pending_order(trading::PendingOrderType::BUY_LIMIT, 1.0795), nullptr)
        << (messages.empty() ? "" : messages.front());
    const auto filled = [&] { return !workspace.position_manager().open_positions_view().empty(); };
    for (int step = 0; step < 10 && !filled(); ++step) {
        QTest::keyClick(window->chart(), Qt::Key_Right);
        ASSERT_TRUE(wait_until([&] { return !shell().replay_runtime->replay_shell->navigation().active(); }));
    }
    ASSERT_TRUE(filled()) << "the bar's low went through the limit";
    const trading::Trade& trade = *workspace.position_manager().open_positions_view().front();
    EXPECT_DOUBLE_EQ(trade.entry_price, 1.0795) << "filled at its own price, not at the close";
    EXPECT_EQ(trade.entry_time, FIRST_MINUTE + std::chrono::minutes{1445}) << "on the bar that touched it";
    // For the record, as the trader sees it (run under a real display).
    if (const char* folder = std::getenv("TAV_WORKSPACE_SHOTS")) {
        for (const QSize& size : {QSize(1920, 1080), QSize(1280, 720)}) {
            window->showNormal();
            window->resize(size);
            QTest::qWait(300);
            if (QScreen* screen = QGuiApplication::primaryScreen()) {
                screen->grabWindow(0).save(QStringLiteral("%1/pending_fill_%2x%3.png")
                                               .arg(QString::fromUtf8(folder))
                                               .arg(size.width())
                                               .arg(size.height()));
            }
        }
        qApp->setStyleSheet(QString());
    }
}

// A double-click on a pending order's stop line places that stop live, as a
// double-click on a position's line does: the line follows the pointer, the
// next click asks in "Modify Pending Order" with the stop where the click was,
// and Apply gives the order that stop. Escape ends such an edit unchanged.
TEST_F(WorkspaceWindowFlows, ADoubleClickOnAPendingOrdersStopLinePlacesTheStopLive) {
    ReplayWorkspaceWindow* window = open();
    ASSERT_NE(window, nullptr) << (messages.empty() ? "" : messages.front());
    ovt_engine::OVTChartWidget& chart = *window->chart();
    const trading::PendingOrder* placed = place_buy_limit_under_the_market();
    ASSERT_NE(placed, nullptr) << (messages.empty() ? "" : messages.front());
    const trading::PendingOrder& order = *placed;
    ASSERT_TRUE(order.stop_loss);
    const double stop = *order.stop_loss;
    (void)chart.grab();
    const int x = chart.viewport_state.plot_left() + 300;
    const auto at = [&](double price) {
        return QPoint(x, static_cast<int>(std::lround(chart_pixel(chart, 0.0, price).y())));
    };
    const auto shown_stop = [&]() -> std::optional<double> {
        for (const auto& overlay : chart.pending_order_overlays()) {
            if (overlay.order_id == order.order_id()) return overlay.stop_loss;
        }
        return std::nullopt;
    };

    const QString placing = QStringLiteral("Click chart to place the Buy Limit Stop Loss. Esc or right-click cancels.");

    // Escape ends a live edit and the order keeps its stop.
    QTest::mouseDClick(&chart, Qt::LeftButton, Qt::NoModifier, at(stop));
    ASSERT_EQ(window->statusBar()->currentMessage(), placing);
    send_mouse_move(chart, at(stop - 0.0004));
    QTest::keyClick(&chart, Qt::Key_Escape);
    send_mouse_move(chart, at(stop - 0.0006));
    EXPECT_EQ(order.stop_loss, stop);
    EXPECT_EQ(shown_stop(), stop) << "the line stays once the edit ended";

    QTest::mouseDClick(&chart, Qt::LeftButton, Qt::NoModifier, at(stop));
    ASSERT_EQ(window->statusBar()->currentMessage(), placing);
    const double target = stop - 0.0005;
    send_mouse_move(chart, at(target));
    ASSERT_TRUE(shown_stop());
    EXPECT_NEAR(*shown_stop(), target, 0.00003) << "the line follows the pointer";
    std::optional<double> asked;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<journal::PendingOrderModifyDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        asked = dialog->sl_input->value();
        dialog->buttons->button(QDialogButtonBox::Apply)->click();
    });
    QTest::mouseClick(&chart, Qt::LeftButton, Qt::NoModifier, at(target));
    ASSERT_TRUE(asked) << "no Modify Pending Order";
    EXPECT_NEAR(*asked, target, 0.00003);
    ASSERT_TRUE(order.stop_loss);
    EXPECT_DOUBLE_EQ(*order.stop_loss, *asked);
    EXPECT_EQ(shown_stop(), order.stop_loss);
}

//! The desktop's launcher as xdg-open behaves: it takes every file it is handed.
class RecordingLauncher final : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> opened;
    Q_INVOKABLE void open(const QUrl& url) { opened.push_back(url); }
};

//! Sets environment variables for one scope and puts the old values back.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const std::vector<std::pair<const char*, QString>>& values) {
        for (const auto& [name, value] : values) {
            saved_.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
            qputenv(name, value.toUtf8());
        }
    }
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                qputenv(name, *value);
            } else {
                qunsetenv(name);
            }
        }
    }

private:
    std::vector<std::pair<const char*, std::optional<QByteArray>>> saved_;
};

// Help > User Manual on a desktop whose launcher takes the file whatever it
// is: with no application for PDF files the trader is told where the manual
// is (and nothing is launched); once a viewer is installed the manual opens.
TEST_F(WorkspaceWindowFlows, WithoutAPdfViewerHelpUserManualSaysWhereTheManualIs) {
    ReplayWorkspaceWindow* window = open();
    ASSERT_NE(window, nullptr) << (messages.empty() ? "" : messages.front());
    QTemporaryDir desktop;
    const auto folder = [&desktop](const char* name) { return desktop.filePath(QString::fromLatin1(name)); };
    const ScopedEnvironment environment({{"XDG_DATA_HOME", folder("home")},
                                         {"XDG_DATA_DIRS", folder("system")},
                                         {"XDG_CONFIG_HOME", folder("config")},
                                         {"XDG_CONFIG_DIRS", folder("etc")}});
    RecordingLauncher launcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &launcher, "open");
    QAction* manual = nullptr;
    for (QAction* action : window->findChildren<QAction*>()) {
        if (action->text() == "User Manual") manual = action;
    }
    ASSERT_NE(manual, nullptr);
    const auto choose_manual = [manual] {
        QString said;
        QTimer::singleShot(0, [&said] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                said = box->text();
                box->accept();
            }
        });
        manual->trigger();
        QApplication::processEvents();
        return said;
    };
    const auto installed = find_user_manual();
    ASSERT_TRUE(installed);

    EXPECT_EQ(choose_manual().toStdString(),
              "No application on this computer opens PDF files. The Tavrello User Manual is at " +
                  installed->string() + ".");
    EXPECT_TRUE(launcher.opened.empty());

    fs::create_directories(fs::path(folder("system").toStdString()) / "applications");
    std::ofstream(fs::path(folder("system").toStdString()) / "applications" / "viewer.desktop")
        << "[Desktop Entry]\nType=Application\nName=Viewer\nExec=viewer %f\nMimeType=application/pdf;\n";
    EXPECT_EQ(choose_manual(), QString()) << "nothing to say";
    ASSERT_EQ(launcher.opened.size(), 1U);
    EXPECT_EQ(launcher.opened.front().toLocalFile().toStdString(), installed->string());
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

TEST_F(WorkspaceWindowFlows, HelpUserManualOpensTheManualInstalledBesideTheProgram) {
    ReplayWorkspaceWindow* window = open();
    ASSERT_NE(window, nullptr) << (messages.empty() ? "" : messages.front());
    // The desktop is asked through the real look-up; the opener only records.
    struct RecordingHelp final : WorkspaceHelpPort {
        bool open_user_manual() override {
            return app::open_user_manual([this](const std::string& path) {
                opened.push_back(path);
                return true;
            });
        }
        std::vector<std::string> opened;
    };
    auto help = std::make_shared<RecordingHelp>();
    shell().shell_context.help = help;
    QAction* manual = nullptr;
    for (QAction* action : window->findChildren<QAction*>()) {
        if (action->text() == "User Manual") manual = action;
    }
    ASSERT_NE(manual, nullptr);
    manual->trigger();
    ASSERT_EQ(help->opened.size(), 1U) << (messages.empty() ? "" : messages.front());
    const fs::path opened(help->opened.front());
    EXPECT_EQ(opened.filename(), "Tavrello_User_Manual.pdf");
    EXPECT_EQ(opened.parent_path(), fs::canonical("/proc/self/exe").parent_path()) << "beside the program";
    std::ifstream file(opened, std::ios::binary);
    std::string head(5, '\0');
    file.read(head.data(), 5);
    EXPECT_EQ(head, "%PDF-");
}

}  // namespace
}  // namespace tav::app

#include "WorkspaceWindowFlowsTest.moc"
