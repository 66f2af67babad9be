// The first road a user takes, end to end on a temporary installation: a
// three-day one-minute EURUSD file in the workspace's candle folder (written
// by the repository's own candle writer) shows in the launcher's Recent
// Data; New Replay opens the setup window, the dataset is picked and
// loaded, H1 is chosen and Start opens the workspace with the projection on
// the chart; the control panel's Next, Play/Pause and speed selector and the
// timeframe toolbar then drive the replay while the status header follows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QStatusBar>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "ReplayWorkspaceRig.hpp"
#include "app/ReplayWorkspaceWindow.hpp"
#include "app/ShellJournal.hpp"
#include "app/ShellReplayRuntime.hpp"
#include "app/ShellSimulationSaving.hpp"
#include "app/ShellTradingWorkspace.hpp"
#include "app/TavrelloApplication.hpp"
#include "app/TerminalPanelWorkspaceTerminal.hpp"
#include "app/TimeframeToolbar.hpp"
#include "app/WorkspaceDrawingTools.hpp"
#include "drawing/DrawingScene.hpp"
#include "app/WorkspaceTradingPanel.hpp"
#include "core/IsoTime.hpp"
#include "replay/CandleProjectionPublisher.hpp"
#include "replay/TimeframeManager.hpp"
#include "journal/ui/FloatingJournalPanel.hpp"
#include "setup/SessionManager.hpp"
#include "setup/SimulationSaver.hpp"
#include "setup/ui/SimulationSetupWindow.hpp"

