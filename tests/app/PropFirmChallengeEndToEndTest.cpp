// A whole Prop Firm Challenge in the running shell: a challenge is picked and
// the simulation started; banner, dock and title show it ACTIVE; a losing
// close fails it and the completion dialog opens on the next turn; "Start
// New Challenge" begins a new attempt from the account as it stands, which
// fails in turn; "Continue Replay" keeps the replay, where new trades now
// meet "Challenge Access"; the saved simulation reopens with that attempt.
// Over the program's own shell, adapter, account and window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QStatusBar>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <deque>
#include <filesystem>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <cstdlib>
#include <fstream>

#include "app/ReplayWorkspaceWindow.hpp"
#include "app/ShellChallenge.hpp"
#include "app/ShellReplayRuntime.hpp"
#include "app/ShellSimulationSaving.hpp"
#include "app/ShellState.hpp"
#include "app/ShellTradingWorkspace.hpp"
#include "app/WorkspaceTradingPanel.hpp"
#include "app/app_style.hpp"
#include "challenge/ChallengePresentation.hpp"
#include "challenge/ui/ChallengeCompletionDialog.hpp"
#include "challenge/ui/ChallengeViews.hpp"
#include "setup/SimulationSaver.hpp"
#include "storage/DataManager.hpp"
#include "storage/DatasetSourceCoordinator.hpp"
#include "storage/market_data_library.hpp"
#include "trading/AccountManager.hpp"
#include "trading/PositionManager.hpp"
#include "support/EventLoopWait.hpp"

namespace tav::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using Names = std::vector<std::string>;

const core::UtcTime FIRST{sys_days{year{2024} / 3 / 4}};

void write_minutes(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path);
    out << "time,open,high,low,close,volume\n";
    for (int i = 0; i < 1440; ++i) {
        const core::UtcTime t = FIRST + minutes{i};
        const hh_mm_ss clock{t - floor<days>(t)};
        const double open = 1.1 + 0.00001 * (i % 20);
        out << fmt::format("2024-03-04 {:02}:{:02}:00,{:.5f},{:.5f},{:.5f},{:.5f},10\n", clock.hours().count(),
                           clock.minutes().count(), open, open + 0.0001, open - 0.0001, open);
    }
}

//! Answers the modal windows as the user would: each completion dialog with
//! the next choice, every message box by closing it; both are recorded.
class ModalAnswers {
public:
    ModalAnswers() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { answer(); });
        timer_.start();
    }
    std::deque<challenge::ui::ChallengeCompletionAction> choices;
    Names seen;

private:
    void answer() {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* dialog = dynamic_cast<challenge::ui::ChallengeCompletionDialog*>(modal)) {
            const auto* title = dialog->findChild<QLabel*>("ChallengeCompletionTitle");
            const auto* status = dialog->findChild<QLabel*>("ChallengeCompletionStatus");
            seen.push_back("Completion: " + title->text().toStdString() + " " + status->text().toStdString() +
                           " over " + (dialog->parentWidget() ? "the workspace" : "nothing"));
            const auto choice = choices.front();
            choices.pop_front();
            (choice == challenge::ui::ChallengeCompletionAction::START_NEW_CHALLENGE
                 ? dialog->start_new_challenge_button()
                 : dialog->continue_replay_button())
                ->click();
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            seen.push_back(box->windowTitle().toStdString() + ": " + box->text().toStdString());
            box->reject();
        }
    }
    QTimer timer_;
};

class PropFirmChallengeEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        write_minutes(csv);
        open_shell();
    }
    void open_shell() {
        shell.reset();
        ShellOptions options;
        options.layout = storage::ApplicationLayout::from_project_root(fs::path(dir.path().toStdString()));
        options.sources = std::make_shared<storage::DatasetSourceCoordinator>();
        options.environment = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
        options.warning_presenter = [this](const QString& title, const QString& text) {
            warnings.push_back(title.toStdString() + ": " + text.toStdString());
        };
        options.message_presenter = [this](QWidget*, const QString&, const QString& title, const QString& text) {
            messages.push_back(title.toStdString() + ": " + text.toStdString());
        };
        options.simulation_file_chooser = [this](QWidget*, const QString&) -> std::optional<QString> {
            return QString::fromStdString(saved.string());
        };
        shell = std::make_unique<ShellState>(std::move(options));
        shell->initialize_user_data_at_startup();
    }
    trading_ui::TradingWorkspace& workspace() { return shell->replay_runtime->trading()->workspace(); }
    ShellChallenge& challenge() { return *shell->challenge; }
    const challenge::ChallengeSession& attached() { return *challenge().challenge_engine().active_session(); }
    //! What the workspace shows of the challenge: banner, dock and title.
    Names shown() {
        QApplication::processEvents();
        (void)challenge().challenge_dashboard_feed().core().flush_pending();
        ReplayWorkspaceWindow* window = shell->workspace_window.data();
        // The views carry no meta-object of their own: find them by name, then cast.
        const auto* banner =
            dynamic_cast<challenge::ui::ChallengeRuntimeBanner*>(window->findChild<QWidget*>("ChallengeRuntimeBanner"));
        const auto* dock = window->findChild<QDockWidget*>("PropFirmChallengeDashboardDock");
        const auto* dashboard =
            dock ? dynamic_cast<challenge::ui::PropFirmChallengeDashboard*>(dock->findChild<QWidget*>("PropFirmChallengeDashboard"))
                 : nullptr;
        if (banner == nullptr || dashboard == nullptr) return {"no banner or dock"};
        return {banner->status_badge()->text().toStdString(), dashboard->status_badge()->text().toStdString(),
                window->windowTitle().endsWith(banner->status_badge()->text()) ? "title" : "title differs"};
    }
    //! The figures the dock's card of `rule` shows.
    std::string rule_card_values(const QString& rule) {
        (void)shown();
        const auto* dock = shell->workspace_window->findChild<QDockWidget*>("PropFirmChallengeDashboardDock");
        const auto* dashboard =
            dynamic_cast<challenge::ui::PropFirmChallengeDashboard*>(dock->findChild<QWidget*>("PropFirmChallengeDashboard"));
        for (const challenge::ui::ChallengeRuleCard* card : dashboard->rule_cards()) {
            if (card->name_label()->text() == rule) return card->values_label()->text().toStdString();
        }
        return "no card of " + rule.toStdString();
    }
    //! The dock's day-loss figures, and those the account's equity makes now.
    std::pair<std::string, std::string> day_loss_shown_and_due() {
        const std::string on_dock = rule_card_values(QStringLiteral("Daily Loss Rule"));
        const double loss = std::max(0.0, attached().daily_start_balance - workspace().account_manager().equity());
        return {on_dock, challenge::challenge_display_value(loss) + " / " + challenge::challenge_display_value(500.0)};
    }
    //! A losing round trip: three lots bought at the market and sold 0.2 % lower.
    void lose_a_trade() {
        trading::TradeEngineAdapter& adapter = workspace().current_trade_adapter();
        trading::MarketTradeOptions options;
        options.lot_size = 3.0;
        const auto opened = adapter.open_market_trade("BUY", options);
        ASSERT_TRUE(opened && opened->trade);
        const auto now = workspace().current_replay_market_snapshot();
        ASSERT_TRUE(now);
        const double price = opened->trade->entry_price - 0.0020;
        (void)adapter.close_trade(opened->trade, trading::MarketSnapshot::candle(
                                                     storage::TimeValue(now->timestamp()), price, price, price, price));
    }

    //! Next Candle pressed on the chart of the new attempt: the open five lots
    //! lose one more minute's 50.00 and the attempt stays ACTIVE in every view.
    void next_candle_leaves_the_new_attempt_active(const Names& dialogs_seen) {
        const double equity = workspace().account_manager().equity();
        QTest::keyClick(shell->workspace_window->chart(), Qt::Key_Right);
        ASSERT_TRUE(test_support::wait_until(
            [&] { return !shell->replay_runtime->replay_shell->navigation().active(); }));
        QApplication::processEvents();
        EXPECT_NEAR(workspace().account_manager().equity(), equity - 50.0, 1e-6) << "a minute's loss";
        EXPECT_EQ(attached().status, "ACTIVE") << fmt::format("{}", fmt::join(dialogs_seen, "\n"));
        EXPECT_EQ(shown(), (Names{"ACTIVE", "ACTIVE", "title"}));
    }

    //! A Prop Firm replay whose price falls a pip a minute from 02:00, with
    //! five lots bought there (they lose 50 a minute, unrealised), in a
    //! workspace window of `size` at the screen's corner.
    void long_into_a_falling_market(QSize size) {
        {
            std::ofstream out(csv);
            out << "time,open,high,low,close,volume\n";
            for (int i = 0; i < 240; ++i) {
                const double open = i < 120 ? 1.1000 : 1.1000 - 0.0001 * (i - 120);
                out << fmt::format("2024-03-04 {:02}:{:02}:00,{:.5f},{:.5f},{:.5f},{:.5f},10\n", i / 60, i % 60,
                                   open, open + 0.00002, open - 0.0001, open - 0.0001);
            }
        }
        open_shell();
        ASSERT_TRUE(shell->start_simulation(prop_firm_start()));
        ReplayWorkspaceWindow* window = shell->workspace_window.data();
        window->showNormal();
        window->setGeometry(QRect(QPoint(0, 0), size));
        QApplication::processEvents();
        trading::MarketTradeOptions five_lots;
        five_lots.lot_size = 5.0;
        ASSERT_TRUE(workspace().current_trade_adapter().open_market_trade("BUY", five_lots));
    }

    //! The user's Prop Firm start over the EURUSD minutes.
    setup::SimulationConfig prop_firm_start() {
        challenge().select_challenge(challenge().challenge_manager().create_challenge(definition).challenge_id);
        shell->data_selection.selected_csv_path = csv.string();
        shell->data_manager->load_csv(csv);
        setup::SimulationConfig config;
        config.symbol = "EURUSD";
        config.timeframe = "M1";
        config.start_datetime = FIRST + hours{2};
        config.mode = "Prop Firm Challenge";
        config.account_currency = "USD";
        config.initial_balance = core::Decimal::from_double(10000.0);
        return config;
    }

    //! The challenge the user picks for a Prop Firm start.
    challenge::ChallengeDefinition definition = [] {
        challenge::ChallengeDefinition d;
        d.challenge_name = "Evaluation 10K";
        return d;
    }();
    QTemporaryDir dir;
    fs::path csv = fs::path(dir.path().toStdString()) / "workspace" / "Data" / "Candle" / "EURUSD_M1.csv";
    fs::path saved = fs::path(dir.path().toStdString()) / "attempt.json";
    std::unique_ptr<ShellState> shell;
    Names messages;
    Names warnings;
};

