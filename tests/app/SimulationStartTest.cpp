// Simulation start: the account-currency conversion table (which symbols
// need a context, what binds without packs, the recovery text and the end
// cut to the data), the trace that may not block a start, the workspace
// layout round trip, and the start itself on the shell: a shown workspace
// with the dataset's candles, a refused cross pair leaving everything as it
// was, and a second start replacing the first window.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <functional>

#include "support/EventLoopWait.hpp"
#include "support/PublicationKills.hpp"
#include "app/TerminalPanelWorkspaceTerminal.hpp"
#include "app/WorkspaceTradingPanel.hpp"
#include "app/ReplayWorkspaceWindow.hpp"
#include "app/ShellReplayRuntime.hpp"
#include "app/ShellSimulationSaving.hpp"
#include "app/ShellState.hpp"
#include "app/ShellTradingWorkspace.hpp"
#include "app/WorkspaceLayoutManager.hpp"
#include "app/simulation_conversion.hpp"
#include "core/CandleSeries.hpp"
#include "instruments/AccountConversionContext.hpp"
#include "instruments/ConversionContextError.hpp"
#include "instruments/ForexCurrencyGraph.hpp"
#include "instruments/FxcpBinder.hpp"
#include "instruments/FxcpStore.hpp"
#include "app/shell_helpers.hpp"
#include "storage/DataManager.hpp"
#include "storage/DatasetSourceCoordinator.hpp"
#include "trading/adapter/TradeEngineAdapter.hpp"
#include "trading/orders/PendingOrder.hpp"

namespace tav::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

core::UtcTime simulation_start_test_utc(int y, unsigned m, unsigned d, int h = 0, int minute = 0) {
    return core::UtcTime{sys_days{year{y} / month{m} / day{d}} + hours{h} + minutes{minute}};
}

setup::SimulationConfig config_for(std::string symbol, std::string account = "USD") {
    setup::SimulationConfig config;
    config.symbol = std::move(symbol);
    config.timeframe = "H1";
    config.start_datetime = simulation_start_test_utc(2024, 3, 4, 2);
    config.replay_end_datetime = setup::ConfigDateTime{simulation_start_test_utc(2024, 3, 6)};
    config.mode = "Training Mode";
    config.account_currency = std::move(account);
    return config;
}

core::CandleSeries minute_series(core::UtcTime start, int minutes) {
    core::CandleSeries series;
    for (int i = 0; i < minutes; ++i) {
        const double open = 1.1 + 0.0001 * (i % 50);
        series.append(start + std::chrono::minutes{i}, open, open + 0.0003, open - 0.0002, open + 0.0001, 10.0);
    }
    return series;
}

struct ConversionRig {
    ConversionRig()
        : graph(canonical_supported_forex_symbols(root() / "Config")),
          store(root()),
          binder(instruments::FxcpStore(root())) {
        services.graph = &graph;
        services.binder = &binder;
        services.store = &store;
        services.logs_directory = root() / "Logs";
    }
    [[nodiscard]] fs::path root() const { return fs::path(dir.path().toStdString()); }

    QTemporaryDir dir;
    instruments::ForexCurrencyGraph graph;
    instruments::FxcpStore store;
    instruments::FxcpBinder binder;
    ConversionServices services;
};

TEST(SimulationConversion, WhichSymbolsStartWithAContextAndWhichBind) {
    ConversionRig rig;
    const core::CandleSeries source = minute_series(simulation_start_test_utc(2024, 3, 4), 3 * 1440);
    struct Case {
        const char* symbol;
        const char* account;
        std::optional<core::Json> context;
        bool expects_context;
    };
    const core::Json nse_context{{"market_id", "nse"}, {"exchange_id", "nse"}, {"display_symbol", "BIOCON"}};
    const core::Json forex_context{{"market_id", "forex"}, {"exchange_id", "forex"}, {"display_symbol", "USDTRY"}};
    const std::vector<Case> cases{
        {"EURUSD", "USD", std::nullopt, true},     // quote is the account: empty route
        {"eur/usd", "eur", std::nullopt, true},    // base is the account: the pair's own price
        {"ZOMATO", "USD", std::nullopt, false},    // six letters, not two currencies
        {"BIOCON", "INR", nse_context, false},     // a stock market's context
        {"NIFTY50", "INR", std::nullopt, false},   // not six letters
        {"USDTRY", "USD", std::nullopt, false},    // TRY is no launcher currency: no context without market
        {"USDTRY", "USD", forex_context, true},    // a Forex context makes it a pair
    };
    for (const Case& item : cases) {
        setup::SimulationConfig config = config_for(item.symbol, item.account);
        config.replay_instrument_context = item.context;
        const auto before_end = config.replay_end_datetime;
        const auto context = prepare_forex_conversion_context(config, rig.services, &source);
        EXPECT_EQ(context != nullptr, item.expects_context) << item.symbol;
        if (item.expects_context) {
            ASSERT_TRUE(config.forex_conversion_manifest.has_value()) << item.symbol;
            EXPECT_EQ(config.forex_conversion_manifest->value("manifest_id", std::string()),
                      context->manifest().manifest_id());
        } else {
            // Nothing of the configuration changes for a symbol that is no pair.
            EXPECT_FALSE(config.forex_conversion_manifest.has_value()) << item.symbol;
            EXPECT_EQ(config.replay_end_datetime, before_end) << item.symbol;
        }
    }
}

