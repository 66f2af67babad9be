// The replay workspace window offscreen, with recording ports: construction
// (title, menus, timeframe buttons, header, panel placement), the status
// header's values and its write suppression, the close sequence, journal
// operations, the control panel's recovery and minimise handling, the
// extra layout state, the layout reset and the timeframe toolbar.
#include <gtest/gtest.h>
#include <map>

#include <QAction>
#include <QDockWidget>
#include <QLabel>
#include <QShortcut>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTest>
#include <deque>

#include "app/ReplayWorkspaceWindow.hpp"
#include "app/GuardedApplication.hpp"
#include "app/TimeframeToolbar.hpp"
#include "app/shell_constants.hpp"
#include "journal/JournalErrors.hpp"
#include "ovt_engine/widgets/OVTChartWidget.hpp"
#include "support/EventLoopWait.hpp"

namespace tav::app {
namespace {

using namespace std::chrono;

struct Recorder {
    std::vector<std::string> steps;
};

class RecordingReplay final : public WorkspaceReplayPort {
public:
    explicit RecordingReplay(Recorder& recorder) : recorder_(recorder) {}
    std::string replay_state_label() const override { return state; }
    bool replay_is_at_end() const override { return at_end; }
    std::int64_t replay_header_total_bars() const override { return total; }
    std::optional<std::int64_t> current_position() const override { return position; }
    std::optional<core::UtcTime> current_session_reference_datetime() const override { return instant; }
    std::string market_label() const override { return market; }
    void change_workspace_timeframe(const std::string& timeframe) override { requests.push_back(timeframe); }
    void clear_chart_trade_interaction(std::string_view reason) override { record("trade_interaction", reason); }
    void cancel_candle_replay_navigation(std::string_view reason) override { record("candle_navigation", reason); }
    void interrupt_playback(std::string_view reason) override { record("interrupt_playback", reason); }
    void flush_challenge_runtime_state(std::string_view reason) override { record("challenge_flush", reason); }
    void shutdown_runtime() override { recorder_.steps.emplace_back("shutdown_runtime"); }

    std::string state = "Paused";
    bool at_end = false;
    std::int64_t total = 0;
    std::optional<std::int64_t> position;
    std::optional<core::UtcTime> instant;
    std::string market;
    std::vector<std::string> requests;

private:
    void record(const char* name, std::string_view reason) {
        recorder_.steps.push_back(std::string(name) + " " + std::string(reason));
    }
    Recorder& recorder_;
};

class ScriptedPrompts final : public WorkspacePrompts {
public:
    std::optional<int> ask(QWidget*, const WorkspaceQuestion& question) override {
        questions.push_back(question);
        return pop(answers);
    }
    std::optional<QString> save_file(QWidget*, const QString& title, const QString& start, const QString&) override {
        dialogs.push_back(title + " " + start);
        return pop(files);
    }
    std::optional<QString> open_file(QWidget*, const QString& title, const QString&, const QString&) override {
        dialogs.push_back(title);
        return pop(files);
    }
    void warning(QWidget*, const QString& title, const QString& text) override {
        warnings.push_back(title + ": " + text);
    }

    std::deque<std::optional<int>> answers;
    std::deque<std::optional<QString>> files;
    std::vector<WorkspaceQuestion> questions;
    std::vector<QString> dialogs;
    std::vector<QString> warnings;

private:
    template <class T>
    static T pop(std::deque<T>& queue) {
        if (queue.empty()) {
            return T{};
        }
        T value = queue.front();
        queue.pop_front();
        return value;
    }
};

class RecordingJournal final : public WorkspaceJournalPort {
public:
    explicit RecordingJournal(Recorder& recorder) : recorder_(recorder) {}
    std::filesystem::path journal_folder() const override { return "/journals"; }
    std::optional<std::filesystem::path> active_journal_path() const override { return active; }
    void set_active_ovj_journal(const std::filesystem::path& path, bool create) override {
        opened.push_back(path.string() + (create ? " create" : " open"));
        if (fail) {
            throw journal::JournalRuntimeError("database is locked");
        }
        active = path;
    }
    journal::PendingJournalQueue* pending_journal_queue() override { return &queue; }
    void show_journal_panel() override { ++panel_shown; }
    void dispose_journal_panel() override { recorder_.steps.emplace_back("journal_panel"); }

    std::optional<std::filesystem::path> active;
    bool fail = false;
    std::vector<std::string> opened;
    int panel_shown = 0;
    journal::PendingJournalQueue queue;

private:
    Recorder& recorder_;
};

class RecordingChallenge final : public WorkspaceChallengePort {
public:
    explicit RecordingChallenge(Recorder& recorder) : recorder_(recorder) {}
    std::function<void()> subscribe(ChallengePresentationCallback callback) override {
        subscriber = std::move(callback);
        subscriber(latest);
        return [this] {
            recorder_.steps.emplace_back("challenge_unsubscribe");
            subscriber = {};
        };
    }
    void dispose_dashboard() override { recorder_.steps.emplace_back("dispose_dashboard"); }

