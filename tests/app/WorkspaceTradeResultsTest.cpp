// The trading results of the replay workspace as a trader reads them, on a
// temporary installation started through the launcher: where a short's levels
// close it under a spread, the History tab while trades close under it, the
// size of a risk-sized draft and the Lots box after an order.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <cstdlib>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "setup/ui/SimulationSetupWindow.hpp"

#include "ReplayWorkspaceRig.hpp"
#include "app/ShellReplayRuntime.hpp"
#include "app/ShellTradingWorkspace.hpp"
#include "app/TerminalPanelWorkspaceTerminal.hpp"
#include "app/WorkspaceTradingPanel.hpp"
#include "app/app_style.hpp"
#include "journal/ui/TerminalHistoryTab.hpp"
#include "journal/ui/TerminalPanel.hpp"
#include "trading/PositionManager.hpp"
#include "trading/Trade.hpp"
#include "trading_ui/DraftOrderCard.hpp"
#include "trading_ui/FloatingControlPanel.hpp"
#include "support/WidgetEvents.hpp"
#include "ovt_engine/widgets/OVTChartWidget.hpp"

namespace tav::app {
namespace {

using namespace test_support;

//! Minutes from 2024-03-05 00:00, where the replays below start.
constexpr int REPLAY_START = 1440;
constexpr double LEVEL = 1.08000;

//! A flat market at 1.08000 with its marks: `lows` and `highs` give the
//! low or high of single minutes counted from the replay's start.
struct FlatMarket {
    std::map<int, double> lows;
    std::map<int, double> highs;

    [[nodiscard]] MinuteRow operator()(int i) const {
        MinuteRow row{FIRST_MINUTE + std::chrono::minutes{i}, LEVEL, LEVEL + 0.00004, LEVEL - 0.00004, LEVEL};
        if (const auto low = lows.find(i - REPLAY_START); low != lows.end()) row.low = low->second;
        if (const auto high = highs.find(i - REPLAY_START); high != highs.end()) row.high = high->second;
        return row;
    }
};

class WorkspaceTradeResults : public ReplayWorkspaceRig {
protected:
    //! Starts the program on three days of `market` and opens an M1 replay at
    //! the second day, with a fixed spread of `spread_pips` when it is given
    //! and whatever else `configure` sets in the setup window.
    ReplayWorkspaceWindow* open(const std::function<MinuteRow(int)>& market, std::optional<double> spread_pips,
                                const std::function<void(setup_ui::SimulationSetupWindow&)>& configure = {}) {
        write_minute_csv(candle_folder() / "EURUSD_2024-03-04_2024-03-06_M1.csv", 3, market);
        if (!start_application()) return nullptr;
        shell().startup_window->btn_new_simulation->click();
        setup_ui::SimulationSetupWindow* setup = shell().manager_window();
        if (setup == nullptr) return nullptr;
        setup->library_dataset_combo->setCurrentIndex(
            setup->library_dataset_combo->findText("EURUSD", Qt::MatchContains));
        setup->btn_load_library_data->click();
        setup->start_date_edit->setDate(QDate(2024, 3, 5));
        if (spread_pips) {
            setup->spread_fixed_radio->setChecked(true);
            setup->spread_input->setValue(*spread_pips);
        }
        if (configure) configure(*setup);
        if (!setup->btn_start_simulation->isEnabled()) return nullptr;
        setup->btn_start_simulation->click();
        ReplayWorkspaceWindow* window = shell().workspace_window;
        if (window != nullptr) {
            window->resize(1600, 900);
            QApplication::processEvents();
        }
        return window;
    }