TEST(SimulationConversion, ACrossPairWithoutPacksIsRefusedWithTheRecoveryText) {
    ConversionRig rig;
    const core::CandleSeries source = minute_series(simulation_start_test_utc(2024, 3, 4), 1440);
    setup::SimulationConfig config = config_for("EURGBP", "USD");
    try {
        (void)prepare_forex_conversion_context(config, rig.services, &source);
        FAIL() << "a cross pair without packs must not bind";
    } catch (const instruments::ConversionCoverageUnavailable& error) {
        const std::string text = error.what();
        EXPECT_EQ(text.rfind("Required historical account-currency conversion is unavailable for EURGBP from ", 0), 0u)
            << text;
        EXPECT_NE(text.find("Open Historical Data Manager > Repair and prepare Forex Conversion before launching."),
                  std::string::npos);
    }
    EXPECT_EQ(forex_conversion_required_message(config, rig.graph),
              "Tavrello needs GBPUSD historical data to convert EURGBP trading results into your USD account "
              "currency.\n\n"
              "Open Historical Data Manager \u2192 Repair \u2192 Prepare Forex Conversion, then launch the replay "
              "again.\n\n"
              "Your EURGBP dataset is safe and does not need to be downloaded again.");
    // A two-step route names both pairs; an unroutable symbol names none.
    const std::string two_steps = forex_conversion_required_message(config_for("NZDCAD", "JPY"), rig.graph);
    EXPECT_NE(two_steps.find(" and "), std::string::npos) << two_steps;
    EXPECT_EQ(forex_conversion_required_message(config_for("ZOMATO", "USD"), rig.graph)
                  .rfind("Tavrello needs the required conversion historical data to convert ZOMATO", 0),
              0u);
}

TEST(SimulationConversion, TheEndIsCutToTheDataAndATraceThatCannotBeWrittenBlocksNothing) {
    ConversionRig rig;
    // Logs is a file: the trace cannot create its folder.
    std::ofstream(rig.root() / "Logs") << "not a folder";
    const core::CandleSeries source = minute_series(simulation_start_test_utc(2024, 3, 4), 600);  // ends 09:59
    setup::SimulationConfig config = config_for("EURUSD", "USD");
    config.replay_end_datetime = setup::ConfigDateTime{simulation_start_test_utc(2024, 4, 1)};
    EXPECT_EQ(conversion_replay_end(config, &source), core::UtcTimeNs{simulation_start_test_utc(2024, 3, 4, 9, 59)});
    const auto context = prepare_forex_conversion_context(config, rig.services, &source);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(std::get<core::UtcTime>(*config.replay_end_datetime), simulation_start_test_utc(2024, 3, 4, 9, 59));
    // Without a configured end the start bounds the check.
    config.replay_end_datetime.reset();
    EXPECT_EQ(conversion_replay_end(config, &source), core::UtcTimeNs{simulation_start_test_utc(2024, 3, 4, 2)});
    // A naive start counts as UTC.
    config.start_datetime = core::LocalTime{simulation_start_test_utc(2024, 3, 4, 3).time_since_epoch()};
    EXPECT_EQ(conversion_replay_end(config, nullptr), core::UtcTimeNs{simulation_start_test_utc(2024, 3, 4, 3)});
}

// --- the workspace layout --------------------------------------------------------------------

struct DockedWindow {
    DockedWindow() {
        for (const char* name : {"DrawingManagerDock", "PropFirmChallengeDashboardDock"}) {
            auto* dock = new QDockWidget(name, &window);
            dock->setObjectName(name);
            dock->setWidget(new QWidget(dock));
            window.addDockWidget(Qt::RightDockWidgetArea, dock);
        }
        window.setCentralWidget(new QWidget(&window));
        window.resize(800, 600);
    }
    QDockWidget* dock(const char* name) { return window.findChild<QDockWidget*>(name); }
    QMainWindow window;
};