    core::Json latest = {{"session", {{"id", 1}}}, {"challenge_name", "Phase 1"}, {"status", "Active"}};
    ChallengePresentationCallback subscriber;

private:
    Recorder& recorder_;
};

setup::SimulationConfig eurusd_config(std::string mode = "Training Mode") {
    setup::SimulationConfig config;
    config.symbol = "EURUSD";
    config.timeframe = "H1";
    config.mode = std::move(mode);
    config.replay_timezone = "UTC";
    return config;
}

class WorkspaceWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        replay = std::make_shared<RecordingReplay>(recorder);
        prompts = std::make_shared<ScriptedPrompts>();
        journal = std::make_shared<RecordingJournal>(recorder);
        challenge = std::make_shared<RecordingChallenge>(recorder);
        context.replay = replay;
        context.prompts = prompts;
        context.journal = journal;
        context.challenge = challenge;
    }
    void TearDown() override {
        if (window) {
            window->close();
        }
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    ReplayWorkspaceWindow& open(std::string mode = "Training Mode", bool show = true) {
        window = new ReplayWorkspaceWindow(context, eurusd_config(std::move(mode)));
        context.workspace_window = window;
        if (show) {
            window->move(100, 50);
            window->show();
            QApplication::processEvents();
        }
        return *window;
    }

    static QStringList menu_titles(QMainWindow& main) {
        QStringList titles;
        for (QAction* action : main.menuBar()->actions()) {
            titles << action->text();
        }
        return titles;
    }

    Recorder recorder;
    std::shared_ptr<RecordingReplay> replay;
    std::shared_ptr<ScriptedPrompts> prompts;
    std::shared_ptr<RecordingJournal> journal;
    std::shared_ptr<RecordingChallenge> challenge;
    ShellContext context;
    QPointer<ReplayWorkspaceWindow> window;
};

TEST_F(WorkspaceWindowTest, IndicatorsMenuHookFillsTheMenuAndAFailingHookLeavesItEmpty) {
    QMenu* filled = nullptr;
    context.build_indicators_menu = [&filled](QMenu& menu, QWidget& window) {
        EXPECT_NE(dynamic_cast<ReplayWorkspaceWindow*>(&window), nullptr);
        filled = &menu;
        menu.addAction("Library");
    };
    ReplayWorkspaceWindow& w = open("Training Mode", false);
    ASSERT_NE(filled, nullptr);
    EXPECT_EQ(filled->title(), "Indicators");
    EXPECT_EQ(filled->actions().size(), 1);
    w.close();

    context.build_indicators_menu = [](QMenu&, QWidget&) { throw std::runtime_error("no library"); };
    ReplayWorkspaceWindow& second = open("Training Mode", false);
    EXPECT_EQ(menu_titles(second), QStringList({"File", "Indicators", "Workspace", "Journal", "Drawings", "Help"}));
}

TEST(WorkspaceHeaderValues, ProgressAndStatusTables) {
    struct Case {
        std::int64_t position, total;
        int value;
        const char* text;
    };
    for (const Case& c : {Case{2, 3, 666, "66%"}, Case{5, 3, 1000, "100%"}, Case{0, 0, 0, "No dataset"},
                          Case{-4, 3, 0, "0%"}, Case{3, 3, 1000, "100%"}}) {
        const WorkspaceProgress progress = workspace_progress(c.position, c.total);
        EXPECT_EQ(progress.value, c.value) << c.position << "/" << c.total;
        EXPECT_EQ(progress.text, c.text) << c.position << "/" << c.total;
    }
    EXPECT_EQ(workspace_shown_status("Playing", false), "Running");
    EXPECT_EQ(workspace_shown_status("Stopped", true), "Completed");
    EXPECT_EQ(workspace_shown_status("Stopped", false), "Ready");
    EXPECT_EQ(workspace_shown_status("Ready", false), "Paused");
    EXPECT_EQ(workspace_shown_status("Paused", true), "Paused");
}

TEST(WorkspaceHeaderValues, TimestampInReplayZone) {
    const auto instant = core::UtcTime(date::sys_days(date::year{2024} / 1 / 5) + hours(14) + minutes(30) + seconds(59));
    EXPECT_EQ(workspace_timestamp_text(instant, "UTC"), "05 Jan 2024, 14:30");
    EXPECT_EQ(workspace_timestamp_text(instant, ""), "05 Jan 2024, 14:30");
    EXPECT_EQ(workspace_timestamp_text(instant, "Asia/Kolkata"), "05 Jan 2024, 20:00");
    EXPECT_EQ(workspace_timestamp_text(std::nullopt, "UTC"), "Not started");
}

TEST_F(WorkspaceWindowTest, ConstructionShowsTitleMenusToolbarHeaderAndPanel) {
    ReplayWorkspaceWindow& w = open();
    EXPECT_EQ(w.windowTitle(), QString::fromUtf8("Tavrello \u2014 Replay Workspace | EURUSD"));
    EXPECT_EQ(menu_titles(w), QStringList({"File", "Indicators", "Workspace", "Journal", "Drawings", "Help"}));
    ASSERT_NE(w.timeframe_toolbar(), nullptr);
    QStringList timeframes;
    for (const auto& [name, button] : w.timeframe_toolbar()->buttons()) {
        timeframes << QString::fromStdString(name);
    }
    EXPECT_EQ(timeframes, QStringList({"M1", "M5", "M15", "M30", "H1", "H4", "D1", "W1", "MN1"}));
    EXPECT_EQ(w.timeframe_toolbar()->current(), "H1");
    EXPECT_EQ(w.menuBar()->cornerWidget(Qt::TopRightCorner), w.timeframe_toolbar_corner());
    EXPECT_EQ(w.workspace_status_value()->text(), "Paused");
    EXPECT_EQ(w.workspace_progress_bar()->format(), "No dataset");
    EXPECT_EQ(w.workspace_time_value()->text(), "Not started");
    EXPECT_EQ(w.workspace_session_label()->text(), "EURUSD | H1");
    EXPECT_EQ(w.statusBar()->accessibleName(), "Replay workspace notification area");
    EXPECT_EQ(context.chart, w.chart());
    ASSERT_NE(w.control_panel_widget(), nullptr);
    EXPECT_TRUE(w.control_panel_widget()->isVisible());
    EXPECT_TRUE(w.control_panel_widget()->isWindow());
    const QRect geometry = w.geometry();
    EXPECT_EQ(w.control_panel_widget()->pos(),
              QPoint(geometry.right() - TRADING_PANEL_MINI_SIZE.width() - 24, geometry.top() + 110));
    EXPECT_TRUE(w.control_panel_toggle_action()->isChecked());
    QStringList workspace_entries;
    for (QAction* action : w.workspace_menu()->actions()) {
        workspace_entries << action->text();
    }
    EXPECT_EQ(workspace_entries, QStringList({"Trading Panel", "Drawing Manager", "Collapse Drawing Toolbar", "",
                                              "Chart Properties...", "", "Reset Workspace Layout..."}));
    const auto shortcuts = w.findChildren<QShortcut*>();
    EXPECT_EQ(shortcuts.size(), 11);
    for (QShortcut* shortcut : shortcuts) {
        EXPECT_EQ(shortcut->context(), Qt::ApplicationShortcut);
    }
}

TEST_F(WorkspaceWindowTest, UnchangedSnapshotWritesNothingAndChangesWriteOnlyWhatDiffers) {
    ReplayWorkspaceWindow& w = open();
    const std::uint64_t before = w.status_widget_writes();
    for (int i = 0; i < 5; ++i) {
        w.update_workspace_status();
    }
    EXPECT_EQ(w.status_widget_writes(), before);

    replay->total = 3;
    replay->position = 2;
    w.update_workspace_status();
    EXPECT_EQ(w.workspace_progress_bar()->value(), 666);
    EXPECT_EQ(w.workspace_progress_bar()->format(), "66%");
    EXPECT_EQ(w.status_widget_writes(), before + 2);  // value and format only

    replay->state = "Playing";
    w.update_workspace_status();
    EXPECT_EQ(w.workspace_status_value()->text(), "Running");
    EXPECT_EQ(w.status_widget_writes(), before + 3);

    replay->state = "Stopped";
    replay->at_end = true;
    replay->position = 9;
    w.update_workspace_status();
    EXPECT_EQ(w.workspace_status_value()->text(), "Completed");
    EXPECT_EQ(w.workspace_progress_bar()->value(), 1000);
}

TEST_F(WorkspaceWindowTest, CloseRunsTheStepsInOrderOnceAndClearsTheShellReferences) {
    ReplayWorkspaceWindow& w = open("Prop Firm Challenge");
    QPointer<QWidget> panel = w.control_panel_widget();
    QPointer<QWidget> dock = w.drawing_manager_dock();
    ASSERT_TRUE(panel);
    w.close();
    EXPECT_EQ(recorder.steps,
              (std::vector<std::string>{"trade_interaction workspace_close", "candle_navigation workspace close",
                                        "interrupt_playback workspace_close", "challenge_flush workspace_shutdown",
                                        "challenge_unsubscribe", "dispose_dashboard", "journal_panel",
                                        "shutdown_runtime"}));
    EXPECT_EQ(context.workspace_window, nullptr);
    EXPECT_EQ(context.chart, nullptr);
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window);
    EXPECT_FALSE(panel);
    EXPECT_FALSE(dock);
}