    //! With TAV_WORKSPACE_SHOTS naming a folder (under a real display), the
    //! screen at 1920 x 1080 and 1280 x 720, for the record.
    void screen_shots(const std::string& name) {
        const char* folder = std::getenv("TAV_WORKSPACE_SHOTS");
        QScreen* screen = QGuiApplication::primaryScreen();
        if (folder == nullptr || screen == nullptr) return;
        ReplayWorkspaceWindow* window = shell().workspace_window;
        const QSize before = window->size();
        qApp->setStyleSheet(app_style());
        for (const QSize size : {QSize(1920, 1080), QSize(1280, 720)}) {
            window->showNormal();
            window->setGeometry(QRect(QPoint(0, 0), size));
            QTest::qWait(300);
            const QString file = QString::fromStdString(fmt::format("{}/{}_{}x{}.png", folder, name, size.width(),
                                                                    size.height()));
            screen->grabWindow(0).save(file);
        }
        window->resize(before);
        qApp->setStyleSheet(QString());
        QApplication::processEvents();
    }

    [[nodiscard]] ShellTradingWorkspace& trading() { return *shell().replay_runtime->trading(); }
    [[nodiscard]] trading_ui::FloatingControlPanel& panel() {
        return dynamic_cast<WorkspaceTradingPanel*>(shell().workspace_window->control_panel_widget())->panel();
    }
    [[nodiscard]] journal::TerminalPanel& terminal() {
        return dynamic_cast<TerminalPanelWorkspaceTerminal*>(shell().workspace_window->terminal_panel())->panel();
    }
    [[nodiscard]] std::size_t cursor() const { return application->shell().replay_runtime->candle_step->source_cursor_bar(); }

    //! Next Candle from the chart's key, waited out.
    void next_candle() {
        QTest::keyClick(shell().workspace_window->chart(), Qt::Key_Right);
        ASSERT_TRUE(wait_until([&] { return !shell().replay_runtime->replay_shell->navigation().active(); }));
    }
    //! Next Candle until the cursor shows the minute `minute` of the replay.
    void next_candles_to(int minute) {
        while (static_cast<int>(cursor()) - 1 < REPLAY_START + minute) {
            ASSERT_NO_FATAL_FAILURE(next_candle());
        }
    }

    [[nodiscard]] const trading::PositionManager& book() { return trading().workspace().position_manager(); }

    //! SELL or BUY on the panel at a fixed size, confirmed on the draft card;
    //! `opened` is the position it opened.
    void market_order(bool sell, double lots, std::shared_ptr<trading::Trade>& opened) {
        const std::size_t before = book().open_position_count();
        panel().fixed_sizing_radio()->click();
        panel().lot_size_input()->setValue(lots);
        (sell ? panel().sell_button() : panel().buy_button())->click();
        auto* card = dynamic_cast<trading_ui::DraftOrderCard*>(trading().services().draft_order_card());
        ASSERT_NE(card, nullptr);
        QTest::mouseClick(card->confirm_button(), Qt::LeftButton);
        ASSERT_EQ(book().open_position_count(), before + 1) << (messages.empty() ? "" : messages.front());
        opened = book().open_positions_view().back();
    }

    //! Clicks the terminal's History tab, as the trader does.
    void show_history_tab() {
        QTabBar* bar = terminal().tabs()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(1).center());
        ASSERT_EQ(terminal().tabs()->currentIndex(), 1);
    }

