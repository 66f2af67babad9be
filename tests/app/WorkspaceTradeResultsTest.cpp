// The trading results of the replay workspace as a trader reads them, on a
// temporary installation started through the launcher: where a short's levels
// close it under a spread, the History tab while trades close under it, the
// size of a risk-sized draft, the Lots box after an order, and what the
// History tab, the report exports, the journal, the Trade Review and the
// analysis package say of a replay with a partial close and commission.
#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTableView>
#include <QStatusBar>
#include <QTimer>
#include <fstream>
#include <regex>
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
#include "app/ShellJournal.hpp"
#include "core/Decimal.hpp"
#include "core/Json.hpp"
#include "journal/JournalService.hpp"
#include "journal/ui/AIExportDialog.hpp"
#include "journal/ui/FloatingJournalPanel.hpp"
#include "journal/ui/TerminalAccountSummary.hpp"
#include "journal/ui/TerminalHistoryTab.hpp"
#include "journal/ui/TradeReviewWorkspace.hpp"
#include "journal/ui/TerminalPanel.hpp"
#include "trading/PositionManager.hpp"
#include "trading/Trade.hpp"
#include "trading_ui/DraftOrderCard.hpp"
#include "trading_ui/FloatingControlPanel.hpp"
#include "trading_ui/PartialCloseDialog.hpp"
#include "support/WidgetEvents.hpp"
#include "support/ZipArchive.hpp"
#include "ovt_engine/widgets/OVTChartWidget.hpp"

namespace tav::app {
namespace {

using namespace test_support;

//! Minutes from 2024-03-05 00:00, where the replays below start.
constexpr int REPLAY_START = 1440;
constexpr double LEVEL = 1.08000;

//! A flat market at 1.08000 with its marks: `lows`, `highs` and `closes`
//! give the low, high or close of single minutes counted from the replay's
//! start (a close beyond the minute's range widens it).
struct FlatMarket {
    std::map<int, double> lows;
    std::map<int, double> highs;
    std::map<int, double> closes;

    [[nodiscard]] MinuteRow operator()(int i) const {
        MinuteRow row{FIRST_MINUTE + std::chrono::minutes{i}, LEVEL, LEVEL + 0.00004, LEVEL - 0.00004, LEVEL};
        if (const auto low = lows.find(i - REPLAY_START); low != lows.end()) row.low = low->second;
        if (const auto high = highs.find(i - REPLAY_START); high != highs.end()) row.high = high->second;
        if (const auto close = closes.find(i - REPLAY_START); close != closes.end()) {
            row.close = close->second;
            row.high = std::max(row.high, row.close);
            row.low = std::min(row.low, row.close);
        }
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

    //! Clicks the terminal's Trades tab, unless it shows (the last tab shown comes back with the next workspace).
    void show_trades_tab() {
        QTabBar* bar = terminal().tabs()->tabBar();
        if (terminal().tabs()->currentIndex() != 0) {
            QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(0).center());
        }
        ASSERT_EQ(terminal().tabs()->currentIndex(), 0);
    }
    //! Clicks the terminal's History tab, as the trader does.
    void show_history_tab() {
        QTabBar* bar = terminal().tabs()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(1).center());
        ASSERT_EQ(terminal().tabs()->currentIndex(), 1);
    }

    //! The History table's text in `row` under the column titled `title`.
    [[nodiscard]] std::string history_cell(int row, const QString& title) {
        auto* table = terminal().tabs()->findChild<QTableView*>("history_table");
        if (table == nullptr || row >= table->model()->rowCount()) return "<no row>";
        const QAbstractItemModel& model = *table->model();
        for (int c = 0; c < model.columnCount(); ++c) {
            if (model.headerData(c, Qt::Horizontal).toString() == title) {
                return model.index(row, c).data().toString().toStdString();
            }
        }
        return "<no column>";
    }
    [[nodiscard]] int history_rows() {
        auto* table = terminal().tabs()->findChild<QTableView*>("history_table");
        return table != nullptr ? table->model()->rowCount() : -1;
    }

    //! The Trades table's cell of `position_id` in `column`, or null.
    [[nodiscard]] QTableWidgetItem* position_cell(const std::string& position_id, int column) {
        QTableWidget* table = terminal().trade_table();
        for (int r = 0; r < table->rowCount(); ++r) {
            QTableWidgetItem* item = table->item(r, column);
            if (item != nullptr && item->data(Qt::UserRole).toString().toStdString() == position_id) return item;
        }
        return nullptr;
    }
    //! Double-clicks the Trades table's cell of `position_id` in `column`,
    //! types `text` over what it shows and presses Enter.
    void type_into_position_cell(const std::string& position_id, int column, const char* text) {
        ASSERT_NO_FATAL_FAILURE(show_trades_tab());
        QTableWidget* table = terminal().trade_table();
        QTableWidgetItem* cell = position_cell(position_id, column);
        ASSERT_NE(cell, nullptr);
        // A double click as the platform delivers it: press, release, press, double click, release.
        QWidget* view = table->viewport();
        const QPoint middle = table->visualItemRect(cell).center();
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, middle);
        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, middle);
        tav::test_support::send_double_click(*view, middle);
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, middle);
        // The cell's editor: the one line editor the view shows (one it closed may linger hidden).
        QLineEdit* editor = nullptr;
        ASSERT_TRUE(wait_until([&] {
            for (QLineEdit* open : view->findChildren<QLineEdit*>()) {
                if (open->isVisible()) editor = open;
            }
            return editor != nullptr;
        })) << "the cell's editor";
        const QRect row = table->visualItemRect(cell);
        EXPECT_TRUE(row.contains(editor->geometry()))
            << "the editor lies in its row: " << editor->geometry().y() << "+" << editor->geometry().height()
            << " in " << row.y() << "+" << row.height();
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        // The editor hands its text to the cell, and closes, on the next turn of the event loop.
        const QPointer<QLineEdit> open_editor(editor);
        ASSERT_TRUE(wait_until([&] { return open_editor.isNull() || !open_editor->isVisible(); }));
    }
    //! Clicks the Trades table's row of `position_id`: the panel shows that position.
    void select_position_row(const std::string& position_id) {
        ASSERT_NO_FATAL_FAILURE(show_trades_tab());
        QTableWidget* table = terminal().trade_table();
        QTableWidgetItem* cell = position_cell(position_id, 1);
        ASSERT_NE(cell, nullptr);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, table->visualItemRect(cell).center());
        ASSERT_EQ(trading().workspace().trading_panel_live_trade_id(), std::optional<std::string>(position_id));
    }
    [[nodiscard]] std::string status_message() {
        return shell().workspace_window->statusBar()->currentMessage().toStdString();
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

// ---- what the reports, the journal and the analysis package say of a replay ----

//! Runs `answer` on the first popup menu or modal dialog of type `Widget`
//! once it shows (and has had a turn of its own event loop); `seen` tells
//! whether it came.
template <class Widget>
void answer_when_shown(std::function<void(Widget&)> answer, bool* seen = nullptr) {
    auto* poll = new QTimer;
    poll->setInterval(10);
    auto turns = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, turns, answer = std::move(answer), seen] {
        QWidget* shown = QApplication::activePopupWidget();
        if (shown == nullptr) shown = QApplication::activeModalWidget();
        auto* widget = qobject_cast<Widget*>(shown);
        if (widget == nullptr || !widget->isVisible() || ++*turns < 2) return;
        poll->stop();
        poll->deleteLater();
        if (seen != nullptr) *seen = true;
        answer(*widget);
    });
    poll->start();
}

