// A saved simulation reopened in the running shell: save, start a new
// simulation, load; the account, positions, orders, indicators, cursor and
// speed come back with the workspace shown and paused, Ctrl+S then writes to
// the loaded file, and continuing gives the same trades and balances as a run
// that was never interrupted. Failures show their box and keep the session.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QRadioButton>
#include <QTest>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <fstream>
#include <functional>
#include <utility>

#include "app/ReplayBusyFeedback.hpp"
#include "app/ReplayWorkspaceWindow.hpp"
#include "app/ShellIndicators.hpp"
#include "app/ShellJournal.hpp"
#include "app/ShellReplayRuntime.hpp"
#include "app/ShellSimulationRestore.hpp"
#include "app/ShellSimulationSaving.hpp"
#include "app/ShellState.hpp"
#include "app/WorkspaceNews.hpp"
#include "app/WorkspaceTradingPanel.hpp"
#include "ovt_engine/widgets/OVTChartWidget.hpp"
#include "support/WidgetEvents.hpp"
#include "trading_ui/FloatingControlPanel.hpp"
#include "app/ShellTradingWorkspace.hpp"
#include "app/StartupWindow.hpp"
#include "app/shell_constants.hpp"
#include "app/workspace_ports.hpp"
#include "app/TerminalPanelWorkspaceTerminal.hpp"
#include "journal/ui/TerminalHistoryTab.hpp"
#include "journal/ui/TerminalPanel.hpp"
#include "indicators/IndicatorManager.hpp"
#include "setup/SessionManager.hpp"
#include "setup/SimulationRestore.hpp"
#include "setup/SimulationSaver.hpp"
#include "setup/persistence_user_message.hpp"
#include "setup/ui/SimulationSetupWindow.hpp"
#include "trading/LeverageEngine.hpp"
#include "storage/DataManager.hpp"
#include "storage/DatasetSourceCoordinator.hpp"
#include "storage/UserDataManager.hpp"
#include "trading/AccountManager.hpp"
#include "trading/PositionManager.hpp"
#include "trading/orders/PendingOrderManager.hpp"

namespace tav::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

core::UtcTime utc(int y, unsigned m, unsigned d, int h = 0, int minute = 0) {
    return core::UtcTime{sys_days{year{y} / month{m} / day{d}} + hours{h} + minutes{minute}};
}

struct Message {
    std::string kind;
    std::string title;
    std::string text;
};

//! Three days of one-minute EURUSD whose sawtooth reaches every level it is given.
void write_minutes(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path);
    out << "time,open,high,low,close,volume\n";
    for (int i = 0; i < 3 * 1440; ++i) {
        const core::UtcTime t = utc(2024, 3, 4) + minutes{i};
        const auto day = floor<days>(t);
        const year_month_day date{day};
        const hh_mm_ss clock{t - day};
        const double open = 1.1 + 0.0001 * (i % 50);
        out << fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:00,{:.5f},{:.5f},{:.5f},{:.5f},10\n",
                           static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                           static_cast<unsigned>(date.day()), clock.hours().count(), clock.minutes().count(), open,
                           open + 0.0003, open - 0.0002, open + 0.0001);
    }
}

//! Lets a test look at the windows in the middle of a start or a restore,
//! when either hands the runtime its rebuilt services.
class ShellRestoreWatchedRuntime final : public SimulationRuntimePort {
public:
    void sync_references() override {
        if (watch) watch();
    }
    std::function<void()> watch;
};

class ShellRestore : public ::testing::Test {
protected:
    void SetUp() override {
        open_shell();
        write_minutes(csv);
    }
    //! The program's shell over the test's folder, as it is at start-up.
    void open_shell() {
        ShellOptions options;
        options.ports.simulation_runtime = runtime;
        options.layout = storage::ApplicationLayout::from_project_root(root());
        options.sources = std::make_shared<storage::DatasetSourceCoordinator>();
        options.environment = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
        options.warning_presenter = [](const QString&, const QString&) {};
        options.message_presenter = [this](QWidget*, const QString& kind, const QString& title, const QString& text) {
            messages.push_back({kind.toStdString(), title.toStdString(), text.toStdString()});
        };
        options.simulation_file_chooser = [this](QWidget*, const QString&) -> std::optional<QString> {
            ++dialogs;
            return chooser_answer;
        };
        shell = std::make_unique<ShellState>(std::move(options));
        shell->initialize_user_data_at_startup();
    }
    [[nodiscard]] fs::path root() const { return fs::path(dir.path().toStdString()); }
    //! The program started afresh, and Continue in its launcher choosing `file`.
    void continue_in_a_new_run(const fs::path& file) {
        shell.reset();
        open_shell();
        StartupWindow& launcher = shell->create_startup_window();
        launcher.show();
        chooser_answer = QString::fromStdString(file.string());
        launcher.btn_continue_session->click();
    }

