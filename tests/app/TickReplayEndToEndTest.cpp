// Tick replay as a user meets it, on a temporary installation: a two-day
// EURUSD tick CSV in the workspace's tick folder shows in Recent Data; the
// wizard offers Tick Replay for it and launches it; Next Tick moves the
// forming M1 candle tick by tick; a BUY with a stop 10 pips away is stopped
// out at MAX on the tick whose bid crosses the stop; the save reopens in a new
// shell on the same tick with the same history and balance. Beside it: the
// timeframe switch of a tick replay over a VAZA container (H1 prepared in the
// background), Next Bar, the chart's keys and a paced Play on ticks, and bad
// tick files, which the setup window reports while the library stays as it was.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProgressBar>

#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <iterator>
#include <set>

#include "RiskRewardGestures.hpp"
#include "ScreenShots.hpp"
#include "support/EventLoopWait.hpp"
#include "app/ReplayWorkspaceWindow.hpp"
#include "app/ShellChallenge.hpp"
#include "app/ShellIndicators.hpp"
#include "app/ShellReplayRuntime.hpp"
#include "app/ShellSimulationSaving.hpp"
#include "app/ShellState.hpp"
#include "app/ShellTradingWorkspace.hpp"
#include "app/TavrelloApplication.hpp"
#include "app/TimeframeToolbar.hpp"
#include "app/WorkspaceDrawingTools.hpp"
#include "app/WorkspaceNews.hpp"
#include "drawing/DrawingScene.hpp"
#include "drawing/RRTool.hpp"
#include "drawing/ui/DrawingManagerPanel.hpp"
#include "app/WorkspaceTradingPanel.hpp"
#include "indicators/OBVIndicator.hpp"
#include "indicators/VWAPIndicator.hpp"
#include "ovt_engine/widgets/OVTChartWidget.hpp"
#include "setup/ui/MarketPage.hpp"
#include "setup/ui/ReplaySettingsPage.hpp"
#include "setup/ui/ReplaySetupSummaryPage.hpp"
#include "setup/ui/ReplaySetupWizard.hpp"
#include "setup/ui/SimulationSetupWindow.hpp"
#include "setup/ui/TradingModeCard.hpp"
#include "setup/ui/TradingModePage.hpp"
#include "storage/DataRepository.hpp"
#include "storage/DatasetSourceCoordinator.hpp"
#include "storage/OVTBinaryWriter.hpp"
#include "storage/Tick.hpp"
#include "storage/UserDataManager.hpp"
#include "storage/replay_timezone.hpp"
#include "trading/AccountManager.hpp"
#include "trading/PositionManager.hpp"
#include "trading/history/TradeHistoryManager.hpp"
#include "trading/orders/PendingOrder.hpp"
#include "setup/ReplayDataLoader.hpp"
#include "trading_ui/DraftOrderCard.hpp"

namespace tav::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

const core::UtcTime FIRST_TICK{sys_days{year{2024} / 3 / 4}};
constexpr int TICKS = 2 * 86400 / 5;  // one every five seconds for two days

//! A deterministic tick path in points of 0.00001: a slow triangle between
//! 1.08000 and 1.08300 with a little jitter, a spread of 0.2 to 0.4 pips, and
//! times on whole milliseconds.
struct PathTick {
    core::UtcTime time;
    int bid_points;
    int ask_points;
    int volume;

    [[nodiscard]] double bid() const { return bid_points / 100000.0; }
    [[nodiscard]] double ask() const { return ask_points / 100000.0; }
    [[nodiscard]] double mid() const { return (bid() + ask()) * 0.5; }
};

PathTick path_tick(int i) {
    const int triangle = std::abs(i % 2400 - 1200) / 4;
    const int bid = 108000 + triangle + (i * 7) % 11;
    return {FIRST_TICK + seconds{5 * i} + milliseconds{(i % 4) * 125}, bid, bid + 2 + i % 3, 1 + i % 5};
}

std::string iso_ms(core::UtcTime time) {
    const auto day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss clock{floor<milliseconds>(time - day)};
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), clock.hours().count(),
                       clock.minutes().count(), clock.seconds().count(), clock.subseconds().count());
}

std::string price_text(int points) { return fmt::format("{}.{:05}", points / 100000, points % 100000); }

//! `volume_fraction` is written after each whole volume, as real tick volumes
//! come ("3" and ".25" give "3.25").
void write_tick_csv(const fs::path& path, int ticks, std::string_view volume_fraction = {}) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path);
    out << "timestamp,bid,ask,volume\n";
    for (int i = 0; i < ticks; ++i) {
        const PathTick tick = path_tick(i);
        out << iso_ms(tick.time) << ',' << price_text(tick.bid_points) << ',' << price_text(tick.ask_points) << ','
            << tick.volume << volume_fraction << '\n';
    }
}

//! The candle of ticks `first` to `last` (inclusive), folded by hand from their mid prices.
struct Fold {
    double open = 0.0;
    double high = 0.0;
    double low = 0.0;
    double close = 0.0;
};

Fold fold(int first, int last) {
    Fold out;
    out.open = out.high = out.low = path_tick(first).mid();
    for (int i = first; i <= last; ++i) {
        const double mid = path_tick(i).mid();
        out.high = std::max(out.high, mid);
        out.low = std::min(out.low, mid);
        out.close = mid;
    }
    return out;
}

void expect_candle(const ovt_engine::Candle& shown, const Fold& expected, core::UtcTime bucket) {
    EXPECT_EQ(shown.timestamp, bucket);
    EXPECT_NEAR(shown.open, expected.open, 1e-9);
    EXPECT_NEAR(shown.high, expected.high, 1e-9);
    EXPECT_NEAR(shown.low, expected.low, 1e-9);
    EXPECT_NEAR(shown.close, expected.close, 1e-9);
}