TEST_F(WorkspaceWindowTest, TeardownIsOneWay) {
    ReplayWorkspaceWindow& w = open();
    w.teardown();
    w.teardown();
    EXPECT_EQ(std::count(recorder.steps.begin(), recorder.steps.end(), "shutdown_runtime"), 1);
    EXPECT_TRUE(w.teardown_complete());
    EXPECT_EQ(w.resize_control_panel_dock(), TRADING_PANEL_BODY_SIZE);
    w.set_control_panel_visible(true);
    w.position_control_panel(true);
    EXPECT_EQ(w.control_panel_widget(), nullptr);
}

TEST_F(WorkspaceWindowTest, ChallengeUpdateWhileHiddenIsAppliedOnShowLastWins) {
    ReplayWorkspaceWindow& w = open("Prop Firm Challenge", false);
    ASSERT_TRUE(w.pending_challenge_presentation_update().has_value());
    challenge->subscriber({{"session", {{"id", 2}}}, {"challenge_name", "Phase 2"}, {"status", "Failed"}});
    challenge->subscriber({{"session", nullptr}});  // no session: ignored
    EXPECT_EQ(w.windowTitle(), QString::fromUtf8("Tavrello \u2014 Replay Workspace | EURUSD"));
    w.show();
    QApplication::processEvents();
    EXPECT_EQ(w.windowTitle(), QString::fromUtf8("Tavrello \u2014 Replay Workspace | EURUSD | Phase 2 | Failed"));
    EXPECT_FALSE(w.pending_challenge_presentation_update().has_value());
    auto* panel = dynamic_cast<StandInControlPanel*>(w.control_panel_widget());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->challenge_session().at("id"), 2);
    QStringList entries;
    for (QAction* action : w.workspace_menu()->actions()) {
        entries << action->text();
    }
    EXPECT_TRUE(entries.contains("Prop Firm Challenge"));
}