    void start(const std::string& timeframe = "M1",
               const std::function<void(setup::SimulationConfig&)>& adjust = {}) {
        shell->data_selection.selected_csv_path = csv.string();
        shell->data_manager->load_csv(csv);
        setup::SimulationConfig config;
        config.symbol = "EURUSD";
        config.timeframe = timeframe;
        config.start_datetime = utc(2024, 3, 4, 2);
        config.replay_end_datetime = setup::ConfigDateTime{utc(2024, 3, 6)};
        config.mode = "Training Mode";
        config.account_currency = "USD";
        if (adjust) adjust(config);
        ASSERT_TRUE(shell->start_simulation(config));
    }
    trading_ui::TradingWorkspace& workspace() { return shell->replay_runtime->trading()->workspace(); }
    void step(int count) {
        for (int i = 0; i < count; ++i) (void)shell->replay_runtime->candle_step->step();
    }
    //! Trades in entry order as comparable lines, then the account. (The script opens
    //! trades on the book directly, so they carry visible numbers only once a restore
    //! has migrated them.)
    std::vector<std::string> history() {
        std::vector<std::string> lines;
        for (const auto& trade : workspace().position_manager().get_trades()) {
            lines.push_back(fmt::format("{} {} {:.5f} {} {:.5f} {:.2f}", trade->entry_time.time_since_epoch().count(),
                                        trade->direction, trade->entry_price, trade->status,
                                        trade->close_price.value_or(0.0), trade->profit));
        }
        std::sort(lines.begin(), lines.end());
        const trading::AccountManager& account = workspace().account_manager();
        lines.push_back(fmt::format("balance {:.2f} equity {:.2f}", account.balance(), account.equity()));
        return lines;
    }
    //! The script: a BUY with stop and target every 20 minutes, run for `minutes`.
    void trade_and_step(int minutes) {
        for (int i = 0; i < minutes; ++i) {
            const std::size_t cursor = shell->replay_runtime->candle_step->source_cursor_bar();
            if (cursor % 20 == 0) {
                const core::CandleRow row = shell->replay_runtime->candle_context->source->row(cursor - 1);
                trading::OpenPositionOptions options;
                options.lot_size = 0.1;
                options.stop_loss = row.close - 0.0030;
                options.take_profit = row.close + 0.0020;
                (void)workspace().position_manager().open_position("BUY", row.time, row.close, options);
            }
            step(1);
        }
    }

    QTemporaryDir dir;
    std::shared_ptr<ShellRestoreWatchedRuntime> runtime = std::make_shared<ShellRestoreWatchedRuntime>();
    fs::path csv = root() / "local" / "EURUSD_2024-03-04_2024-03-06_M1.csv";
    std::vector<Message> messages;
    std::optional<QString> chooser_answer;
    int dialogs = 0;
    //! A manager a test put aside while the shell's was replaced; it outlives the shell.
    std::unique_ptr<setup::SessionManager> set_aside_session_manager;
    std::unique_ptr<ShellState> shell;
};

//! The real schema pass, counted.
class ShellRestoreCountingValidator final : public setup::SimulationSchemaValidator {
public:
    setup::SimulationValidationResult validate(const core::Json& document) const override {
        ++passes;
        return setup::SimulationSchemaValidator::validate(document);
    }
    mutable int passes = 0;
};