//! The save dialog answers with the next scripted path.
class ScriptedSavePrompts final : public WorkspacePrompts {
public:
    std::optional<QString> save_file(QWidget*, const QString&, const QString&, const QString&) override {
        return answer;
    }
    std::optional<QString> answer;
};

struct TickReplayEndToEndTestMessage {
    QWidget* parent = nullptr;
    std::string title;
    std::string text;
};

class TickReplay : public ::testing::Test {
protected:
    ShellOptions options() {
        ShellOptions result;
        result.layout = storage::ApplicationLayout::from_project_root(root());
        result.sources = sources;
        result.environment = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
        result.warning_presenter = [this](const QString& title, const QString& text) {
            messages.push_back({nullptr, title.toStdString(), text.toStdString()});
        };
        result.message_presenter = [this](QWidget* parent, const QString&, const QString& title, const QString& text) {
            messages.push_back({parent, title.toStdString(), text.toStdString()});
        };
        return result;
    }
    [[nodiscard]] fs::path root() const { return fs::path(dir.path().toStdString()); }
    [[nodiscard]] storage::UserDataManager workspace() const {
        return storage::UserDataManager(storage::ApplicationLayout::from_project_root(root()), std::nullopt,
                                        [](const std::string&) -> std::optional<std::string> { return std::nullopt; });
    }
    [[nodiscard]] std::string said() const { return messages.empty() ? std::string() : messages.front().title + ": " + messages.front().text; }

    QTemporaryDir dir;
    std::shared_ptr<storage::DatasetSourceCoordinator> sources = std::make_shared<storage::DatasetSourceCoordinator>();
    std::vector<TickReplayEndToEndTestMessage> messages;
};

trading_ui::FloatingControlPanel& panel_of(ReplayWorkspaceWindow& window) {
    auto* trading_panel = dynamic_cast<WorkspaceTradingPanel*>(window.control_panel_widget());
    EXPECT_NE(trading_panel, nullptr);
    return trading_panel->panel();
}

QAction* save_action_of(ReplayWorkspaceWindow& window) {
    for (QAction* action : window.findChildren<QAction*>()) {
        if (action->text() == "Save Simulation") {
            return action;
        }
    }
    return nullptr;
}

