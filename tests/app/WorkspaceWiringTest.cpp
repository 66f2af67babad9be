// The running program's connections between its parts, each proven through
// the shell and the workspace window over a library dataset started from the
// setup window: drawings, trade lines and indicator panes across timeframe
// switches; the History tab's report export; the risk/reward tool's pips;
// the results a restore and a history write report; position sizing by
// instrument; the terminal's journal rows; a refused start next to a running
// session; and the launcher after data changed.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDate>
#include <QDoubleSpinBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>

#include "app/ReplayWorkspaceWindow.hpp"
#include "app/ShellIndicators.hpp"
#include "app/ShellReplayRuntime.hpp"
#include "app/ShellSimulationSaving.hpp"
#include "app/ShellState.hpp"
#include "app/ShellTradingWorkspace.hpp"
#include "app/StartupWindow.hpp"
#include "app/TerminalPanelWorkspaceTerminal.hpp"
#include "app/TimeframeToolbar.hpp"
#include "app/WorkspaceDrawingTools.hpp"
#include "app/WorkspaceTradingPanel.hpp"
#include "core/Json.hpp"
#include "drawing/DrawingScene.hpp"
#include "drawing/RRTool.hpp"
#include "drawing/TrendLine.hpp"
#include "instruments/ExchangeCalendarResolver.hpp"
#include "journal/ui/TerminalHistoryTab.hpp"
#include "journal/ui/TerminalPanel.hpp"
#include "setup/SessionManager.hpp"
#include "setup/SimulationSaver.hpp"
#include "setup/ui/SimulationSetupWindow.hpp"
#include "storage/DataRepository.hpp"
#include "storage/DatasetSourceCoordinator.hpp"
#include "storage/market_data_library.hpp"
#include "support/EventLoopWait.hpp"
#include "trading_ui/DraftOrderCard.hpp"