namespace tav::app {
namespace {

using namespace test_support;
using namespace std::chrono;

constexpr int DAYS = 3;

//! The H1 candle of `hour` from its first `revealed` minutes (60: closed).
ovt_engine::Candle expected_hour(int hour, int revealed) {
    const MinuteRow first = minute(hour * 60);
    ovt_engine::Candle candle;
    candle.timestamp = first.time;
    candle.open = std::stod(price(first.open));
    candle.high = std::stod(price(first.high));
    candle.low = std::stod(price(first.low));
    for (int i = hour * 60; i < hour * 60 + revealed; ++i) {
        const MinuteRow row = minute(i);
        candle.high = std::max(candle.high, std::stod(price(row.high)));
        candle.low = std::min(candle.low, std::stod(price(row.low)));
        candle.close = std::stod(price(row.close));
    }
    return candle;
}

//! The save dialog answers with the next scripted path (none: cancelled).
class ScriptedSavePrompts final : public WorkspacePrompts {
public:
    std::optional<QString> save_file(QWidget*, const QString& title, const QString& start_path,
                                     const QString& filter) override {
        asked.push_back(title + "|" + start_path + "|" + filter);
        if (answers.empty()) {
            return std::nullopt;
        }
        std::optional<QString> answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
    std::vector<std::optional<QString>> answers;
    std::vector<QString> asked;
};

using FirstReplay = ReplayWorkspaceRig;

TEST_F(FirstReplay, LauncherToSetupToAReplayDrivenFromTheControls) {
    // The user copies the file into the workspace's Data folder before starting the program.
    write_minute_csv(candle_folder() / "EURUSD_2024-03-04_2024-03-06_M1.csv", DAYS);
    ASSERT_TRUE(start_application());
    ShellState& shell = this->shell();
    StartupWindow* launcher = shell.startup_window;
    ASSERT_NE(launcher, nullptr);
    bool listed = false;
    for (const QLabel* label : launcher->findChildren<QLabel*>()) {
        listed = listed || label->text().contains("EURUSD");
    }
    EXPECT_TRUE(listed) << "the copied file shows in Recent Data";

    // New Replay -> the setup window; pick, load, H1 from 4 March 00:00, Start.
    launcher->btn_new_simulation->click();
    setup_ui::SimulationSetupWindow* setup = shell.manager_window();
    ASSERT_NE(setup, nullptr);
    EXPECT_FALSE(launcher->isVisible());
    const int index = setup->library_dataset_combo->findText("EURUSD", Qt::MatchContains);
    ASSERT_GT(index, 0);
    setup->library_dataset_combo->setCurrentIndex(index);
    setup->btn_load_library_data->click();
    ASSERT_TRUE(messages.empty()) << messages.front();
    setup->timeframe_combo->setCurrentText("H1");
    setup->start_date_edit->setDate(QDate(2024, 3, 4));
    ASSERT_TRUE(setup->btn_start_simulation->isEnabled());
    setup->btn_start_simulation->click();
    ASSERT_TRUE(messages.empty()) << messages.front();

    ReplayWorkspaceWindow* window = shell.workspace_window;
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(setup->isVisible());
    EXPECT_FALSE(launcher->isVisible());
    const ovt_engine::ChartModel& model = window->chart()->model;
    ASSERT_EQ(model.candles().size(), 1u);
    EXPECT_EQ(model.candles().back().timestamp, FIRST_MINUTE);

    auto* trading_panel = dynamic_cast<WorkspaceTradingPanel*>(window->control_panel_widget());
    ASSERT_NE(trading_panel, nullptr);
    trading_ui::FloatingControlPanel* panel = &trading_panel->panel();
    ShellReplayRuntime& runtime = *shell.replay_runtime;

    // The simulation's trading workspace works on this window: its panel, its chart, its ticket.
    ShellTradingWorkspace* trading = runtime.trading();
    ASSERT_NE(trading, nullptr);
    EXPECT_TRUE(trading->services().has_window());
    EXPECT_EQ(trading->services().control_panel(), panel);
    EXPECT_EQ(trading->chart_port().chart(), window->chart());
    ASSERT_TRUE(trading->replay_view().cursor_candle().has_value());
    EXPECT_EQ(trading->replay_view().cursor_candle()->time, FIRST_MINUTE);
    panel->risk_percent_input()->setValue(2.5);
    EXPECT_DOUBLE_EQ(trading->workspace().draft_order().risk_percent, 2.5);

    // Five Next Candle commands: five more H1 candles, the last one forming on its first minute.
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(test_support::wait_until([&] { return panel->next_button()->isEnabled(); }));
        panel->next_button()->click();
        ASSERT_TRUE(test_support::wait_until([&] { return !runtime.replay_shell->navigation().active(); }));
    }
    ASSERT_TRUE(test_support::wait_until([&] { return model.candles().size() == std::size_t{6}; }));
    for (int hour = 0; hour < 6; ++hour) {
        const ovt_engine::Candle expected = expected_hour(hour, hour < 5 ? 60 : 1);
        const ovt_engine::Candle& shown = model.candles()[static_cast<std::size_t>(hour)];
        EXPECT_EQ(shown.timestamp, expected.timestamp) << hour;
        EXPECT_DOUBLE_EQ(shown.open, expected.open) << hour;
        EXPECT_DOUBLE_EQ(shown.high, expected.high) << hour;
        EXPECT_DOUBLE_EQ(shown.low, expected.low) << hour;
        EXPECT_DOUBLE_EQ(shown.close, expected.close) << hour;
    }
    EXPECT_EQ(runtime.candle_step->source_cursor_bar(), 301u);
    EXPECT_EQ(window->workspace_time_value()->text(), "04 Mar 2024, 05:00");

    // Play at 10x moves the cursor and the header; Pause stops it.
    panel->speed_selector()->setCurrentText("10x");
    EXPECT_EQ(runtime.replay_playback_coordinator->numeric_speed(), 10);
    panel->play_button()->click();
    EXPECT_TRUE(runtime.replay_playback_coordinator->is_running());
    ASSERT_TRUE(test_support::wait_until([&] { return runtime.candle_step->source_cursor_bar() > 303u; }));
    ASSERT_TRUE(test_support::wait_until([&] { return window->workspace_status_value()->text() == QString("Running"); }));
    EXPECT_EQ(panel->play_button()->text(), "Pause");
    panel->play_button()->click();
    EXPECT_FALSE(runtime.replay_playback_coordinator->is_running());
    ASSERT_TRUE(test_support::wait_until([&] { return window->workspace_status_value()->text() == QString("Paused"); }));
    const std::size_t paused_at = runtime.candle_step->source_cursor_bar();
    QTest::qWait(50);
    EXPECT_EQ(runtime.candle_step->source_cursor_bar(), paused_at);