//! Clicks the entry titled `title` of a menu as it shows.
void choose_from_menu(const QString& title, bool* seen = nullptr) {
    answer_when_shown<QMenu>(
        [title](QMenu& menu) {
            for (QAction* action : menu.actions()) {
                if (action->text() == title) {
                    QTest::mouseClick(&menu, Qt::LeftButton, Qt::NoModifier, menu.actionGeometry(action).center());
                    return;
                }
            }
            menu.close();
        },
        seen);
}

//! Answers the next file dialog with `path` (a folder dialog with the folder).
void answer_file_dialog(const fs::path& path, bool* seen = nullptr) {
    answer_when_shown<QFileDialog>([path](QFileDialog& dialog) {
        if (dialog.fileMode() == QFileDialog::Directory) {
            dialog.setDirectory(QString::fromStdString(path.string()));
            QMetaObject::invokeMethod(&dialog, "accept");
            return;
        }
        // The path typed into the file name box, then Return.
        auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->selectAll();
        QTest::keyClicks(name, QString::fromStdString(path.string()));
        QTest::keyClick(name, Qt::Key_Return);
    }, seen);
}

//! A CSV file of the report: its rows as column -> cell (quoted cells read back).
std::vector<std::map<std::string, std::string>> read_report_csv(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::vector<std::string>> lines(1);
    std::string cell;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                cell.push_back('"');
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                cell.push_back(c);
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',' || c == '\n') {
            lines.back().push_back(std::move(cell));
            cell.clear();
            if (c == '\n') lines.emplace_back();
        } else {
            cell.push_back(c);
        }
    }
    lines.pop_back();  // after the last line feed
    std::vector<std::map<std::string, std::string>> rows;
    for (std::size_t r = 1; r < lines.size(); ++r) {
        std::map<std::string, std::string>& row = rows.emplace_back();
        for (std::size_t c = 0; c < lines[0].size() && c < lines[r].size(); ++c) row[lines[0][c]] = lines[r][c];
    }
    return rows;
}

std::string file_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

//! Money to the cent: digits, a point and two digits (a sign in front).
bool cents(const std::string& text) { return std::regex_match(text, std::regex(R"(-?\d+\.\d\d)")); }

//! The mark of a binary double written as a decimal: a long run of zeros or
//! nines after the point before a last digit (200.00000000000017, 53.99999999999994).
bool binary_noise(const std::string& text) {
    return std::regex_search(text, std::regex(R"(\.\d*(0{6,}|9{6,})[1-9]?)"));
}

class WorkspaceReportFigures : public WorkspaceTradeResults {
protected:
    //! An M1 replay at a one-pip spread and a commission of 7.00 per lot and
    //! side. At its first minute: BUY 1.00 lot (T1), SELL 1.00 lot (T2) and
    //! BUY 0.50 lots (T3), each with the default stop and target 20 pips
    //! away; at minute 5, where the bid closes 7.4 pips above T3's entry,
    //! 0.20 lots of T3 are closed by hand from the Trades tab; at minute 10 the
    //! market reaches the two targets and T2's stop. By hand:
    //!   T1 +200.00 - 14.00 = +186.00, T2 -200.00 - 14.00 = -214.00,
    //!   T3 0.20 lots +14.80 - 2.80 = +12.00 and 0.30 lots +60.00 - 4.20 = +55.80,
    //!   +67.80 in all, 0.678 R on its risk of 100.00;
    //!   booked +39.80 after 35.00 of commission, balance 10,039.80.
    //! An M1 replay of `market` at a one-pip spread and a commission of 7.00
    //! per lot and side.
    void open_with_commission(const FlatMarket& market) {
        ASSERT_NE(open(std::cref(market), 1.0,
                       [](setup_ui::SimulationSetupWindow& setup) {
                           setup.enable_commission_checkbox->setChecked(true);
                           setup.commission_type_combo->setCurrentText("Per Lot");
                           setup.commission_input->setValue(7.0);
                       }),
                  nullptr)
            << (messages.empty() ? "" : messages.front());
    }

    void trade_the_replay() {
        FlatMarket market;
        market.closes = {{5, 1.08084}};
        market.highs = {{10, 1.08215}};
        ASSERT_NO_FATAL_FAILURE(open_with_commission(market));
        ASSERT_NO_FATAL_FAILURE(next_candles_to(1));
        ASSERT_NO_FATAL_FAILURE(market_order(false, 1.0, t1));
        ASSERT_NO_FATAL_FAILURE(market_order(true, 1.0, t2));
        ASSERT_NO_FATAL_FAILURE(market_order(false, 0.5, t3));
        ASSERT_EQ(t3->take_profit, 1.08210);
        ASSERT_NO_FATAL_FAILURE(next_candles_to(5));
        ASSERT_NO_FATAL_FAILURE(partial_close_by_hand(*t3, "0.20"));
        ASSERT_NO_FATAL_FAILURE(next_candles_to(10));
        ASSERT_EQ(book().open_position_count(), 0u);
    }