TEST_F(TickReplay, FromTheTickFolderThroughTheWizardToAStoppedTradeSavedAndContinued) {
    write_tick_csv(workspace().get_tick_directory() / "EURUSD_2024-03-04_2024-03-05_ticks.csv", TICKS);
    int argc = 0;
    StartupOptions startup;
    startup.shell = options();
    TavrelloApplication application(std::move(startup));
    application.start(argc, nullptr);
    ShellState& shell = application.shell();
    ASSERT_TRUE(test_support::wait_until([&] { return application.launcher_shown(); }));
    StartupWindow* launcher = shell.startup_window;
    ASSERT_NE(launcher, nullptr);
    bool listed = false;
    for (const QLabel* label : launcher->findChildren<QLabel*>()) {
        listed = listed || label->text().contains("EURUSD");
    }
    EXPECT_TRUE(listed) << "the tick file shows in Recent Data";

    // The wizard: Forex, the one symbol and dataset, Tick Replay on M1 from the first tick.
    launcher->btn_new_simulation->click();
    setup_ui::SimulationSetupWindow* setup = shell.manager_window();
    ASSERT_NE(setup, nullptr);
    setup_ui::ReplaySetupWizard& wizard = *setup->wizard();
    dynamic_cast<setup_ui::MarketPage*>(wizard.market_page())->select_market("Forex");
    wizard.go_next();
    wizard.go_next();
    wizard.go_next();
    ASSERT_EQ(wizard.current_step(), 3);
    auto* settings = dynamic_cast<setup_ui::ReplaySettingsPage*>(wizard.replay_settings_page());
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->tick_option()->isEnabled());
    EXPECT_TRUE(settings->tick_option()->isChecked()) << "a tick dataset is replayed tick by tick";
    EXPECT_FALSE(settings->candle_option()->isEnabled());
    settings->timeframe_combo()->setCurrentText("M1");
    settings->start_date_edit()->setDate(QDate(2024, 3, 4));
    settings->start_time_edit()->setTime(QTime(0, 0));
    ASSERT_TRUE(wizard.next_button()->isEnabled()) << settings->validation_text().toStdString();
    wizard.go_next();
    QTest::mouseClick(dynamic_cast<setup_ui::TradingModePage*>(wizard.trading_mode_page())->card("Training Mode"),
                      Qt::LeftButton);
    wizard.go_next();
    ASSERT_TRUE(wizard.next_button()->isEnabled());
    wizard.go_next();
    ASSERT_EQ(wizard.current_step(), 6);
    auto* summary = dynamic_cast<setup_ui::ReplaySetupSummaryPage*>(wizard.summary_page());
    ASSERT_TRUE(summary->critical_errors().isEmpty()) << summary->critical_errors().join(" | ").toStdString();
    wizard.go_next();  // Launch Replay
    ASSERT_TRUE(messages.empty()) << said();

    ReplayWorkspaceWindow* window = shell.workspace_window;
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    ShellReplayRuntime& runtime = *shell.replay_runtime;
    ASSERT_TRUE(runtime.tick_replay_running());
    EXPECT_EQ(runtime.tick_replay->tick_replay_current_index(), 0);
    trading_ui::FloatingControlPanel& panel = panel_of(*window);
    const ovt_engine::ChartModel& model = window->chart()->model;
    ASSERT_EQ(model.candles().size(), 1U);

    // 100 Next Tick from the panel: the forming M1 candle holds ticks 96 to 100.
    ASSERT_TRUE(panel.tick_next_button()->isEnabled()) << panel.tick_next_button()->toolTip().toStdString();
    for (int i = 0; i < 100; ++i) {
        panel.tick_next_button()->click();
    }
    EXPECT_EQ(runtime.tick_replay->tick_replay_current_index(), 100);
    ASSERT_EQ(model.candles().size(), 9U);
    expect_candle(model.candles().back(), fold(96, 100), FIRST_TICK + minutes{8});
    expect_candle(model.candles()[7], fold(84, 95), FIRST_TICK + minutes{7});
    // The last step is published when the chart's frame interval ends: the header and the panel show its tick.
    EXPECT_TRUE(test_support::wait_until([&] { return window->workspace_time_value()->text() == "04 Mar 2024, 00:08"; }))
        << window->workspace_time_value()->text().toStdString();
    EXPECT_EQ(panel.spread_label()->text().toStdString(), "Spread: " + price_text(path_tick(100).ask_points - path_tick(100).bid_points));

    // BUY 0.10 lot at the tick's ask with a stop 10 pips below.
    ShellTradingWorkspace& trading = *runtime.trading();
    const PathTick entry = path_tick(100);
    panel.fixed_sizing_radio()->click();
    panel.lot_size_input()->setValue(0.10);
    panel.buy_button()->click();
    const int stop_points = entry.ask_points - 100;
    trading.workspace().draft_stop_loss_text_changed(price_text(stop_points));
    auto* card = dynamic_cast<trading_ui::DraftOrderCard*>(trading.services().draft_order_card());
    ASSERT_NE(card, nullptr);
    card->confirm_button()->click();
    const auto open = trading.workspace().position_manager().open_positions_view();
    ASSERT_EQ(open.size(), 1U) << said();
    EXPECT_NEAR(open.front()->entry_price, entry.ask(), 1e-9);
    const double balance_before = trading.workspace().account_manager().balance();

    // Play at MAX until the stop fills: on the first tick whose bid reaches it, at that bid.
    panel.speed_selector()->setCurrentText(QString::fromUtf8("\u26A1 MAX"));
    panel.play_button()->click();
    ASSERT_TRUE(test_support::wait_until(
        [&] { return trading.workspace().position_manager().open_positions_view().empty(); }));
    if (runtime.replay_playback_coordinator->is_running()) {
        panel.play_button()->click();
    }
    EXPECT_FALSE(runtime.replay_playback_coordinator->is_running());
    int crossing = 101;
    while (path_tick(crossing).bid_points > stop_points) {
        ++crossing;
    }
    const auto trades = trading.workspace().position_manager().get_trades();
    ASSERT_EQ(trades.size(), 1U);
    const trading::Trade& closed = *trades.front();
    ASSERT_TRUE(closed.close_price.has_value());
    EXPECT_NEAR(*closed.close_price, path_tick(crossing).bid(), 1e-9);
    const double loss = 0.10 * 100000.0 * (path_tick(crossing).bid() - entry.ask());
    EXPECT_NEAR(closed.profit, loss, 1e-6);
    EXPECT_NEAR(trading.workspace().account_manager().balance(), balance_before + loss, 1e-6);
    const std::int64_t paused_at = runtime.tick_replay->tick_replay_current_index();
    EXPECT_GE(paused_at, crossing);

    // Save, then reopen in a new shell: the same tick, the same closed trade, the same balance.
    auto prompts = std::make_shared<ScriptedSavePrompts>();
    const fs::path saved = root() / "ticks.simulation.json";
    prompts->answer = QString::fromStdString(saved.string());
    shell.shell_context.prompts = prompts;
    QAction* save = save_action_of(*window);
    ASSERT_NE(save, nullptr);
    save->trigger();
    ASSERT_TRUE(fs::exists(saved)) << said();

    ShellState again(options());
    again.initialize_user_data_at_startup();
    ASSERT_TRUE(again.restore_saved_simulation(saved.string())) << said();
    ASSERT_TRUE(messages.empty()) << said();
    ShellReplayRuntime& restored = *again.replay_runtime;
    ASSERT_TRUE(restored.tick_replay_running());
    EXPECT_EQ(restored.tick_replay->tick_replay_current_index(), paused_at);
    EXPECT_FALSE(restored.replay_playback_coordinator->is_running());
    trading_ui::TradingWorkspace& continued = restored.trading()->workspace();
    EXPECT_NEAR(continued.account_manager().balance(), trading.workspace().account_manager().balance(), 1e-6);
    ASSERT_NE(continued.history(), nullptr);
    ASSERT_EQ(continued.history()->records().size(), 1U);
    EXPECT_NEAR(continued.history()->records().front().exit_price, *closed.close_price, 1e-9);
    // The restored chart holds the forming candle rebuilt from its minute's ticks.
    ASSERT_NE(again.workspace_window, nullptr);
    const ovt_engine::ChartModel& reopened = again.workspace_window->chart()->model;
    ASSERT_FALSE(reopened.candles().empty());
    const int current = static_cast<int>(paused_at);
    const int minute_first = current - current % 12;
    expect_candle(reopened.candles().back(), fold(minute_first, current), FIRST_TICK + minutes{current / 12});
}

//! The path's first `ticks` ticks as a VAZA container written by the storage layer's own writer.
void write_tick_vaza(const fs::path& path, int ticks) {
    std::vector<storage::VAZATickRecord> records;
    records.reserve(static_cast<std::size_t>(ticks));
    for (int i = 0; i < ticks; ++i) {
        const PathTick tick = path_tick(i);
        records.push_back({duration_cast<nanoseconds>(tick.time.time_since_epoch()).count(), tick.bid(), tick.ask(),
                           static_cast<double>(tick.volume)});
    }
    core::Json metadata = core::Json::object();
    metadata["symbol"] = "EURUSD";
    metadata["provider"] = "Dukascopy";
    metadata["timeframe"] = "Tick";
    metadata["data_type"] = "tick";
    metadata["semantic_resolution"] = "Tick";
    metadata["total_tick_count"] = records.size();
    metadata["start_timestamp"] = iso_ms(path_tick(0).time);
    metadata["end_timestamp"] = iso_ms(path_tick(ticks - 1).time);
    storage::OVTBinaryWriter writer(path, metadata, 4096);
    writer.open();
    writer.write_records(records);
    writer.close();
}