// The challenge dashboard floats over the chart's top left corner, inside the
// window and below its menus, not where the screen begins; the layout reset
// brings it back there after the trader moved it.
TEST_F(WorkspaceWindowTest, TheChallengeDashboardOpensOverTheChartAndTheResetBringsItBack) {
    ReplayWorkspaceWindow& w = open("Prop Firm Challenge");
    QApplication::processEvents();
    QDockWidget* dock = w.challenge_dashboard_dock();
    ASSERT_NE(dock, nullptr);
    EXPECT_TRUE(dock->isFloating());
    EXPECT_TRUE(dock->isVisible());
    const ovt_engine::OVTChartWidget& chart = *w.chart();
    const QPoint corner = chart.mapToGlobal(QPoint(chart.viewport_state.plot_left(), chart.viewport_state.plot_top()));
    const QPoint expected = corner + QPoint(CHALLENGE_DASHBOARD_CHART_INSET, CHALLENGE_DASHBOARD_CHART_INSET);
    EXPECT_EQ(dock->pos(), expected);
    EXPECT_TRUE(w.geometry().contains(dock->frameGeometry().topLeft()));
    EXPECT_GT(dock->frameGeometry().top(), w.menuBar()->mapToGlobal(QPoint(0, w.menuBar()->height())).y())
        << "below the menus";

    dock->move(expected + QPoint(300, 200));
    prompts->answers = {0};  // Reset
    w.reset_workspace_layout();
    EXPECT_EQ(dock->pos(), expected);
}

// A dashboard the window places follows the chart's layout: with an RSI pane
// under the candles and the terminal dragged up as far as it goes, the
// candles lower than the dashboard, it stands over the chart's plot, off the
// time axis and beside the pane's title. Once the trader moved it, the next
// change of the layout leaves it where it was put.
TEST_F(WorkspaceWindowTest, TheChallengeDashboardFollowsTheChartUntilTheTraderMovesIt) {
    using test_support::wait_until;
    ReplayWorkspaceWindow& w = open("Prop Firm Challenge");
    w.resize(1280, 720);
    QDockWidget* dock = w.challenge_dashboard_dock();
    ASSERT_NE(dock, nullptr);
    ovt_engine::OVTChartWidget& chart = *w.chart();
    ovt_engine::IndicatorData rsi;
    rsi.indicator_id = "rsi-14";
    rsi.indicator_type = "RSI";
    rsi.name = "RSI (14)";
    rsi.pane_type = "oscillator";
    rsi.reference_levels = {70.0, 50.0, 30.0};
    chart.set_indicator_data(std::vector{rsi});

    auto* splitter = w.findChild<QSplitter*>(QStringLiteral("MainChartTerminalSplitter"));
    ASSERT_NE(splitter, nullptr);
    const auto drag_splitter = [&](int by) {
        QSplitterHandle* handle = splitter->handle(1);
        const QPoint grip = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, grip);
        for (int step = 1; step <= 4; ++step) QTest::mouseMove(handle, grip + QPoint(0, by * step / 4));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(0, by));
    };
    drag_splitter(-600);
    ASSERT_TRUE(wait_until([&] { return chart.height() == chart.minimumHeight(); }));
    ASSERT_LT(chart.viewport_state.plot_height(), CHALLENGE_DASHBOARD_SIZE.height());
    ASSERT_FALSE(chart.indicator_pane_rects().empty());
    const auto placed = [&] {
        const ovt_engine::IndicatorPaneRect& pane = chart.indicator_pane_rects().front();
        const QPoint title = chart.mapToGlobal(QPoint(static_cast<int>(pane.left) + 14, static_cast<int>(pane.top) + 12));
        const QRect plot(chart.mapToGlobal(QPoint(chart.viewport_state.plot_left(), 0)),
                         QSize(chart.viewport_state.plot_width(), chart.viewport_state.workspace_height()));
        return plot.contains(dock->frameGeometry()) && !dock->frameGeometry().contains(title);
    };
    EXPECT_TRUE(wait_until(placed)) << "over the time axis, the terminal or the pane's title";

    // The trader moves it; the terminal dragged back down leaves it there.
    dock->activateWindow();
    ASSERT_TRUE(wait_until([&] { return dock->isActiveWindow(); }));
    const QPoint put_at = dock->pos() + QPoint(120, 30);
    dock->move(put_at);
    ASSERT_TRUE(wait_until([&] { return dock->pos() == put_at; }));
    const int low = chart.height();
    drag_splitter(200);
    ASSERT_TRUE(wait_until([&] { return chart.height() > low; }));
    QApplication::processEvents();
    EXPECT_EQ(dock->pos(), put_at);

    // The layout reset gives it back to the window, which places it again.
    prompts->answers = {0};  // Reset
    w.reset_workspace_layout();
    EXPECT_TRUE(wait_until(placed));
}