    //! Partial Close... from the position's row of the Trades tab, the
    //! quantity typed into the dialog, Close Position; `form` gets the
    //! dialog's label texts.
    void partial_close_by_hand(const trading::Trade& trade, const QString& quantity) {
        QTableWidget* table = terminal().trade_table();
        int row = -1;
        for (int r = 0; r < table->rowCount(); ++r) {
            if (table->item(r, 0) != nullptr && table->item(r, 0)->data(Qt::UserRole).toString().toStdString() ==
                                                    trade.trade_id) {
                row = r;
            }
        }
        ASSERT_GE(row, 0);
        bool menu_seen = false;
        bool dialog_seen = false;
        choose_from_menu("Partial Close...", &menu_seen);
        answer_when_shown<trading_ui::PartialCloseDialog>(
            [this, quantity](trading_ui::PartialCloseDialog& dialog) {
                for (const QLabel* label : dialog.findChildren<QLabel*>()) form << label->text();
                if (const char* folder = std::getenv("TAV_WORKSPACE_SHOTS")) {
                    dialog.grab().save(QString::fromLocal8Bit(folder) + "/partial_close_dialog.png");
                }
                QAbstractSpinBox* input = dialog.quantity_input();
                input->selectAll();
                QTest::keyClicks(input, quantity);
                QTest::mouseClick(dialog.close_position_button(), Qt::LeftButton);
            },
            &dialog_seen);
        tav::test_support::send_right_click(*table->viewport(), table->visualItemRect(table->item(row, 1)).center());
        ASSERT_TRUE(wait_until([&] { return dialog_seen && QApplication::activeModalWidget() == nullptr; }));
        ASSERT_TRUE(menu_seen);
        ASSERT_EQ(trade.partial_close_events.size(), 1u) << (messages.empty() ? "" : messages.front());
    }

    //! The History table's rows of the order `number`, by record type.
    [[nodiscard]] std::map<std::string, int> history_rows_of(const std::string& number) {
        std::map<std::string, int> rows;
        for (int r = 0; r < history_rows(); ++r) {
            if (history_cell(r, "Order Number") == number) rows[history_cell(r, "Record Type")] = r;
        }
        return rows;
    }

    //! Export > `entry` on the History tab, answering the file dialog with `path`.
    void export_from_history(const QString& entry, const fs::path& path) {
        bool menu_seen = false;
        bool dialog_seen = false;
        choose_from_menu(entry, &menu_seen);
        answer_file_dialog(path, &dialog_seen);
        QTest::mouseClick(terminal().history_tab().export_button(), Qt::LeftButton);
        ASSERT_TRUE(wait_until([&] { return dialog_seen && QApplication::activeModalWidget() == nullptr; }));
        ASSERT_TRUE(menu_seen);
    }

    //! Export > "Export Complete Report" into a new folder of its own; sets
    //! `package` to the report's folder.
    void export_complete_report(fs::path& package) {
        const fs::path reports = root() / "exports";
        fs::create_directories(reports);
        ASSERT_NO_FATAL_FAILURE(export_from_history("Export Complete Report", reports));
        std::vector<fs::path> folders;
        for (const auto& entry : fs::directory_iterator(reports)) folders.push_back(entry.path());
        ASSERT_EQ(folders.size(), 1u) << (messages.empty() ? "" : messages.front());
        package = folders.front();
    }

    //! The Journal menu's action titled `title`.
    [[nodiscard]] QAction* journal_action(const QString& title) {
        for (QAction* action : shell().workspace_window->journal_menu()->actions()) {
            if (action->text() == title) return action;
        }
        return nullptr;
    }

    //! A new journal (Trades.ovj), then each of `trades` picked in the
    //! journal panel's list and saved, as the trader does.
    void journal_trades(const std::vector<std::shared_ptr<trading::Trade>>& trades) {
        ASSERT_NE(journal_action("New Journal..."), nullptr);
        answer_file_dialog(root() / "Trades.ovj");
        journal_action("New Journal...")->trigger();
        ASSERT_TRUE(
            wait_until([&] { return shell().journal->panel() != nullptr && shell().journal->panel()->isVisible(); }));
        journal::ui::FloatingJournalPanel& panel = *shell().journal->panel();
        for (const auto& trade : trades) {
            QComboBox* chooser = panel.trade_chooser();
            const int index = chooser->findData(QString::fromStdString(trade->trade_id));
            ASSERT_GE(index, 0);
            QTest::mouseClick(chooser, Qt::LeftButton);
            ASSERT_TRUE(wait_until([&] { return chooser->view()->isVisible(); }));
            // Onto the trade's line, a moment, and a click there.
            const QRect item = chooser->view()->visualRect(chooser->model()->index(index, 0));
            QTest::mouseMove(chooser->view()->viewport(), item.center());
            QTest::qWait(QApplication::doubleClickInterval() + 20);
            QTest::mouseClick(chooser->view()->viewport(), Qt::LeftButton, Qt::NoModifier, item.center());
            ASSERT_TRUE(wait_until([&] { return chooser->currentIndex() == index && !chooser->view()->isVisible(); }));
            QTest::mouseClick(panel.save_button(), Qt::LeftButton);
        }
    }

    //! Journal > Trade Review, its entry of the order `number` clicked in the
    //! list; the review is left open.
    journal::ui::TradeReviewWorkspace* review_order(const QString& number) {
        journal_action("Trade Review")->trigger();
        journal::ui::TradeReviewWorkspace* review = nullptr;
        const bool shown = wait_until([&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* found = qobject_cast<journal::ui::TradeReviewWorkspace*>(widget); found && found->isVisible()) {
                    review = found;
                }
            }
            return review != nullptr;
        });
        if (!shown) return nullptr;
        QTableView* list = review->list();
        for (int r = 0; r < list->model()->rowCount(); ++r) {
            if (list->model()->index(r, 1).data().toString() == number) {
                QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                                  list->visualRect(list->model()->index(r, 2)).center());
                return review;
            }
        }
        ADD_FAILURE() << "no review entry of " << number.toStdString();
        return review;
    }

    std::shared_ptr<trading::Trade> t1, t2, t3;
    QStringList form;
};