TEST_F(PropFirmChallengeEndToEnd, AChallengeRunsFromStartToFailureRestartAndReopen) {
    // The user configures a challenge and picks it with the mode.
    challenge::ChallengeDefinition d;
    d.challenge_name = "Evaluation 10K";
    const std::string id = challenge().challenge_manager().create_challenge(d).challenge_id;
    challenge().select_challenge(id);
    shell->data_selection.selected_csv_path = csv.string();
    shell->data_manager->load_csv(csv);
    setup::SimulationConfig config;
    config.symbol = "EURUSD";
    config.timeframe = "M1";
    config.start_datetime = FIRST + hours{2};
    config.mode = "Prop Firm Challenge";
    config.account_currency = "USD";
    config.initial_balance = core::Decimal::from_double(10000.0);
    ASSERT_TRUE(shell->start_simulation(config));
    EXPECT_EQ(shown(), (Names{"ACTIVE", "ACTIVE", "title"}));
    const std::string first = attached().session_id;

    ModalAnswers modal;
    modal.choices = {challenge::ui::ChallengeCompletionAction::START_NEW_CHALLENGE,
                     challenge::ui::ChallengeCompletionAction::CONTINUE_REPLAY};
    // 600 lost against the 500 daily limit: the close fails the attempt, the dialog follows.
    lose_a_trade();
    EXPECT_EQ(challenge().challenge_session_manager().get_session(first)->status, "FAILED");
    EXPECT_TRUE(modal.seen.empty()) << "the dialog waits for the next turn";
    QApplication::processEvents();
    EXPECT_EQ(modal.seen, Names{"Completion: Evaluation 10K FAILED over the workspace"});

    // The new attempt measures from the account as it stands, and runs.
    const double balance = workspace().account_manager().balance();
    ASSERT_NE(attached().session_id, first);
    EXPECT_DOUBLE_EQ(attached().starting_balance, balance);
    EXPECT_DOUBLE_EQ(attached().daily_start_balance, balance);
    EXPECT_EQ(shown(), (Names{"ACTIVE", "ACTIVE", "title"}));
    ASSERT_NE(workspace().open_market_trade("BUY"), nullptr) << "the new attempt trades";
    EXPECT_EQ(attached().status, "ACTIVE");
    (void)workspace().current_trade_adapter().close_trade(workspace().position_manager().get_open_positions().front(),
                                                           *workspace().current_replay_market_snapshot());
    const std::string second = attached().session_id;

    // The replay plays on until the attempt ends, and stops there for the dialog.
    auto& controller = shell->replay_runtime->replay_application_controller();
    controller.play();
    ASSERT_TRUE(controller.state().is_running);
    lose_a_trade();
    EXPECT_FALSE(controller.state().is_running) << "the ended attempt pauses the replay";
    QApplication::processEvents();
    EXPECT_EQ(modal.seen.back(), "Completion: Evaluation 10K FAILED over the workspace");
    EXPECT_EQ(attached().session_id, second) << "Continue Replay starts nothing";
    EXPECT_EQ(shown(), (Names{"FAILED", "FAILED", "title"}));
    EXPECT_EQ(workspace().open_market_trade("BUY"), nullptr);
    EXPECT_EQ(modal.seen.back(), "Challenge Access: Challenge has already failed.");
    EXPECT_EQ(modal.seen.size(), 3u) << "one dialog per completion";

    // Saved, the program closed and started again, the save reopened.
    ASSERT_TRUE(shell->simulation_saving->saver().save_simulation(saved).has_value());
    open_shell();
    shell->open_simulation_setup();
    shell->load_saved_simulation();
    ASSERT_TRUE(shell->workspace_window);
    EXPECT_EQ(attached().session_id, second);
    EXPECT_EQ(shown(), (Names{"FAILED", "FAILED", "title"}));
    EXPECT_EQ(workspace().open_market_trade("BUY"), nullptr);
    EXPECT_EQ(modal.seen.back(), "Challenge Access: Challenge has already failed.");
    EXPECT_EQ(modal.seen.size(), 4u) << "reopening an ended attempt opens no completion dialog";
}