TEST(WorkspaceLayout, CaptureThenApplyRoundTripsDocksAndExtraAndSkipsBadParts) {
    const WorkspaceLayoutManager manager("unused.json");
    DockedWindow first;
    first.window.show();
    first.dock("PropFirmChallengeDashboardDock")->hide();
    const core::Json layout = manager.capture(first.window, core::Json{{"selected_timeframe", "H1"}});
    EXPECT_EQ(layout["version"], 1);
    EXPECT_EQ(layout["docks"], (core::Json{{"DrawingManagerDock", true}, {"PropFirmChallengeDashboardDock", false}}));
    EXPECT_FALSE(layout["geometry"].get<std::string>().empty());

    DockedWindow second;
    second.window.show();
    EXPECT_EQ(manager.apply(second.window, layout), (core::Json{{"selected_timeframe", "H1"}}));
    EXPECT_TRUE(second.dock("DrawingManagerDock")->isVisible());
    EXPECT_FALSE(second.dock("PropFirmChallengeDashboardDock")->isVisible());

    // An empty geometry and an undecodable state restore the docks only; the dock map wins; version 2 alike.
    core::Json partial = layout;
    partial["version"] = 2;
    partial["geometry"] = "";
    partial["state"] = "%%%not base64";
    partial["docks"] = core::Json{{"DrawingManagerDock", false}, {"NoSuchDock", true}};
    partial["extra"] = "not a mapping";
    const QRect before = second.window.geometry();
    EXPECT_EQ(manager.apply(second.window, partial), core::Json::object());
    EXPECT_EQ(second.window.geometry(), before);
    EXPECT_FALSE(second.dock("DrawingManagerDock")->isVisible());

    // Nothing usable changes nothing.
    for (const core::Json& payload : {core::Json(), core::Json::array(), core::Json::object(), core::Json("text")}) {
        EXPECT_EQ(manager.apply(second.window, payload), core::Json::object());
    }
    QMainWindow bare;
    EXPECT_EQ(manager.capture(bare)["docks"], core::Json::object());
    EXPECT_EQ(manager.capture(bare)["extra"], core::Json::object());
}

// Qt indexes its four dock areas with the positions a window state holds; a
// damaged state (the first area's position, or the number of areas, as a
// fuzzer found them) is skipped while the rest of the layout still applies.
TEST(WorkspaceLayout, AWindowStateWithDockAreasOutOfRangeIsSkipped) {
    const WorkspaceLayoutManager manager("unused.json");
    // Sound states of each arrangement pass the check and are restored.
    const std::function<void(DockedWindow&)> arrangements[] = {
        [](DockedWindow& w) { w.window.addDockWidget(Qt::LeftDockWidgetArea, w.dock("DrawingManagerDock")); },
        [](DockedWindow& w) {
            w.window.tabifyDockWidget(w.dock("PropFirmChallengeDashboardDock"), w.dock("DrawingManagerDock"));
        },
        [](DockedWindow& w) { w.dock("DrawingManagerDock")->setFloating(true); },
    };
    for (const auto& arrange : arrangements) {
        DockedWindow arranged;
        arranged.window.show();
        arrange(arranged);
        DockedWindow restored;
        restored.window.show();
        (void)manager.apply(restored.window, manager.capture(arranged.window));
        QMainWindow& window = restored.window;
        EXPECT_EQ(window.dockWidgetArea(restored.dock("DrawingManagerDock")),
                  arranged.window.dockWidgetArea(arranged.dock("DrawingManagerDock")));
        EXPECT_EQ(window.tabifiedDockWidgets(restored.dock("DrawingManagerDock")).size(),
                  arranged.window.tabifiedDockWidgets(arranged.dock("DrawingManagerDock")).size());
        EXPECT_EQ(restored.dock("DrawingManagerDock")->isFloating(), arranged.dock("DrawingManagerDock")->isFloating());
    }

    DockedWindow first;
    first.window.show();
    const core::Json layout = manager.capture(first.window);
    const QByteArray state = QByteArray::fromBase64(QByteArray::fromStdString(layout["state"].get<std::string>()));
    // Version marker and version, the dock-area marker, then the area count and the first area's position.
    ASSERT_EQ(state.mid(0, 9).toHex(), "000000ff00000000fd");
    constexpr qsizetype AREA_COUNT_AT = 9;
    constexpr qsizetype FIRST_POSITION_AT = 13;
    const struct {
        qsizetype at;
        std::uint32_t value;
    } damages[] = {{FIRST_POSITION_AT, 4}, {FIRST_POSITION_AT, 0x00c00003}, {FIRST_POSITION_AT, 0xffffffff},
                   {AREA_COUNT_AT, 5}, {AREA_COUNT_AT, 0x1000}};
    for (const auto& damage : damages) {
        QByteArray damaged = state;
        for (int i = 0; i < 4; ++i) {
            damaged[damage.at + i] = static_cast<char>(damage.value >> (8 * (3 - i)));
        }
        core::Json payload = layout;
        payload["state"] = damaged.toBase64().toStdString();
        payload["docks"] = core::Json{{"DrawingManagerDock", false}};
        DockedWindow second;
        second.window.show();
        EXPECT_EQ(manager.apply(second.window, payload), core::Json::object());
        EXPECT_FALSE(second.dock("DrawingManagerDock")->isVisible()) << damage.value;
        EXPECT_EQ(second.window.dockWidgetArea(second.dock("PropFirmChallengeDashboardDock")), Qt::RightDockWidgetArea);
    }
}

TEST(WorkspaceLayout, TheFileFormWritesIndentedJsonAndAMissingOrBrokenFileRestoresNothing) {
    QTemporaryDir dir;
    const fs::path file = fs::path(dir.path().toStdString()) / "Config" / "workspace.json";
    const WorkspaceLayoutManager manager(file);
    DockedWindow window;
    window.window.show();
    EXPECT_EQ(manager.restore(window.window), core::Json::object());  // missing
    manager.save(window.window, core::Json{{"terminal_tab", 1}});
    std::ifstream in(file);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\n  \"docks\": {"), std::string::npos) << text;
    EXPECT_EQ(manager.restore(window.window), (core::Json{{"terminal_tab", 1}}));
    std::ofstream(file, std::ios::trunc) << "{ not json";
    EXPECT_EQ(manager.restore(window.window), core::Json::object());
}