// The load, the dataset checks and the restore each need a valid document, yet
// opening a saved simulation validates it once; a damaged file is still
// refused at the load, with the load's own message, before anything changes.
TEST_F(ShellRestore, OpeningASavedSimulationValidatesItOnceAndADamagedOneFailsAtTheLoad) {
    start();
    trade_and_step(25);
    const fs::path file = root() / "once.simulation.json";
    ASSERT_TRUE(shell->simulation_saving->saver().save_simulation(file).has_value());
    start();
    // The saver keeps the manager it was made with; the load goes through the shell's.
    const auto counting = std::make_shared<ShellRestoreCountingValidator>();
    set_aside_session_manager = std::exchange(
        shell->session_manager,
        std::make_unique<setup::SessionManager>(shell->user_data_manager->get_sessions_directory(), counting));
    chooser_answer = QString::fromStdString(file.string());
    shell->load_saved_simulation();
    ASSERT_TRUE(messages.empty()) << messages[0].title << ": " << messages[0].text;
    EXPECT_EQ(shell->simulation_saving->saver().current_simulation_path(), std::optional<fs::path>(file));
    EXPECT_EQ(counting->passes, 1);

    core::Json damaged = shell->session_manager->load_session(file);
    damaged["replay_current_index"] = "five";
    const fs::path broken = root() / "broken.simulation.json";
    std::ofstream(broken, std::ios::binary) << core::dump_json(damaged);
    std::string refused_at_load;
    try {
        (void)shell->session_manager->load_session(broken);
    } catch (const setup::SimulationPersistenceError& error) {
        refused_at_load = setup::persistence_user_message(error, "restore");
    }
    ASSERT_EQ(refused_at_load.rfind("The simulation could not be validated and restored.", 0), 0u) << refused_at_load;
    const std::vector<std::string> before = history();
    counting->passes = 0;
    chooser_answer = QString::fromStdString(broken.string());
    shell->load_saved_simulation();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, "Load Session Failed");
    EXPECT_EQ(messages[0].text, refused_at_load);
    EXPECT_EQ(counting->passes, 1);
    EXPECT_EQ(history(), before);
    EXPECT_EQ(shell->simulation_saving->saver().current_simulation_path(), std::optional<fs::path>(file));
}

// The setup window has no status bar: while a start or a restore works,
// the message stands over its middle, and goes with the work.
TEST_F(ShellRestore, TheSetupWindowSaysWhatTheLongWorkIsWhileItRuns) {
    shell->open_simulation_setup();
    setup_ui::SimulationSetupWindow* setup = shell->manager_window();
    ASSERT_TRUE(setup != nullptr && setup->isVisible());
    std::vector<std::string> seen;
    runtime->watch = [&] {
        const auto* overlay = setup->findChild<QLabel*>(BUSY_OVERLAY_NAME);
        seen.push_back(setup->isVisible() && overlay != nullptr && overlay->isVisible() ? overlay->text().toStdString()
                                                                                         : "nothing shown");
    };
    const auto shown_throughout = [&seen](const char* message) {
        return !seen.empty() && std::ranges::all_of(seen, [message](const std::string& s) { return s == message; });
    };
    start();
    EXPECT_TRUE(shown_throughout("Preparing replay\u2026")) << fmt::format("{}", fmt::join(seen, " | "));
    EXPECT_EQ(setup->findChild<QLabel*>(BUSY_OVERLAY_NAME), nullptr);

    const fs::path file = root() / "busy.simulation.json";
    ASSERT_TRUE(shell->simulation_saving->saver().save_simulation(file).has_value());
    shell->open_simulation_setup();
    ASSERT_TRUE(setup->isVisible());
    seen.clear();
    chooser_answer = QString::fromStdString(file.string());
    shell->load_saved_simulation();
    ASSERT_TRUE(messages.empty()) << messages[0].title << ": " << messages[0].text;
    EXPECT_TRUE(shown_throughout("Restoring saved replay\u2026")) << fmt::format("{}", fmt::join(seen, " | "));
    EXPECT_EQ(setup->findChild<QLabel*>(BUSY_OVERLAY_NAME), nullptr);
}