namespace tav::app {
namespace {

namespace fs = std::filesystem;

constexpr int DAYS = 3;

//! One-minute candles from 4 March 2024, around `base`, with `decimals` digits.
std::string minute_csv(double base, int decimals) {
    std::string text = "time,open,high,low,close,volume\n";
    for (int i = 0; i < DAYS * 1440; ++i) {
        const double open = base * (1.0 + 0.0004 * std::sin(i / 37.0));
        const double step = base * 0.0001;
        text += fmt::format("2024-03-{:02} {:02}:{:02}:00,{:.{}f},{:.{}f},{:.{}f},{:.{}f},10\n", 4 + i / 1440,
                            (i / 60) % 24, i % 60, open, decimals, open + 2 * step, decimals, open - 2 * step,
                            decimals, open + step, decimals);
    }
    return text;
}

void write_text(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

//! Answers the next modal file dialog with `path` (accepted) once it shows.
void answer_next_file_dialog(const fs::path& path, QString* title = nullptr) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, path, title] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        if (title != nullptr) *title = dialog->windowTitle();
        timer->stop();
        timer->deleteLater();
        dialog->selectFile(QString::fromStdString(path.string()));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    timer->start();
}

class ShellWiring : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* source = std::getenv("TAV_SOURCE_DIR")) {
            instruments::set_default_calendar_resources_folder(fs::path(source) / "resources");
        }
        add_dataset("EURUSD", 1.08, 5);
        ShellOptions options;
        options.layout = storage::ApplicationLayout::from_project_root(root());
        options.sources = std::make_shared<storage::DatasetSourceCoordinator>();
        options.environment = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
        options.warning_presenter = [this](const QString& title, const QString& text) {
            messages.push_back(title.toStdString() + ": " + text.toStdString());
        };
        options.message_presenter = [this](QWidget*, const QString&, const QString& title, const QString& text) {
            messages.push_back(title.toStdString() + ": " + text.toStdString());
        };
        shell = std::make_unique<ShellState>(std::move(options));
        shell->initialize_user_data_at_startup();
    }

    [[nodiscard]] fs::path root() const { return fs::path(dir.path().toStdString()); }
    [[nodiscard]] fs::path candle_folder() const { return root() / "workspace" / "Data" / "Candle"; }

    //! A library file; `metadata` entries are written into its metadata file.
    void add_dataset(const std::string& symbol, double base, int decimals, const core::Json& metadata = {}) {
        const fs::path file = candle_folder() / (symbol + "_2024-03-04_2024-03-06_M1.csv");
        write_text(file, minute_csv(base, decimals));
        if (!metadata.is_object()) return;
        storage::DataRepository repository(storage::StorageSettings(storage::UserDataManager(
            storage::ApplicationLayout::from_project_root(root()), std::nullopt,
            [](const std::string&) -> std::optional<std::string> { return std::nullopt; })));
        for (const auto& dataset : repository.downloaded_datasets()) {
            if (dataset.symbol != symbol) continue;
            const fs::path meta = repository.metadata_path(dataset.path);
            core::Json form = core::read_json_file(meta);
            for (const auto& [key, value] : metadata.items()) form[key] = value;
            storage::write_json_atomically(meta, form);
        }
    }

    //! New Replay over the library dataset: load it, H1 from 5 March 00:00, Start.
    ReplayWorkspaceWindow* start(const std::string& symbol, const std::string& timeframe = "H1") {
        shell->open_simulation_setup();
        setup_ui::SimulationSetupWindow* setup = shell->manager_window();
        // The wizard preselects the first market and symbol; the library tab lists every dataset.
        setup->setup_context().selected_market.clear();
        setup->setup_context().selected_symbol.clear();
        setup->refresh_library_datasets();
        const int index = setup->library_dataset_combo->findText(QString::fromStdString(symbol), Qt::MatchContains);
        EXPECT_GT(index, 0) << symbol;
        setup->library_dataset_combo->setCurrentIndex(index);
        setup->btn_load_library_data->click();
        setup->timeframe_combo->setCurrentText(QString::fromStdString(timeframe));
        setup->start_date_edit->setDate(QDate(2024, 3, 5));
        setup->btn_start_simulation->click();
        EXPECT_TRUE(messages.empty()) << messages.front();
        return shell->workspace_window;
    }

    [[nodiscard]] ShellReplayRuntime& runtime() const { return *shell->replay_runtime; }
    [[nodiscard]] trading_ui::TradingWorkspace& trading() const { return runtime().trading()->workspace(); }
    [[nodiscard]] trading_ui::FloatingControlPanel& panel() const {
        return dynamic_cast<WorkspaceTradingPanel*>(shell->workspace_window->control_panel_widget())->panel();
    }
    [[nodiscard]] journal::TerminalPanel& terminal() const {
        return dynamic_cast<TerminalPanelWorkspaceTerminal*>(shell->workspace_window->terminal_panel())->panel();
    }
    [[nodiscard]] drawing::DrawingScene& scene() const {
        return dynamic_cast<WorkspaceDrawingTools*>(shell->shell_context.drawing.get())->drawing_scene();
    }
    [[nodiscard]] QString status() const { return shell->workspace_window->statusBar()->currentMessage(); }

    //! BUY through the panel and the draft card.
    void buy() const {
        panel().buy_button()->click();
        auto* card = dynamic_cast<trading_ui::DraftOrderCard*>(runtime().trading()->services().draft_order_card());
        ASSERT_NE(card, nullptr);
        // A refusal's warning is answered and kept, so the test fails instead of waiting.
        std::vector<std::string> warnings;
        auto* timer = new QTimer;
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, [&warnings] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                warnings.push_back(box->text().toStdString());
                box->reject();
            }
        });
        timer->start();
        card->confirm_button()->click();
        delete timer;
        ASSERT_TRUE(warnings.empty()) << warnings.front();
    }
    //! Steps the replay `minutes` source rows on.
    void step(std::size_t minutes) const {
        (void)runtime().candle_step->step_to_source_cursor(runtime().candle_step->source_cursor_bar() + minutes);
    }

    //! The chart pixel of a logical x and a price.
    [[nodiscard]] QPoint chart_point(double logical, double price) const {
        ovt_engine::OVTChartWidget& chart = *runtime().chart();
        const ovt_engine::CoordinateMapper mapper = chart.coordinate_mapper();
        return QPoint(static_cast<int>(std::lround(mapper.logical_to_screen_x(logical))),
                      static_cast<int>(std::lround(mapper.price_to_screen_y(price))));
    }
    [[nodiscard]] double mid_price() const {
        const auto range = runtime().chart()->viewRange();
        return (range.y.first + range.y.second) / 2.0;
    }
    void click_chart(QPoint point) const { QTest::mouseClick(runtime().chart(), Qt::LeftButton, Qt::NoModifier, point); }

    void switch_to(const char* timeframe) const {
        shell->workspace_window->timeframe_toolbar()->button(timeframe)->click();
        ASSERT_EQ(runtime().timeframe_manager.current_timeframe(), timeframe);
    }

    QTemporaryDir dir;
    std::vector<std::string> messages;
    std::unique_ptr<ShellState> shell;
};