// A save killed at each step of the layout file's publication leaves the
// earlier layout or the whole new one.
TEST(WorkspaceLayout, ASaveKilledAtEachStepLeavesTheEarlierOrTheNewLayout) {
    QTemporaryDir dir;
    const fs::path file = fs::path(dir.path().toStdString()) / "Config" / "workspace.json";
    const WorkspaceLayoutManager manager(file);
    DockedWindow window;
    window.window.show();
    for (const auto step : {core::PublicationStep::TEMP_WRITTEN, core::PublicationStep::SYNCED,
                            core::PublicationStep::BEFORE_RENAME, core::PublicationStep::RENAMED}) {
        const tav::test::KillPoint point{step, "workspace.json"};
        SCOPED_TRACE(::testing::PrintToString(point));
        manager.save(window.window, core::Json{{"terminal_tab", 1}});
        ASSERT_EQ(tav::test::run_killed_at(point, [&] { manager.save(window.window, core::Json{{"terminal_tab", 2}}); }),
                  tav::test::KillOutcome::KILLED);
        EXPECT_EQ(manager.restore(window.window),
                  (core::Json{{"terminal_tab", step == core::PublicationStep::RENAMED ? 2 : 1}}));
    }
}

TEST(ShellTradingPanel, ReplaySectionFollowsWhatTheControlsPushAndCallsTheGivenActions) {
    EXPECT_EQ(trading_ui::trading_panel_mode_label("Training Mode"), "Training");
    EXPECT_EQ(trading_ui::trading_panel_mode_label("Prop Firm Challenge"), "Prop Firm");
    EXPECT_EQ(trading_ui::trading_panel_mode_label("Custom"), "Custom");
    const std::vector<std::pair<std::string, int>> progress{
        {"42%", 42}, {" 12.9% ", 12}, {"150%", 100}, {"-3%", 0}, {"No dataset", 0}, {"", 0}};
    for (const auto& [text, value] : progress) {
        EXPECT_EQ(trading_ui::trading_panel_progress_value(text), value) << text;
    }
    int toggles = 0;
    std::vector<std::string> speeds;
    WorkspaceTradingPanelOptions options;
    options.actions.toggle_replay = [&] {
        ++toggles;
        throw std::runtime_error("a failing command stays inside the panel");
    };
    options.actions.change_speed = [&](const std::string& text) { speeds.push_back(text); };
    WorkspaceTradingPanel wrapper("Training Mode", options);
    trading_ui::FloatingControlPanel& panel = wrapper.panel();
    wrapper.set_replay_status("Playing");
    EXPECT_EQ(panel.status_line()->text(), QString::fromUtf8("Trading | Training | \u25B6 Playing"));
    EXPECT_EQ(panel.play_button()->text(), "Pause");
    wrapper.set_replay_status("Stopped");
    EXPECT_EQ(panel.status_line()->text(), QString::fromUtf8("Trading | Training | \u25A0 Stopped"));
    EXPECT_EQ(panel.play_button()->text(), "Play");
    wrapper.update_playback_summary("Paused", "", "", "37%", "", "");
    EXPECT_EQ(panel.replay_state_text()->text(), "Paused | 37%");
    EXPECT_EQ(panel.replay_progress()->value(), 37);
    wrapper.update_navigation_buttons(true, false, true, "tip");
    EXPECT_TRUE(panel.next_button()->isEnabled());
    EXPECT_FALSE(panel.tick_next_button()->isEnabled()) << "Tick + needs tick replay";
    EXPECT_EQ(panel.next_button()->toolTip(), "tip");
    panel.play_button()->click();
    EXPECT_EQ(toggles, 1);
    // Showing a speed selects it silently; choosing one by hand passes its text on.
    wrapper.show_replay_speed(std::int64_t{20});
    EXPECT_EQ(panel.speed_selector()->currentText(), "20x");
    EXPECT_TRUE(speeds.empty());
    panel.speed_selector()->setCurrentText(QString::fromUtf8("\u26A1 MAX"));
    EXPECT_EQ(speeds, std::vector<std::string>{"\u26A1 MAX"});
}

// --- the start on the shell ------------------------------------------------------------------

//! Fails the re-registration a start makes (the first call, at start-up, passes).
class FailingRuntime final : public SimulationRuntimePort {
public:
    void sync_references() override {
        if (++calls > 1) {
            throw std::runtime_error("runtime registry rejected the references");
        }
    }
    int calls = 0;
};

struct SimulationStartTestMessage {
    std::string kind;
    std::string title;
    std::string text;
};