TEST_F(ShellRestore, SaveNewSimulationLoadRestoresPausedAndContinuesLikeAnUninterruptedRun) {
    start();
    shell->indicators->indicator_manager().load_from_configs(
        core::Json::array({core::Json{{"id", "ema_1"}, {"type", "EMA"}, {"period", 20}}}));
    const core::Json indicators = shell->indicators->indicator_manager().to_configs();
    workspace().pending_order_manager().add(
        trading::PendingOrder::create(trading::PendingOrderType::BUY_LIMIT, 1.05, 0.2, "2024-03-04T02:00:00Z"));
    trade_and_step(47);
    ASSERT_GT(workspace().position_manager().open_position_count(), 0u);
    shell->replay_runtime->replay_application_controller().set_speed(std::int64_t{20});
    ASSERT_TRUE(shell->replay_runtime->trading_engines.leverage->set_leverage(core::Json(500)));
    const std::size_t cursor = shell->replay_runtime->candle_step->source_cursor_bar();
    const fs::path file = root() / "run.simulation.json";
    ASSERT_TRUE(shell->simulation_saving->saver().save_simulation(file).has_value());
    const std::vector<std::string> at_save = history();
    const std::size_t journal_entries = shell->journal->legacy_journal().entries().size();
    EXPECT_GT(journal_entries, 0u) << "closed trades are journalled";

    trade_and_step(90);
    const std::vector<std::string> uninterrupted = history();

    // A new simulation forgets the current file; then the load restores the save.
    start();
    EXPECT_FALSE(shell->simulation_saving->saver().current_simulation_path().has_value());
    EXPECT_EQ(workspace().position_manager().get_trades().size(), 0u);
    EXPECT_TRUE(shell->indicators->indicator_manager().to_configs().empty());
    shell->replay_runtime->trading_engines.leverage->set_leverage(core::Json(100));
    shell->open_simulation_setup();  // the engine restores also write the setup window's form
    chooser_answer = QString::fromStdString(file.string());
    shell->load_saved_simulation();
    ASSERT_TRUE(messages.empty()) << messages[0].title << ": " << messages[0].text;
    EXPECT_EQ(dialogs, 1);
    ASSERT_NE(shell->workspace_window, nullptr);
    EXPECT_TRUE(shell->workspace_window->isVisible());
    EXPECT_FALSE(shell->replay_runtime->replay_application_controller().state().is_running);
    EXPECT_FALSE(shell->_active_replay_busy_feedback.active());
    EXPECT_EQ(shell->replay_runtime->candle_step->source_cursor_bar(), cursor);
    // The restored session trades through the application's adapter, numbering from the saved generator.
    EXPECT_EQ(&workspace().current_trade_adapter(), shell->trade_engine_adapter.get());
    EXPECT_EQ(&shell->trade_engine_adapter->trade_id_generator(), workspace().trade_id_generator().get());
    EXPECT_EQ(&shell->trade_engine_adapter->position_manager(), &workspace().position_manager());
    EXPECT_EQ(history(), at_save);
    EXPECT_EQ(shell->journal->legacy_journal().entries().size(), journal_entries);
    ASSERT_EQ(workspace().pending_order_manager().all_orders().size(), 1u);
    EXPECT_DOUBLE_EQ(workspace().pending_order_manager().all_orders()[0]->entry_price, 1.05);
    EXPECT_EQ(shell->indicators->indicator_manager().to_configs(), indicators);
    EXPECT_EQ(shell->replay_runtime->replay_playback_coordinator->numeric_speed(), 20);
    EXPECT_EQ(shell->replay_runtime->trading_engines.leverage->current_leverage(), 500);
    ASSERT_NE(shell->manager_window(), nullptr);
    EXPECT_EQ(shell->manager_window()->leverage_input->currentData().toInt(), 500);
    EXPECT_FALSE(shell->manager_window()->isVisible());
    ASSERT_TRUE(shell->simulation_saving->saver().current_simulation_path().has_value());
    EXPECT_EQ(*shell->simulation_saving->saver().current_simulation_path(), file);
    // Ctrl+S now writes to the loaded file without a dialog (no prompts are set: a dialog would cancel).
    fs::remove(setup::simulation_backup_path(file));
    shell->simulation_saving->save_simulation_shortcut();
    EXPECT_TRUE(fs::exists(setup::simulation_backup_path(file)));

    trade_and_step(90);
    EXPECT_EQ(history(), uninterrupted);
}