TEST_F(WorkspaceWindowTest, TrainingModeHasNoChallengeParts) {
    ReplayWorkspaceWindow& w = open();
    EXPECT_EQ(w.challenge_dashboard_dock(), nullptr);
    EXPECT_FALSE(challenge->subscriber);
    for (QAction* action : w.workspace_menu()->actions()) {
        EXPECT_NE(action->text(), "Prop Firm Challenge");
    }
}

TEST_F(WorkspaceWindowTest, NewJournalTakesOvjExtensionAndFailuresKeepTheActiveJournal) {
    ReplayWorkspaceWindow& w = open();
    EXPECT_EQ(w.current_journal_action()->text(), "Current: No Active Journal");
    EXPECT_FALSE(w.pending_journals_action()->isEnabled());
    EXPECT_EQ(w.pending_journals_action()->text(), "Pending Journals (0)");

    prompts->files = {QString("/journals/mine.txt"), QString("/journals/Upper.OVJ"), QString("/journals/plain")};
    w.create_new_journal();
    w.create_new_journal();
    w.create_new_journal();
    EXPECT_EQ(journal->opened, (std::vector<std::string>{"/journals/mine.ovj create", "/journals/Upper.OVJ create",
                                                         "/journals/plain.ovj create"}));
    EXPECT_EQ(prompts->dialogs.front(), "New Journal /journals/New Journal.ovj");
    EXPECT_EQ(w.current_journal_action()->text(), "Current: plain.ovj");
    EXPECT_EQ(journal->panel_shown, 3);

    journal->fail = true;
    prompts->files = {QString("/journals/broken.ovj")};
    w.open_existing_journal();
    ASSERT_EQ(prompts->warnings.size(), 1U);
    EXPECT_EQ(prompts->warnings[0], "Tavrello: Unable to open journal broken.ovj.");
    EXPECT_EQ(journal->active, std::filesystem::path("/journals/plain.ovj"));
    EXPECT_EQ(w.current_journal_action()->text(), "Current: plain.ovj");
    EXPECT_EQ(journal->panel_shown, 3);

    prompts->files = {std::nullopt};
    w.create_new_journal();  // cancelled
    EXPECT_EQ(journal->opened.size(), 4U);
}

TEST_F(WorkspaceWindowTest, PendingJournalsEntryFollowsTheQueueUntilClose) {
    ReplayWorkspaceWindow& w = open();
    EXPECT_FALSE(w.pending_journals_action()->isEnabled());
    journal->queue.restore_from_simulation_state(
        {{"contexts",
          {{"T1", {{"candidate", {{"trade_id", "T1"}, {"trade_status", "CLOSED"}}}}},
           {"T2", {{"candidate", {{"trade_id", "T2"}, {"trade_status", "CLOSED"}}}}},
           {"T3", {{"candidate", {{"trade_id", "T3"}, {"trade_status", "OPEN"}}}}}}}});
    ASSERT_EQ(journal->queue.pending_count(), 2U) << "the open trade T3 is not counted";
    EXPECT_EQ(w.pending_journals_action()->text(), "Pending Journals (2)");
    EXPECT_TRUE(w.pending_journals_action()->isEnabled());
    w.close();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(window);
    journal->queue.reset();  // the deleted window is no longer a listener
}