class SimulationStart : public ::testing::Test {
protected:
    void SetUp() override {
        ShellOptions options;
        options.ports.simulation_runtime = runtime;
        options.layout = storage::ApplicationLayout::from_project_root(fs::path(dir.path().toStdString()));
        options.sources = std::make_shared<storage::DatasetSourceCoordinator>();
        options.environment = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
        options.warning_presenter = [](const QString&, const QString&) {};
        options.message_presenter = [this](QWidget*, const QString& kind, const QString& title, const QString& text) {
            messages.push_back({kind.toStdString(), title.toStdString(), text.toStdString()});
        };
        shell = std::make_unique<ShellState>(std::move(options));
        shell->initialize_user_data_at_startup();
    }
    void load(const std::string& symbol) {
        shell->data_manager->set_dataframe(minute_series(simulation_start_test_utc(2024, 3, 4), 3 * 1440), symbol);
    }

    QTemporaryDir dir;
    std::shared_ptr<SimulationRuntimePort> runtime = std::make_shared<SimulationRuntimePort>();
    std::vector<SimulationStartTestMessage> messages;
    std::unique_ptr<ShellState> shell;
};

class FailingSimulationStart : public SimulationStart {
protected:
    void SetUp() override {
        runtime = std::make_shared<FailingRuntime>();
        SimulationStart::SetUp();
    }
};

TEST_F(FailingSimulationStart, AnUnexpectedFailureIsReportedAndLeavesNoWorkspace) {
    load("EURUSD");
    EXPECT_FALSE(shell->start_simulation(config_for("EURUSD")));  // nothing escapes into the button's slot
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, "critical");
    EXPECT_EQ(messages[0].title, "Simulation Start Failed");
    EXPECT_EQ(shell->workspace_window, nullptr);
    EXPECT_FALSE(shell->_active_replay_busy_feedback.active());
}

TEST_F(SimulationStart, StartShowsTheWorkspaceWithTheProjectedCandles) {
    load("EURUSD");
    ASSERT_TRUE(shell->start_simulation(config_for("EURUSD")));
    EXPECT_TRUE(messages.empty());
    ReplayWorkspaceWindow* window = shell->workspace_window;
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    ASSERT_NE(window->chart(), nullptr);
    // Start 02:00 at H1: rows up to and including 02:00 are revealed, two closed hours and the forming one.
    const auto& candles = window->chart()->model.candles();
    ASSERT_EQ(candles.size(), 3u);
    EXPECT_EQ(shell->replay_runtime->candle_step->source_cursor_bar(), 121u);
    EXPECT_NE(shell->active_session_conversion_context, nullptr);
    EXPECT_EQ(shell->account_manager->account_currency(), std::optional<std::string>("USD"));
    EXPECT_EQ(shell->current_mode, "Training Mode");
    EXPECT_FALSE(shell->_active_replay_busy_feedback.active());
    // The replay plays the loaded table itself, not a copy; a later load leaves it its rows.
    const std::shared_ptr<const core::CandleSeries> played = shell->replay_runtime->candle_context->source;
    ASSERT_NE(played, nullptr);
    EXPECT_EQ(played.get(), &shell->data_manager->source_df());
    shell->data_manager->set_dataframe(minute_series(simulation_start_test_utc(2024, 3, 4), 60), "EURUSD");
    EXPECT_EQ(played->size(), 3u * 1440u);
    EXPECT_EQ(shell->replay_runtime->candle_context->source, played);
    load("EURUSD");

    // A second start closes the first window before building the new one.
    QPointer<ReplayWorkspaceWindow> first = window;
    ASSERT_TRUE(shell->start_simulation(config_for("EURUSD")));
    EXPECT_TRUE(first.isNull());
    ASSERT_NE(shell->workspace_window, nullptr);
    EXPECT_EQ(shell->workspace_window->chart()->model.candles().size(), 3u);
}

TEST_F(SimulationStart, TheEnginesTakeTheConfiguredLeverageLevelsAndCosts) {
    load("EURUSD");
    setup::SimulationConfig config = config_for("EURUSD");
    config.account_leverage = 500;
    config.margin_call_level = core::Decimal("80");
    config.stop_out_level = core::Decimal("30");
    config.commission_enabled = true;
    config.commission_type = "Per Lot";
    config.commission_amount = core::Decimal("7");
    config.swap_enabled = true;
    config.long_swap = core::Decimal("-2.5");
    ASSERT_TRUE(shell->start_simulation(config));
    const trading_ui::TradingWorkspaceEngines& engines = shell->replay_runtime->trading_engines;
    EXPECT_EQ(engines.leverage->current_leverage(), 500);
    EXPECT_DOUBLE_EQ(engines.stop_out->margin_call_level(), 80.0);
    EXPECT_DOUBLE_EQ(engines.stop_out->stop_out_level(), 30.0);
    EXPECT_TRUE(engines.commission->config().enabled);
    EXPECT_DOUBLE_EQ(engines.commission->config().amount, 7.0);
    EXPECT_TRUE(engines.swap->config().enabled);
    EXPECT_DOUBLE_EQ(engines.swap->config().long_swap, -2.5);

    // The next simulation starts from its own configuration, not the previous one's.
    ASSERT_TRUE(shell->start_simulation(config_for("EURUSD")));
    EXPECT_EQ(engines.leverage->current_leverage(), config_for("EURUSD").account_leverage);
    EXPECT_FALSE(engines.commission->config().enabled);
}