TEST_F(ShellRestore, AContinuedSessionShowsItsIndicatorsAndItsWholeHistoryAndClosesWithoutAQuestion) {
    start();
    shell->indicators->indicator_manager().load_from_configs(
        core::Json::array({core::Json{{"id", "ema_1"}, {"type", "EMA"}, {"period", 20}}}));
    trade_and_step(47);
    const std::size_t closed_before = workspace().history()->records().size();
    ASSERT_GT(closed_before, 0u);
    const fs::path file = root() / "continued.simulation.json";
    ASSERT_TRUE(shell->simulation_saving->saver().save_simulation(file).has_value());

    start();
    chooser_answer = QString::fromStdString(file.string());
    shell->load_saved_simulation();
    ASSERT_TRUE(messages.empty()) << messages[0].title << ": " << messages[0].text;
    ReplayWorkspaceWindow* window = shell->workspace_window;
    ASSERT_NE(window, nullptr);

    // The indicators listed as visible are on the chart before the first step.
    QCoreApplication::processEvents();
    const ovt_engine::IndicatorDataList& shown = window->chart()->indicator_data();
    ASSERT_TRUE(shown != nullptr);
    ASSERT_EQ(shown->size(), 1u);
    EXPECT_FALSE(shown->front().values.empty());

    // Nothing changed since the file was opened: closing asks nothing (no prompts are set: a question would hang).
    EXPECT_FALSE(shell->simulation_saving->has_unsaved_changes());

    // Trades closed before and after the save are one session in the History tab's default period.
    trade_and_step(90);
    const std::size_t closed_after = workspace().history()->records().size();
    ASSERT_GT(closed_after, closed_before);
    workspace().refresh_trade_engine();
    auto* terminal = dynamic_cast<TerminalPanelWorkspaceTerminal*>(window->terminal_panel());
    ASSERT_NE(terminal, nullptr);
    journal::TerminalHistoryTab& history_tab = terminal->panel().history_tab();
    EXPECT_EQ(history_tab.filter().period, "Current Replay Session");
    const std::size_t rows = terminal->panel().history_rows().size();
    EXPECT_EQ(history_tab.count_label()->text().toStdString(), fmt::format("{} of {} records", rows, rows));
    EXPECT_TRUE(shell->simulation_saving->has_unsaved_changes());
}

TEST_F(ShellRestore, ASaveInsideAnHourCandleReopensAtTheSameMinute) {
    start("H1");
    step(47);
    const std::size_t cursor = shell->replay_runtime->candle_step->source_cursor_bar();
    ASSERT_NE(cursor % 60, 0u) << "the cursor stands inside an hour";
    const fs::path file = root() / "hour.simulation.json";
    ASSERT_TRUE(shell->simulation_saving->saver().save_simulation(file).has_value());

    start("H1");
    chooser_answer = QString::fromStdString(file.string());
    shell->load_saved_simulation();
    ASSERT_TRUE(messages.empty()) << messages[0].title << ": " << messages[0].text;
    EXPECT_EQ(shell->replay_runtime->timeframe_manager.current_timeframe(), "H1");
    EXPECT_EQ(shell->replay_runtime->candle_step->source_cursor_bar(), cursor);
}

TEST_F(ShellRestore, TheNewsSettingsComeBackWithTheSavedSimulation) {
    start("H1", [](setup::SimulationConfig& config) {
        config.news_enabled = true;
        config.show_medium_impact_news = false;
        config.news_notification_duration_seconds = 12;
        config.news_notification_position = "Top Left";
        config.news_countdown_5m = false;
    });
    const fs::path file = root() / "news.simulation.json";
    ASSERT_TRUE(shell->simulation_saving->saver().save_simulation(file).has_value());

    start("H1");
    EXPECT_FALSE(shell->workspace_window->config().news_enabled);
    chooser_answer = QString::fromStdString(file.string());
    shell->load_saved_simulation();
    ASSERT_TRUE(messages.empty()) << messages[0].title << ": " << messages[0].text;
    const setup::SimulationConfig& restored = shell->workspace_window->config();
    EXPECT_TRUE(restored.news_enabled);
    EXPECT_FALSE(restored.show_medium_impact_news);
    const news::NewsNotificationPreferences& preferences = shell->news->notification_manager().preferences();
    EXPECT_TRUE(preferences.enabled);
    EXPECT_EQ(preferences.duration_seconds, 12);
    EXPECT_EQ(preferences.position, "Top Left");
    EXPECT_EQ(preferences.countdown_seconds, (std::vector<int>{900, 600, 60, 30}));
    // No news database here: the restore goes on without events.
    EXPECT_EQ(shell->news->engine().database().size(), 0u);
}