    // The chart's keys reach the same commands: Right is Next Candle, Space plays and pauses.
    QTest::keyClick(window->chart(), Qt::Key_Right);
    ASSERT_TRUE(test_support::wait_until([&] {
        return runtime.candle_step->source_cursor_bar() > paused_at && !runtime.replay_shell->navigation().active();
    }));
    QTest::keyClick(window->chart(), Qt::Key_Space);
    EXPECT_TRUE(runtime.replay_playback_coordinator->is_running());
    QTest::keyClick(window->chart(), Qt::Key_Space);
    EXPECT_FALSE(runtime.replay_playback_coordinator->is_running());

    // MAX runs in bursts and can be paused the same way.
    const std::size_t before_max = runtime.candle_step->source_cursor_bar();
    panel->speed_selector()->setCurrentText(QString::fromUtf8("\u26A1 MAX"));
    EXPECT_TRUE(runtime.replay_playback_coordinator->is_max_speed());
    panel->play_button()->click();
    ASSERT_TRUE(test_support::wait_until([&] { return runtime.candle_step->source_cursor_bar() > before_max + 60; }));
    panel->play_button()->click();
    EXPECT_FALSE(runtime.replay_playback_coordinator->is_running());

    // The timeframe toolbar switches the chart to M15 at the same cursor.
    const std::size_t cursor = runtime.candle_step->source_cursor_bar();
    QPushButton* m15 = window->timeframe_toolbar()->button("M15");
    ASSERT_NE(m15, nullptr);
    m15->click();
    ASSERT_TRUE(test_support::wait_until([&] { return runtime.timeframe_manager.current_timeframe() == std::string("M15"); }));
    EXPECT_EQ(runtime.candle_step->source_cursor_bar(), cursor);
    EXPECT_EQ(model.candles().size(), (cursor + 14) / 15);
    EXPECT_GT(window->workspace_progress_bar()->value(), 0);
    EXPECT_TRUE(messages.empty()) << messages.front();

    // A horizontal line drawn with the mouse on the chart lands in the drawing scene.
    auto* drawings = dynamic_cast<WorkspaceDrawingTools*>(shell.shell_context.drawing.get());
    ASSERT_NE(drawings, nullptr);
    const std::size_t drawn_before = drawings->drawing_scene().size();
    ASSERT_TRUE(window->activate_drawing_workspace_tool("horizontal_line"));
    const QPoint inside = window->chart()->rect().center();
    QTest::mouseClick(window->chart(), Qt::LeftButton, Qt::NoModifier, inside);
    EXPECT_EQ(drawings->drawing_scene().size(), drawn_before + 1);
    // A trend line shows its preview on the chart between its two clicks.
    ASSERT_TRUE(window->activate_drawing_workspace_tool("trendline"));
    QTest::mouseClick(window->chart(), Qt::LeftButton, Qt::NoModifier, inside);
    QTest::mouseMove(window->chart(), inside + QPoint(60, -30));
    EXPECT_EQ(window->chart()->preview_items().size(), 1U);
    QTest::mouseClick(window->chart(), Qt::LeftButton, Qt::NoModifier, inside + QPoint(60, -30));
    EXPECT_EQ(drawings->drawing_scene().size(), drawn_before + 2);
    EXPECT_TRUE(window->chart()->preview_items().empty());

    // BUY drafts a market order on the chart's card; Confirm opens the position.
    panel->buy_button()->click();
    auto* card = dynamic_cast<trading_ui::DraftOrderCard*>(trading->services().draft_order_card());
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->isVisible());
    card->confirm_button()->click();
    EXPECT_EQ(trading->workspace().position_manager().open_positions_view().size(), 1U);
    // The terminal under the chart lists it.
    auto* terminal = dynamic_cast<TerminalPanelWorkspaceTerminal*>(window->terminal_panel());
    ASSERT_NE(terminal, nullptr);
    EXPECT_EQ(terminal->panel().trade_table()->rowCount(), 1);