TEST_F(SimulationStart, ARefusedCrossPairLeavesThePreviousSessionUntouched) {
    load("EURUSD");
    ASSERT_TRUE(shell->start_simulation(config_for("EURUSD")));
    const instruments::AccountConversionContext* previous = shell->active_session_conversion_context.get();
    QPointer<ReplayWorkspaceWindow> window = shell->workspace_window.data();

    load("EURGBP");
    EXPECT_FALSE(shell->start_simulation(config_for("EURGBP")));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, "critical");
    EXPECT_EQ(messages[0].title, "Forex Conversion Data Required");
    EXPECT_EQ(messages[0].text.rfind("Tavrello needs GBPUSD historical data", 0), 0u);
    EXPECT_EQ(shell->active_session_conversion_context.get(), previous);
    EXPECT_FALSE(window.isNull());
    EXPECT_EQ(shell->workspace_window.data(), window.data());
}

TEST_F(SimulationStart, EachSimulationTradesThroughTheOneAdapterAndTheNextStartsClean) {
    load("EURUSD");
    setup::SimulationConfig first_config = config_for("EURUSD");
    first_config.commission_enabled = true;
    first_config.commission_type = "Per Lot";
    first_config.commission_amount = core::Decimal("7");
    ASSERT_TRUE(shell->start_simulation(first_config));
    trading::TradeEngineAdapter* adapter = shell->trade_engine_adapter.get();
    ASSERT_NE(adapter, nullptr);
    ShellReplayRuntime& runtime = *shell->replay_runtime;
    trading_ui::TradingWorkspace* first = &runtime.trading()->workspace();
    ASSERT_EQ(&first->current_trade_adapter(), adapter);
    // Its market is the running replay's: the minute the cursor revealed last.
    const std::size_t cursor = runtime.candle_step->source_cursor_bar();
    const auto market = adapter->current_snapshot();
    ASSERT_TRUE(market);
    EXPECT_EQ(market->timestamp(), shell->data_manager->source_df().row(cursor - 1).time);
    EXPECT_EQ(market->close(), std::optional(shell->data_manager->source_df().row(cursor - 1).close));
    EXPECT_EQ(adapter->current_symbol(), "EURUSD");

    trading::MarketTradeOptions options;
    options.lot_size = 1.0;
    const auto opened = adapter->open_market_trade("BUY", options);
    ASSERT_TRUE(opened && opened->trade) << (opened ? opened->rejection_reason : std::string("no event"));
    EXPECT_EQ(opened->trade->visible_trade_id, "10001");
    EXPECT_DOUBLE_EQ(opened->trade->entry_commission, 7.0) << "the configured commission engine";
    EXPECT_GT(opened->trade->required_margin, 0.0) << "the margin engine";
    EXPECT_EQ(first->position_manager().open_position_count(), 1u);
    first->pending_order_manager().add(trading::PendingOrder::create(trading::PendingOrderType::BUY_LIMIT, 1.0,
                                                                     1.0, market->timestamp()));
    (void)runtime.candle_step->step_to_source_cursor(cursor + 5);
    EXPECT_EQ(first->position_manager().open_position_count(), 1u);
    EXPECT_NE(first->account_manager().floating_pnl(), 0.0) << "valued at the replay's prices";

    // The next simulation, on other data: the same adapter, none of the first one's state.
    core::CandleSeries other;
    for (int i = 0; i < 3 * 1440; ++i) {
        const double open = 1.25 + 0.0001 * (i % 40);
        other.append(simulation_start_test_utc(2024, 3, 4) + std::chrono::minutes{i}, open, open + 0.0003,
                     open - 0.0002, open + 0.0001, 10.0);
    }
    shell->data_manager->set_dataframe(other, "GBPUSD");
    setup::SimulationConfig second_config = config_for("GBPUSD");
    second_config.initial_balance = core::Decimal("25000");
    ASSERT_TRUE(shell->start_simulation(second_config));
    trading_ui::TradingWorkspace& second = runtime.trading()->workspace();
    ASSERT_EQ(&second.current_trade_adapter(), adapter);
    EXPECT_EQ(&adapter->position_manager(), &second.position_manager());
    EXPECT_EQ(&adapter->account_manager(), &second.account_manager());
    EXPECT_EQ(second.position_manager().open_position_count(), 0u);
    EXPECT_TRUE(second.position_manager().get_trades().empty());
    EXPECT_FALSE(second.replay_has_pending_orders());
    EXPECT_TRUE(second.history()->records().empty());
    EXPECT_DOUBLE_EQ(second.account_manager().balance(), 25000.0);
    EXPECT_EQ(adapter->current_symbol(), "GBPUSD");
    const auto second_market = adapter->current_snapshot();
    ASSERT_TRUE(second_market);
    EXPECT_EQ(second_market, second.current_replay_market_snapshot());
    EXPECT_GE(*second_market->close(), 1.25);
    const auto next = adapter->open_market_trade("SELL", options);
    ASSERT_TRUE(next && next->trade) << (next ? next->rejection_reason : std::string("no event"));
    EXPECT_EQ(next->trade->visible_trade_id, "10001") << "numbering starts again";
    EXPECT_DOUBLE_EQ(next->trade->entry_commission, 0.0) << "commission is off in this configuration";
    EXPECT_DOUBLE_EQ(next->trade->entry_price, *second_market->close());
    EXPECT_EQ(second.position_manager().open_position_count(), 1u);
}