//! Opens the setup form in tick mode on the library's EURUSD tick dataset and presses Start.
void start_from_the_form(ShellState& shell, const QDate& date, const std::string& time, const QString& timeframe) {
    shell.open_simulation_setup();
    setup_ui::SimulationSetupWindow* setup = shell.manager_window();
    ASSERT_NE(setup, nullptr);
    setup->replay_mode_combo->setCurrentText("Tick Replay");
    const int index = setup->library_dataset_combo->findText("EURUSD", Qt::MatchContains);
    ASSERT_GT(index, 0);
    setup->library_dataset_combo->setCurrentIndex(index);
    setup->btn_load_library_data->click();
    setup->timeframe_combo->setCurrentText(timeframe);
    setup->start_date_edit->setDate(date);
    setup->setup_context().replay_start_time = time;
    setup->btn_start_simulation->click();
}

//! What a played challenge leaves behind that must not depend on quiet ticks.
struct QuietChallengeRun {
    std::vector<std::string> exits;  // reason, time, price and profit of each
    std::string trigger;
    double balance = 0.0;
    double peak_equity = 0.0;
    double lowest_equity = 0.0;
    double deepest_drawdown = 0.0;
    std::string status;
    bool operator==(const QuietChallengeRun&) const = default;
};

std::ostream& operator<<(std::ostream& out, const QuietChallengeRun& run) {
    for (const std::string& exit : run.exits) out << exit << "; ";
    return out << "trigger " << run.trigger << "; balance " << fmt::format("{:.17g}", run.balance) << "; peak "
               << fmt::format("{:.17g}", run.peak_equity) << "; lowest " << fmt::format("{:.17g}", run.lowest_equity)
               << "; deepest " << fmt::format("{:.17g}", run.deepest_drawdown) << "; " << run.status;
}

// A Prop Firm Challenge played at MAX through the panel: a BUY with a stop
// and a target, and a pending buy limit with its own, over the triangle path.
// With quiet ticks (the shipped way) and with every tick worked, the target
// is reached, the limit fills and its target is reached at the same ticks
// and prices, and the attempt ends on the same peak, lowest equity and
// deepest drawdown, so the extremes between publications were all seen.
TEST_F(TickReplay, AChallengeAtMaxTradesAndIsJudgedAsWhenEveryTickIsWorked) {
    write_tick_vaza(workspace().get_tick_directory() / "EURUSD_2024-03-04_2024-03-05_ticks.vaza", TICKS);
    const auto play = [&](bool quiet) {
        QuietChallengeRun run;
        ShellState shell(options());
        shell.initialize_user_data_at_startup();
        challenge::ChallengeDefinition definition;
        definition.challenge_name = "Quiet Ticks";
        definition.daily_loss_limit = 5000.0;
        definition.maximum_drawdown = 8000.0;
        definition.profit_target = 50000.0;
        (void)shell.challenge->challenge_manager().create_challenge(definition);
        setup::SimulationConfig config;
        config.symbol = "EURUSD";
        config.timeframe = "M1";
        config.mode = "Prop Firm Challenge";
        config.replay_mode = "Tick Replay";
        config.account_currency = "USD";
        config.start_datetime = FIRST_TICK;
        config.tick_path = (workspace().get_tick_directory() / "EURUSD_2024-03-04_2024-03-05_ticks.vaza").string();
        shell.data_selection.selected_tick_path = config.tick_path;
        (void)shell.replay_data_loader().load_tick_replay_market_context(config.tick_path, "EURUSD", FIRST_TICK, "M1");
        EXPECT_TRUE(shell.start_simulation(config)) << said();
        ReplayWorkspaceWindow* window = shell.workspace_window;
        EXPECT_NE(window, nullptr);
        if (window == nullptr) return run;
        ShellReplayRuntime& runtime = *shell.replay_runtime;
        trading_ui::TradingWorkspace& ws = runtime.trading()->workspace();
        ws.set_quiet_ticks_enabled(quiet);
        trading_ui::FloatingControlPanel& panel = panel_of(*window);

        // SELL 0.50 lot at the top of the path: a target 200 points down, a stop out of reach.
        const PathTick entry = path_tick(0);
        panel.fixed_sizing_radio()->click();
        panel.lot_size_input()->setValue(0.50);
        panel.sell_button()->click();
        ws.draft_stop_loss_text_changed(price_text(entry.bid_points + 400));
        ws.draft_take_profit_text_changed(price_text(entry.bid_points - 200));
        auto* card = dynamic_cast<trading_ui::DraftOrderCard*>(runtime.trading()->services().draft_order_card());
        EXPECT_NE(card, nullptr);
        if (card == nullptr) return run;
        card->confirm_button()->click();
        EXPECT_EQ(ws.position_manager().open_position_count(), 1U) << said();
        // A buy limit the way down fills, with a target the way up reaches.
        (void)ws.pending_order_manager().add(trading::PendingOrder::create(
            trading::PendingOrderType::BUY_LIMIT, 1.08050, 0.80, FIRST_TICK, 1.07800, 1.08250, std::nullopt,
            "quiet-order", "quiet-order", "30001"));

        panel.speed_selector()->setCurrentText(QString::fromUtf8("\u26A1 MAX"));
        panel.play_button()->click();
        EXPECT_TRUE(test_support::wait_until(
            [&] { return ws.history() != nullptr && ws.history()->records().size() == 2; }))
            << "closed: " << (ws.history() ? ws.history()->records().size() : 0);
        if (runtime.replay_playback_coordinator->is_running()) panel.play_button()->click();
        for (const auto& record : ws.history()->records()) {
            run.exits.push_back(fmt::format("{} {} {:.17g} {:.17g}", record.close_reason, record.exit_time,
                                            record.exit_price, record.profit_loss));
        }
        const auto order = ws.pending_order_manager().find("quiet-order");
        if (order && order->triggered_at) run.trigger = storage::canonical_utc_iso(*order->triggered_at);
        run.balance = ws.account_manager().balance();
        const challenge::ChallengeSession* session = shell.challenge->challenge_engine().active_session();
        EXPECT_NE(session, nullptr);
        if (session != nullptr) {
            run.peak_equity = session->peak_equity;
            run.lowest_equity = session->lowest_equity;
            run.deepest_drawdown = session->maximum_drawdown_reached;
            run.status = session->status;
        }
        EXPECT_TRUE(messages.empty()) << said();
        return run;
    };
    const QuietChallengeRun worked = play(false);
    const QuietChallengeRun quiet = play(true);
    ASSERT_EQ(worked.exits.size(), 2U) << worked;
    EXPECT_EQ(worked.exits.front().rfind("TAKE_PROFIT", 0), 0U) << worked;
    EXPECT_FALSE(worked.trigger.empty()) << worked;
    EXPECT_EQ(worked.status, "ACTIVE");
    EXPECT_LT(worked.lowest_equity, 10000.0) << "the spread puts each position under water as it opens";
    EXPECT_EQ(quiet, worked);
}