// The trader sizes at a fixed 0.30 lots, typed into the panel's Lots box, and
// zooms the chart in with the wheel; the continued session shows 0.300 in the
// box, sizes its next order at 0.30 lots and shows the candles as wide as
// they were.
TEST_F(ShellRestore, TheLotsBoxAndTheChartsZoomComeBackWithTheSavedSimulation) {
    start();
    step(120);
    const auto panel = [&]() -> trading_ui::FloatingControlPanel& {
        return dynamic_cast<WorkspaceTradingPanel*>(shell->workspace_window->control_panel_widget())->panel();
    };
    shell->workspace_window->resize(1600, 900);
    QCoreApplication::processEvents();
    QTest::mouseClick(panel().fixed_sizing_radio(), Qt::LeftButton);
    QDoubleSpinBox* lots = panel().lot_size_input();
    QTest::mouseClick(lots, Qt::LeftButton);
    lots->selectAll();
    QTest::keyClicks(lots, "0.3");
    QTest::keyClick(lots, Qt::Key_Return);
    ASSERT_EQ(lots->text(), "0.300");
    ASSERT_EQ(workspace().draft_order().execution_lots(), 0.3);
    ovt_engine::OVTChartWidget& chart = *shell->workspace_window->chart();
    const double spacing_before = chart.camera.candle_spacing;
    const QPointF middle(chart.width() / 2.0, chart.height() / 2.0);
    for (int notch = 0; notch < 3; ++notch) test_support::send_wheel(chart, middle, 120);
    QCoreApplication::processEvents();
    const double spacing = chart.camera.candle_spacing;
    ASSERT_GT(spacing, spacing_before * 1.2) << "zoomed in";
    const double span = chart.camera.visible_end - chart.camera.visible_start;
    // With Shift the wheel zooms the prices.
    const double prices_before = chart.camera.price_max - chart.camera.price_min;
    for (int notch = 0; notch < 2; ++notch) test_support::send_wheel(chart, middle, 120, Qt::ShiftModifier);
    QCoreApplication::processEvents();
    const double prices = chart.camera.price_max - chart.camera.price_min;
    ASSERT_LT(prices, prices_before * 0.9) << "the prices zoomed in";
    const fs::path file = root() / "sized.simulation.json";
    ASSERT_TRUE(shell->simulation_saving->saver().save_simulation(file).has_value());

    // The next day the program starts afresh and Continue opens the save.
    continue_in_a_new_run(file);
    ASSERT_TRUE(messages.empty()) << messages[0].title << ": " << messages[0].text;
    ASSERT_NE(shell->workspace_window, nullptr);
    shell->workspace_window->resize(1600, 900);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel().fixed_sizing_radio()->isChecked());
    EXPECT_EQ(panel().lot_size_input()->text(), "0.300");
    EXPECT_EQ(workspace().draft_order().execution_lots(), 0.3);
    const ovt_engine::OVTChartWidget& restored = *shell->workspace_window->chart();
    EXPECT_NEAR(restored.camera.candle_spacing, spacing, 1e-6);
    EXPECT_NEAR(restored.camera.visible_end - restored.camera.visible_start, span, 1e-6);
    EXPECT_NEAR(restored.camera.price_max - restored.camera.price_min, prices, 1e-9);
}