    // Ctrl+S without a current file asks for one, proposing the Sessions folder, and saves there.
    auto prompts = std::make_shared<ScriptedSavePrompts>();
    shell.shell_context.prompts = prompts;
    const fs::path saved = fs::path(dir.path().toStdString()) / "mine.simulation.json";
    prompts->answers = {std::nullopt, QString::fromStdString(saved.string())};
    QAction* save_action = nullptr;
    for (QAction* action : window->findChildren<QAction*>()) {
        if (action->text() == "Save Simulation") {
            save_action = action;
        }
    }
    ASSERT_NE(save_action, nullptr);
    EXPECT_EQ(save_action->shortcut(), QKeySequence("Ctrl+S"));
    save_action->trigger();  // cancelled: nothing written, still no current file
    ASSERT_EQ(prompts->asked.size(), 1U);
    EXPECT_TRUE(prompts->asked[0].startsWith("Save Simulation|"));
    EXPECT_TRUE(prompts->asked[0].contains(QString::fromStdString(shell.user_data_manager->get_sessions_directory().string())))
        << prompts->asked[0].toStdString();
    EXPECT_TRUE(prompts->asked[0].endsWith(
        "|Simulation Files (*.simulation.json *.session.json *.json);;JSON Files (*.json);;All Files (*)"));
    EXPECT_FALSE(shell.simulation_saving->saver().current_simulation_path().has_value());
    save_action->trigger();
    ASSERT_TRUE(fs::exists(saved));
    EXPECT_EQ(window->statusBar()->currentMessage(), "Simulation Saved Successfully");
    ASSERT_TRUE(shell.simulation_saving->saver().current_simulation_path().has_value());
    EXPECT_EQ(*shell.simulation_saving->saver().current_simulation_path(), saved);
    const std::vector<std::string>& lines = trading->workspace().journal_messages();
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back().ends_with(" Simulation saved")) << lines.back();

    // The file holds the running simulation.
    const core::Json document = shell.session_manager->load_session(saved);
    EXPECT_EQ(document.at("symbol"), "EURUSD");
    EXPECT_EQ(document.at("replay_mode"), "Candle Replay");
    EXPECT_EQ(document.at("selected_timeframe"), "M15");
    EXPECT_EQ(document.at("replay_current_index").get<std::int64_t>(),
              runtime.replay_application_controller().state().current_position);
    EXPECT_EQ(document.at("replay_speed"), "MAX");
    ASSERT_EQ(document.at("open_trades").size(), 1U);
    EXPECT_EQ(document.at("open_trades")[0].at("direction"), "BUY");
    EXPECT_DOUBLE_EQ(document.at("risk_percent").get<double>(), trading->workspace().draft_order().risk_percent);
    EXPECT_TRUE(document.at("indicators").is_array());
    ASSERT_EQ(document.at("drawings").size(), drawn_before + 2);
    EXPECT_TRUE(document.at("workspace_state").is_object());
    EXPECT_EQ(document.at("chart_visible_x_range").size(), 2U);

    // A second Ctrl+S writes to the same file without asking; the first copy goes to the backup.
    save_action->trigger();
    EXPECT_EQ(prompts->asked.size(), 2U);
    EXPECT_TRUE(fs::exists(setup::simulation_backup_path(saved)));

    // A failed save (the current path is a folder) shows its box and keeps the current file.
    messages.clear();
    const fs::path folder = fs::path(dir.path().toStdString()) / "x.simulation.json";
    fs::create_directories(folder);
    shell.simulation_saving->saver().set_current_simulation_path(folder);
    save_action->trigger();
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_TRUE(messages[0].starts_with("Save Simulation Failed: ")) << messages[0];
    EXPECT_EQ(window->statusBar()->currentMessage(), "Simulation save failed; running state was not changed");
    EXPECT_EQ(shell.simulation_saving->saver().current_simulation_path()->filename(), "x.simulation.json");
    messages.clear();
    shell.simulation_saving->saver().set_current_simulation_path(saved);