TEST_F(TickReplay, TimeframeSwitchesKeepTheTickAndTheFormingCandle) {
    write_tick_vaza(workspace().get_tick_directory() / "EURUSD_2024-03-04_2024-03-05_ticks.vaza", TICKS);
    ShellState shell(options());
    shell.initialize_user_data_at_startup();
    start_from_the_form(shell, QDate(2024, 3, 4), "10:00", "M1");
    ASSERT_TRUE(messages.empty()) << said();
    ReplayWorkspaceWindow* window = shell.workspace_window;
    ASSERT_NE(window, nullptr);
    ShellReplayRuntime& runtime = *shell.replay_runtime;
    ASSERT_TRUE(runtime.tick_replay_running());
    const int start = 10 * 3600 / 5;
    ASSERT_EQ(runtime.tick_replay->tick_replay_current_index(), start);
    const ovt_engine::ChartModel& model = window->chart()->model;
    EXPECT_GT(model.candles().size(), 300U) << "the minutes before the start come from the container";
    // Ten hours into two days of ticks: the header tells how far through the data the replay is.
    window->update_workspace_status();
    const auto* progress = window->findChild<QProgressBar*>("ReplayWorkspaceProgress");
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->format(), "20%");

    trading_ui::FloatingControlPanel& panel = panel_of(*window);
    for (int i = 0; i < 30; ++i) {
        panel.tick_next_button()->click();
    }
    const int current = start + 30;  // 10:02:30
    ASSERT_EQ(runtime.tick_replay->tick_replay_current_index(), current);
    expect_candle(model.candles().back(), fold(start + 24, current), FIRST_TICK + hours{10} + minutes{2});

    // H1 is prepared in the background and published by the poll; the tick stays where it was.
    window->timeframe_toolbar()->button("H1")->click();
    ASSERT_TRUE(test_support::wait_until([&] {
        return runtime.timeframe_manager.current_timeframe() == "H1" && model.timeframe() == "H1";
    }));
    EXPECT_EQ(runtime.tick_replay->tick_replay_current_index(), current);
    ASSERT_EQ(model.candles().size(), 11U) << "ten hours of history and the forming hour";
    expect_candle(model.candles().back(), fold(start, current), FIRST_TICK + hours{10});
    expect_candle(model.candles()[9], fold(9 * 720, start - 1), FIRST_TICK + hours{9});

    // Ticks go on folding into the hour.
    for (int i = 0; i < 5; ++i) {
        panel.tick_next_button()->click();
    }
    expect_candle(model.candles().back(), fold(start, current + 5), FIRST_TICK + hours{10});

    // Back to M1 at the same tick, the forming minute as folded by hand.
    window->timeframe_toolbar()->button("M1")->click();
    ASSERT_TRUE(test_support::wait_until([&] { return model.timeframe() == "M1"; }));
    EXPECT_EQ(runtime.tick_replay->tick_replay_current_index(), current + 5);
    expect_candle(model.candles().back(), fold(start + 24, current + 5), FIRST_TICK + hours{10} + minutes{2});
    EXPECT_TRUE(messages.empty()) << said();
}