// Every figure the trader reads of the replay is the money the account
// booked, to the cent: the History tab's metric bar and rows, each table of
// the complete report folder (CSV, JSON and the printable page), and the
// workspace's own metrics. The partial close's money counts in its trade and
// in every total, and its row keeps its own share of the commission.
TEST_F(WorkspaceReportFigures, EveryReportFigureIsTheMoneyTheAccountBooked) {
    ASSERT_NO_FATAL_FAILURE(trade_the_replay());
    EXPECT_TRUE(form.contains("Order Number") && form.contains("10003")) << form.join(" | ").toStdString();
    EXPECT_FALSE(form.contains(QString::fromStdString(t3->trade_id))) << "no internal id in the dialog";

    // The account: the Trades tab's summary line.
    EXPECT_EQ(terminal().account_summary().label("realized_pl")->text(), "Realized P/L: USD 39.80");
    EXPECT_EQ(terminal().account_summary().label("balance")->text(), "Balance: USD 10,039.80");
    EXPECT_EQ(terminal().account_summary().label("total_costs")->text(), "Costs: USD 35.00");

    // The History tab: the metric bar says what the account booked.
    ASSERT_NO_FATAL_FAILURE(show_history_tab());
    const journal::TerminalHistoryTab& history = terminal().history_tab();
    EXPECT_EQ(history.count_label()->text(), "4 of 4 records");
    EXPECT_EQ(history.metric_labels()[0]->text(), "Total Trades\n3");
    EXPECT_EQ(history.metric_labels()[1]->text(), "Win Rate\n66.67%");
    EXPECT_EQ(history.metric_labels()[2]->text(), "Net P/L\nUSD 39.80");
    EXPECT_EQ(history.metric_labels()[3]->text(), "Profit Factor\n1.37") << "(200.00 + 74.80) / 200.00";
    screen_shots("history_of_a_partial_close");
    // T3's rows: the partial close with its share of the opening commission,
    // the final close of the 0.30 lots left.
    const std::map<std::string, int> rows = history_rows_of("10003");
    ASSERT_EQ(rows.size(), 2u);
    const int partial = rows.at("Partial Close");
    const int final_close = rows.at("Position Close");
    struct Cell {
        int row;
        const char* column;
        const char* text;
    };
    for (const Cell& cell : {Cell{partial, "Size", "0.20"}, Cell{partial, "Gross P/L", "USD 14.80"},
                             Cell{partial, "Commission", "USD 2.80"}, Cell{partial, "Net P/L", "+USD 12.00"},
                             Cell{final_close, "Size", "0.30"}, Cell{final_close, "Gross P/L", "USD 60.00"},
                             Cell{final_close, "Commission", "USD 4.20"}, Cell{final_close, "Net P/L", "+USD 55.80"},
                             Cell{final_close, "R Multiple", "0.68R"}}) {  // R: the whole trade's result
        EXPECT_EQ(history_cell(cell.row, cell.column), cell.text) << cell.column << " of row " << cell.row;
    }

    // The workspace's metrics give the same profit factor.
    EXPECT_EQ(terminal().stat_label("profit_factor")->text(), "1.37");
    QTableWidget* segments = nullptr;
    for (QTableWidget* table : terminal().findChildren<QTableWidget*>()) {
        if (table->horizontalHeaderItem(0) != nullptr && table->horizontalHeaderItem(0)->text() == "Segment") {
            segments = table;
        }
    }
    ASSERT_NE(segments, nullptr);
    ASSERT_EQ(segments->rowCount(), 1);  // one symbol
    EXPECT_EQ(segments->item(0, 10)->text(), "1.37");
    EXPECT_EQ(segments->item(0, 8)->text(), "USD 39.80");

    // The complete report folder.
    fs::path package;
    ASSERT_NO_FATAL_FAILURE(export_complete_report(package));

    const auto trades = read_report_csv(package / "trade_history.csv");
    ASSERT_EQ(trades.size(), 4u);
    core::Decimal net_total;
    for (const auto& row : trades) {
        SCOPED_TRACE(row.at("order_number") + " " + row.at("record_type"));
        for (const char* money : {"gross_pl", "commission", "taxes", "fees", "financing", "swap", "total_costs",
                                  "net_pl"}) {
            EXPECT_TRUE(cents(row.at(money))) << money << " " << row.at(money);
        }
        const auto d = [&](const char* column) { return core::Decimal(row.at(column)); };
        EXPECT_EQ(d("total_costs"), d("commission") + d("taxes") + d("fees") + d("swap"));
        EXPECT_EQ(d("net_pl"), d("gross_pl") - d("total_costs"));
        net_total += d("net_pl");
    }
    EXPECT_EQ(net_total.to_string(), "39.80") << "the rows add up to what the account booked";
    const auto row_of = [&](const std::string& number, const std::string& type) {
        for (const auto& row : trades) {
            if (row.at("order_number") == number && row.at("record_type") == type) return row;
        }
        ADD_FAILURE() << number << " " << type;
        return std::map<std::string, std::string>{};
    };
    const auto t1_row = row_of("10001", "position_close");
    EXPECT_EQ(t1_row.at("gross_pl"), "200.00");
    EXPECT_EQ(t1_row.at("commission"), "14.00");
    EXPECT_EQ(t1_row.at("fees"), "0.00") << "fees are not the commission again";
    EXPECT_EQ(t1_row.at("net_pl"), "186.00");
    const auto t3_partial = row_of("10003", "partial_close");
    EXPECT_EQ(core::Decimal(t3_partial.at("event_quantity")), core::Decimal("0.20"));
    EXPECT_EQ(t3_partial.at("commission"), "2.80");
    EXPECT_EQ(t3_partial.at("net_pl"), "12.00");
    const auto t3_close = row_of("10003", "position_close");
    EXPECT_EQ(core::Decimal(t3_close.at("original_quantity")), core::Decimal("0.50"));
    EXPECT_EQ(core::Decimal(t3_close.at("event_quantity")), core::Decimal("0.30")) << "the 0.30 lots it closed";
    EXPECT_EQ(t3_close.at("gross_pl"), "60.00");
    EXPECT_EQ(t3_close.at("commission"), "4.20");
    EXPECT_EQ(t3_close.at("net_pl"), "55.80");

    const auto performance = read_report_csv(package / "performance_summary.csv");
    ASSERT_EQ(performance.size(), 1u);
    const std::map<std::string, std::string> expected_performance = {
        {"closed_trade_count", "3"},        {"partial_close_event_count", "1"}, {"winning_trade_count", "2"},
        {"losing_trade_count", "1"},        {"gross_profit", "274.80"},         {"gross_loss", "-200.00"},
        {"net_realized_pl", "39.80"},       {"total_commission", "35.00"},      {"total_fees", "0.00"},
        {"total_costs", "35.00"},           {"largest_win", "186.00"},          {"largest_loss", "-214.00"},
        {"average_win", "126.90"},          {"average_loss", "-214.00"},
        {"win_rate", "66.66666666666666666666666667"}, {"profit_factor", "1.374"},
    };
    for (const auto& [column, value] : expected_performance) {
        EXPECT_EQ(performance[0].at(column), value) << column;
    }
    // Every segment's money to the cent, a sum of nothing too (the partial
    // closes' segment has no completed trade); the symbol's segment, which
    // holds every trade and the partial close's money, has the summary's
    // ratios, every digit.
    bool zero_seen = false;
    int whole_segments = 0;
    for (const auto& segment : read_report_csv(package / "performance_segments.csv")) {
        SCOPED_TRACE(segment.at("segment_key"));
        for (const char* money : {"gross_profit", "gross_loss", "total_costs", "financing", "net_pl"}) {
            EXPECT_TRUE(cents(segment.at(money))) << money << " " << segment.at(money);
            zero_seen = zero_seen || segment.at(money) == "0.00";
        }
        if (segment.at("segment_key").starts_with("symbol:")) {
            ++whole_segments;
            EXPECT_EQ(segment.at("win_rate"), "66.66666666666666666666666667");
            EXPECT_EQ(segment.at("profit_factor"), "1.374");
        }
    }
    EXPECT_TRUE(zero_seen);
    EXPECT_EQ(whole_segments, 1);
    // Prices as the chart shows them, with the instrument's five digits.
    for (const char* price : {"entry_price", "exit_price", "stop_loss", "take_profit"}) {
        EXPECT_TRUE(std::regex_match(t1_row.at(price), std::regex(R"(1\.\d{5})"))) << price << " " << t1_row.at(price);
    }
    const auto account = read_report_csv(package / "account_snapshot.csv");
    ASSERT_EQ(account.size(), 1u);
    const std::map<std::string, std::string> expected_account = {
        {"balance", "10039.80"},     {"equity", "10039.80"}, {"realized_pl", "39.80"},
        {"total_costs", "35.00"},    {"total_charges", "35.00"}, {"commission", "35.00"},
        {"fees", "0.00"},            {"financing", "0.00"},  {"swap", ""},
    };
    for (const auto& [column, value] : expected_account) {
        EXPECT_EQ(account[0].at(column), value) << column;
    }

    const core::Json document = core::read_json_file(package / "metadata.json");
    EXPECT_EQ(document.at("account").at("balance"), "10039.80");
    EXPECT_EQ(document.at("performance").at("net_realized_pl"), "39.80");
    EXPECT_EQ(document.at("performance").at("profit_factor"), "1.374");
    EXPECT_EQ(document.at("performance").at("win_rate"), "66.66666666666666666666666667");
    EXPECT_EQ(document.at("history").at(0).at("entry_price").get<std::string>().size(), 7u) << "1.0xxxx";
    for (const core::Json& row : document.at("history")) {
        EXPECT_TRUE(cents(row.at("net_pl").get<std::string>())) << row.at("net_pl");
        EXPECT_TRUE(cents(row.at("gross_pl").get<std::string>())) << row.at("gross_pl");
    }
    // The page: the files' texts, money to the cent and ratios with all their digits.
    const std::string page = file_text(package / "printable_report.html");
    if (const char* folder = std::getenv("TAV_WORKSPACE_SHOTS")) {  // for printing by hand
        fs::copy_file(package / "printable_report.html", fs::path(folder) / "printable_report.html",
                      fs::copy_options::overwrite_existing);
    }
    for (const char* shown : {"<th>Balance</th><td>10039.80</td>", "<th>Net Realized Pl</th><td>39.80</td>",
                              "<th>Win Rate</th><td>66.66666666666666666666666667</td>",
                              "<th>Profit Factor</th><td>1.374</td>", "<th>Average Win</th><td>126.90</td>",
                              "<td>55.80</td>"}) {
        EXPECT_NE(page.find(shown), std::string::npos) << shown;
    }
    EXPECT_FALSE(binary_noise(page));

    // With a position open the account has a margin level: the account's
    // figure with every digit it has, not cut to cents.
    std::shared_ptr<trading::Trade> open_position;
    ASSERT_NO_FATAL_FAILURE(market_order(false, 1.0, open_position));
    ASSERT_NO_FATAL_FAILURE(export_from_history("Export Account Snapshot", root() / "account.csv"));
    const auto snapshot = read_report_csv(root() / "account.csv");
    ASSERT_EQ(snapshot.size(), 1u);
    EXPECT_EQ(snapshot[0].at("margin_level_status"), "available");
    EXPECT_EQ(snapshot[0].at("margin_level"),
              core::Decimal::from_double(trading().workspace().current_margin_snapshot().margin_level).to_string());
}