TEST_F(PropFirmChallengeEndToEnd, ARefusedTickStartLeavesTheRunningChallengeAsItWas) {
    const setup::SimulationConfig running = prop_firm_start();
    ASSERT_TRUE(shell->start_simulation(running));
    const std::string first = attached().session_id;
    ReplayWorkspaceWindow* window = shell->workspace_window.data();
    for (const char* mode : {"Prop Firm Challenge", "Training Mode"}) {
        SCOPED_TRACE(mode);
        setup::SimulationConfig refused = running;
        refused.mode = mode;
        refused.replay_mode = "Tick Replay";
        refused.tick_path = (fs::path(dir.path().toStdString()) / "missing_ticks.csv").string();
        messages.clear();
        EXPECT_FALSE(shell->start_simulation(refused));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].rfind("Tick Replay Failed: ", 0), 0u) << messages[0];
        ASSERT_NE(challenge().challenge_engine().active_session(), nullptr) << "the workspace stays judged";
        EXPECT_EQ(attached().session_id, first);
        EXPECT_EQ(challenge().challenge_session_manager().get_session(first)->status, "ACTIVE");
        EXPECT_EQ(challenge().challenge_session_manager().session_history().size(), 1u) << "no new attempt";
        EXPECT_EQ(shell->workspace_window.data(), window);
        EXPECT_EQ(shown(), (Names{"ACTIVE", "ACTIVE", "title"}));
    }
}