    // Closing the position records it in the simulation's journal and leaves one pending journal.
    const std::string trade_id = trading->workspace().position_manager().open_positions_view().front()->trade_id;
    ASSERT_TRUE(trading->workspace().close_trade_by_id(trade_id));
    ASSERT_TRUE(shell.journal->legacy_journal().find(trade_id).has_value());
    EXPECT_EQ(shell.journal->queue().pending_count(), 1U);
    EXPECT_EQ(window->pending_journals_action()->text(), "Pending Journals (1)");
    EXPECT_TRUE(window->pending_journals_action()->isEnabled());

    // New Journal... makes the chosen file the active journal and shows the panel; saving empties the queue.
    const fs::path ovj = fs::path(dir.path().toStdString()) / "Trades.ovj";
    prompts->answers = {QString::fromStdString(ovj.string())};
    QAction* new_journal = nullptr;
    for (QAction* action : window->journal_menu()->actions()) {
        if (action->text() == "New Journal...") {
            new_journal = action;
        }
    }
    ASSERT_NE(new_journal, nullptr);
    new_journal->trigger();
    ASSERT_TRUE(shell.journal->active_journal_path().has_value());
    EXPECT_EQ(shell.journal->active_journal_path()->filename(), "Trades.ovj");
    ASSERT_NE(shell.journal->panel(), nullptr);
    EXPECT_TRUE(shell.journal->panel()->isVisible());
    shell.journal->panel()->save_current_candidate();
    EXPECT_EQ(shell.journal->service().ovj_journal_manager().ovj_entry_count(), 1);
    // The entry's date and time are the moment it was saved on the replay clock, never the wall clock's.
    const auto replay_now = shell.replay_runtime->current_session_reference_datetime();
    ASSERT_TRUE(replay_now.has_value());
    const std::string stamp = core::format_iso_utc(*replay_now, core::IsoPrecision::SECONDS);
    const auto entries = shell.journal->service().ovj_journal_manager().ovj_entries();
    ASSERT_EQ(entries.size(), 1U);
    EXPECT_EQ(entries[0].created_at, stamp);
    EXPECT_EQ(entries[0].entry_date + "T" + entries[0].entry_time, stamp.substr(0, 19));
    EXPECT_EQ(shell.journal->queue().pending_count(), 0U);
    EXPECT_EQ(window->pending_journals_action()->text(), "Pending Journals (0)");
    // The next save carries the journals.
    save_action->trigger();
    const core::Json with_journal = shell.session_manager->load_session(saved);
    ASSERT_EQ(with_journal.at("journal").size(), 1U);
    EXPECT_EQ(with_journal.at("journal")[0].at("trade_id"), trade_id);
    EXPECT_EQ(with_journal.at("journal_workspace").at("active_ovj_path"), ovj.string());
    EXPECT_EQ(with_journal.at("closed_trades").size(), 1U);

    // Closing the workspace ends the replay's hold on the chart; nothing comes back.
    window->close();
    ASSERT_TRUE(test_support::wait_until([&] { return shell.workspace_window.isNull(); }));
    EXPECT_EQ(runtime.candle_context->chart, nullptr);
    EXPECT_FALSE(setup->isVisible());
}

// Three days of minutes, replayed up to the start of the second day: a third
// of the data is behind the cursor, and the header's progress says so on
// every timeframe (its own bars would count the forming D1 candle whole, 66 %).
TEST_F(FirstReplay, TheProgressIsTheSameOnEveryTimeframe) {
    write_minute_csv(candle_folder() / "EURUSD_2024-03-04_2024-03-06_M1.csv", DAYS);
    ASSERT_TRUE(start_application());
    ReplayWorkspaceWindow* window = open_workspace(QStringLiteral("M1"), QDate(2024, 3, 5));
    ASSERT_NE(window, nullptr) << (messages.empty() ? "" : messages.front());
    ShellReplayRuntime& runtime = *shell().replay_runtime;
    for (const char* timeframe : {"M1", "H1", "D1", "W1", "MN1"}) {
        QPushButton* button = window->timeframe_toolbar()->button(timeframe);
        ASSERT_NE(button, nullptr) << timeframe;
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(test_support::wait_until(
            [&] { return runtime.timeframe_manager.current_timeframe() == std::string(timeframe); }));
        QApplication::processEvents();
        EXPECT_EQ(window->workspace_progress_bar()->format(), "33%") << timeframe;
    }
}