    //! The History table's text in `row` under the column titled `title`.
    [[nodiscard]] std::string history_cell(int row, const QString& title) {
        auto* table = terminal().tabs()->findChild<QTableWidget*>("history_table");
        if (table == nullptr || row >= table->rowCount()) return "<no row>";
        for (int c = 0; c < table->columnCount(); ++c) {
            if (table->horizontalHeaderItem(c) != nullptr && table->horizontalHeaderItem(c)->text() == title) {
                return table->item(row, c) != nullptr ? table->item(row, c)->text().toStdString() : "<empty>";
            }
        }
        return "<no column>";
    }
    [[nodiscard]] int history_rows() {
        auto* table = terminal().tabs()->findChild<QTableWidget*>("history_table");
        return table != nullptr ? table->rowCount() : -1;
    }
};

// Under a fixed spread of one pip a short is bought back at the ask, one pip
// above the bid candles: its take profit 20 pips below the entry closes when
// the ask's low reaches it, not when the bid's does, and its stop loss as soon
// as the ask's high reaches it, a candle before the bid's. Both fill at the
// level; the History tab, shown all along, lists each close as it happens.
TEST_F(WorkspaceTradeResults, UnderASpreadAShortsTargetAndStopCloseWhereTheAskMeetsThem) {
    FlatMarket market;
    market.lows = {{10, 1.07800}, {15, 1.07790}};
    market.highs = {{30, 1.08190}, {35, 1.08200}};
    ASSERT_NE(open(std::cref(market), 1.0), nullptr) << (messages.empty() ? "" : messages.front());
    ASSERT_NO_FATAL_FAILURE(show_history_tab());

    ASSERT_NO_FATAL_FAILURE(next_candles_to(1));
    std::shared_ptr<trading::Trade> first;
    ASSERT_NO_FATAL_FAILURE(market_order(true, 0.10, first));
    ASSERT_EQ(first->take_profit, 1.07800);

    ASSERT_NO_FATAL_FAILURE(next_candles_to(10));
    EXPECT_TRUE(first->is_open()) << "the bid's low touches the target; the ask stays a pip above it";
    screen_shots("short_take_profit_touched_by_the_bid");
    ASSERT_NO_FATAL_FAILURE(next_candles_to(15));
    EXPECT_FALSE(first->is_open());
    ASSERT_EQ(history_rows(), 1);
    EXPECT_EQ(history_cell(0, "Close Time"), "2024-03-05 00:15");
    EXPECT_EQ(history_cell(0, "Exit"), "1.07800");
    EXPECT_EQ(history_cell(0, "Close Reason"), "TP");
    screen_shots("short_take_profit_under_spread");

    ASSERT_NO_FATAL_FAILURE(next_candles_to(20));
    std::shared_ptr<trading::Trade> second;
    ASSERT_NO_FATAL_FAILURE(market_order(true, 0.10, second));
    ASSERT_EQ(second->stop_loss, 1.08200);
    ASSERT_NO_FATAL_FAILURE(next_candles_to(29));
    EXPECT_TRUE(second->is_open());
    ASSERT_NO_FATAL_FAILURE(next_candles_to(30));
    EXPECT_FALSE(second->is_open()) << "the ask's high reaches the stop a candle before the bid's";
    ASSERT_EQ(history_rows(), 2);
    EXPECT_EQ(history_cell(0, "Close Time"), "2024-03-05 00:30");
    EXPECT_EQ(history_cell(0, "Exit"), "1.08200");
    EXPECT_EQ(history_cell(0, "Close Reason"), "SL");
}

// A position stopped out by a Next Candle while the History tab is shown
// appears there at once, with the metric bar and the record count, without
// switching tabs.
TEST_F(WorkspaceTradeResults, TheHistoryTabShowsATradeClosedWhileItIsShown) {
    FlatMarket market;
    market.lows = {{6, 1.07800}};
    ASSERT_NE(open(std::cref(market), std::nullopt), nullptr) << (messages.empty() ? "" : messages.front());
    ASSERT_NO_FATAL_FAILURE(show_history_tab());
    ASSERT_NO_FATAL_FAILURE(next_candles_to(1));
    std::shared_ptr<trading::Trade> position;
    ASSERT_NO_FATAL_FAILURE(market_order(false, 5.0, position));
    ASSERT_EQ(position->stop_loss, 1.07800);

    ASSERT_NO_FATAL_FAILURE(next_candles_to(6));
    ASSERT_EQ(book().open_position_count(), 0u);
    ASSERT_EQ(history_rows(), 1);
    EXPECT_EQ(history_cell(0, "Close Reason"), "SL");
    EXPECT_EQ(history_cell(0, "Close Time"), "2024-03-05 00:06");
    EXPECT_EQ(history_cell(0, "Net P/L"), "USD -1,000.00");
    const journal::TerminalHistoryTab& history = terminal().history_tab();
    EXPECT_EQ(history.count_label()->text(), "1 of 1 records");
    EXPECT_EQ(history.metric_labels()[0]->text(), "Total Trades\n1");
}

// 1 % of 10,176.70 with the draft's 20-pip stop is 0.5088 lots: the card
// offers 0.50 lots and a risk of USD 100.00, within the budget of 101.77, not
// 0.51 lots and USD 102.00; and it says that the commission comes on top.
TEST_F(WorkspaceTradeResults, ARiskSizedDraftNeverRisksMoreThanItsBudget) {
    ASSERT_NE(open(FlatMarket{}, std::nullopt,
                   [](setup_ui::SimulationSetupWindow& setup) {
                       setup.initial_balance_input->setValue(10176.70);
                       setup.enable_commission_checkbox->setChecked(true);
                   }),
              nullptr)
        << (messages.empty() ? "" : messages.front());
    ASSERT_NO_FATAL_FAILURE(next_candles_to(1));
    ASSERT_TRUE(panel().risk_sizing_radio()->isChecked());
    ASSERT_EQ(panel().risk_percent_input()->value(), 1.0);
    QTest::mouseClick(panel().buy_button(), Qt::LeftButton);
    auto* card = dynamic_cast<trading_ui::DraftOrderCard*>(trading().services().draft_order_card());
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(card->isVisible());
    const auto value = [&](const char* name) { return card->findChild<QLabel*>(name)->text().toStdString(); };
    EXPECT_EQ(value("DraftStopValue"), "1.07800");
    EXPECT_EQ(value("DraftQuantityValue"), "0.50");
    EXPECT_EQ(value("DraftRiskValue"), "USD 100.00");
    QStringList names;
    for (const QLabel* name : card->findChildren<QLabel*>("DraftMetricLabel")) names << name->text();
    EXPECT_TRUE(names.contains("Risk excl. commission")) << names.join(", ").toStdString();
    screen_shots("risk_percent_draft");

    QTest::mouseClick(card->confirm_button(), Qt::LeftButton);
    ASSERT_EQ(book().open_position_count(), 1u) << (messages.empty() ? "" : messages.front());
    EXPECT_EQ(book().open_positions_view().front()->lot_size, 0.50);
}

// After an order the panel shows the new position, and its Lots box stays the
// next order's size: a size typed there is the size of the next order, and
// selecting another position in the terminal leaves the box at that size.
TEST_F(WorkspaceTradeResults, TheLotsBoxAlwaysShowsTheSizeTheNextOrderUses) {
    ASSERT_NE(open(FlatMarket{}, std::nullopt), nullptr) << (messages.empty() ? "" : messages.front());
    ASSERT_NO_FATAL_FAILURE(next_candles_to(1));
    std::shared_ptr<trading::Trade> position;
    ASSERT_NO_FATAL_FAILURE(market_order(false, 0.51, position));
    const std::string first = position->trade_id;

    QDoubleSpinBox* lots = panel().lot_size_input();
    ASSERT_TRUE(lots->isEnabled());
    QTest::mouseClick(lots, Qt::LeftButton);
    lots->selectAll();
    QTest::keyClicks(lots, "1.5");
    QTest::keyClick(lots, Qt::Key_Tab);
    EXPECT_EQ(lots->value(), 1.5);
    QTest::mouseClick(panel().buy_button(), Qt::LeftButton);
    auto* card = dynamic_cast<trading_ui::DraftOrderCard*>(trading().services().draft_order_card());
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->findChild<QLabel*>("DraftQuantityValue")->text(), "1.50");
    QTest::mouseClick(card->confirm_button(), Qt::LeftButton);
    ASSERT_EQ(book().open_position_count(), 2u) << (messages.empty() ? "" : messages.front());
    EXPECT_EQ(book().open_positions_view().back()->lot_size, 1.5) << "the size typed is the size ordered";