TEST_F(PropFirmChallengeEndToEnd, TheStartedSessionIsNamedInTheWorkspaceStatusBar) {
    ASSERT_TRUE(shell->start_simulation(prop_firm_start()));
    EXPECT_EQ(shell->workspace_window->statusBar()->currentMessage(), "Started challenge session: Evaluation 10K");
}

TEST_F(PropFirmChallengeEndToEnd, ARestoreThatStartsAFreshAttemptNamesItInTheWorkspaceStatusBar) {
    ASSERT_TRUE(shell->start_simulation(prop_firm_start()));
    const std::string earlier = attached().session_id;
    ASSERT_TRUE(shell->simulation_saving->saver().save_simulation(saved).has_value());
    // The save's challenge part is unreadable and its ids name no stored
    // attempt; the selected challenge starts afresh.
    core::Json document = core::read_json_file(saved);
    document["prop_firm_workspace"] = "unreadable";
    document["challenge_session_id"] = "gone-session";
    document["challenge_definition_id"] = "gone-definition";
    storage::write_json_atomically(saved, document);

    shell->load_saved_simulation();
    ASSERT_TRUE(shell->workspace_window);
    ASSERT_NE(challenge().challenge_engine().active_session(), nullptr);
    EXPECT_NE(attached().session_id, earlier);
    EXPECT_EQ(shell->workspace_window->statusBar()->currentMessage(), "Started challenge session: Evaluation 10K");
    EXPECT_EQ(shown(), (Names{"ACTIVE", "ACTIVE", "title"}));
}

TEST_F(PropFirmChallengeEndToEnd, ARestoreWithoutAnAttemptOfItsOwnLeavesTheEarlierAttemptOutOfIt) {
    ASSERT_TRUE(shell->start_simulation(prop_firm_start()));
    const std::string earlier = attached().session_id;
    ASSERT_NE(workspace().open_market_trade("BUY"), nullptr);
    ASSERT_TRUE(shell->simulation_saving->saver().save_simulation(saved).has_value());
    // The save's challenge part is unreadable, its ids name no stored attempt,
    // and the definitions file no longer selects one.
    core::Json document = core::read_json_file(saved);
    ASSERT_TRUE(document.contains("prop_firm_workspace"));
    document["prop_firm_workspace"] = "unreadable";
    document["challenge_session_id"] = "gone-session";
    document["challenge_definition_id"] = "gone-definition";
    storage::write_json_atomically(saved, document);
    const fs::path definitions = challenge().challenge_manager().path();
    core::Json stored = core::read_json_file(definitions);
    stored["selected_challenge_id"] = "";
    storage::write_json_atomically(definitions, stored);
    const challenge::ChallengeSession before = *challenge().challenge_session_manager().get_session(earlier);

    warnings.clear();
    shell->load_saved_simulation();
    ASSERT_TRUE(shell->workspace_window);
    EXPECT_EQ(warnings, Names{"No Challenge Selected: Select or configure a prop firm challenge before starting "
                              "Prop Firm Mode."});
    EXPECT_EQ(challenge().challenge_engine().active_session(), nullptr) << "the earlier attempt judges nothing here";
    // The restored trade closes; the earlier attempt hears nothing of it.
    ASSERT_EQ(workspace().position_manager().get_open_positions().size(), 1u);
    ASSERT_TRUE(workspace().current_trade_adapter().close_trade(workspace().position_manager().get_open_positions().front(),
                                                                *workspace().current_replay_market_snapshot()));
    (void)workspace().open_market_trade("SELL");
    challenge().challenge_engine().flush_runtime_state();
    const challenge::ChallengeSession after = *challenge().challenge_session_manager().get_session(earlier);
    EXPECT_EQ(after.closed_trades, before.closed_trades);
    EXPECT_EQ(after.open_trades, before.open_trades);
    EXPECT_EQ(after.latest_evaluation_time, before.latest_evaluation_time);
    EXPECT_EQ(after.latest_event_type, before.latest_event_type);
}