// --- timeframe switches ----------------------------------------------------------------

TEST_F(ShellWiring, ATrendLineThePositionLinesAndAnRsiPaneStayPutAcrossH1ToM5AndBack) {
    ReplayWorkspaceWindow* window = start("EURUSD");
    ASSERT_NE(window, nullptr);
    ovt_engine::OVTChartWidget& chart = *runtime().chart();
    indicators::IndicatorManager& indicators = shell->indicators->indicator_manager();
    indicators.add_indicator("RSI");
    runtime().refresh_indicators();
    buy();
    ASSERT_EQ(chart.trade_overlays().size(), 1u);
    const std::vector<ovt_engine::TradeOverlay> lines = chart.trade_overlays();

    // A trend line from the 20th to the 23rd hour of the H1 chart.
    ASSERT_TRUE(window->activate_drawing_workspace_tool("trendline"));
    const double price = mid_price();
    click_chart(chart_point(20.0, price));
    click_chart(chart_point(23.0, price + 0.0004));
    ASSERT_EQ(scene().size(), 1u);
    auto* line = dynamic_cast<drawing::TrendLine*>(scene().snapshot()->objects().front().get());
    ASSERT_NE(line, nullptr);
    const drawing::TrendlineGeometry on_h1 = line->geometry();
    const auto start_time = runtime().drawing_time_source().time_at(on_h1.start_time);
    const auto end_time = runtime().drawing_time_source().time_at(on_h1.end_time);
    ASSERT_TRUE(start_time && end_time);
    const auto rsi_values = [&chart] {
        for (const auto& data : *chart.indicator_data()) {
            if (data.indicator_type == "RSI") return data.values;
        }
        return ovt_engine::IndicatorValues{};
    };
    const ovt_engine::IndicatorValues rsi_on_h1 = rsi_values();
    ASSERT_EQ(rsi_on_h1.size(), chart.candle_count());

    switch_to("M5");
    // The same instants on twelve times as many candles; the same prices.
    const drawing::TrendlineGeometry on_m5 = line->geometry();
    const auto times_now = [&] {
        return std::pair{*runtime().drawing_time_source().time_at(line->geometry().start_time),
                         *runtime().drawing_time_source().time_at(line->geometry().end_time)};
    };
    EXPECT_LT(std::chrono::abs(times_now().first - *start_time), std::chrono::seconds(1));
    EXPECT_LT(std::chrono::abs(times_now().second - *end_time), std::chrono::seconds(1));
    EXPECT_NEAR(on_m5.end_time - on_m5.start_time, 12.0 * (on_h1.end_time - on_h1.start_time), 1e-6);
    EXPECT_EQ(on_m5.start_price, on_h1.start_price);
    EXPECT_EQ(on_m5.end_price, on_h1.end_price);
    EXPECT_EQ(chart.trade_overlays(), lines);
    EXPECT_EQ(rsi_values().size(), chart.candle_count()) << "the pane shows the M5 RSI";

    switch_to("H1");
    EXPECT_NEAR(line->geometry().start_time, on_h1.start_time, 1e-6);
    EXPECT_NEAR(line->geometry().end_time, on_h1.end_time, 1e-6);
    EXPECT_EQ(chart.trade_overlays(), lines);
    const ovt_engine::IndicatorValues rsi_back = rsi_values();
    ASSERT_EQ(rsi_back.size(), rsi_on_h1.size());
    for (std::size_t i = 0; i < rsi_back.size(); ++i) {
        EXPECT_EQ(rsi_back.finite_at(static_cast<std::int64_t>(i)), rsi_on_h1.finite_at(static_cast<std::int64_t>(i)))
            << i;
    }
    // Both switches went through the switch trace.
    std::size_t completed = 0;
    for (const core::Json& entry : runtime().replay_diagnostic_traces.last_timeframe_switch_trace()) {
        completed += entry.at("event") == "TF_SWITCH_COMMAND_COMPLETE" ? 1 : 0;
    }
    EXPECT_EQ(completed, 2u);
}

// --- report export -------------------------------------------------------------------------