// The chart's OBV and VWAP during a MAX run equal the values computed afresh
// over the candles the chart shows, where a candle closed between two chart
// refreshes still counts its last ticks.
TEST_F(TickReplay, VolumeIndicatorsAtMaxSpeedEqualAFreshCalculation) {
    write_tick_csv(workspace().get_tick_directory() / "EURUSD_2024-03-04_2024-03-05_ticks.csv", TICKS, ".25");
    ShellState shell(options());
    shell.initialize_user_data_at_startup();
    start_from_the_form(shell, QDate(2024, 3, 4), "10:00", "M1");
    ASSERT_TRUE(messages.empty()) << said();
    ReplayWorkspaceWindow* window = shell.workspace_window;
    ASSERT_NE(window, nullptr);
    ShellReplayRuntime& runtime = *shell.replay_runtime;
    ShellIndicators* indicators = runtime.indicators();
    ASSERT_NE(indicators, nullptr);
    // The settings dialog that adding opens is accepted as it comes.
    indicators->glue().set_settings_dialog_runner(
        [](const std::string&, const core::Json& settings, QWidget*) { return std::optional(settings); });
    indicators->glue().add_indicator("OBV");
    indicators->glue().add_indicator("VWAP");
    ovt_engine::OVTChartWidget& chart = *window->chart();

    trading_ui::FloatingControlPanel& panel = panel_of(*window);
    const int start = runtime.tick_replay->tick_replay_current_index();
    panel.speed_selector()->setCurrentText(QString::fromUtf8("\u26A1 MAX"));
    panel.play_button()->click();
    ASSERT_TRUE(test_support::wait_until([&] { return runtime.tick_replay->tick_replay_current_index() > start + 1500; }));
    if (runtime.replay_playback_coordinator->is_running()) panel.play_button()->click();
    QApplication::processEvents();

    auto table = std::make_shared<core::CandleSeries>();
    table->add_volume_column();
    for (const ovt_engine::Candle& candle : chart.model.candles()) {
        table->append(core::CandleRow{candle.timestamp, candle.open, candle.high, candle.low, candle.close, candle.volume});
    }
    indicators::OBVIndicator obv;
    indicators::VWAPIndicator vwap;
    const auto fresh_obv = obv.calculate(*table);
    const auto fresh_vwap = vwap.calculate(*table);
    const auto& published = chart.indicator_data();
    ASSERT_TRUE(published);
    ASSERT_EQ(published->size(), 2U);
    for (const auto& [data, fresh] : {std::pair{&(*published)[0], fresh_obv}, std::pair{&(*published)[1], fresh_vwap}}) {
        const auto& values = data->values;
        ASSERT_EQ(values.size(), fresh->size()) << data->indicator_type;
        for (std::size_t i = 0; i < values.size(); ++i) {
            ASSERT_TRUE(values[i].has_value()) << data->indicator_type << " row " << i;
            ASSERT_NEAR(*values[i], (*fresh)[i], 1e-6 * std::max(1.0, std::abs((*fresh)[i])))
                << data->indicator_type << " row " << i << " of " << values.size();
        }
    }
    save_screen_shots(*window, "obv_after_a_max_tick_run");
    EXPECT_TRUE(messages.empty()) << said();
}

// Plans drawn in a tick replay towards their targets, long and short, by two
// clicks and by press, drag and release (the first right of the forming
// candle): each is a drawing of the scene the Drawing Manager lists, kept
// through Escape and M1 -> M5 -> M1.
TEST_F(TickReplay, RiskRewardPlansDrawnTowardsTheirTargetsAreKept) {
    write_tick_csv(workspace().get_tick_directory() / "EURUSD_2024-03-04_2024-03-05_ticks.csv", TICKS);
    ShellState shell(options());
    shell.initialize_user_data_at_startup();
    start_from_the_form(shell, QDate(2024, 3, 4), "10:00", "M1");
    ASSERT_TRUE(messages.empty()) << said();
    ReplayWorkspaceWindow* window = shell.workspace_window;
    ASSERT_NE(window, nullptr);
    window->resize(1280, 720);
    QApplication::processEvents();
    ovt_engine::OVTChartWidget& chart = *window->chart();
    auto* drawings = dynamic_cast<WorkspaceDrawingTools*>(shell.shell_context.drawing.get());
    ASSERT_NE(drawings, nullptr);
    ASSERT_NE(drawings->toolbar(), nullptr);
    drawing::DrawingScene& scene = drawings->drawing_scene();
    const std::size_t before = scene.size();

    ovt_engine::CoordinateMapper mapper = chart.coordinate_mapper();
    const double last_x = mapper.logical_to_screen_x(static_cast<double>(chart.candle_count()) - 1.0);
    const int mid_y = chart.viewport_state.plot_top() + chart.viewport_state.plot_height() / 2;
    std::vector<std::string> ids;
    int slot = 0;
    for (const plans::PlanGesture& gesture : plans::EVERY_PLAN_GESTURE) {
        if (!gesture.towards_target) continue;
        SCOPED_TRACE(gesture.name());
        const int x = slot == 0 ? static_cast<int>(last_x) + 30 : chart.viewport_state.plot_left() + 40 + 100 * slot;
        ++slot;
        const QPoint entry(x, mid_y);
        const QPoint target = entry + gesture.offset(60, 40);
        ASSERT_LT(target.x(), chart.width() - 80) << "room for the plan";
        ASSERT_TRUE(plans::choose_on_toolbar(*drawings->toolbar(), gesture.tool));
        plans::draw_plan(chart, entry, target, gesture.drag);
        ASSERT_EQ(scene.size(), before + ids.size() + 1) << "the plan is a drawing of the scene";
        EXPECT_TRUE(chart.preview_items().empty());
        const auto plan = std::dynamic_pointer_cast<drawing::RRTool>(scene.snapshot()->objects().back());
        ASSERT_NE(plan, nullptr);
        EXPECT_NEAR(plan->target(), chart.coordinate_mapper().screen_to_price_y(target.y()), 1e-5);
        ids.push_back(plan->object_id());
    }
    QTest::keyClick(&chart, Qt::Key_Escape);
    EXPECT_EQ(scene.size(), before + ids.size());
    window->show_drawing_manager();
    QTableWidget* table = drawings->manager_panel()->table();
    std::set<std::string> listed;
    for (int row = 0; row < table->rowCount(); ++row) {
        for (int column = 0; column < table->columnCount(); ++column) {
            if (const QTableWidgetItem* cell = table->item(row, column)) {
                listed.insert(cell->data(Qt::UserRole).toString().toStdString());
            }
        }
    }
    for (const std::string& id : ids) EXPECT_TRUE(listed.contains(id)) << id;
    for (const char* timeframe : {"M5", "M1"}) {
        window->timeframe_toolbar()->button(timeframe)->click();
        ASSERT_TRUE(test_support::wait_until([&] { return chart.model.timeframe() == timeframe; })) << timeframe;
        EXPECT_EQ(scene.size(), before + ids.size()) << timeframe;
    }
    EXPECT_TRUE(messages.empty()) << said();
}