// Continue from the launcher of a new program run, the session saved with its
// window maximised: the restored window puts the trading panel, which nobody
// moved, where a fresh start does (the window's top right left of the price axis, wholly inside it,
// expanded), and the panel keeps that place when the window is restored to
// its normal size and moved (as the window system places a maximised window,
// moving it after sizing it).
TEST_F(ShellRestore, ContinueFromTheLauncherPlacesTheTradingPanelAtTheWindowsTopRight) {
    start();
    trade_and_step(25);
    shell->workspace_window->resize(1280, 720);
    shell->workspace_window->showMaximized();
    QCoreApplication::processEvents();
    const fs::path file = root() / "panel.simulation.json";
    ASSERT_TRUE(shell->simulation_saving->saver().save_simulation(file).has_value());
    continue_in_a_new_run(file);
    ASSERT_TRUE(messages.empty()) << messages[0].title << ": " << messages[0].text;
    ReplayWorkspaceWindow* window = shell->workspace_window;
    ASSERT_NE(window, nullptr);
    WorkspaceControlPanel* panel = window->control_panel_widget();
    ASSERT_NE(panel, nullptr);
    const auto expect_at_top_right = [&](const char* when) {
        QCoreApplication::processEvents();
        const QRect frame = window->geometry();
        EXPECT_TRUE(panel->isVisible()) << when;
        EXPECT_EQ(panel->size(), TRADING_PANEL_COMPACT_EXPANDED_SIZE) << when;
        // Left of the chart's price axis, so the prices stay readable.
        const ovt_engine::OVTChartWidget& chart = *window->chart();
        const int axis_left =
            frame.left() + chart.mapTo(window, QPoint(chart.width() - chart.viewport_state.right_axis_width, 0)).x();
        const int right = std::min(frame.right() - 24, axis_left - CONTROL_PANEL_AXIS_GAP);
        EXPECT_EQ(panel->pos(), QPoint(right - panel->width(), frame.top() + 110)) << when;
        EXPECT_LT(panel->frameGeometry().right(), axis_left) << when;
        EXPECT_TRUE(window->control_panel_movement_rect().contains(panel->frameGeometry())) << when;
        EXPECT_FALSE(window->control_panel_position_initialized()) << when;
    };
    EXPECT_TRUE(window->isMaximized());
    expect_at_top_right("restored maximised");
    window->showNormal();
    expect_at_top_right("normal size");
    window->move(window->pos() + QPoint(150, 60));
    expect_at_top_right("moved");
}

TEST_F(ShellRestore, AFailedLoadShowsItsBoxAndKeepsTheRunningSession) {
    start();
    trade_and_step(25);
    const fs::path file = root() / "run.simulation.json";
    ASSERT_TRUE(shell->simulation_saving->saver().save_simulation(file).has_value());
    shell->simulation_saving->saver().clear_current_simulation_path();
    QPointer<ReplayWorkspaceWindow> window = shell->workspace_window.data();
    const std::vector<std::string> before = history();

    // The dataset was replaced since the save.
    std::ofstream(csv, std::ios::app) << "2024-03-07 00:00:00,1.1,1.2,1.0,1.1,1\n";
    EXPECT_FALSE(shell->restore_saved_simulation(file.string()));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, "critical");
    EXPECT_EQ(messages[0].title, "Load Session Failed");
    EXPECT_EQ(messages[0].text.rfind("Required dataset fingerprint does not match", 0), 0u) << messages[0].text;
    EXPECT_EQ(shell->workspace_window.data(), window.data());
    EXPECT_EQ(history(), before);
    EXPECT_FALSE(shell->simulation_saving->saver().current_simulation_path().has_value());
    EXPECT_EQ(shell->data_selection.selected_csv_path, csv.string());

    // A cancelled dialog: nothing shown, nothing changed.
    messages.clear();
    shell->load_saved_simulation();
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(shell->_active_replay_busy_feedback.active());
}

// The restore fails after the running session was closed for it: the box
// says so (not that the session was kept) and the launcher comes back.
TEST_F(ShellRestore, AFailureAfterTheRunningSessionWasClosedSaysSoAndShowsTheLauncher) {
    StartupWindow& launcher = shell->create_startup_window();
    start();
    launcher.hide();
    trade_and_step(25);
    const fs::path file = root() / "run.simulation.json";
    ASSERT_TRUE(shell->simulation_saving->saver().save_simulation(file).has_value());
    shell->simulation_saving->saver().clear_current_simulation_path();
    // The restored services are refused once, as the restore hands them on.
    bool refused = false;
    runtime->watch = [&refused] {
        if (!std::exchange(refused, true)) throw std::runtime_error("the registry refused the restored services");
    };
    EXPECT_FALSE(shell->restore_saved_simulation(file.string()));
    runtime->watch = {};
    ASSERT_TRUE(refused);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, "critical");
    EXPECT_EQ(messages[0].title, "Session Data Load Failed");
    EXPECT_EQ(messages[0].text, setup::RESTORE_ABANDONED_TEXT);
    EXPECT_EQ(messages[0].text.find("was not changed"), std::string::npos);
    EXPECT_TRUE(launcher.isVisible());
    EXPECT_FALSE(shell->simulation_saving->saver().current_simulation_path().has_value());
    EXPECT_FALSE(shell->_active_replay_busy_feedback.active());
}

}  // namespace
}  // namespace tav::app