// At one minute the projection and the chart read the loaded rows in place while
// the controls play them: the chart shows what a projection rebuilt over a copy of
// the rows shows, at every publication and after a switch away and back.
TEST_F(FirstReplay, AOneMinuteReplayShowsTheLoadedRowsWithoutCopyingThem) {
    write_minute_csv(candle_folder() / "EURUSD_2024-03-04_2024-03-06_M1.csv", DAYS);
    ASSERT_TRUE(start_application());
    ReplayWorkspaceWindow* window = open_workspace(QStringLiteral("M1"), QDate(2024, 3, 4));
    ASSERT_NE(window, nullptr) << (messages.empty() ? "" : messages.front());
    ShellState& shell = this->shell();
    ShellReplayRuntime& runtime = *shell.replay_runtime;
    auto* trading_panel = dynamic_cast<WorkspaceTradingPanel*>(window->control_panel_widget());
    ASSERT_NE(trading_panel, nullptr);
    trading_ui::FloatingControlPanel& panel = trading_panel->panel();
    const ovt_engine::ChartModel& model = window->chart()->model;
    const std::shared_ptr<const core::CandleSeries> loaded = shell.data_manager->shared_source_df();
    const auto shown_as_recomputed = [&] {
        const std::size_t cursor = runtime.candle_step->source_cursor_bar();
        replay::TimeframeManager fresh;
        const auto frame = fresh.convert_causal(*loaded, runtime.timeframe_manager.current_timeframe(),
                                                loaded->times()[cursor - 1]);
        const std::vector<ovt_engine::Candle> shown(model.candles().begin(), model.candles().end());
        return shown == replay::chart_candles_of(*frame);
    };

    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(test_support::wait_until([&] { return panel.next_button()->isEnabled(); }));
        QTest::mouseClick(panel.next_button(), Qt::LeftButton);
        ASSERT_TRUE(test_support::wait_until([&] { return !runtime.replay_shell->navigation().active(); }));
        EXPECT_TRUE(shown_as_recomputed()) << "after Next " << i;
    }
    panel.speed_selector()->setCurrentText(QString::fromUtf8("\u26A1 MAX"));
    const std::size_t before = runtime.candle_step->source_cursor_bar();
    QTest::mouseClick(panel.play_button(), Qt::LeftButton);
    ASSERT_TRUE(test_support::wait_until([&] { return runtime.candle_step->source_cursor_bar() > before + 600; }));
    QTest::mouseClick(panel.play_button(), Qt::LeftButton);
    ASSERT_FALSE(runtime.replay_playback_coordinator->is_running());
    QApplication::processEvents();
    EXPECT_TRUE(shown_as_recomputed());
    EXPECT_EQ(runtime.candle_context->active_df->candles().shared_table(), loaded);
    EXPECT_EQ(model.candles().table(), loaded);
    EXPECT_EQ(model.candles().table_rows(), model.candle_count());

    for (const char* timeframe : {"H1", "M1"}) {
        QTest::mouseClick(window->timeframe_toolbar()->button(timeframe), Qt::LeftButton);
        ASSERT_TRUE(test_support::wait_until(
            [&] { return runtime.timeframe_manager.current_timeframe() == std::string(timeframe); }));
        QApplication::processEvents();
        EXPECT_TRUE(shown_as_recomputed()) << timeframe;
    }
    EXPECT_EQ(model.candles().table(), loaded);
    EXPECT_EQ(model.candles().table_rows(), model.candle_count());
}

}  // namespace
}  // namespace tav::app