TEST_F(WorkspaceWindowTest, ReviewWithoutJournalOffersTheNoActiveJournalDialog) {
    ReplayWorkspaceWindow& w = open();
    prompts->answers = {1};
    prompts->files = {QString("/journals/existing.ovj")};
    w.show_trade_review_workspace();
    ASSERT_EQ(prompts->questions.size(), 1U);
    EXPECT_EQ(prompts->questions[0].title, "No Active Journal");
    EXPECT_EQ(prompts->questions[0].text,
              "No active journal.\n\nCreate a new journal or open an existing journal first.");
    EXPECT_EQ(journal->opened, (std::vector<std::string>{"/journals/existing.ovj open"}));

    w.journal_navigation_placeholder("Settings");
    EXPECT_EQ(w.statusBar()->currentMessage(), "Settings will be available in a future Journal phase.");
}

TEST_F(WorkspaceWindowTest, PanelDraggedOutsideComesBackOnResize) {
    ReplayWorkspaceWindow& w = open();
    WorkspaceControlPanel* panel = w.control_panel_widget();
    const QRect area = w.control_panel_movement_rect();
    panel->move(area.right() - 40, area.top() + 200);
    QApplication::processEvents();
    EXPECT_TRUE(w.control_panel_position_initialized());
    EXPECT_EQ(panel->pos().x(), area.right() - 40);  // kept until the next resize
    w.resize(w.width() + 20, w.height());
    QApplication::processEvents();
    const QRect resized = w.control_panel_movement_rect();
    EXPECT_EQ(panel->pos().x(), resized.right() - 120 + 1);
    EXPECT_EQ(panel->pos().y(), area.top() + 200);

    panel->move(resized.left() + 50, resized.top() - 300);
    w.resize(w.width() + 20, w.height());
    QApplication::processEvents();
    EXPECT_EQ(panel->pos(), QPoint(resized.left() + 50, w.control_panel_movement_rect().top()));
}

// A panel the user never moved keeps its place at the window's top right, left
// of the chart's price axis, and wholly inside the window whatever size the
// window takes afterwards: fitted to a 1280 x 720 screen after the first
// placement, or given a saved geometry.
TEST_F(WorkspaceWindowTest, AnUnmovedPanelFollowsTheWindowsSizeAndStaysInside) {
    ReplayWorkspaceWindow& w = open();
    WorkspaceControlPanel* panel = w.control_panel_widget();
    const ovt_engine::OVTChartWidget& chart = *w.chart();
    const auto expect_at_top_right = [&](const char* when) {
        const QRect window = w.geometry();
        const int axis_width = chart.viewport_state.right_axis_width;
        const QRect axis(chart.mapToGlobal(QPoint(chart.width() - axis_width, 0)), QSize(axis_width, chart.height()));
        EXPECT_FALSE(panel->frameGeometry().intersects(axis)) << when << ": the prices stay readable";
        const int right = std::min(window.right() - 24, axis.left() - CONTROL_PANEL_AXIS_GAP);
        EXPECT_EQ(panel->pos(), QPoint(right - panel->width(), window.top() + 110)) << when;
        EXPECT_TRUE(w.control_panel_movement_rect().contains(panel->frameGeometry())) << when;
        EXPECT_FALSE(w.control_panel_position_initialized()) << when;
    };
    expect_at_top_right("first placement");
    w.resize(1280, 720);
    QApplication::processEvents();
    expect_at_top_right("fitted to a small screen");
    w.hide();
    w.setGeometry(40, 30, 1100, 700);
    w.show();
    QApplication::processEvents();
    expect_at_top_right("shown with a saved geometry");
}

// The user's place of the panel goes with the saved workspace and comes back
// with it, counted from the client area (the window may open elsewhere).
TEST_F(WorkspaceWindowTest, TheUsersPlaceOfThePanelComesBackWithTheSavedWorkspace) {
    ReplayWorkspaceWindow& first = open();
    EXPECT_FALSE(first.workspace_extra_state().contains("control_panel_offset")) << "nothing of the user's yet";
    const QRect area = first.control_panel_movement_rect();
    const QPoint offset(60, 140);
    first.control_panel_widget()->move(area.topLeft() + offset);
    QApplication::processEvents();
    const core::Json saved = first.workspace_extra_state();
    first.close();
    QApplication::processEvents();

    window = new ReplayWorkspaceWindow(context, eurusd_config("Training Mode"));
    context.workspace_window = window;
    window->restore_workspace_extra_state(saved);
    window->move(160, 90);
    window->show();
    QApplication::processEvents();
    EXPECT_EQ(window->control_panel_widget()->pos(), window->control_panel_movement_rect().topLeft() + offset);
    EXPECT_TRUE(window->control_panel_position_initialized());
    window->resize(window->width() - 40, window->height());
    QApplication::processEvents();
    EXPECT_EQ(window->control_panel_widget()->pos(), window->control_panel_movement_rect().topLeft() + offset)
        << "a resize keeps the user's place";
}