// A partial close of a position that stays open shows in the History tab the
// moment it happens, shown all along and after a trade of the session closed
// (the default Period keeps the session's trades): its row with its share of
// the opening commission (0.20 of 0.50 lots closed 7.4 pips up: +14.80 -
// 2.80 = +12.00), and its money in the metric bar. The report made at that
// moment has the same net, and says which part of the opening commission the
// account booked (the 0.30 lots still open bear 2.10) no history row carries.
TEST_F(WorkspaceReportFigures, APartialCloseOfAnOpenPositionShowsInTheHistoryTabWhenItHappens) {
    FlatMarket market;
    market.closes = {{5, 1.08084}};
    ASSERT_NO_FATAL_FAILURE(open_with_commission(market));
    ASSERT_NO_FATAL_FAILURE(show_history_tab());
    ASSERT_NO_FATAL_FAILURE(next_candles_to(1));
    ASSERT_NO_FATAL_FAILURE(market_order(false, 0.1, t1));
    QTest::mouseClick(panel().close_trade_button(), Qt::LeftButton);
    ASSERT_FALSE(t1->is_open());
    ASSERT_EQ(history_rows(), 1);
    ASSERT_NO_FATAL_FAILURE(market_order(false, 0.5, t3));
    ASSERT_NO_FATAL_FAILURE(next_candles_to(5));
    ASSERT_NO_FATAL_FAILURE(partial_close_by_hand(*t3, "0.20"));
    ASSERT_TRUE(t3->is_open());

    const journal::TerminalHistoryTab& history = terminal().history_tab();
    EXPECT_EQ(history.count_label()->text(), "2 of 2 records");
    const std::map<std::string, int> rows = history_rows_of("10002");
    ASSERT_EQ(rows.count("Partial Close"), 1u);
    const int partial = rows.at("Partial Close");
    EXPECT_EQ(history_cell(partial, "Status"), "Partially Closed");
    EXPECT_EQ(history_cell(partial, "Size"), "0.20");
    EXPECT_EQ(history_cell(partial, "Net P/L"), "+USD 12.00");
    const core::Decimal t1_net = core::Decimal::from_double(t1->net_profit).quantize(-2);
    const std::string net = (t1_net + core::Decimal("12.00")).to_string();
    EXPECT_EQ(history.metric_labels()[0]->text(), "Total Trades\n1");
    EXPECT_EQ(history.metric_labels()[2]->text().toStdString(), "Net P/L\nUSD " + net);
    screen_shots("history_of_a_partial_close_while_open");

    fs::path package;
    ASSERT_NO_FATAL_FAILURE(export_complete_report(package));
    EXPECT_EQ(read_report_csv(package / "trade_history.csv").size(), 2u);
    const auto performance = read_report_csv(package / "performance_summary.csv");
    ASSERT_EQ(performance.size(), 1u);
    EXPECT_EQ(performance[0].at("net_realized_pl"), net);
    const auto account = read_report_csv(package / "account_snapshot.csv");
    ASSERT_EQ(account.size(), 1u);
    EXPECT_EQ(core::Decimal(account[0].at("realized_pl")), core::Decimal(net) - core::Decimal("2.10"))
        << "the account booked the opening commission of the 0.30 lots still open";
    const std::string note = journal::open_position_commission_note("USD 2.10");
    EXPECT_NE(account[0].at("data_quality").find(note), std::string::npos) << account[0].at("data_quality");
    const core::Json document = core::read_json_file(package / "metadata.json");
    EXPECT_NE(document.at("data_quality").dump().find(note), std::string::npos) << document.at("data_quality");
}