//! A session's conversion at a fixed 0.9, recording what it was asked.
class FixedRateSessionConversion final : public instruments::AccountConversionContext {
public:
    explicit FixedRateSessionConversion(std::vector<std::string>& asked) : asked_(asked) {}
    [[nodiscard]] const instruments::AccountConversionManifest& manifest() const noexcept override { return manifest_; }
    [[nodiscard]] instruments::CurrencyConversionResult resolve(std::string_view source, std::string_view target,
                                                                core::UtcTimeNs at, std::string_view instrument,
                                                                std::string_view, const std::optional<instruments::RateValue>&) override {
        asked_.push_back(std::string(source) + ">" + std::string(target) + "@" + std::string(instrument));
        return instruments::CurrencyConversionResult(std::string(source), std::string(target), core::Decimal("0.9"),
                                                     "EURUSD", "inverse", at);
    }
    void close() noexcept override {}

private:
    class Manifest final : public instruments::AccountConversionManifest {
    public:
        [[nodiscard]] const std::string& manifest_id() const noexcept override { return text_; }
        [[nodiscard]] const std::string& primary_symbol() const noexcept override { return text_; }
        [[nodiscard]] const std::string& account_currency() const noexcept override { return text_; }
        [[nodiscard]] const std::string& replay_start() const noexcept override { return text_; }
        [[nodiscard]] const std::string& replay_end() const noexcept override { return text_; }
        [[nodiscard]] core::Json to_json() const override { return core::Json::object(); }

    private:
        std::string text_ = "fixed";
    };
    Manifest manifest_;
    std::vector<std::string>& asked_;
};

TEST_F(SimulationStart, TheAdapterConvertsIntoTheAccountCurrencyThroughTheSessionConversion) {
    load("EURUSD");
    ASSERT_TRUE(shell->start_simulation(config_for("EURUSD")));
    trading_ui::TradingWorkspace& workspace = shell->replay_runtime->trading()->workspace();
    // A euro account trading EURUSD: the dollar side must be converted.
    workspace.account_manager().set_account_currency("EUR");
    std::vector<std::string> asked;
    shell->activate_session_conversion_context(std::make_unique<FixedRateSessionConversion>(asked));
    trading::MarketTradeOptions options;
    options.lot_size = 0.1;
    const auto opened = shell->trade_engine_adapter->open_market_trade("BUY", options);
    ASSERT_TRUE(opened);
    ASSERT_EQ(opened->event_type, trading::LifecycleEventType::OPENED) << opened->rejection_reason;
    EXPECT_EQ(asked, std::vector<std::string>{"USD>EUR@EURUSD"});
    EXPECT_EQ(opened->trade->exposure_metadata->at("account_conversion_rate"), "0.9");
    EXPECT_EQ(opened->trade->exposure_metadata->at("account_conversion_orientation"), "inverse");
    EXPECT_EQ(workspace.position_manager().open_position_count(), 1u);
}

TEST_F(SimulationStart, TheTerminalShowsTheNewAccountBeforeTheFirstStep) {
    load("EURUSD");
    setup::SimulationConfig config = config_for("EURUSD");
    config.initial_balance = core::Decimal("25000");
    ASSERT_TRUE(shell->start_simulation(config));
    QWidget* terminal = shell->workspace_window->terminal_panel();
    ASSERT_NE(terminal, nullptr);
    const auto shown = [terminal](const char* key) {
        const auto* label = terminal->findChild<QLabel*>(key);
        return label != nullptr ? label->text().toStdString() : std::string("<missing>");
    };
    EXPECT_EQ(shown("balance"), "Balance: USD 25,000.00");
    EXPECT_EQ(shown("equity"), "Equity: USD 25,000.00");
    EXPECT_EQ(shown("account_currency"), "Currency: USD");
}

TEST_F(SimulationStart, AStartAfterTheLastCandleSaysWhereTheReplayStandsInstead) {
    load("EURUSD");  // 4 March 00:00 to 6 March 23:59
    setup::SimulationConfig config = config_for("EURUSD");
    config.start_datetime = simulation_start_test_utc(2024, 3, 6, 22);
    ASSERT_TRUE(shell->start_simulation(config));
    EXPECT_TRUE(messages.empty()) << "a start inside the data is kept";

    config.start_datetime = simulation_start_test_utc(2024, 3, 8, 9);
    ASSERT_TRUE(shell->start_simulation(config));
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_EQ(messages[0].kind, "information");
    EXPECT_EQ(messages[0].title, "Replay Start Moved");
    EXPECT_EQ(messages[0].text,
              "The chosen start, 08 Mar 2024, 09:00, lies after the last candle of the data, 06 Mar 2024, 23:59.\n\n"
              "The replay starts at that last candle.");
    EXPECT_EQ(shell->replay_runtime->candle_step->source_cursor_bar(), 3U * 1440U);
}