TEST_F(ShellWiring, TheHistoryTabExportsTheReportTablesAndDocumentsOfTheRunningSimulation) {
    ASSERT_NE(start("EURUSD"), nullptr);
    buy();
    step(30);
    panel().close_trade_button()->click();
    buy();
    step(5);
    journal::TerminalHistoryTab& history = terminal().history_tab();
    const fs::path reports = root() / "workspace" / "Reports";

    struct Case {
        const char* entry;
        const char* file;
        const char* first_line_starts;
    };
    const std::vector<Case> cases{
        {"Export All History", "history.csv",
         "schema_version,report_id,generated_at,replay_context_time,application_version,export_scope,export_filters,"
         "sort_order,record_count,order_number,record_type,symbol"},
        {"Export Open Positions", "open.csv", "schema_version,report_id,generated_at"},
        {"Export Universal JSON", "report.json", "{"},
        {"Export Printable HTML", "report.html", "<!doctype html>"},
    };
    for (const Case& item : cases) {
        terminal().set_menu_runner([&item](QMenu& menu, const QPoint&) -> QAction* {
            for (QAction* action : menu.actions()) {
                if (action->text() == item.entry) return action;
            }
            return nullptr;
        });
        QString title;
        answer_next_file_dialog(reports / item.file, &title);
        history.export_button()->click();
        EXPECT_EQ(title, "Export Universal Report") << item.entry;
        const fs::path written = reports / item.file;
        ASSERT_TRUE(fs::is_regular_file(written)) << item.entry;
        EXPECT_EQ(status(), QString::fromStdString("Export completed: " + written.string()));
        std::ifstream in(written);
        std::string first;
        std::getline(in, first);
        EXPECT_EQ(first.rfind(item.first_line_starts, 0), 0u) << item.entry << ": " << first;
    }
    // One closed trade in the history table, one open position, the audit columns filled in.
    std::ifstream in(reports / "history.csv");
    std::string header, row, extra;
    std::getline(in, header);
    std::getline(in, row);
    EXPECT_FALSE(std::getline(in, extra) && !extra.empty()) << extra;
    EXPECT_NE(row.find(",all_history,"), std::string::npos) << row;
    EXPECT_NE(row.find(",position_close,EURUSD,"), std::string::npos) << row;
    const core::Json document = core::read_json_file(reports / "report.json");
    EXPECT_EQ(document.dump().find("\"application_version\":\"1.0.1\"") != std::string::npos, true);
    EXPECT_NE(document.dump().find("10002"), std::string::npos) << "the open position's order number";
}

// --- the risk/reward tool --------------------------------------------------------------------

TEST_F(ShellWiring, TheRiskRewardToolCountsPipsOfTheReplayedInstrument) {
    add_dataset("USDJPY", 150.0, 3);
    struct Case {
        const char* symbol;
        double pip;
    };
    for (const Case& item : {Case{"USDJPY", 0.01}, Case{"EURUSD", 0.0001}}) {
        ReplayWorkspaceWindow* window = start(item.symbol);
        ASSERT_NE(window, nullptr) << item.symbol;
        ASSERT_TRUE(window->activate_drawing_workspace_tool("long_rr"));
        const double entry = mid_price();
        const auto range = runtime().chart()->viewRange();
        const double stop = entry - (range.y.second - range.y.first) / 8.0;
        click_chart(chart_point(18.0, entry));
        click_chart(chart_point(21.0, stop));
        ASSERT_EQ(scene().size(), 1u) << item.symbol;
        auto* rr = dynamic_cast<drawing::RRTool*>(scene().snapshot()->objects().front().get());
        ASSERT_NE(rr, nullptr);
        EXPECT_DOUBLE_EQ(rr->pip_size(), item.pip) << item.symbol;
        const std::string pips = fmt::format("-{:.{}f} pips", rr->risk_price() / item.pip, rr->labels().pip_precision);
        EXPECT_NE(rr->label_texts().stop.find(pips), std::string::npos) << rr->label_texts().stop << " / " << pips;
    }
}

// --- results a restore and a history write report ---------------------------------------------