// Export Filtered History writes the rows the History table shows (none
// when the search finds nothing, the two rows of an order when it finds
// them) and names the filters they passed. Every other export names none:
// with a search typed that matches nothing, "Export All History", the JSON
// document and the printable page hold every row and say that no filter
// was applied.
TEST_F(WorkspaceReportFigures, AnExportWritesTheRowsItSelectsAndNamesOnlyTheFiltersItApplied) {
    ASSERT_NO_FATAL_FAILURE(trade_the_replay());
    ASSERT_NO_FATAL_FAILURE(show_history_tab());
    auto* search = terminal().tabs()->findChild<QLineEdit*>("history_search_filter");
    ASSERT_NE(search, nullptr);
    QTest::mouseClick(search, Qt::LeftButton);
    QTest::keyClicks(search, "GBPUSD");
    EXPECT_EQ(terminal().history_tab().count_label()->text(), "0 of 4 records");
    ASSERT_NO_FATAL_FAILURE(export_from_history("Export Filtered History", root() / "none.csv"));
    const std::string none = file_text(root() / "none.csv");
    EXPECT_EQ(std::count(none.begin(), none.end(), '\n'), 1) << "the header alone:\n" << none;
    EXPECT_TRUE(read_report_csv(root() / "none.csv").empty());

    ASSERT_NO_FATAL_FAILURE(export_from_history("Export All History", root() / "all.csv"));
    const auto all = read_report_csv(root() / "all.csv");
    ASSERT_EQ(all.size(), 4u);
    for (const auto& row : all) {
        EXPECT_EQ(row.at("export_scope"), "all_history");
        EXPECT_EQ(row.at("export_filters"), "{}");
    }
    ASSERT_NO_FATAL_FAILURE(export_from_history("Export Universal JSON", root() / "report.json"));
    const core::Json document = core::read_json_file(root() / "report.json");
    EXPECT_EQ(document.at("history").size(), 4u);
    EXPECT_EQ(document.at("scope").at("filters"), core::Json::object());
    EXPECT_EQ(document.at("history").at(0).at("export_filters"), "{}");
    EXPECT_EQ(document.at("performance").at("export_filters"), "{}");
    ASSERT_NO_FATAL_FAILURE(export_from_history("Export Printable HTML", root() / "report.html"));
    const std::string page = file_text(root() / "report.html");
    EXPECT_NE(page.find("<th>Export Filters</th><td>{}</td>"), std::string::npos);
    EXPECT_EQ(page.find("GBPUSD"), std::string::npos);

    search->selectAll();
    QTest::keyClicks(search, "10003");
    EXPECT_EQ(terminal().history_tab().count_label()->text(), "2 of 4 records");
    ASSERT_NO_FATAL_FAILURE(export_from_history("Export Filtered History", root() / "t3.csv"));
    const auto rows = read_report_csv(root() / "t3.csv");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].at("order_number"), "10003");
    EXPECT_EQ(rows[1].at("order_number"), "10003");
    EXPECT_EQ(rows[0].at("export_scope"), "filtered_history");
    const core::Json filters = core::parse_json(rows[0].at("export_filters"));
    EXPECT_EQ(filters.at("search"), "10003");
    EXPECT_EQ(filters.at("date_range"), "Current Replay Session");
}