// At MAX the gate hands most valuations on only once a display frame; when
// units stop arriving, by a pause or at the end of the data, the attempt and
// its dock catch up with the account's last valuation.
TEST_F(PropFirmChallengeEndToEnd, WhenPlaybackStopsTheDockShowsTheAccountsExactFigures) {
    ASSERT_TRUE(shell->start_simulation(prop_firm_start()));
    trading::MarketTradeOptions three_lots;
    three_lots.lot_size = 3.0;
    // Sold at the wave's low: the day's loss moves with every unit.
    ASSERT_TRUE(workspace().current_trade_adapter().open_market_trade("SELL", three_lots));
    auto* trading_panel = dynamic_cast<WorkspaceTradingPanel*>(shell->workspace_window->control_panel_widget());
    ASSERT_NE(trading_panel, nullptr);
    trading_ui::FloatingControlPanel& panel = trading_panel->panel();
    ShellReplayRuntime& runtime = *shell->replay_runtime;
    panel.speed_selector()->setCurrentText(QString::fromUtf8("\u26A1 MAX"));
    ASSERT_TRUE(runtime.replay_playback_coordinator->is_max_speed());
    const trading::AccountManager& account = workspace().account_manager();
    const auto expect_exact = [&](const char* when) {
        SCOPED_TRACE(when);
        // The dock catches up within a few display frames.
        (void)test_support::wait_until([&] {
            const auto [on_dock, due] = day_loss_shown_and_due();
            return attached().current_equity == account.equity() && attached().floating_profit == account.floating_pnl() &&
                   on_dock == due;
        });
        EXPECT_EQ(attached().current_equity, account.equity());
        EXPECT_EQ(attached().floating_profit, account.floating_pnl());
        const auto [on_dock, due] = day_loss_shown_and_due();
        EXPECT_EQ(on_dock, due);
    };

    const std::size_t from = runtime.candle_step->source_cursor_bar();
    panel.play_button()->click();
    ASSERT_TRUE(test_support::wait_until([&] { return runtime.candle_step->source_cursor_bar() > from + 200; }));
    panel.play_button()->click();
    ASSERT_FALSE(runtime.replay_playback_coordinator->is_running());
    expect_exact("paused");

    panel.play_button()->click();
    ASSERT_TRUE(test_support::wait_until([&] { return !runtime.replay_playback_coordinator->is_running(); }));
    EXPECT_EQ(runtime.candle_step->source_cursor_bar(), runtime.candle_context->source_length());
    expect_exact("at the end of the data");
    EXPECT_EQ(attached().status, "ACTIVE");
}

//! A whole-screen picture for the record when TAV_WORKSPACE_SHOTS names a folder
//! (run under a real display; offscreen the screen is blank).
void challenge_screen_shot(const std::string& name) {
    if (const char* folder = std::getenv("TAV_WORKSPACE_SHOTS")) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            screen->grabWindow(0).save(QString::fromStdString((fs::path(folder) / (name + ".png")).string()));
        }
    }
}