TEST_F(ShellWiring, DrawingsThatCannotBeRestoredAndAFailedHistoryWriteAreToldInTheStatusBar) {
    ReplayWorkspaceWindow* window = start("EURUSD");
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->activate_drawing_workspace_tool("horizontal_line"));
    click_chart(runtime().chart()->rect().center());
    ASSERT_TRUE(window->activate_drawing_workspace_tool("vertical_line"));
    click_chart(runtime().chart()->rect().center() + QPoint(40, 0));
    ASSERT_EQ(scene().size(), 2u);
    const fs::path saved = root() / "two.simulation.json";
    shell->simulation_saving->saver().set_current_simulation_path(saved);
    shell->simulation_saving->save_simulation_shortcut();
    ASSERT_TRUE(fs::is_regular_file(saved));
    // The second saved drawing claims the first one's identity.
    core::Json document = core::read_json_file(saved);
    core::Json& drawings = document.at("drawings");
    ASSERT_EQ(drawings.size(), 2u);
    drawings[1]["object_id"] = drawings[0].at("object_id");
    storage::write_json_atomically(saved, document);

    ASSERT_TRUE(shell->restore_saved_simulation(saved.string())) << (messages.empty() ? "" : messages.front());
    EXPECT_EQ(scene().size(), 1u);
    EXPECT_EQ(status(), "1 drawings could not be restored.");

    // The history file cannot be written: the close says so, and the trade stays in the history.
    const fs::path history_file = shell->user_data_manager->get_journal_directory() / "history.json";
    fs::remove_all(history_file);
    fs::create_directories(history_file / "blocked");
    buy();
    step(3);
    panel().close_trade_button()->click();
    EXPECT_EQ(status(), QString::fromUtf8(trading_ui::HISTORY_SAVE_FAILED_MESSAGE.data()));
    EXPECT_EQ(trading().history()->records().size(), 1u);
}

// --- position sizing -------------------------------------------------------------------------------

TEST_F(ShellWiring, RiskSizingIsOfferedOnlyForInstrumentsTradedInLots) {
    add_dataset("RELIANCE", 2900.0, 2,
                core::Json{{"market_id", "nse"}, {"exchange_id", "nse"}, {"instrument_type", "equity"},
                           {"currency", "INR"}, {"timezone_name", "Asia/Kolkata"}});
    struct Case {
        const char* symbol;
        bool risk_offered;
    };
    for (const Case& item : {Case{"RELIANCE", false}, Case{"EURUSD", true}}) {
        ASSERT_NE(start(item.symbol), nullptr) << item.symbol;
        EXPECT_EQ(panel().risk_sizing_radio()->isEnabled(), item.risk_offered) << item.symbol;
        EXPECT_EQ(panel().risk_sizing_radio()->isChecked(), item.risk_offered) << item.symbol;
        EXPECT_EQ(panel().fixed_sizing_radio()->isChecked(), !item.risk_offered) << item.symbol;
        EXPECT_EQ(panel().lot_size_input()->isEnabled(), !item.risk_offered) << item.symbol;
        EXPECT_EQ(trading().draft_order().sizing_mode, item.risk_offered ? "risk" : "fixed") << item.symbol;
        if (!item.risk_offered) {
            // Shares are traded whole: the fixed size starts at one.
            EXPECT_EQ(trading().draft_order().fixed_lots, 1.0) << item.symbol;
        }
    }
}

// --- the terminal's journal rows ------------------------------------------------------------------

TEST_F(ShellWiring, JournalRowsShowTheOrderNumberAndTheCloseTime) {
    ASSERT_NE(start("EURUSD"), nullptr);
    buy();
    step(7);
    panel().close_trade_button()->click();
    // The hidden journal view, read through the panel, shows the journal as it stands.
    QTableWidget* table = terminal().journal_table();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->item(0, 0)->text(), "10001");
    EXPECT_EQ(table->item(0, 1)->text(), "2024-03-05 00:07");
}

// --- a refused start -------------------------------------------------------------------------------

//! Ticks every five seconds from 4 March 2024 00:00 UTC, the 21st with its ask below its bid:
//! the file lists and loads, and its conversion for the replay fails.
std::string tick_csv_with_a_crossed_quote() {
    std::string text = "timestamp,bid,ask,volume\n";
    for (int i = 0; i < 40; ++i) {
        const int bid = 108000 + i % 7;
        const int ask = i == 20 ? bid - 10 : bid + 2;
        text += fmt::format("2024-03-04T00:{:02}:{:02}.000Z,1.{:05},1.{:05},1\n", i * 5 / 60, i * 5 % 60,
                            bid - 100000, ask - 100000);
    }
    return text;
}