// One trade, one R: a long of 0.50 lots stopped out 20 pips down loses
// 100.00 and 3.50 of commission on its 100.00 of risk, -1.035 R, which reads
// -1.04R in the History tab and in the Trade Review alike.
TEST_F(WorkspaceReportFigures, OneTradeReadsOneRMultipleInEveryView) {
    FlatMarket market;
    market.lows = {{6, 1.07800}};
    ASSERT_NE(open(std::cref(market), std::nullopt,
                   [](setup_ui::SimulationSetupWindow& setup) {
                       setup.enable_commission_checkbox->setChecked(true);
                       setup.commission_type_combo->setCurrentText("Per Lot");
                       setup.commission_input->setValue(3.5);
                   }),
              nullptr)
        << (messages.empty() ? "" : messages.front());
    ASSERT_NO_FATAL_FAILURE(next_candles_to(1));
    std::shared_ptr<trading::Trade> loser;
    ASSERT_NO_FATAL_FAILURE(market_order(false, 0.5, loser));
    ASSERT_EQ(loser->stop_loss, 1.07800);
    ASSERT_NO_FATAL_FAILURE(next_candles_to(6));
    ASSERT_FALSE(loser->is_open());

    ASSERT_NO_FATAL_FAILURE(show_history_tab());
    ASSERT_EQ(history_rows(), 1);
    EXPECT_EQ(history_cell(0, "Net P/L"), "USD -103.50");
    EXPECT_EQ(history_cell(0, "R Multiple"), "-1.04R");

    ASSERT_NO_FATAL_FAILURE(journal_trades({loser}));
    const auto entries = shell().journal->service().ovj_journal_manager().ovj_entries();
    ASSERT_EQ(entries.size(), 1u) << (messages.empty() ? "" : messages.front());
    EXPECT_EQ(entries[0].result_r, -1.035);
    journal::ui::TradeReviewWorkspace* review = review_order(QString::fromStdString(entries[0].order_number));
    ASSERT_NE(review, nullptr);
    EXPECT_EQ(review->value_text("result_r"), "-1.04R");
    if (const char* folder = std::getenv("TAV_WORKSPACE_SHOTS")) {
        review->grab().save(QString::fromLocal8Bit(folder) + "/r_multiple_in_trade_review.png");
    }
    review->close();
}

// The journal entry, the Trade Review and the analysis package carry each
// trade's whole result, to the cent: T3 with its partial close (+67.80, 0.68 R,
// 12.00 realised by the partial close), T1 without binary noise (+186.00).
TEST_F(WorkspaceReportFigures, TheJournalTheReviewAndThePackageCarryTheWholeTrade) {
    ASSERT_NO_FATAL_FAILURE(trade_the_replay());
    ASSERT_NO_FATAL_FAILURE(journal_trades({t3, t1}));
    const auto entries = shell().journal->service().ovj_journal_manager().ovj_entries();
    ASSERT_EQ(entries.size(), 2u) << (messages.empty() ? "" : messages.front());
    const journal::OVJJournalEntry& t3_entry = entries[0].order_number == "10003" ? entries[0] : entries[1];
    const journal::OVJJournalEntry& t1_entry = entries[0].order_number == "10003" ? entries[1] : entries[0];
    EXPECT_EQ(t3_entry.result_money, 67.8);
    EXPECT_EQ(t3_entry.result_r, 0.678);
    EXPECT_EQ(t3_entry.partial_realized, 12.0);
    EXPECT_EQ(t1_entry.result_money, 186.0);
    EXPECT_EQ(t1_entry.result_r, 0.93);
    EXPECT_EQ(t1_entry.partial_realized, std::nullopt);

    // The Trade Review lists T3 with its whole result.
    journal::ui::TradeReviewWorkspace* review = review_order("10003");
    ASSERT_NE(review, nullptr);
    QTableView* list = review->list();
    int t3_row = -1;
    for (int r = 0; r < list->model()->rowCount(); ++r) {
        if (list->model()->index(r, 1).data().toString() == "10003") t3_row = r;
    }
    ASSERT_GE(t3_row, 0);
    EXPECT_EQ(list->model()->index(t3_row, 5).data().toString(), "67.80");
    EXPECT_EQ(review->value_text("result_money"), "67.80");
    EXPECT_EQ(review->value_text("result_r"), "0.68R");
    EXPECT_EQ(review->value_text("partial_realized"), "12.00");
    review->close();

    // Analyze My Trades: Export at once, into the journal's folder.
    bool exported = false;
    answer_when_shown<journal::ui::AIExportDialog>([](journal::ui::AIExportDialog& dialog) {
        for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
            if (button->text() == "Export") QTest::mouseClick(button, Qt::LeftButton);
        }
    });
    answer_when_shown<QMessageBox>([&exported](QMessageBox& box) {
        exported = box.windowTitle() == "AI Export Complete";
        box.accept();
    });
    journal_action("Analyze My Trades")->trigger();
    ASSERT_TRUE(wait_until([&] { return exported && QApplication::activeModalWidget() == nullptr; }));
    fs::path archive;
    for (const auto& entry : fs::directory_iterator(root())) {
        if (entry.path().extension() == ".zip") archive = entry.path();
    }
    ASSERT_FALSE(archive.empty());
    const auto files = tav::test_support::read_archive(archive);
    const std::string journal_text = tav::test_support::archive_member(files, "Orvanta_AI_Analysis/journal.json");
    const std::string summary_text = tav::test_support::archive_member(files, "Orvanta_AI_Analysis/summary.json");
    EXPECT_FALSE(binary_noise(journal_text)) << journal_text;
    const core::Json records = core::parse_json(journal_text);
    ASSERT_EQ(records.size(), 2u);
    for (const core::Json& record : records) {
        if (record.at("Order Number") == "10003") {
            EXPECT_EQ(record.at("Result").get<double>(), 67.8);
            EXPECT_EQ(record.at("Result RR").get<double>(), 0.678);
            EXPECT_EQ(record.at("Trade Statistics").at("Partial Realized").get<double>(), 12.0);
        } else {
            EXPECT_EQ(record.at("Result").get<double>(), 186.0);
            EXPECT_EQ(record.at("Result RR").get<double>(), 0.93);
        }
    }
    const core::Json summary = core::parse_json(summary_text);
    EXPECT_EQ(summary.at("Partial trades"), 1);
    EXPECT_EQ(summary.at("Winning trades"), 2);
    EXPECT_EQ(summary.at("Average Profit").get<double>(), 126.9);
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