TEST_F(WorkspaceWindowTest, MinimiseHidesThePanelAndRestoreBringsItBackOnlyIfItWasVisible) {
    ReplayWorkspaceWindow& w = open();
    WorkspaceControlPanel* panel = w.control_panel_widget();
    const QPoint where = panel->pos();
    w.setWindowState(Qt::WindowMinimized);
    QApplication::processEvents();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(w.control_panel_toggle_action()->isChecked());
    w.setWindowState(Qt::WindowNoState);
    QApplication::processEvents();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->pos(), where);
    EXPECT_TRUE(w.control_panel_toggle_action()->isChecked());

    w.control_panel_toggle_action()->trigger();  // hide from the menu
    EXPECT_FALSE(panel->isVisible());
    w.setWindowState(Qt::WindowMinimized);
    QApplication::processEvents();
    w.setWindowState(Qt::WindowNoState);
    QApplication::processEvents();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(w.control_panel_toggle_action()->isChecked());
}

TEST_F(WorkspaceWindowTest, ExtraStateRestoresTabByNameOrLegacyIndexAndChecksSizes) {
    ReplayWorkspaceWindow& w = open();
    w.terminal_panel()->setCurrentIndex(1);
    const core::Json saved = w.workspace_extra_state();
    EXPECT_EQ(saved.at("terminal_tab_name"), "History");
    EXPECT_EQ(saved.at("selected_timeframe"), "H1");
    EXPECT_EQ(saved.at("splitter_sizes"), saved.at("central_splitter_sizes"));

    w.restore_workspace_extra_state({{"terminal_tab_name", "News"}, {"terminal_tab", 0}});
    EXPECT_EQ(w.terminal_panel()->currentIndex(), 2);
    w.restore_workspace_extra_state({{"terminal_tab", 5}});
    EXPECT_EQ(w.terminal_panel()->currentIndex(), 2);
    w.restore_workspace_extra_state({{"terminal_tab", 7}});
    EXPECT_EQ(w.terminal_panel()->currentIndex(), 0);

    const QList<int> sizes = w.central_splitter()->sizes();
    w.restore_workspace_extra_state({{"splitter_sizes", {100, 200, 300}}});
    EXPECT_EQ(w.central_splitter()->sizes(), sizes);
    EXPECT_THROW(w.restore_workspace_extra_state({{"terminal_tab", "first"}}), std::exception);
    EXPECT_THROW(w.restore_workspace_extra_state({{"splitter_sizes", {"a", "b"}}}), std::exception);
    w.restore_workspace_extra_state(core::Json::object());  // nothing
}

TEST_F(WorkspaceWindowTest, LayoutResetAsksFirstAndRestoresDefaults) {
    ReplayWorkspaceWindow& w = open();
    w.terminal_panel()->setCurrentIndex(2);
    prompts->answers = {1};  // Cancel
    w.reset_workspace_layout();
    ASSERT_EQ(prompts->questions.size(), 1U);
    EXPECT_EQ(prompts->questions[0].title, "Reset Workspace Layout?");
    EXPECT_EQ(prompts->questions[0].buttons, QStringList({"Reset", "Cancel"}));
    EXPECT_EQ(prompts->questions[0].default_button, 1);
    EXPECT_EQ(w.terminal_panel()->currentIndex(), 2);
    prompts->answers = {0};
    w.reset_workspace_layout();
    EXPECT_EQ(w.terminal_panel()->currentIndex(), 0);
    EXPECT_EQ(w.statusBar()->currentMessage(), "Workspace layout restored");
}

TEST_F(WorkspaceWindowTest, TimeframeButtonsRequestAndSetCurrentOnlyMarks) {
    ReplayWorkspaceWindow& w = open();
    TimeframeToolbar* toolbar = w.timeframe_toolbar();
    QTest::mouseClick(toolbar->button("H1"), Qt::LeftButton);  // the current one still asks
    QTest::mouseClick(toolbar->button("M5"), Qt::LeftButton);
    EXPECT_EQ(replay->requests, (std::vector<std::string>{"H1", "M5"}));
    w.set_current_timeframe("D1");
    EXPECT_EQ(toolbar->current(), "D1");
    EXPECT_EQ(w.config().timeframe, "D1");
    // No replay step follows a switch made while paused: the header follows the switch itself.
    EXPECT_EQ(w.workspace_session_label()->text(), "EURUSD | D1");
    auto* panel = dynamic_cast<StandInControlPanel*>(w.control_panel_widget());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->timeframe_value(), "D1");
    toolbar->set_current("X");
    EXPECT_EQ(toolbar->current(), "D1");
    EXPECT_EQ(replay->requests.size(), 2U);
}

class RecordingDrawing final : public WorkspaceDrawingPort {
public:
    bool activate_tool(const std::string& tool_id) override {
        activated.push_back(tool_id);
        return tool_id != "refused";
    }
    bool drawing_mode_active() const override { return true; }
    void refresh_manager() override { ++refreshed; }
    std::vector<std::string> activated;
    int refreshed = 0;
};