//! The window sizes a test runs at: both screens, in the application's look,
//! when TAV_WORKSPACE_SHOTS asks for pictures, else one.
struct ScreenSizes {
    ScreenSizes() {
        if (shots) qApp->setStyleSheet(app_style());
    }
    ~ScreenSizes() {
        if (shots) qApp->setStyleSheet(QString());
    }
    ScreenSizes(const ScreenSizes&) = delete;
    ScreenSizes& operator=(const ScreenSizes&) = delete;

    const bool shots = std::getenv("TAV_WORKSPACE_SHOTS") != nullptr;
    const std::vector<QSize> sizes =
        shots ? std::vector<QSize>{{1920, 1080}, {1280, 720}} : std::vector<QSize>{{1600, 900}};
};

TEST_F(PropFirmChallengeEndToEnd, AnOpenPositionsFloatingLossFailsTheDayLossRuleAndStopsThePlay) {
    const ScreenSizes screens;
    for (const QSize& size : screens.sizes) {
        SCOPED_TRACE(fmt::format("{}x{}", size.width(), size.height()));
        ASSERT_NO_FATAL_FAILURE(long_into_a_falling_market(size));
        ReplayWorkspaceWindow* window = shell->workspace_window.data();
        Names reasons;
        QTimer answer;
        answer.setInterval(50);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* dialog = dynamic_cast<challenge::ui::ChallengeCompletionDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) return;
            for (const QLabel* label : dialog->findChildren<QLabel*>()) {
                if (label->wordWrap()) reasons.push_back(label->text().toStdString());
            }
            challenge_screen_shot(fmt::format("challenge_floating_loss_{}x{}", size.width(), size.height()));
            dialog->continue_replay_button()->click();
        });
        answer.start();
        auto* trading_panel = dynamic_cast<WorkspaceTradingPanel*>(window->control_panel_widget());
        ASSERT_NE(trading_panel, nullptr);
        trading_panel->panel().speed_selector()->setCurrentText(QStringLiteral("10x"));
        auto& controller = shell->replay_runtime->replay_application_controller();
        controller.play();
        ASSERT_TRUE(test_support::wait_until([&] { return attached().status != "ACTIVE"; }));
        EXPECT_EQ(attached().status, "FAILED");
        EXPECT_FALSE(controller.state().is_running) << "the ended attempt pauses the replay";
        EXPECT_EQ(workspace().position_manager().get_open_positions().size(), 1U) << "the loss is still floating";
        EXPECT_DOUBLE_EQ(workspace().account_manager().balance(), attached().daily_start_balance)
            << "nothing was realised";
        ASSERT_TRUE(test_support::wait_until([&] { return !reasons.empty(); }));
        answer.stop();
        EXPECT_NE(fmt::format("{}", fmt::join(reasons, "\n")).find("Daily loss limit exceeded"), std::string::npos)
            << fmt::format("{}", fmt::join(reasons, "\n"));
        EXPECT_EQ(shown(), (Names{"FAILED", "FAILED", "title"}));
    }
}