TEST_F(TickReplay, ATickFileWithFractionalVolumesReplaysWithHistoryOnEveryTimeframe) {
    write_tick_csv(workspace().get_tick_directory() / "EURUSD_2024-03-04_2024-03-05_ticks.csv", TICKS, ".25");
    ShellState shell(options());
    shell.initialize_user_data_at_startup();
    start_from_the_form(shell, QDate(2024, 3, 4), "10:00", "M1");
    ASSERT_TRUE(messages.empty()) << said();
    ReplayWorkspaceWindow* window = shell.workspace_window;
    ASSERT_NE(window, nullptr);
    ShellReplayRuntime& runtime = *shell.replay_runtime;
    ASSERT_TRUE(runtime.tick_replay_running());
    const int start = 10 * 3600 / 5;
    ASSERT_EQ(runtime.tick_replay->tick_replay_current_index(), start);
    const ovt_engine::ChartModel& model = window->chart()->model;

    struct Frame {
        const char* code;
        std::size_t candles;  // the history before 10:00 and the forming candle
    };
    for (const Frame frame : {Frame{"M5", 121U}, Frame{"H1", 11U}, Frame{"M15", 41U}}) {
        window->timeframe_toolbar()->button(frame.code)->click();
        ASSERT_TRUE(test_support::wait_until([&] { return model.timeframe() == frame.code; })) << frame.code;
        EXPECT_EQ(runtime.tick_replay->tick_replay_current_index(), start) << frame.code;
        ASSERT_EQ(model.candles().size(), frame.candles) << frame.code;
        EXPECT_EQ(model.candles()[0].timestamp, FIRST_TICK) << frame.code;
    }
    expect_candle(model.candles()[39], fold(39 * 180, 40 * 180 - 1), FIRST_TICK + minutes{39 * 15});
    EXPECT_TRUE(messages.empty()) << said();
}

TEST_F(TickReplay, NextBarTheChartsKeysAndAPacedPlayDriveTheTicks) {
    write_tick_vaza(workspace().get_tick_directory() / "EURUSD_2024-03-04_2024-03-05_ticks.vaza", TICKS);
    ShellState shell(options());
    shell.initialize_user_data_at_startup();
    start_from_the_form(shell, QDate(2024, 3, 4), "06:00", "M1");
    ASSERT_TRUE(messages.empty()) << said();
    ReplayWorkspaceWindow* window = shell.workspace_window;
    ASSERT_NE(window, nullptr);
    ShellReplayRuntime& runtime = *shell.replay_runtime;
    const int start = 6 * 720;
    ASSERT_EQ(runtime.tick_replay->tick_replay_current_index(), start);
    const ovt_engine::ChartModel& model = window->chart()->model;
    trading_ui::FloatingControlPanel& panel = panel_of(*window);
    const auto next_bar_done = [&](int index) {
        return test_support::wait_until([&] {
            return !runtime.tick_replay->tick_next_bar_running() &&
                   runtime.tick_replay->tick_replay_current_index() == index;
        });
    };

    // The panel's Next runs the ticks of the next tick's minute and stops before the following one.
    panel.next_button()->click();
    ASSERT_TRUE(next_bar_done(start + 11)) << runtime.tick_replay->tick_replay_current_index();
    expect_candle(model.candles().back(), fold(start, start + 11), FIRST_TICK + hours{6});
    // Right on the chart is the same Next Bar.
    QTest::keyClick(window->chart(), Qt::Key_Right);
    ASSERT_TRUE(next_bar_done(start + 23)) << runtime.tick_replay->tick_replay_current_index();
    expect_candle(model.candles().back(), fold(start + 12, start + 23), FIRST_TICK + hours{6} + minutes{1});

    // Space plays at the chosen pace and pauses where the replay is.
    panel.speed_selector()->setCurrentText("1000x");
    QTest::keyClick(window->chart(), Qt::Key_Space);
    ASSERT_TRUE(runtime.replay_playback_coordinator->is_running());
    ASSERT_TRUE(test_support::wait_until([&] { return runtime.tick_replay->tick_replay_current_index() > start + 40; }));
    QTest::keyClick(window->chart(), Qt::Key_Space);
    EXPECT_FALSE(runtime.replay_playback_coordinator->is_running());
    const std::int64_t paused_at = runtime.tick_replay->tick_replay_current_index();
    QTest::qWait(100);
    EXPECT_EQ(runtime.tick_replay->tick_replay_current_index(), paused_at);
    const int current = static_cast<int>(paused_at);
    expect_candle(model.candles().back(), fold(current - current % 12, current), FIRST_TICK + minutes{current / 12});
    EXPECT_TRUE(messages.empty()) << said();
}