TEST_F(WorkspaceWindowTest, DrawingShortcutsActivateTheirToolsAndTheManager) {
    auto drawing = std::make_shared<RecordingDrawing>();
    context.drawing = drawing;
    ReplayWorkspaceWindow& w = open();
    for (QShortcut* shortcut : w.findChildren<QShortcut*>()) {
        emit shortcut->activated();
    }
    EXPECT_EQ(drawing->activated,
              (std::vector<std::string>{"trendline", "path", "horizontal_line", "vertical_line", "rectangle",
                                        "fib_retracement", "fib_extension", "long_rr", "short_rr"}));
    EXPECT_EQ(drawing->refreshed, 1);
    EXPECT_TRUE(w.drawing_manager_dock()->isVisible());
    EXPECT_TRUE(drawing->toolbar_collapsed());  // Alt+D
    EXPECT_FALSE(w.activate_drawing_workspace_tool("refused"));
    w.sync_workspace_menu();
    QStringList entries;
    for (QAction* action : w.workspace_menu()->actions()) {
        entries << action->text();
    }
    EXPECT_TRUE(entries.contains("Expand Drawing Toolbar"));
}

TEST_F(WorkspaceWindowTest, HelpFailuresShowTheFixedWarnings) {
    //! Knows the addresses but no browser takes them.
    struct RefusingHelp final : WorkspaceHelpPort {
        [[nodiscard]] QString url_for(HelpLink) const override { return "https://tavrello.example/support"; }
        bool open_public_url(const QString&) override { return false; }
    };
    context.help = std::make_shared<RefusingHelp>();
    ReplayWorkspaceWindow& w = open();
    w.open_help_url(HelpLink::WEBSITE, "Tavrello Website");
    w.open_user_manual();
    ASSERT_EQ(prompts->warnings.size(), 2U);
    EXPECT_EQ(prompts->warnings[0],
              "Tavrello: Unable to open Tavrello Website in your default browser. Please check your browser settings "
              "and internet connection.");
    // The build puts the manual beside the program: only the application that opens it is missing.
    EXPECT_TRUE(prompts->warnings[1].startsWith(
        "Tavrello: No application on this computer opens PDF files. The Tavrello User Manual is at "))
        << prompts->warnings[1].toStdString();
}

TEST_F(WorkspaceWindowTest, WithoutAWebsiteTheHelpLinksAreDisabledAndSaySo) {
    // The default help knows no address, as a build without a release host.
    ReplayWorkspaceWindow& w = open();
    QMenu* help = nullptr;
    for (QAction* action : w.menuBar()->actions()) {
        if (action->text() == "Help") help = action->menu();
    }
    ASSERT_NE(help, nullptr);
    std::map<QString, std::pair<bool, QString>> entries;
    for (QAction* action : help->actions()) {
        if (!action->isSeparator()) entries[action->text()] = {action->isEnabled(), action->toolTip()};
    }
    const std::pair<bool, QString> unavailable{false, "No website is configured for this build."};
    EXPECT_EQ(entries["Getting Started / Tutorial"], unavailable);
    EXPECT_EQ(entries["Tavrello Website"], unavailable);
    EXPECT_EQ(entries["Contact Support"], unavailable);
    for (const char* reachable : {"User Manual", "Check for Updates", "About Tavrello"}) {
        EXPECT_TRUE(entries[reachable].first) << reachable;
    }
    w.open_help_url(HelpLink::SUPPORT, "Contact Support");
    ASSERT_EQ(prompts->warnings.size(), 1U);
    EXPECT_EQ(prompts->warnings[0], "Tavrello: No website is configured for this build.");
}

}  // namespace
}  // namespace tav::app

namespace tav::app {
namespace {

class ThrowingObject final : public QObject {
public:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::User) {
            throw core::RuntimeError("handler failed");
        }
        return QObject::event(event);
    }
};

TEST(GuardedApplicationTest, EscapedExceptionIsLoggedAndReportedAfterTheDelivery) {
    auto* application = dynamic_cast<GuardedApplication*>(QCoreApplication::instance());
    ASSERT_NE(application, nullptr);
    std::vector<QString> shown;
    application->set_error_presenter([&shown](const QString& text) { shown.push_back(text); });
    const int before = application->unhandled_errors();
    ThrowingObject receiver;
    QEvent event(QEvent::User);
    EXPECT_FALSE(QCoreApplication::sendEvent(&receiver, &event));
    EXPECT_EQ(application->unhandled_errors(), before + 1);
    EXPECT_TRUE(shown.empty());  // not from inside the failed delivery
    QCoreApplication::processEvents();
    ASSERT_EQ(shown.size(), 1U);
    EXPECT_TRUE(shown[0].startsWith("The last action failed."));
    application->set_error_presenter({});
}

}  // namespace
}  // namespace tav::app