// The floating loss fails the attempt with the position still open; "Start
// New Challenge" begins a new one from the account as it stands, whose day
// runs from its own start: a Next Candle later its day has lost the one
// minute's 50.00, and it goes on.
TEST_F(PropFirmChallengeEndToEnd, ANewAttemptAfterAFloatingLossFailureMeasuresItsDayFromItsOwnStart) {
    const ScreenSizes screens;
    for (const QSize& size : screens.sizes) {
        SCOPED_TRACE(fmt::format("{}x{}", size.width(), size.height()));
        ASSERT_NO_FATAL_FAILURE(long_into_a_falling_market(size));
        ReplayWorkspaceWindow* window = shell->workspace_window.data();
        const std::string first = attached().session_id;
        ModalAnswers modal;
        modal.choices = {challenge::ui::ChallengeCompletionAction::START_NEW_CHALLENGE};
        auto& controller = shell->replay_runtime->replay_application_controller();
        auto* trading_panel = dynamic_cast<WorkspaceTradingPanel*>(window->control_panel_widget());
        ASSERT_NE(trading_panel, nullptr);
        trading_panel->panel().speed_selector()->setCurrentText(QStringLiteral("10x"));
        controller.play();
        ASSERT_TRUE(test_support::wait_until([&] { return attached().session_id != first; }))
            << fmt::format("{}", fmt::join(modal.seen, "\n"));
        EXPECT_EQ(challenge().challenge_session_manager().get_session(first)->status, "FAILED");
        EXPECT_FALSE(controller.state().is_running);
        ASSERT_EQ(workspace().position_manager().get_open_positions().size(), 1U) << "the loss is still floating";
        EXPECT_EQ(attached().status, "ACTIVE");
        EXPECT_EQ(attached().daily_start_balance, workspace().account_manager().equity());

        ASSERT_NO_FATAL_FAILURE(next_candle_leaves_the_new_attempt_active(modal.seen));
        const auto [on_dock, due] = day_loss_shown_and_due();
        EXPECT_EQ(on_dock, due);
        EXPECT_EQ(due, challenge::challenge_display_value(50.0) + " / " + challenge::challenge_display_value(500.0));
        challenge_screen_shot(fmt::format("challenge_new_attempt_{}x{}", size.width(), size.height()));
    }
}

// An attempt fails on its maximum drawdown while the losing position is still
// open; "Start New Challenge" begins a new one from the account as it stands,
// whose drawdown runs from its own start under either policy: a Next Candle
// later it has drawn down the one minute's 50.00, and it goes on.
TEST_F(PropFirmChallengeEndToEnd, ANewAttemptAfterADrawdownFailureMeasuresItsDrawdownFromItsOwnStart) {
    const ScreenSizes screens;
    for (const char* policy : {"STATIC", "TRAILING"}) {
        for (const QSize& size : screens.sizes) {
            SCOPED_TRACE(fmt::format("{} {}x{}", policy, size.width(), size.height()));
            definition.drawdown_policy = policy;
            definition.maximum_drawdown = 300.0;
            definition.daily_loss_limit = 5000.0;
            ASSERT_NO_FATAL_FAILURE(long_into_a_falling_market(size));
            ReplayWorkspaceWindow* window = shell->workspace_window.data();
            const std::string first = attached().session_id;
            ModalAnswers modal;
            modal.choices = {challenge::ui::ChallengeCompletionAction::START_NEW_CHALLENGE};
            auto* trading_panel = dynamic_cast<WorkspaceTradingPanel*>(window->control_panel_widget());
            ASSERT_NE(trading_panel, nullptr);
            trading_panel->panel().speed_selector()->setCurrentText(QStringLiteral("10x"));
            shell->replay_runtime->replay_application_controller().play();
            ASSERT_TRUE(test_support::wait_until([&] { return attached().session_id != first; }))
                << fmt::format("{}", fmt::join(modal.seen, "\n"));
            const auto failed = challenge().challenge_session_manager().get_session(first);
            EXPECT_EQ(failed->status, "FAILED");
            EXPECT_EQ(failed->completion_reasons, std::vector<std::string>{"Maximum drawdown limit exceeded."});
            ASSERT_EQ(workspace().position_manager().get_open_positions().size(), 1U) << "the loss is still floating";
            EXPECT_EQ(attached().status, "ACTIVE");

            ASSERT_NO_FATAL_FAILURE(next_candle_leaves_the_new_attempt_active(modal.seen));
            EXPECT_EQ(rule_card_values(QStringLiteral("Maximum Drawdown Rule")),
                      challenge::challenge_display_value(50.0) + " / " + challenge::challenge_display_value(300.0));
            challenge_screen_shot(fmt::format("challenge_new_attempt_drawdown_{}_{}x{}", policy, size.width(),
                                              size.height()));
        }
    }
}

}  // namespace
}  // namespace tav::app