    // The trader selects the first position (0.51 lots) in the Trades tab.
    QTableWidget* table = terminal().trade_table();
    int row = -1;
    for (int r = 0; r < table->rowCount(); ++r) {
        if (table->item(r, 0) != nullptr && table->item(r, 0)->data(Qt::UserRole).toString().toStdString() == first) {
            row = r;
        }
    }
    ASSERT_GE(row, 0);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                      table->visualItemRect(table->item(row, 1)).center());
    ASSERT_EQ(trading().workspace().trading_panel_live_trade_id(), std::optional<std::string>(first));
    EXPECT_EQ(lots->text(), "1.500") << "the next order's size, not the selected position's 0.510";
    EXPECT_EQ(trading().workspace().draft_order().execution_lots(), 1.5);
}

// "1,500" typed into the Lots box is fifteen hundred lots, more than the
// ticket takes: leaving the box puts back the size it held and the status bar
// says why, instead of a silent revert.
TEST_F(WorkspaceTradeResults, TheLotsBoxSaysWhyItRefusesAThousandsAmount) {
    ASSERT_NE(open(FlatMarket{}, std::nullopt), nullptr) << (messages.empty() ? "" : messages.front());
    ASSERT_NO_FATAL_FAILURE(next_candles_to(1));
    QTest::mouseClick(panel().fixed_sizing_radio(), Qt::LeftButton);
    QDoubleSpinBox* lots = panel().lot_size_input();
    QTest::mouseClick(lots, Qt::LeftButton);
    lots->selectAll();
    QTest::keyClicks(lots, "0.3");
    QTest::keyClick(lots, Qt::Key_Tab);
    ASSERT_EQ(lots->text(), "0.300");
    QTest::mouseClick(lots, Qt::LeftButton);
    lots->selectAll();
    QTest::keyClicks(lots, "1,500");
    QTest::keyClick(lots, Qt::Key_Tab);
    EXPECT_EQ(lots->text(), "0.300");
    EXPECT_EQ(trading().workspace().draft_order().fixed_lots, 0.3);
    EXPECT_EQ(shell().workspace_window->statusBar()->currentMessage().toStdString(),
              "1,500 is more than 100.000, the largest amount this box takes; it keeps 0.300.");
}