//! Answers the close question and the save dialog from scripts, recording what was asked.
class ScriptedClosePrompts final : public WorkspacePrompts {
public:
    std::optional<int> ask(QWidget*, const WorkspaceQuestion& question) override {
        asked.push_back(question);
        return answer;
    }
    std::optional<QString> save_file(QWidget*, const QString&, const QString&, const QString&) override {
        ++save_dialogs;
        return save_path;
    }
    std::optional<int> answer;
    std::optional<QString> save_path;
    std::vector<WorkspaceQuestion> asked;
    int save_dialogs = 0;
};

class WorkspaceClose : public SimulationStart {
protected:
    void SetUp() override {
        SimulationStart::SetUp();
        shell->shell_context.prompts = prompts;
        load("EURUSD");
        ASSERT_TRUE(shell->start_simulation(config_for("EURUSD")));
    }
    //! One Next Candle through the trading panel.
    void step() {
        auto* panel = dynamic_cast<WorkspaceTradingPanel*>(shell->workspace_window->control_panel_widget());
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(test_support::wait_until([&] { return panel->panel().next_button()->isEnabled(); }));
        const std::size_t before = shell->replay_runtime->candle_step->source_cursor_bar();
        panel->panel().next_button()->click();
        ASSERT_TRUE(test_support::wait_until([&] {
            return shell->replay_runtime->candle_step->source_cursor_bar() > before &&
                   !shell->replay_runtime->replay_shell->navigation().active();
        }));
    }
    //! Closes the window as its title bar's close button does; true when it closed.
    bool close_window() {
        QCoreApplication::processEvents();  // what the window defers runs before the user can close it
        QPointer<ReplayWorkspaceWindow> window = shell->workspace_window.data();
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return window.isNull();
    }
    [[nodiscard]] fs::path saved() const { return fs::path(dir.path().toStdString()) / "closing.simulation.json"; }

    std::shared_ptr<ScriptedClosePrompts> prompts = std::make_shared<ScriptedClosePrompts>();
};

TEST_F(WorkspaceClose, AnUnchangedSimulationClosesWithoutAQuestion) {
    EXPECT_TRUE(close_window());
    EXPECT_TRUE(prompts->asked.empty());
}

TEST_F(WorkspaceClose, ChangesSinceTheStartAskToSaveAndOnlyDiscardOrAWrittenFileClose) {
    step();
    // Cancel, or a dismissed box: the window stays with everything in it.
    for (const std::optional<int> keep : {std::optional<int>(2), std::optional<int>()}) {
        prompts->answer = keep;
        EXPECT_FALSE(close_window());
    }
    ASSERT_EQ(prompts->asked.size(), 2U);
    EXPECT_EQ(prompts->asked[0].title, "Save Simulation?");
    EXPECT_EQ(prompts->asked[0].text,
              "This simulation has changes that are not saved.\n\nSave them before closing the workspace?");
    EXPECT_EQ(prompts->asked[0].buttons, (QStringList{"Save", "Discard", "Cancel"}));
    EXPECT_EQ(prompts->asked[0].default_button, 0);
    EXPECT_TRUE(shell->workspace_window->isVisible());

    // Save with the file dialog cancelled writes nothing and keeps the window.
    prompts->answer = 0;
    EXPECT_FALSE(close_window());
    EXPECT_EQ(prompts->save_dialogs, 1);
    EXPECT_FALSE(fs::exists(saved()));

    // Save to a file: written, then closed; the file holds the stepped replay.
    const std::int64_t position = shell->replay_runtime->replay_application_controller().state().current_position;
    prompts->save_path = QString::fromStdString(saved().string());
    EXPECT_TRUE(close_window());
    ASSERT_TRUE(fs::exists(saved()));
    EXPECT_EQ(shell->session_manager->load_session(saved()).at("replay_current_index").get<std::int64_t>(), position);
}

TEST_F(WorkspaceClose, DiscardClosesAndASaveSinceTheLastChangeAsksNothing) {
    step();
    prompts->answer = 1;
    EXPECT_TRUE(close_window());
    EXPECT_EQ(prompts->asked.size(), 1U);
    EXPECT_EQ(prompts->save_dialogs, 0);

    ASSERT_TRUE(shell->start_simulation(config_for("EURUSD")));
    step();
    prompts->save_path = QString::fromStdString(saved().string());
    ASSERT_TRUE(shell->simulation_saving->save_simulation_shortcut());
    prompts->asked.clear();
    EXPECT_TRUE(close_window());
    EXPECT_TRUE(prompts->asked.empty()) << "nothing changed since the save";
}

TEST_F(SimulationStart, TickReplayIsRefusedAndTheModeGoesBackToCandleReplay) {
    load("EURUSD");
    setup::SimulationConfig config = config_for("EURUSD");
    config.replay_mode = "Tick Replay";
    EXPECT_FALSE(shell->start_simulation(config));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, "Tick Replay Failed");
    EXPECT_EQ(shell->replay_mode, "Candle Replay");
    EXPECT_EQ(shell->workspace_window, nullptr);
}

}  // namespace
}  // namespace tav::app