// As the trader does it: Fixed Size, then straight into the Lots box, Ctrl+A,
// "1,500" (fifteen hundred lots, whose keystrokes pass through "1,5", an
// amount the box takes) and Tab. The box keeps the size it had, says so, and
// BUY drafts that size, not 1.5 lots.
TEST_F(WorkspaceTradeResults, ARefusedThousandsAmountLeavesTheLotsBoxAndTheOrderAtTheSizeItKeeps) {
    ASSERT_NE(open(FlatMarket{}, std::nullopt), nullptr) << (messages.empty() ? "" : messages.front());
    ASSERT_NO_FATAL_FAILURE(next_candles_to(1));
    QTest::mouseClick(panel().fixed_sizing_radio(), Qt::LeftButton);
    QDoubleSpinBox* lots = panel().lot_size_input();
    const QString kept = lots->text();
    ASSERT_EQ(kept, "0.010");
    QTest::mouseClick(lots, Qt::LeftButton);
    QTest::keyClick(lots, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(lots, "1,500");
    QTest::keyClick(lots, Qt::Key_Tab);
    EXPECT_EQ(status_message(), "1,500 is more than 100.000, the largest amount this box takes; it keeps 0.010.");
    EXPECT_EQ(lots->text(), kept);
    EXPECT_EQ(trading().workspace().draft_order().fixed_lots, 0.01);
    screen_shots("lots_box_after_1500");

    QTest::mouseClick(panel().buy_button(), Qt::LeftButton);
    auto* card = dynamic_cast<trading_ui::DraftOrderCard*>(trading().services().draft_order_card());
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->findChild<QLabel*>("DraftQuantityValue")->text(), "0.01");
    EXPECT_EQ(trading().workspace().draft_order().execution_lots(), 0.01);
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
    constexpr int TP_COLUMN = 7;
    const auto tp_cell = [&] { return position_cell(position->trade_id, TP_COLUMN); };
    const auto type_into_tp_cell = [&](const char* text) {
        ASSERT_NE(tp_cell(), nullptr);
        ASSERT_EQ(tp_cell()->text(), "1.08200");
        ASSERT_NO_FATAL_FAILURE(type_into_position_cell(position->trade_id, TP_COLUMN, text));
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

// Letters typed into a position's SL cell are no price: the cell shows the
// stop the position keeps as soon as the editor closes (not "abc" until the
// next bar), the status bar says why, and nothing is asked or changed.
TEST_F(WorkspaceTradeResults, LettersTypedIntoAStopCellAreRefusedWithTheReason) {
    ASSERT_NE(open(FlatMarket{}, std::nullopt), nullptr) << (messages.empty() ? "" : messages.front());
    ASSERT_NO_FATAL_FAILURE(next_candles_to(1));
    std::shared_ptr<trading::Trade> position;
    ASSERT_NO_FATAL_FAILURE(market_order(false, 0.10, position));
    ASSERT_TRUE(position->stop_loss.has_value());
    const std::optional<double> stop = position->stop_loss;
    constexpr int SL_COLUMN = 6;
    ASSERT_NE(position_cell(position->trade_id, SL_COLUMN), nullptr);
    const QString shown = position_cell(position->trade_id, SL_COLUMN)->text();
    ASSERT_FALSE(shown.isEmpty());

    QuestionAnswers answers(QMessageBox::Yes);
    ASSERT_NO_FATAL_FAILURE(type_into_position_cell(position->trade_id, SL_COLUMN, "abc"));
    EXPECT_EQ(position_cell(position->trade_id, SL_COLUMN)->text(), shown);
    EXPECT_EQ(status_message(), "abc is not a price; the stop loss stays at " + shown.toStdString() + ".");
    // A level the table takes is asked about on the next turn of the event loop: none comes.
    QApplication::processEvents();
    EXPECT_TRUE(answers.seen.empty()) << answers.seen.front();
    EXPECT_EQ(position->stop_loss, stop);

    ASSERT_NO_FATAL_FAILURE(type_into_position_cell(position->trade_id, SL_COLUMN, "-1"));
    EXPECT_EQ(position_cell(position->trade_id, SL_COLUMN)->text(), shown);
    EXPECT_EQ(status_message(), "-1 is not a price above zero; the stop loss stays at " + shown.toStdString() + ".");
    EXPECT_EQ(position->stop_loss, stop);
}

// With a position shown on the panel (its stop and target set), the trader
// types the next order's size into the Lots box: letters, which it does not
// take, then "2,5". The draft takes 2.5 lots, and the panel's Risk and Reward
// go on describing the position, as they did before the keystrokes.
TEST_F(WorkspaceTradeResults, TypingTheNextOrdersSizeLeavesThePositionsRiskAndRewardOnThePanel) {
    ASSERT_NE(open(FlatMarket{}, std::nullopt), nullptr) << (messages.empty() ? "" : messages.front());
    ASSERT_NO_FATAL_FAILURE(next_candles_to(1));
    std::shared_ptr<trading::Trade> position;
    ASSERT_NO_FATAL_FAILURE(market_order(false, 0.10, position));
    ASSERT_TRUE(position->stop_loss && position->take_profit);
    ASSERT_NO_FATAL_FAILURE(select_position_row(position->trade_id));
    const QString risk = panel().risk_value()->text();
    const QString reward = panel().reward_value()->text();
    ASSERT_FALSE(risk.endsWith(" 0.00")) << risk.toStdString();
    ASSERT_FALSE(reward.endsWith(" 0.00")) << reward.toStdString();

    QDoubleSpinBox* lots = panel().lot_size_input();
    QTest::mouseClick(lots, Qt::LeftButton);
    QTest::keyClick(lots, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(lots, "abc");
    QTest::keyClick(lots, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(lots, "2,5");
    EXPECT_EQ(trading().workspace().draft_order().fixed_lots, 2.5);
    EXPECT_EQ(panel().risk_value()->text(), risk);
    EXPECT_EQ(panel().reward_value()->text(), reward);
    QTest::keyClick(lots, Qt::Key_Tab);
    EXPECT_EQ(lots->text(), "2.500");
    EXPECT_EQ(trading().workspace().trading_panel_live_trade_id(), std::optional<std::string>(position->trade_id));
    EXPECT_EQ(panel().risk_value()->text(), risk);
    EXPECT_EQ(panel().reward_value()->text(), reward);
}

}  // namespace
}  // namespace tav::app