// A short stopped out by a Next Candle leaves neither a position nor draft
// levels: the panel's Risk, Reward and R:R go back to what it shows for a new
// draft (as after a cancelled one), not the closed position's figures.
TEST_F(WorkspaceTradeResults, APositionClosedByItsStopTakesItsFiguresOffThePanel) {
    FlatMarket market;
    market.highs = {{6, 1.08200}};
    ASSERT_NE(open(std::cref(market), std::nullopt), nullptr) << (messages.empty() ? "" : messages.front());
    ASSERT_NO_FATAL_FAILURE(next_candles_to(1));
    const auto figures = [&] {
        return std::vector<std::string>{panel().risk_value()->text().toStdString(),
                                        panel().reward_value()->text().toStdString(),
                                        panel().ratio_value()->text().toStdString()};
    };
    // The trader drafts a sale and cancels it: the panel shows a new draft.
    QTest::mouseClick(panel().sell_button(), Qt::LeftButton);
    auto* card = dynamic_cast<trading_ui::DraftOrderCard*>(trading().services().draft_order_card());
    ASSERT_NE(card, nullptr);
    QTest::mouseClick(card->cancel_button(), Qt::LeftButton);
    const std::vector<std::string> draft = figures();
    std::shared_ptr<trading::Trade> position;
    ASSERT_NO_FATAL_FAILURE(market_order(true, 0.10, position));
    ASSERT_NE(figures(), draft) << "the position's own figures";
    ASSERT_NO_FATAL_FAILURE(next_candles_to(6));
    ASSERT_FALSE(position->is_open());
    EXPECT_EQ(figures(), draft);
}

//! Answers every question box with `answer`, recording "title: text" of each.
class QuestionAnswers {
public:
    explicit QuestionAnswers(QMessageBox::StandardButton answer) : answer_(answer) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible()) return;
            seen.push_back(box->windowTitle().toStdString() + ": " + box->text().toStdString());
            box->button(answer_)->click();
        });
        timer_.start();
    }
    std::vector<std::string> seen;

private:
    QMessageBox::StandardButton answer_;
    QTimer timer_;
};