TEST_F(ShellWiring, RefusedStartsLeaveTheRunningSessionWithItsPositionAndItsOwnDataset) {
    ReplayWorkspaceWindow* window = start("EURUSD");
    ASSERT_NE(window, nullptr);
    buy();
    step(10);
    const std::size_t cursor = runtime().candle_step->source_cursor_bar();
    const std::size_t candles = runtime().chart()->candle_count();
    const auto latest = runtime().chart()->latest_candle();
    ASSERT_TRUE(latest);

    // A cross pair whose conversion data is missing, and a tick file the replay cannot read.
    add_dataset("EURGBP", 0.85, 5);
    write_text(shell->user_data_manager->get_tick_directory() / "EURUSD_2024-03-04_2024-03-04_ticks.csv",
               tick_csv_with_a_crossed_quote());
    struct Refusal {
        const char* dataset;
        const char* replay_mode;
        const char* message;
    };
    const Refusal refusals[] = {
        {"EURGBP \u2022 Candle Data", "Candle Replay", "Forex Conversion Data Required: "},
        {"EURUSD \u2022 Tick Data", "Tick Replay",
         "Tick Replay Failed: Unable to prepare replay data.\n\nThe selected tick dataset could not be converted."},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.dataset);
        messages.clear();
        shell->open_simulation_setup();
        setup_ui::SimulationSetupWindow* setup = shell->manager_window();
        setup->setup_context().selected_symbol.clear();
        setup->refresh_library_datasets();
        setup->replay_mode_combo->setCurrentText(refusal.replay_mode);
        const int index = setup->library_dataset_combo->findText(QString::fromUtf8(refusal.dataset), Qt::MatchContains);
        ASSERT_GT(index, 0);
        setup->library_dataset_combo->setCurrentIndex(index);
        setup->btn_load_library_data->click();
        ASSERT_TRUE(messages.empty()) << messages.front();
        setup->start_date_edit->setDate(QDate(2024, 3, 4));
        setup->btn_start_simulation->click();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].rfind(refusal.message, 0), 0u) << messages[0];

        EXPECT_EQ(shell->workspace_window, window);
        EXPECT_FALSE(window->isHidden());
        EXPECT_EQ(trading().position_manager().open_positions_view().size(), 1u);
        EXPECT_EQ(runtime().candle_step->source_cursor_bar(), cursor);
        EXPECT_EQ(runtime().chart()->candle_count(), candles);
        EXPECT_EQ(runtime().chart()->latest_candle()->timestamp, latest->timestamp);
        EXPECT_EQ(runtime().replay_application_controller().state().mode, "Candle Replay");
        EXPECT_FALSE(runtime().tick_replay_running());
    }
    // Saving the running session still names its own dataset, not a refused one.
    const fs::path saved = root() / "running.simulation.json";
    shell->simulation_saving->saver().set_current_simulation_path(saved);
    shell->simulation_saving->save_simulation_shortcut();
    const core::Json document = core::read_json_file(saved);
    EXPECT_EQ(document.at("symbol"), "EURUSD");
    EXPECT_EQ(document.at("replay_mode"), "Candle Replay");
    EXPECT_NE(document.at("original_csv_path").get<std::string>().find("EURUSD_"), std::string::npos)
        << document.at("original_csv_path");
    EXPECT_EQ(document.at("open_trades").size(), 1u);
}

// --- the launcher --------------------------------------------------------------------------------------

TEST_F(ShellWiring, TheLauncherShowsWhatChangedWhenItIsShownAgain) {
    StartupWindow& launcher = shell->create_startup_window();
    launcher.show();
    const auto texts = [&launcher] {
        QStringList all;
        for (const QLabel* label : launcher.findChildren<QLabel*>()) all << label->text();
        return all.join('\n');
    };
    EXPECT_FALSE(texts().contains("GBPUSD"));
    EXPECT_FALSE(texts().contains("my trade.simulation"));

    // New Replay hides the launcher; meanwhile a file is imported and a session saved.
    launcher.btn_new_simulation->click();
    EXPECT_FALSE(launcher.isVisible());
    EXPECT_EQ(launcher.windowHandle(), nullptr) << "the hidden launcher keeps no native window nor its buffer";
    add_dataset("GBPUSD", 1.27, 5);
    write_text(shell->user_data_manager->get_sessions_directory() / "my_trade.simulation.json", "{}");
    // Closing the setup window without a workspace brings the launcher back, current.
    shell->manager_window()->close();
    ASSERT_TRUE(launcher.isVisible());
    ASSERT_NE(launcher.windowHandle(), nullptr);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&launcher));
    EXPECT_TRUE(texts().contains("GBPUSD")) << texts().toStdString();
    EXPECT_TRUE(texts().contains("my trade.simulation")) << texts().toStdString();
    EXPECT_TRUE(texts().contains("2 local datasets")) << "the Forex row counts both";
    // The cards of the new dashboard still act.
    launcher.btn_new_simulation->click();
    EXPECT_FALSE(launcher.isVisible());
}

}  // namespace
}  // namespace tav::app