TEST_F(TickReplay, ANewsJumpMovesForwardToTheEventsTickAndAFailedOneLeavesTheCursor) {
    write_tick_vaza(workspace().get_tick_directory() / "EURUSD_2024-03-04_2024-03-05_ticks.vaza", TICKS);
    ShellState shell(options());
    shell.initialize_user_data_at_startup();
    start_from_the_form(shell, QDate(2024, 3, 4), "10:00", "M1");
    ASSERT_TRUE(messages.empty()) << said();
    ReplayWorkspaceWindow* window = shell.workspace_window;
    ASSERT_NE(window, nullptr);
    ShellReplayRuntime& runtime = *shell.replay_runtime;
    const int start = 10 * 720;
    ASSERT_EQ(runtime.tick_replay->tick_replay_current_index(), start);
    trading_ui::FloatingControlPanel& panel = panel_of(*window);
    const auto status = [&] { return window->statusBar()->currentMessage().toStdString(); };

    // 10:01:02 falls between two ticks: the replay lands on the first after it (10:01:05).
    shell.news->jump_replay_to_news_timestamp(FIRST_TICK + hours{10} + minutes{1} + seconds{2});
    EXPECT_EQ(runtime.tick_replay->tick_replay_current_index(), start + 13);
    EXPECT_EQ(status(), "Replay moved to news event");
    EXPECT_EQ(runtime.replay_manager->current_bar(), runtime.tick_replay->tick_replay_candle_count());

    // Back before the current tick: the replay is rebuilt from the event's tick.
    shell.news->jump_replay_to_news_timestamp(FIRST_TICK + hours{10} + seconds{20});
    EXPECT_EQ(status(), "Replay moved to news event");
    EXPECT_EQ(runtime.tick_replay->tick_replay_current_index(), start + 4);
    EXPECT_EQ(runtime.tick_replay->tick_replay_current_time(),
              std::optional<core::UtcTime>(FIRST_TICK + hours{10} + seconds{20}));
    EXPECT_EQ(runtime.replay_manager->current_bar(), runtime.tick_replay->tick_replay_candle_count());
    shell.news->jump_replay_to_news_timestamp(FIRST_TICK + hours{10} + minutes{1} + seconds{2});
    EXPECT_EQ(runtime.tick_replay->tick_replay_current_index(), start + 13);
    // After the last tick: the error's reason, and the next tick is the one after the current.
    shell.news->jump_replay_to_news_timestamp(FIRST_TICK + hours{72});
    EXPECT_TRUE(status().starts_with("Unable to jump to news event: No tick exists at or after timestamp")) << status();
    EXPECT_EQ(runtime.tick_replay->tick_replay_current_index(), start + 13);
    panel.tick_next_button()->click();
    EXPECT_EQ(runtime.tick_replay->tick_replay_current_index(), start + 14);
    EXPECT_TRUE(messages.empty()) << said();
}

//! The tick folder's files with their sizes.
std::set<std::pair<std::string, std::uintmax_t>> listing(const fs::path& folder) {
    std::set<std::pair<std::string, std::uintmax_t>> out;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            out.emplace(entry.path().lexically_relative(folder).string(), entry.file_size());
        }
    }
    return out;
}

TEST_F(TickReplay, BadTickFilesAreReportedInTheSetupWindowAndLeaveTheLibraryAlone) {
    const auto good_rows = [](int from, int to) {
        std::string rows;
        for (int i = from; i < to; ++i) {
            const PathTick tick = path_tick(i);
            rows += iso_ms(tick.time) + "," + price_text(tick.bid_points) + "," + price_text(tick.ask_points) + ",1\n";
        }
        return rows;
    };
    const std::string header = "timestamp,bid,ask,volume\n";
    const PathTick late = path_tick(20);
    struct Case {
        const char* name;
        std::string content;
        std::string title;
        std::string text;
    };
    const std::string unconverted = "Unable to prepare replay data.\n\nThe selected tick dataset could not be converted.";
    const std::vector<Case> cases{
        {"ask below bid", header + good_rows(0, 10) + iso_ms(late.time) + ",1.08300,1.08200,1\n" + good_rows(30, 40),
         "Tick Replay Failed", unconverted + "\n\nLine 12: ask price is less than bid price."},
        {"time going back", header + good_rows(10, 20) + good_rows(0, 5), "Tick Replay Failed",
         unconverted + "\n\nLine 12: timestamps must be monotonically non-decreasing for streaming import."},
        {"empty file", "", "Dataset Load Failed", "Tick CSV is missing required columns: time, bid, ask"},
        {"wrong header", "date,price,size\n2024-03-04T00:00:00Z,1.08,1\n", "Dataset Load Failed",
         "Tick CSV is missing required columns: time, bid, ask"},
    };
    ShellState shell(options());
    shell.initialize_user_data_at_startup();
    const fs::path folder = workspace().get_tick_directory();
    const fs::path file = folder / "EURUSD_2024-03-04_2024-03-04_ticks.csv";
    for (const Case& bad : cases) {
        SCOPED_TRACE(bad.name);
        fs::create_directories(folder);
        std::ofstream(file) << bad.content;
        const auto before = listing(folder);
        messages.clear();
        start_from_the_form(shell, QDate(2024, 3, 4), "00:00", "M1");
        ASSERT_EQ(messages.size(), 1U) << said();
        EXPECT_EQ(messages.front().parent, shell.manager_window()) << "the setup window shows it";
        EXPECT_EQ(messages.front().title, bad.title);
        EXPECT_EQ(messages.front().text, bad.text);
        EXPECT_EQ(shell.workspace_window, nullptr);
        EXPECT_EQ(shell.replay_runtime->replay_application_controller().state().mode, "Candle Replay");
        EXPECT_FALSE(shell.replay_runtime->tick_replay_running());
        EXPECT_EQ(listing(folder), before) << "nothing is written into the library";
        if (bad.title == "Tick Replay Failed") {
            // The cause is also in the workspace's log file, for the user to find and pass on.
            std::ifstream log_file(workspace().get_logs_directory() / "tavrello.log");
            const std::string logged((std::istreambuf_iterator<char>(log_file)), std::istreambuf_iterator<char>());
            const std::string cause = bad.text.substr(unconverted.size() + 2);
            EXPECT_NE(logged.find(cause), std::string::npos) << logged;
        }
        fs::remove(file);
    }
}

}  // namespace
}  // namespace tav::app