// The trader double-clicks a long's TP in the Trades table, types a new
// price and presses Enter: the same question as for a line moved on the
// chart, and on Yes the position's target is the new price, its line on the
// chart moves and the panel's Reward follows; the next candle keeps it in the
// cell. Cancel leaves the target and puts the cell back.
TEST_F(WorkspaceTradeResults, ATakeProfitTypedIntoTheTradesTableIsAskedAboutAndApplied) {
    ASSERT_NE(open(FlatMarket{}, std::nullopt), nullptr) << (messages.empty() ? "" : messages.front());
    ASSERT_NO_FATAL_FAILURE(next_candles_to(1));
    std::shared_ptr<trading::Trade> position;
    ASSERT_NO_FATAL_FAILURE(market_order(false, 0.10, position));
    ASSERT_EQ(position->take_profit, 1.08200);
    const QString reward_before = panel().reward_value()->text();
    QTableWidget* table = terminal().trade_table();
    constexpr int TP_COLUMN = 7;
    const auto tp_cell = [&]() -> QTableWidgetItem* {
        for (int r = 0; r < table->rowCount(); ++r) {
            QTableWidgetItem* item = table->item(r, TP_COLUMN);
            if (item != nullptr && item->data(Qt::UserRole).toString().toStdString() == position->trade_id) return item;
        }
        return nullptr;
    };
    const auto type_into_tp_cell = [&](const char* text) {
        QTableWidgetItem* cell = tp_cell();
        ASSERT_NE(cell, nullptr);
        ASSERT_EQ(cell->text(), "1.08200");
        // A double click as the platform delivers it: press, release, press, double click, release.
        QWidget* view = table->viewport();
        const QPoint middle = table->visualItemRect(cell).center();
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, middle);
        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, middle);
        tav::test_support::send_double_click(*view, middle);
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, middle);
        QLineEdit* editor = view->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr) << "the cell's editor";
        const QRect row = table->visualItemRect(cell);
        EXPECT_TRUE(row.contains(editor->geometry()))
            << "the editor lies in its row: " << editor->geometry().y() << "+" << editor->geometry().height()
            << " in " << row.y() << "+" << row.height();
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
    };

    {
        QuestionAnswers cancel(QMessageBox::Cancel);
        ASSERT_NO_FATAL_FAILURE(type_into_tp_cell("1.08020"));
        ASSERT_TRUE(wait_until([&] { return !cancel.seen.empty(); })) << "no question";
        EXPECT_EQ(cancel.seen.front(), "Modify Take Profit: Change Take Profit from 1.08200 to 1.08020?");
        ASSERT_TRUE(wait_until([&] { return tp_cell() != nullptr && tp_cell()->text() == "1.08200"; }))
            << "the cell shows the target the position keeps";
        EXPECT_EQ(position->take_profit, 1.08200);
    }

    QuestionAnswers yes(QMessageBox::Yes);
    ASSERT_NO_FATAL_FAILURE(type_into_tp_cell("1.08020"));
    ASSERT_TRUE(wait_until([&] { return position->take_profit == 1.08020; })) << "the target is not applied";
    EXPECT_EQ(yes.seen, (std::vector<std::string>{"Modify Take Profit: Change Take Profit from 1.08200 to 1.08020?"}));
    const auto& overlays = shell().workspace_window->chart()->trade_overlays();
    ASSERT_EQ(overlays.size(), 1u);
    EXPECT_EQ(overlays.front().take_profit, 1.08020) << "the chart's TP line";
    EXPECT_NE(panel().reward_value()->text(), reward_before) << "the panel's Reward";
    EXPECT_EQ(shell().workspace_window->statusBar()->currentMessage(), "Take Profit set to 1.08020");
    screen_shots("take_profit_from_the_trades_table");
    ASSERT_NO_FATAL_FAILURE(next_candle());
    ASSERT_NE(tp_cell(), nullptr);
    EXPECT_EQ(tp_cell()->text(), "1.08020");
    EXPECT_EQ(position->take_profit, 1.08020);
}

}  // namespace
}  // namespace tav::app
