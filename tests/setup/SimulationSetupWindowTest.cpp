// The setup window over a small fixture library: the configuration it hands
// to the simulation start, its reset, the challenge lock of the account
// controls, leverage, the dataset list and the exception boundary of its slots.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSettings>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTest>
#include <QThread>
#include <QTimeEdit>
#include <QTimer>
#include <QWheelEvent>
#include <QPointer>
#include <QWindow>
#include <deque>
#include <fmt/format.h>
#include <fstream>

#include "core/Log.hpp"
#include "instruments/CalendarTestSupport.hpp"
#include "instruments/ExchangeCalendarResolver.hpp"
#include "instruments/replay_setup_product_context.hpp"
#include "setup/ui/AccountTradingEnvironmentPage.hpp"
#include "setup/ui/DatasetPage.hpp"
#include "setup/ui/ReplaySettingsPage.hpp"
#include "setup/ui/ReplaySetupSummaryPage.hpp"
#include "setup/ui/TradingModeCard.hpp"
#include "setup/ui/TradingModePage.hpp"
#include "setup/ui/MarketPage.hpp"
#include "setup/ui/ReplayMarketCard.hpp"
#include "setup/ui/SimulationSetupWindow.hpp"
#include "setup/ui/SymbolPage.hpp"
#include "support/TypedDates.hpp"
#include "setup/ui/WatermarkedSetupFrame.hpp"
#include "storage/RepositoryFixture.hpp"
#include "storage/market_data_library.hpp"
#include "support/EventLoopWait.hpp"

namespace tav::setup_ui {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

struct SimulationSetupWindowMessage {
    setup::MessageKind kind;
    QString title;
    QString text;
};

class FakeServices final : public SetupWindowServices {
public:
    std::vector<setup::SimulationConfig> started;
    std::vector<ChallengeChoice> challenges;
    std::string selected;
    bool refuse_selection = false;
    bool fail_start = false;
    std::vector<std::string> resets;

    void start_simulation(const setup::SimulationConfig& config) override {
        if (fail_start) {
            throw std::runtime_error("engine rejected the account");
        }
        started.push_back(config);
    }
    [[nodiscard]] std::vector<ChallengeChoice> enabled_challenges() const override { return challenges; }
    [[nodiscard]] std::string selected_challenge_id() const override { return selected; }
    void select_challenge(const std::string& id) override {
        if (refuse_selection) {
            throw ChallengeSelectionRefused("An active challenge session keeps its challenge selected.");
        }
        selected = id;
    }
    void reset_replay(const std::string& reason) override { resets.push_back(reason); }
    void set_replay_start_options(const ReplayStartOptions& options) override { start_options.push_back(options); }
    std::vector<ReplayStartOptions> start_options;
};

class NullRuntime final : public setup::ReplayRuntimePort {};

void simulation_setup_window_write_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

//! Chooses `market` and walks the wizard on to its replay-settings step.
ReplaySettingsPage* walk_to_replay_settings(ReplaySetupWizard& wizard, const QString& market) {
    dynamic_cast<MarketPage*>(wizard.market_page())->select_market(market);
    wizard.go_next();
    wizard.go_next();
    wizard.go_next();
    EXPECT_EQ(wizard.current_step(), 3);
    return dynamic_cast<ReplaySettingsPage*>(wizard.replay_settings_page());
}

class SimulationSetupWindowTest : public ::testing::Test {
protected:
    SimulationSetupWindowTest() {
        std::string rows = "time,open,high,low,close,volume\n";
        for (int day = 1; day <= 31; day += 10) {
            rows += fmt::format("2024-01-{:02} 00:00:00,1.1,1.2,1.0,1.15,{}\n", day, day);
        }
        instruments::set_default_calendar_resources_folder(instruments::testing::repository_resources());
        simulation_setup_window_write_file(root / "workspace" / "Data" / "Candle" / "RELIANCE_2024-01-01_2024-01-31_M1.csv", rows);
        for (const auto& dataset : repository.downloaded_datasets()) {
            candle_path = dataset.path;
            // An NSE stock: the picked wall time is Kolkata time.
            const fs::path meta = repository.metadata_path(dataset.path);
            core::Json form = core::read_json_file(meta);
            form["market_id"] = "nse";
            form["exchange_id"] = "nse";
            form["instrument_type"] = "equity";
            form["currency"] = "INR";
            form["timezone_name"] = "Asia/Kolkata";
            storage::write_json_atomically(meta, form);
        }
    }

    std::unique_ptr<SimulationSetupWindow> make_window() {
        SimulationSetupWindow::Collaborators parts;
        parts.repository = &repository;
        parts.data_manager = &data_manager;
        parts.loader = &loader;
        parts.runtime = &runtime;
        parts.services = &services;
        parts.layout_settings = &layout_settings;
        parts.symbol_favorites_file = QString::fromStdString((temp.path() / "favorites.ini").string());
        auto window = std::make_unique<SimulationSetupWindow>(parts);
        window->set_message_presenter([this](setup::MessageKind kind, const QString& title, const QString& text) {
            messages.push_back({kind, title, text});
        });
        return window;
    }

    void choose_dataset_in_form(SimulationSetupWindow& window) const {
        const int index = window.library_dataset_combo->findData(QString::fromStdString(candle_path));
        ASSERT_GT(index, 0);
        window.library_dataset_combo->setCurrentIndex(index);
    }

    storage::testing::TempFolder temp;
    fs::path root = temp.path() / "app";
    storage::DataRepository repository{storage::testing::settings_on(root), storage::testing::fake_context_form};
    storage::DataManager data_manager;
    setup::ReplayDataSelection selection;
    NullRuntime runtime;
    setup::ReplayDataLoader loader{repository, data_manager, selection, runtime};
    FakeServices services;
    QSettings layout_settings{QString::fromStdString((temp.path() / "layout.ini").string()), QSettings::IniFormat};
    std::vector<SimulationSetupWindowMessage> messages;
    std::string candle_path;
};

TEST_F(SimulationSetupWindowTest, NewReplayShowsTheWizardOnStepOne) {
    auto window = make_window();
    ReplaySetupWizard& wizard = *window->wizard();
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Tavrello \u2014 Replay Setup"));
    EXPECT_EQ(window->page_stack()->currentWidget(), &wizard);
    EXPECT_EQ(wizard.current_step(), 0);
    EXPECT_EQ(wizard.back_button()->text(), "Cancel");
    EXPECT_FALSE(wizard.next_button()->isEnabled());
    // The replay settings and account steps report a change while the reset refreshes them.
    EXPECT_EQ(wizard.status_label()->text(),
              "Select a market before continuing. Choose a market to unlock symbol selection. Draft has unsaved "
              "changes.");
    EXPECT_EQ(wizard.status_label()->objectName(), "WizardValidationLabel");
    EXPECT_EQ(services.resets, std::vector<std::string>{"dataset_reset"});
    EXPECT_FALSE(window->btn_start_simulation->isEnabled());
    EXPECT_EQ(window->csv_path_value->text(), "No CSV selected");
}

TEST_F(SimulationSetupWindowTest, TheWizardWalksMarketSymbolAndDatasetOverTheLibrary) {
    auto window = make_window();
    ReplaySetupWizard& wizard = *window->wizard();
    auto* market = dynamic_cast<MarketPage*>(wizard.market_page());
    ASSERT_NE(market, nullptr);
    EXPECT_EQ(market->card("Indian Stocks")->count_label()->text(), "1 Dataset");
    market->select_market("Indian Stocks");
    wizard.go_next();
    ASSERT_EQ(wizard.current_step(), 1);
    auto* symbols = dynamic_cast<SymbolPage*>(wizard.symbol_page());
    ASSERT_NE(symbols, nullptr);
    ASSERT_EQ(symbols->records().size(), 1U);
    EXPECT_EQ(window->setup_context().selected_symbol, "RELIANCE");
    wizard.go_next();
    ASSERT_EQ(wizard.current_step(), 2);
    auto* datasets = dynamic_cast<DatasetPage*>(wizard.dataset_page());
    ASSERT_NE(datasets, nullptr);
    EXPECT_EQ(datasets->listed_paths(), QStringList{QString::fromStdString(candle_path)});
    EXPECT_EQ(window->setup_context().selected_dataset_path, candle_path);
    EXPECT_TRUE(window->setup_context().selected_dataset_ready);
    EXPECT_TRUE(wizard.next_button()->isEnabled());
}

TEST_F(SimulationSetupWindowTest, StartHandsTheZoneConvertedConfigurationToTheSimulationStart) {
    auto window = make_window();
    choose_dataset_in_form(*window);
    EXPECT_EQ(window->dataset_type_value->text(), "Candle Data");
    EXPECT_TRUE(window->btn_load_library_data->isEnabled());
    EXPECT_FALSE(window->btn_start_simulation->isEnabled()) << "disabled until the dataset is loaded";

    window->btn_load_library_data->click();
    ASSERT_TRUE(messages.empty()) << messages.front().text.toStdString();
    EXPECT_EQ(window->timezone_combo->currentText(), "Asia/Kolkata") << "the dataset's zone joins the list";
    EXPECT_TRUE(window->btn_start_simulation->isEnabled());
    window->start_date_edit->setDate(QDate(2024, 1, 2));
    window->end_date_edit->setDate(QDate(2024, 1, 20));
    window->btn_start_simulation->click();

    ASSERT_TRUE(messages.empty()) << messages.front().text.toStdString();
    ASSERT_EQ(services.started.size(), 1U);
    const setup::SimulationConfig& config = services.started.front();
    ASSERT_TRUE(std::holds_alternative<core::UtcTime>(config.start_datetime));
    EXPECT_EQ(std::get<core::UtcTime>(config.start_datetime), core::UtcTime{sys_days{2024y / January / 1} + 18h + 30min});
    ASSERT_TRUE(config.replay_end_datetime.has_value());
    EXPECT_EQ(std::get<core::LocalTime>(*config.replay_end_datetime),
              core::LocalTime{local_days{2024y / January / 20} + 23h + 59min + 59s});
    EXPECT_EQ(config.symbol, "RELIANCE");
    EXPECT_EQ(config.replay_timezone, "Asia/Kolkata");
    EXPECT_EQ(config.commission_type, "None");
    EXPECT_EQ(config.slippage_mode, "Fixed");
    EXPECT_EQ(config.spread_mode, "Variable");
    EXPECT_EQ(config.source_label, "Downloaded Data");
    EXPECT_EQ(config.account_leverage, 100);
    EXPECT_EQ(config.initial_balance, core::Decimal("10000"));
    EXPECT_TRUE(config.replay_instrument_context.has_value());
    EXPECT_EQ(data_manager.source_df().size(), 4U) << "the candles are read at the start";

    // Enabled costs carry their own choices.
    window->enable_commission_checkbox->setChecked(true);
    window->commission_type_combo->setCurrentText("Percentage");
    window->spread_zero_radio->setChecked(true);
    const setup::SimulationConfig costs = window->simulation_config();
    EXPECT_EQ(costs.commission_type, "Percentage");
    EXPECT_EQ(costs.spread_mode, "Zero");
}

TEST_F(SimulationSetupWindowTest, WizardLaunchCopiesTheContextAndStarts) {
    auto window = make_window();
    setup::ReplaySetupContext& context = window->setup_context();
    context.selected_dataset_path = "/nowhere/gone.csv";
    window->launch_replay_from_wizard();
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_EQ(messages.back().title, "Replay Setup Incomplete");
    EXPECT_EQ(messages.back().text, "The selected dataset could not be resolved.");

    context.selected_market = "Indian Stocks";
    context.selected_symbol = "RELIANCE";
    context.selected_dataset_path = candle_path;
    context.selected_dataset_ready = true;
    context.replay_start_date = "2024-01-02";
    context.replay_start_time = "05:30";
    context.replay_timeframe = "M15";
    context.trading_mode = "Realistic Mode";
    window->launch_replay_from_wizard();
    ASSERT_EQ(messages.size(), 2U);
    EXPECT_EQ(messages.back().title, "Replay Setup Incomplete");
    EXPECT_EQ(messages.back().text, "Select an Account Profile before launching replay.");
    EXPECT_TRUE(services.started.empty());

    instruments::apply_replay_market_defaults(context, "Indian Stocks");
    // As entering the account step does: its profile list now offers the
    // market's profiles, so the launch's control changes keep the profile.
    window->wizard()->account_page()->refresh_page();
    window->launch_replay_from_wizard();
    ASSERT_EQ(messages.size(), 2U) << messages.back().text.toStdString();
    ASSERT_EQ(services.started.size(), 1U);
    const setup::SimulationConfig& config = services.started.front();
    EXPECT_EQ(std::get<core::UtcTime>(config.start_datetime), core::UtcTime{sys_days{2024y / January / 2}});
    EXPECT_EQ(config.timeframe, "M15");
    EXPECT_EQ(config.mode, "Realistic Mode");
    EXPECT_FALSE(context.trading_product_id.empty()) << "the compatibility check names the product";
}

TEST_F(SimulationSetupWindowTest, StartWithoutDataSaysSoAndFailuresStayBehindTheBoundary) {
    auto window = make_window();
    window->start_simulation();
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_EQ(messages.back().kind, setup::MessageKind::INFORMATION);
    EXPECT_EQ(messages.back().title, "No Data Loaded");
    EXPECT_EQ(messages.back().text, "Load a downloaded dataset before starting a simulation.");

    choose_dataset_in_form(*window);
    window->btn_load_library_data->click();
    services.fail_start = true;
    core::LogCapture log;
    window->btn_start_simulation->click();  // must not throw into the event loop
    ASSERT_EQ(messages.size(), 2U);
    EXPECT_EQ(messages.back().kind, setup::MessageKind::WARNING);
    EXPECT_EQ(messages.back().title, "Replay Setup");
    EXPECT_EQ(messages.back().text, command_failure_text("Start Simulation"));
    EXPECT_EQ(log.count_containing("Replay setup: Start Simulation failed: engine rejected the account"), 1U);
}

TEST_F(SimulationSetupWindowTest, ReopeningKeepsCostsAndBalanceButResetsLeverageAndContext) {
    auto window = make_window();
    window->initial_balance_input->setValue(25000.0);
    window->enable_commission_checkbox->setChecked(true);
    window->commission_input->setValue(2.5);
    window->leverage_input->setCurrentIndex(window->leverage_input->findData(500));
    window->margin_call_level_input->setValue(80.0);
    window->enable_news_checkbox->setChecked(true);
    window->setup_context().selected_market = "Forex";
    window->setup_context().account_currency = "EUR";
    window->wizard()->go_next();
    ASSERT_EQ(window->wizard()->current_step(), 1);

    window->open_for_new_replay();
    EXPECT_EQ(window->wizard()->current_step(), 0);
    EXPECT_TRUE(window->setup_context().selected_market.empty());
    EXPECT_EQ(window->initial_balance_input->value(), 25000.0);
    EXPECT_TRUE(window->enable_commission_checkbox->isChecked());
    EXPECT_EQ(window->commission_input->value(), 2.5);
    EXPECT_EQ(window->leverage_input->currentText(), "1:100");
    EXPECT_EQ(services.current_leverage(), 100);
    EXPECT_EQ(window->margin_call_level_input->value(), 100.0);
    EXPECT_EQ(window->stop_out_level_input->value(), 50.0);
    EXPECT_FALSE(window->enable_news_checkbox->isChecked());
    window->close();
}

TEST_F(SimulationSetupWindowTest, PropFirmModeLocksTheAccountAndLeavingItRestoresIt) {
    ChallengeChoice challenge;
    challenge.challenge_id = "c-1";
    challenge.name = "Phase One";
    challenge.account_size = core::Decimal("0");  // no account size: the starting balance counts
    challenge.starting_balance = core::Decimal("50000");
    challenge.leverage = 30;
    challenge.currency = "EUR";
    services.challenges = {challenge};
    auto window = make_window();
    window->initial_balance_input->setValue(12345.0);
    window->leverage_input->setCurrentIndex(window->leverage_input->findData(200));
    window->currency_combo->setCurrentText("GBP");

    window->mode_combo->setCurrentText("Prop Firm Challenge");
    EXPECT_TRUE(window->account_under_challenge_control());
    EXPECT_FALSE(window->challenge_row()->isHidden());
    EXPECT_EQ(window->challenge_selector->currentText(), "Phase One");
    EXPECT_EQ(services.selected, "c-1");
    EXPECT_EQ(window->initial_balance_input->value(), 50000.0);
    EXPECT_EQ(window->leverage_input->currentText(), "1:30");
    EXPECT_EQ(window->currency_combo->currentText(), "EUR");
    EXPECT_FALSE(window->initial_balance_input->isEnabled());
    EXPECT_FALSE(window->prop_firm_account_note->isHidden());

    window->mode_combo->setCurrentText("Training Mode");
    EXPECT_FALSE(window->account_under_challenge_control());
    EXPECT_TRUE(window->challenge_row()->isHidden());
    EXPECT_EQ(window->initial_balance_input->value(), 12345.0);
    EXPECT_EQ(window->leverage_input->currentText(), "1:200");
    EXPECT_EQ(window->currency_combo->currentText(), "GBP");
    EXPECT_TRUE(window->initial_balance_input->isEnabled());
    EXPECT_TRUE(window->prop_firm_account_note->isHidden());
}

TEST_F(SimulationSetupWindowTest, ChallengeSelectorStatesAndHeldUpdates) {
    auto window = make_window();
    window->refresh_challenge_selector();
    EXPECT_EQ(window->challenge_selector->count(), 1);
    EXPECT_EQ(window->challenge_selector->currentText(), "No challenges configured");
    EXPECT_FALSE(window->challenge_selector->isEnabled());

    ChallengeChoice first;
    first.challenge_id = "a";
    first.name = "Alpha";
    ChallengeChoice second;
    second.challenge_id = "b";
    second.name = "Beta";
    second.session_status = "Active";
    services.challenges = {first, second};
    services.selected = "b";
    window->refresh_challenge_selector();
    EXPECT_TRUE(window->challenge_selector->isEnabled());
    EXPECT_EQ(window->challenge_selector->currentText(), QString::fromUtf8("Beta \u2014 Active"));

    // A refused pick goes back to the manager's selection and says why.
    services.refuse_selection = true;
    window->challenge_selector->setCurrentIndex(0);
    EXPECT_EQ(window->challenge_selector->currentData().toString(), "b");
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().text, "An active challenge session keeps its challenge selected.");

    // Hidden: held back until shown.
    ASSERT_FALSE(window->isVisible());
    window->apply_challenge_setup_update({"a", "Alpha", "Passed"});
    EXPECT_EQ(window->challenge_selector->itemText(0), "Alpha");
    window->show();
    EXPECT_EQ(window->challenge_selector->itemText(0), QString::fromUtf8("Alpha \u2014 Passed"));
    window->close();
}

TEST_F(SimulationSetupWindowTest, LeverageAndSwitchesAndTheDatasetPlaceholder) {
    auto window = make_window();
    window->set_account_leverage(7);  // unsupported
    EXPECT_EQ(window->leverage_input->currentText(), "1:100");
    window->set_account_leverage(400);
    EXPECT_EQ(window->selected_leverage(), 400);

    const AccountStepCaptions& captions = window->account_captions();
    ASSERT_NE(captions.commission_type, nullptr);
    EXPECT_TRUE(window->commission_type_combo->isHidden());
    EXPECT_TRUE(captions.commission_type->isHidden());
    window->enable_commission_checkbox->setChecked(true);
    EXPECT_FALSE(window->commission_type_combo->isHidden());
    EXPECT_FALSE(captions.commission_type->isHidden());
    EXPECT_TRUE(window->spread_input->isHidden());
    window->spread_fixed_radio->setChecked(true);
    EXPECT_FALSE(window->spread_input->isHidden());
    EXPECT_FALSE(captions.fixed_spread_unit->isHidden());

    ASSERT_FALSE(window->news_option_widgets().empty());
    EXPECT_TRUE(window->news_option_widgets().front()->isHidden());
    window->enable_news_checkbox->setChecked(true);
    EXPECT_FALSE(window->news_option_widgets().front()->isHidden());

    EXPECT_GT(window->library_dataset_combo->count(), 1);
    EXPECT_TRUE(window->no_downloaded_data_label->isHidden());
    window->setup_context().selected_symbol = "GBPUSD";
    window->refresh_library_datasets();
    EXPECT_EQ(window->library_dataset_combo->count(), 1);
    EXPECT_EQ(window->library_dataset_combo->itemText(0), "No GBPUSD data. Open Historical Data.");
    EXPECT_FALSE(window->no_downloaded_data_label->isHidden());
    window->setup_context().selected_symbol.clear();
    window->replay_mode_combo->setCurrentText("Tick Replay");
    EXPECT_EQ(window->library_dataset_combo->itemText(0), "No downloaded data. Open Historical Data.");
}

TEST_F(SimulationSetupWindowTest, AFullWalkThroughTheSevenStepsLaunchesTheChosenReplay) {
    auto window = make_window();
    ReplaySetupWizard& wizard = *window->wizard();
    setup::ReplaySetupContext& context = window->setup_context();
    dynamic_cast<MarketPage*>(wizard.market_page())->select_market("Indian Stocks");
    wizard.go_next();  // symbol: the only one is chosen
    wizard.go_next();  // dataset: the only one is chosen
    wizard.go_next();
    ASSERT_EQ(wizard.current_step(), 3);

    // Step 4: the candle dataset locks its timeframe; start, speed and options.
    auto* replay = dynamic_cast<ReplaySettingsPage*>(wizard.replay_settings_page());
    ASSERT_NE(replay, nullptr);
    EXPECT_EQ(replay->timeframe_combo()->currentText(), "M1");
    EXPECT_FALSE(replay->timeframe_combo()->isEnabled());
    replay->start_date_edit()->setDate(QDate(2024, 1, 10));
    replay->start_time_edit()->setTime(QTime(5, 30));
    replay->speed_button(20)->click();
    replay->news_events_checkbox()->setChecked(true);
    replay->auto_scroll_checkbox()->setChecked(false);
    ASSERT_TRUE(wizard.next_button()->isEnabled()) << replay->validation_text().toStdString();
    wizard.go_next();

    // Step 5: nothing chosen yet blocks; a card click chooses.
    ASSERT_EQ(wizard.current_step(), 4);
    EXPECT_FALSE(wizard.next_button()->isEnabled());
    auto* modes = dynamic_cast<TradingModePage*>(wizard.trading_mode_page());
    ASSERT_NE(modes, nullptr);
    QTest::mouseClick(modes->card("Realistic Mode"), Qt::LeftButton);
    wizard.go_next();

    // Step 6: the window's own controls, with the market's account profiles.
    ASSERT_EQ(wizard.current_step(), 5);
    auto* account = dynamic_cast<AccountTradingEnvironmentPage*>(wizard.account_page());
    ASSERT_NE(account, nullptr);
    EXPECT_TRUE(account->isAncestorOf(window->initial_balance_input)) << "the page lays the window's controls out";
    EXPECT_EQ(account->profile_list()->count(), 3);
    EXPECT_EQ(account->profile_list()->currentText(), "NSE Delivery");
    EXPECT_EQ(account->context_card().value("Trading Mode"), "Realistic Mode");
    EXPECT_EQ(window->mode_combo->currentText(), "Realistic Mode") << "the window's mode follows the context";
    window->initial_balance_input->setValue(25000.0);
    window->leverage_input->setCurrentIndex(window->leverage_input->findData(200));
    window->enable_commission_checkbox->setChecked(true);
    window->commission_input->setValue(7.0);
    EXPECT_EQ(context.account_initial_balance, core::Decimal("25000.0"));
    EXPECT_EQ(context.account_leverage, 200);
    EXPECT_TRUE(context.commission_enabled);
    ASSERT_TRUE(wizard.next_button()->isEnabled()) << account->validation_text().toStdString();
    wizard.go_next();

    // Step 7: ready, with the product the compatibility check chose.
    ASSERT_EQ(wizard.current_step(), 6);
    auto* summary = dynamic_cast<ReplaySetupSummaryPage*>(wizard.summary_page());
    ASSERT_NE(summary, nullptr);
    ASSERT_TRUE(summary->critical_errors().isEmpty()) << summary->critical_errors().join(" | ").toStdString();
    EXPECT_EQ(wizard.next_button()->text(), "Launch Replay");
    EXPECT_TRUE(wizard.next_button()->isEnabled());
    EXPECT_EQ(summary->status_label()->text(), "Configuration is ready to launch.");
    EXPECT_EQ(summary->context_line()->text(), "Indian Stocks / RELIANCE / Candle Replay");
    EXPECT_EQ(summary->row_value("Account Summary", "Balance"), "25,000.00");
    EXPECT_EQ(summary->row_value("Account Summary", "Leverage"), "1:200");
    EXPECT_EQ(summary->row_value("Execution Summary", "Commission"), "Per Lot 7");
    EXPECT_EQ(summary->row_value("Replay Summary", "Replay Speed"), "20x");
    EXPECT_EQ(summary->row_value("Trading Summary", "Account Profile"), "NSE Delivery");
    EXPECT_FALSE(context.trading_product_id.empty());
    EXPECT_NE(summary->row_value("Trading Summary", "Trading Product"), "Not Available");

    wizard.go_next();  // Launch Replay
    ASSERT_TRUE(messages.empty()) << messages.front().text.toStdString();
    ASSERT_EQ(services.started.size(), 1U);
    const setup::SimulationConfig& config = services.started.front();
    EXPECT_EQ(config.symbol, "RELIANCE");
    EXPECT_EQ(config.timeframe, "M1");
    EXPECT_EQ(config.mode, "Realistic Mode");
    EXPECT_EQ(config.replay_mode, "Candle Replay");
    // 05:30 in Kolkata is midnight UTC.
    EXPECT_EQ(std::get<core::UtcTime>(config.start_datetime), core::UtcTime{sys_days{2024y / January / 10}});
    EXPECT_EQ(config.initial_balance, core::Decimal("25000.0"));
    EXPECT_EQ(config.account_leverage, 200);
    EXPECT_EQ(config.commission_type, "Per Lot");
    EXPECT_EQ(config.commission_amount, core::Decimal("7.0"));
    EXPECT_TRUE(config.news_enabled) << "Show News Events switches the economic news on";
    EXPECT_EQ(config.replay_timezone, "Asia/Kolkata");
    ASSERT_EQ(services.start_options.size(), 1U);
    EXPECT_EQ(services.start_options.front().speed, 20);
    EXPECT_FALSE(services.start_options.front().auto_scroll_chart);
}

TEST_F(SimulationSetupWindowTest, TheDatasetStepLoadsALocalTickFileInTheBackgroundAndLaunchesIt) {
    const fs::path ticks = temp.path() / "local" / "EURUSD_sample_ticks.csv";
    simulation_setup_window_write_file(ticks,
               "time,bid,ask\n"
               "2024-03-04 10:00:05,1.0800,1.0802\n"
               "2024-03-04 10:01:50,1.0810,1.0812\n"
               "2024-03-05 09:30:00,1.0790,1.0792\n");
    const fs::path broken = temp.path() / "local" / "GBPUSD_broken_ticks.csv";
    simulation_setup_window_write_file(broken, "time,bid,ask\nnot a time,x,y\n");
    auto window = make_window();
    std::vector<QString> chosen{QString::fromStdString(broken.string()), QString::fromStdString(ticks.string())};
    window->set_file_chooser([&chosen](const QString&, const QString&) -> std::optional<QString> {
        QString next = chosen.front();
        chosen.erase(chosen.begin());
        return next;
    });
    ReplaySetupWizard& wizard = *window->wizard();
    setup::ReplaySetupContext& context = window->setup_context();
    dynamic_cast<MarketPage*>(wizard.market_page())->select_market("Indian Stocks");
    wizard.go_next();
    wizard.go_next();
    ASSERT_EQ(wizard.current_step(), 2);
    auto* datasets = dynamic_cast<DatasetPage*>(wizard.dataset_page());
    ASSERT_NE(datasets, nullptr);
    ASSERT_TRUE(datasets->isAncestorOf(window->btn_browse_csv)) << "the dataset step offers the local load";
    ASSERT_TRUE(datasets->isAncestorOf(window->download_progress));
    EXPECT_EQ(window->btn_browse_csv->text(), "Load Local Data");
    // In view without scrolling, under the list, in a window of a common laptop's size.
    window->resize(1366, 768);
    window->show();
    QApplication::processEvents();
    const auto* scroll = [&]() -> QScrollArea* {
        for (QWidget* w = window->btn_browse_csv->parentWidget(); w != nullptr; w = w->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(w)) return area;
        }
        return nullptr;
    }();
    ASSERT_NE(scroll, nullptr);
    const QRect button(window->btn_browse_csv->mapTo(scroll->viewport(), QPoint(0, 0)),
                       window->btn_browse_csv->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(button))
        << "button at " << button.y() << ".." << button.bottom() << " of " << scroll->viewport()->height();

    // A file the background load refuses: its message, the library selection kept.
    QTest::mouseClick(window->btn_browse_csv, Qt::LeftButton);
    EXPECT_FALSE(window->download_progress->isHidden()) << "busy while the worker reads";
    ASSERT_TRUE(test_support::wait_until([this] { return !messages.empty(); }));
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_EQ(messages[0].title, "CSV Load Failed");
    EXPECT_TRUE(window->download_progress->isHidden());
    EXPECT_FALSE(window->local_dataset());
    EXPECT_EQ(context.selected_dataset_path, candle_path);
    // A new load is taken once the worker's thread (a child of the window) has ended.
    ASSERT_TRUE(test_support::wait_until([&window] { return window->findChildren<QThread*>().isEmpty(); }));

    // A good file becomes the selected dataset of its own market and symbol.
    QTest::mouseClick(window->btn_browse_csv, Qt::LeftButton);
    EXPECT_FALSE(window->download_progress->isHidden());
    EXPECT_EQ(window->csv_path_value->text(), "Loading tick data...");
    ASSERT_TRUE(test_support::wait_until([&window] { return window->local_dataset().has_value(); }))
        << (messages.size() > 1 ? messages.back().text.toStdString() : "");
    EXPECT_TRUE(window->download_progress->isHidden());
    EXPECT_EQ(messages.size(), 1U);
    EXPECT_EQ(context.selected_market, "Forex");
    EXPECT_EQ(context.selected_symbol, "EURUSD");
    EXPECT_EQ(context.selected_dataset_path, ticks.string());
    EXPECT_EQ(datasets->listed_paths(), QStringList{QString::fromStdString(ticks.string())});
    EXPECT_EQ(datasets->detail_text("Provider"), "Local File");
    EXPECT_EQ(datasets->detail_text("Replay Compatibility"), "Tick Replay");
    EXPECT_EQ(wizard.current_step(), 2);
    ASSERT_TRUE(wizard.next_button()->isEnabled()) << wizard.last_blocking_message().toStdString();

    wizard.go_next();
    auto* replay = dynamic_cast<ReplaySettingsPage*>(wizard.replay_settings_page());
    replay->start_date_edit()->setDate(QDate(2024, 3, 5));
    ASSERT_TRUE(wizard.next_button()->isEnabled()) << replay->validation_text().toStdString();
    wizard.go_next();
    QTest::mouseClick(dynamic_cast<TradingModePage*>(wizard.trading_mode_page())->card("Training Mode"),
                      Qt::LeftButton);
    wizard.go_next();
    auto* account = dynamic_cast<AccountTradingEnvironmentPage*>(wizard.account_page());
    ASSERT_TRUE(wizard.next_button()->isEnabled()) << account->validation_text().toStdString();
    wizard.go_next();
    ASSERT_EQ(wizard.current_step(), 6);
    auto* summary = dynamic_cast<ReplaySetupSummaryPage*>(wizard.summary_page());
    ASSERT_TRUE(summary->critical_errors().isEmpty()) << summary->critical_errors().join(" | ").toStdString();
    wizard.go_next();  // Launch Replay
    ASSERT_EQ(messages.size(), 1U) << messages.back().text.toStdString();
    ASSERT_EQ(services.started.size(), 1U);
    const setup::SimulationConfig& config = services.started.front();
    EXPECT_EQ(config.symbol, "EURUSD");
    EXPECT_EQ(config.replay_mode, "Tick Replay");
    EXPECT_EQ(config.tick_path, ticks.string());
    EXPECT_EQ(config.mode, "Training Mode");
    EXPECT_EQ(data_manager.source_df().size(), 3U) << "the loaded minutes are replayed, not reloaded";

    // A new replay forgets the local file.
    window->open_for_new_replay();
    EXPECT_FALSE(window->local_dataset());
}

TEST_F(SimulationSetupWindowTest, LoadLocalDataTakesTheSymbolTheSetupChoseOrTheFilesPairOrAsksForIt) {
    const std::string ticks = "time,bid,ask\n2024-03-04 10:00:05,1.0800,1.0802\n2024-03-04 10:01:50,1.0810,1.0812\n";
    const fs::path named_by_choice = temp.path() / "local" / "reliance_nse_ticks.csv";
    const fs::path named_pair = temp.path() / "local" / "my_eurusd_ticks.csv";
    const fs::path nameless = temp.path() / "local" / "ticks_export.csv";
    for (const fs::path& file : {named_by_choice, named_pair, nameless}) simulation_setup_window_write_file(file, ticks);
    auto window = make_window();
    std::deque<fs::path> chosen{named_by_choice, named_pair, nameless, nameless};
    window->set_file_chooser([&chosen](const QString&, const QString&) -> std::optional<QString> {
        const fs::path next = chosen.front();
        chosen.pop_front();
        return QString::fromStdString(next.string());
    });
    ReplaySetupWizard& wizard = *window->wizard();
    setup::ReplaySetupContext& context = window->setup_context();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    dynamic_cast<MarketPage*>(wizard.market_page())->select_market("Indian Stocks");
    wizard.go_next();
    ASSERT_EQ(context.selected_symbol, "RELIANCE");
    wizard.go_next();
    ASSERT_EQ(wizard.current_step(), 2);
    // The symbol and market of the replay, as the workspace then labels it.
    const auto loaded = [&](const fs::path& file) {
        if (!test_support::wait_until([&] { return loader.selection().selected_dataset_info &&
                                                   loader.selection().selected_dataset_info->path == file.string(); })) {
            return std::string("not loaded");
        }
        const storage::MarketDatasetInfo& dataset = *loader.selection().selected_dataset_info;
        return dataset.symbol + " | " + storage::replay_dataset_market_name(dataset);
    };
    const auto wait_idle = [&] {
        return test_support::wait_until([&window] { return window->findChildren<QThread*>().isEmpty(); });
    };

    // A file whose name names the chosen symbol keeps it.
    QTest::mouseClick(window->btn_browse_csv, Qt::LeftButton);
    EXPECT_EQ(loaded(named_by_choice), "RELIANCE | Forex");
    ASSERT_TRUE(wait_idle());
    // "my_eurusd_ticks.csv" holds EURUSD, whatever its first word.
    context.selected_symbol = "RELIANCE";
    QTest::mouseClick(window->btn_browse_csv, Qt::LeftButton);
    EXPECT_EQ(loaded(named_pair), "EURUSD | Forex");
    EXPECT_EQ(context.selected_symbol, "EURUSD");
    ASSERT_TRUE(wait_idle());

    // A name that names nothing: the trader is asked, the chosen symbol offered.
    QString prompt;
    QString offered;
    const auto answer_by_hand = [&](const char* typed) {
        QTimer::singleShot(0, window.get(), [&, typed] {
            QWidget* box = nullptr;
            test_support::wait_until([&] {
                box = QApplication::activeModalWidget();
                return box != nullptr && box->windowTitle() == "Local Data Symbol";
            });
            if (box == nullptr || box->windowTitle() != "Local Data Symbol") return;
            for (auto* label : box->findChildren<QLabel*>()) prompt += label->text();
            auto* edit = box->findChild<QLineEdit*>();
            if (edit != nullptr) offered = edit->text();
            // Pressed as a hand presses: through the box's window.
            const auto press = [box](const char* text) {
                for (auto* button : box->findChildren<QPushButton*>()) {
                    if (button->text().remove('&') == text) {
                        QTest::mouseClick(box->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                                          button->mapTo(box, button->rect().center()));
                        return;
                    }
                }
                ADD_FAILURE() << "no button " << text;
            };
            const QPointer<QWidget> open(box);
            if (typed == nullptr || edit == nullptr) {
                press("Cancel");
            } else {
                edit->selectAll();
                QTest::keyClicks(edit, typed);
                press("OK");
            }
            // A press that did not land would leave the box waiting for ever.
            if (!test_support::wait_until([&] { return !open || !open->isVisible(); })) {
                ADD_FAILURE() << "the box stayed open";
                if (auto* dialog = qobject_cast<QDialog*>(open.data())) dialog->reject();
            }
        });
    };
    context.selected_symbol = "RELIANCE";
    answer_by_hand(nullptr);
    QTest::mouseClick(window->btn_browse_csv, Qt::LeftButton);
    EXPECT_EQ(offered, "RELIANCE");
    EXPECT_EQ(prompt,
              "ticks_export.csv does not name the symbol chosen in this setup, nor a currency pair.\nSymbol of its "
              "data:");
    // Declined: nothing changes.
    EXPECT_EQ(loader.selection().selected_dataset_info->path, named_pair.string());
    answer_by_hand("gbpusd");
    QTest::mouseClick(window->btn_browse_csv, Qt::LeftButton);
    EXPECT_EQ(loaded(nameless), "GBPUSD | Forex");
    ASSERT_TRUE(wait_idle());
    window->close();
}

TEST_F(SimulationSetupWindowTest, TheAccountStepsNewsSwitchAloneStartsNewsWithTheAlertsChosenBesideIt) {
    auto window = make_window();
    ReplaySetupWizard& wizard = *window->wizard();
    dynamic_cast<MarketPage*>(wizard.market_page())->select_market("Indian Stocks");
    wizard.go_next();
    wizard.go_next();
    wizard.go_next();
    auto* replay = dynamic_cast<ReplaySettingsPage*>(wizard.replay_settings_page());
    ASSERT_NE(replay, nullptr);
    replay->start_date_edit()->setDate(QDate(2024, 1, 10));
    EXPECT_FALSE(replay->news_events_checkbox()->isChecked());
    wizard.go_next();
    QTest::mouseClick(dynamic_cast<TradingModePage*>(wizard.trading_mode_page())->card("Realistic Mode"),
                      Qt::LeftButton);
    wizard.go_next();
    ASSERT_EQ(wizard.current_step(), 5);

    // Only the Account step's switch is ticked; its alerts sit beside it.
    auto* account = dynamic_cast<AccountTradingEnvironmentPage*>(wizard.account_page());
    ASSERT_TRUE(account->isAncestorOf(window->btn_news_alerts));
    EXPECT_FALSE(window->btn_news_alerts->isEnabled());
    window->enable_news_checkbox->setChecked(true);
    EXPECT_TRUE(window->btn_news_alerts->isEnabled());
    bool seen = false;
    QTimer::singleShot(0, [&] {
        QDialog* dialog = window->news_alerts_dialog();
        ASSERT_NE(dialog, nullptr);
        seen = dialog->isVisible() && dialog->windowTitle() == "News Alerts";
        for (QWidget* control : std::initializer_list<QWidget*>{
                 window->news_notification_impact_combo, window->news_notification_duration_input,
                 window->news_notification_position_combo, window->countdown_5m_checkbox,
                 window->news_notification_sound_checkbox, window->news_notification_history_size_input,
                 window->clear_news_notification_history_button, window->show_high_impact_checkbox}) {
            EXPECT_TRUE(dialog->isAncestorOf(control) && control->isVisibleTo(dialog)) << control->metaObject()->className();
        }
        window->news_notification_impact_combo->setCurrentText("All Impacts");
        window->news_notification_duration_input->setValue(15);
        window->show_high_impact_checkbox->setChecked(false);
        dialog->accept();
    });
    window->btn_news_alerts->click();
    EXPECT_TRUE(seen);
    EXPECT_EQ(window->news_alerts_dialog(), nullptr);
    EXPECT_TRUE(window->settings_tabs()->isAncestorOf(window->news_notification_impact_combo)) << "the panel is back";

    // The same switch is the Replay Settings step's "Show News Events".
    wizard.go_back();
    wizard.go_back();
    ASSERT_EQ(wizard.current_step(), 3);
    EXPECT_TRUE(replay->news_events_checkbox()->isChecked());
    wizard.go_next();
    wizard.go_next();
    EXPECT_TRUE(window->enable_news_checkbox->isChecked());
    wizard.go_next();
    auto* summary = dynamic_cast<ReplaySetupSummaryPage*>(wizard.summary_page());
    EXPECT_EQ(summary->row_value("Environment Summary", "News Enabled"), "Yes");

    wizard.go_next();  // Launch Replay
    ASSERT_EQ(services.started.size(), 1U);
    const setup::SimulationConfig& config = services.started.front();
    EXPECT_TRUE(config.news_enabled);
    EXPECT_EQ(config.news_notification_impact_policy, "All Impacts");
    EXPECT_EQ(config.news_notification_duration_seconds, 15);
    EXPECT_FALSE(config.show_high_impact_news);
}

TEST_F(SimulationSetupWindowTest, ABrokenCandleFileIsIncompleteNamingItsLineAndALaunchOnOneThatBrokeSaysWhere) {
    const fs::path broken =
        root / "workspace" / "Data" / "Candle" / "RELIANCE_2024-02-01_2024-02-29_M1.csv";
    simulation_setup_window_write_file(broken, "date,price\n2024-02-01,1.1\n");
    auto window = make_window();
    ReplaySetupWizard& wizard = *window->wizard();
    dynamic_cast<MarketPage*>(wizard.market_page())->select_market("Indian Stocks");
    wizard.go_next();
    wizard.go_next();
    ASSERT_EQ(wizard.current_step(), 2);
    auto* datasets = dynamic_cast<DatasetPage*>(wizard.dataset_page());
    ASSERT_NE(datasets, nullptr);
    ASSERT_EQ(datasets->listed_paths().size(), 2);
    datasets->select_dataset(QString::fromStdString(broken.string()));
    EXPECT_EQ(datasets->detail_text("Verification Summary"), "Error");
    EXPECT_EQ(datasets->detail_text("Replay Compatibility"), "Not ready for replay");
    EXPECT_EQ(datasets->detail_text("Notes").toStdString(),
              "RELIANCE_2024-02-01_2024-02-29_M1.csv, line 1: CSV is missing required columns: open, high, low, close");
    EXPECT_FALSE(wizard.next_button()->isEnabled());

    // The good file, chosen and set up, breaks before the launch: the launch stops and says where.
    datasets->select_dataset(QString::fromStdString(candle_path));
    ASSERT_TRUE(wizard.next_button()->isEnabled());
    wizard.go_next();
    wizard.go_next();
    QTest::mouseClick(dynamic_cast<TradingModePage*>(wizard.trading_mode_page())->card("Training Mode"),
                      Qt::LeftButton);
    wizard.go_next();
    wizard.go_next();
    ASSERT_EQ(wizard.current_step(), 6);
    simulation_setup_window_write_file(candle_path, "time,open,high,low,close\n");
    wizard.go_next();  // Launch Replay
    EXPECT_TRUE(services.started.empty());
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_EQ(messages[0].title, "Dataset Validation Failed");
    EXPECT_TRUE(messages[0].text.endsWith("RELIANCE_2024-01-01_2024-01-31_M1.csv: No valid candle rows were found."))
        << messages[0].text.toStdString();
}

// New Replay on a window that was used before: Next through the wizard
// reaches Replay Settings with the data's first day, not its last.
TEST_F(SimulationSetupWindowTest, NewReplayStartsOnTheDatasFirstDay) {
    // A second market, so the wizard opens without a dataset chosen.
    std::string rows = "time,open,high,low,close,volume\n";
    for (int day = 4; day <= 6; ++day) rows += fmt::format("2024-03-{:02} 12:00:00,1.1,1.2,1.0,1.15,1\n", day);
    simulation_setup_window_write_file(root / "workspace" / "Data" / "Candle" / "EURUSD_2024-03-04_2024-03-06_M1.csv", rows);
    auto window = make_window();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->open_for_new_replay();
    auto* replay = walk_to_replay_settings(*window->wizard(), "Indian Stocks");
    ASSERT_NE(replay, nullptr);
    EXPECT_EQ(replay->start_date_edit()->date(), QDate(2024, 1, 1));
    EXPECT_EQ(window->setup_context().replay_start_date, "2024-01-01");
}

TEST_F(SimulationSetupWindowTest, TypedStartDatesCountAndTheCalendarKeepsItsOwnEscapeAndReturn) {
    auto window = make_window();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ReplaySetupWizard& wizard = *window->wizard();
    const setup::ReplaySetupContext& context = window->setup_context();
    auto* replay = walk_to_replay_settings(wizard, "Indian Stocks");
    ASSERT_NE(replay, nullptr);
    QDateEdit* date = replay->start_date_edit();
    ASSERT_EQ(date->date(), QDate(2024, 1, 1));

    // A click into the day and two digits typed: the day changes.
    auto* text = date->findChild<QLineEdit*>();
    ASSERT_NE(text, nullptr);
    const QPoint day(text->fontMetrics().horizontalAdvance("2024-01-0") + 4, text->height() / 2);  // on the last "1"
    QTest::mouseClick(text, Qt::LeftButton, Qt::NoModifier, day);
    QTest::keyClicks(text, "15");
    EXPECT_EQ(context.replay_start_date, "2024-01-15");

    // Escape and Return in the open calendar work the calendar; the wizard stays on its step.
    QTest::mouseClick(date, Qt::LeftButton, Qt::NoModifier, QPoint(date->width() - 6, date->height() / 2));
    QWidget* calendar = QApplication::activePopupWidget();
    ASSERT_NE(calendar, nullptr);
    QTest::keyClick(calendar->focusWidget() != nullptr ? calendar->focusWidget() : calendar, Qt::Key_Escape);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(wizard.current_step(), 3);
    QTest::mouseClick(date, Qt::LeftButton, Qt::NoModifier, QPoint(date->width() - 6, date->height() / 2));
    calendar = QApplication::activePopupWidget();
    ASSERT_NE(calendar, nullptr);
    QWidget* days = calendar->focusWidget() != nullptr ? calendar->focusWidget() : calendar;
    QTest::keyClick(days, Qt::Key_Right);
    QTest::keyClick(days, Qt::Key_Return);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(wizard.current_step(), 3);
    EXPECT_EQ(context.replay_start_date, "2024-01-16");

    // Outside the calendar, Return is Next and the time typed last counts.
    auto* clock = replay->start_time_edit()->findChild<QLineEdit*>();
    ASSERT_NE(clock, nullptr);
    QTest::mouseClick(clock, Qt::LeftButton, Qt::NoModifier, QPoint(4, clock->height() / 2));
    QTest::keyClicks(clock, "07");
    QTest::keyClick(clock, Qt::Key_Return);
    EXPECT_EQ(wizard.current_step(), 4);
    EXPECT_EQ(context.replay_start_time, "07:00");
}

// A whole date and a whole time typed over the wizard's fields, as a trader
// does after Ctrl+A or a Tab into them: a plain field kept the year and the
// hour and took only the parts reached by typing a separator.
TEST_F(SimulationSetupWindowTest, AWholeStartDateAndTimeTypedOverTheirFieldsAreTheStart) {
    std::string rows = "time,open,high,low,close,volume\n";
    for (int day = 4; day <= 6; ++day) rows += fmt::format("2024-03-{:02} 12:00:00,1.1,1.2,1.0,1.15,1\n", day);
    simulation_setup_window_write_file(root / "workspace" / "Data" / "Candle" / "EURUSD_2024-03-04_2024-03-06_M1.csv", rows);
    auto window = make_window();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ReplaySetupWizard& wizard = *window->wizard();
    const setup::ReplaySetupContext& context = window->setup_context();
    auto* replay = walk_to_replay_settings(wizard, "Forex");
    ASSERT_NE(replay, nullptr);
    ASSERT_TRUE(test_support::type_over_field(*replay->start_date_edit(), QStringLiteral("2024-03-05")));
    EXPECT_EQ(context.replay_start_date, "2024-03-05");
    ASSERT_TRUE(test_support::type_over_field(*replay->start_time_edit(), QStringLiteral("09:30")));
    EXPECT_EQ(context.replay_start_time, "09:30");
    ASSERT_TRUE(test_support::type_over_field(*replay->start_time_edit(), QStringLiteral("1745")));
    EXPECT_EQ(context.replay_start_time, "17:45");
}

TEST_F(SimulationSetupWindowTest, TheAccountStepValidatesProfilesAndMarginLevels) {
    auto window = make_window();
    auto* account = dynamic_cast<AccountTradingEnvironmentPage*>(window->wizard()->account_page());
    ASSERT_NE(account, nullptr);
    setup::ReplaySetupContext& context = window->setup_context();

    for (const char* market : {"Indian Indices", "Futures"}) {
        context.selected_market = market;
        account->refresh_page();
        EXPECT_TRUE(account->profile_list()->isHidden()) << market;
        EXPECT_TRUE(account->profile_label()->isHidden());
        EXPECT_FALSE(context.environment_valid);
        EXPECT_EQ(account->validation_text(), "Select an Account Profile before launching replay.");
    }

    context.selected_market = "Forex";
    account->refresh_page();
    EXPECT_FALSE(account->profile_list()->isHidden());
    EXPECT_EQ(account->market_note()->text(), "No additional Forex market rules are required for this replay.");
    EXPECT_TRUE(context.environment_valid) << account->validation_text().toStdString();
    EXPECT_TRUE(account->validation_label()->isHidden());

    window->margin_call_level_input->setValue(50.0);
    window->stop_out_level_input->setValue(50.0);
    EXPECT_FALSE(context.environment_valid);
    EXPECT_EQ(account->validation_text(), "Margin Call % must be greater than Stop Out %.");
    window->margin_call_level_input->setValue(100.0);
    EXPECT_TRUE(context.environment_valid);

    // A new profile drops the product the summary had chosen for the old one.
    ASSERT_EQ(context.account_profile_id, "FOREX_STANDARD");
    context.trading_product_id = "FX_STANDARD_LOT";
    account->profile_list()->setCurrentIndex(account->profile_list()->findData("FOREX_MICRO"));
    EXPECT_EQ(context.account_profile_id, "FOREX_MICRO");
    EXPECT_TRUE(context.trading_product_id.empty());

    // Changes on the form reach the context whichever step is shown.
    window->spread_fixed_radio->setChecked(true);
    window->spread_input->setValue(1.5);
    window->timezone_combo->setEditText("Mars/Olympus_Mons");
    EXPECT_EQ(context.spread_mode, "Fixed");
    EXPECT_EQ(context.fixed_spread, core::Decimal("1.5"));
    EXPECT_EQ(context.environment_timezone, "Mars/Olympus_Mons");
    window->show_news_markers_checkbox->setChecked(false);
    EXPECT_FALSE(context.news_markers_enabled);
}

TEST_F(SimulationSetupWindowTest, TheStartDateCanOnlyBePickedWhereTheCopiedFileHasData) {
    // Named for a week, the file holds three days.
    std::string rows = "time,open,high,low,close,volume\n";
    for (int day = 4; day <= 6; ++day) rows += fmt::format("2024-03-{:02} 12:00:00,1.1,1.2,1.0,1.15,1\n", day);
    simulation_setup_window_write_file(root / "workspace" / "Data" / "Candle" / "EURUSD_2024-03-04_2024-03-10_M1.csv", rows);
    auto window = make_window();
    ReplaySetupWizard& wizard = *window->wizard();
    auto* replay = walk_to_replay_settings(wizard, "Forex");
    ASSERT_NE(replay, nullptr);
    EXPECT_EQ(replay->start_date_edit()->maximumDate(), QDate(2024, 3, 6));
    EXPECT_EQ(replay->coverage_label()->text(), QString::fromUtf8("Available data: 04 Mar 2024 \u2013 06 Mar 2024"));
}

// A whole date typed outside the data settles where a stored one does: the
// data's last day past it, its first day before it. The digit that left the
// field's range used to be refused, and Return rounded the half-typed day
// "0" down to the data's first day.
TEST_F(SimulationSetupWindowTest, ADateTypedOutsideTheDataSettlesWhereAStoredOneWould) {
    std::string rows = "time,open,high,low,close,volume\n";
    for (int day = 4; day <= 6; ++day) rows += fmt::format("2024-03-{:02} 12:00:00,1.1,1.2,1.0,1.15,1\n", day);
    simulation_setup_window_write_file(root / "workspace" / "Data" / "Candle" / "EURUSD_2024-03-04_2024-03-06_M1.csv", rows);
    auto window = make_window();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ReplaySetupWizard& wizard = *window->wizard();
    const setup::ReplaySetupContext& context = window->setup_context();
    auto* replay = walk_to_replay_settings(wizard, "Forex");
    ASSERT_NE(replay, nullptr);
    QDateEdit* date = replay->start_date_edit();
    date->setDate(QDate(2024, 3, 5));
    auto* text = date->findChild<QLineEdit*>();
    ASSERT_NE(text, nullptr);

    struct Typed {
        const char* part_before;  // the text left of the clicked part
        const char* digits;
        const char* settled;
    };
    for (const Typed& typed : {Typed{"2024-03-0", "09", "2024-03-06"}, Typed{"", "2023", "2024-03-04"},
                               Typed{"2024-0", "4", "2024-03-06"}, Typed{"2024-03-0", "05", "2024-03-05"}}) {
        const QPoint part(text->fontMetrics().horizontalAdvance(QString::fromLatin1(typed.part_before)) + 4,
                          text->height() / 2);
        QTest::mouseClick(text, Qt::LeftButton, Qt::NoModifier, part);
        QTest::keyClicks(text, QString::fromLatin1(typed.digits));
        EXPECT_EQ(context.replay_start_date, typed.settled) << typed.digits;
        EXPECT_EQ(date->date().toString(QStringLiteral("yyyy-MM-dd")).toStdString(), typed.settled);
    }

    QTest::mouseClick(text, Qt::LeftButton, Qt::NoModifier,
                      QPoint(text->fontMetrics().horizontalAdvance(QStringLiteral("2024-03-0")) + 4, text->height() / 2));
    QTest::keyClicks(text, "09");
    QTest::keyClick(text, Qt::Key_Return);
    EXPECT_EQ(wizard.current_step(), 4) << replay->validation_text().toStdString();
    EXPECT_EQ(context.replay_start_date, "2024-03-06");
    EXPECT_TRUE(context.replay_settings_valid);
}

// Starting Balance reads a comma as the trading ticket's Lots does: before
// three digits of a whole number it separates thousands, before other digits
// it is the decimal point; the field shows the amount one way, "." and no
// grouping, once the user leaves it.
TEST_F(SimulationSetupWindowTest, StartingBalanceReadsACommaAsTheTicketDoes) {
    auto window = make_window();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ReplaySetupWizard& wizard = *window->wizard();
    ASSERT_NE(walk_to_replay_settings(wizard, "Indian Stocks"), nullptr);
    wizard.go_next();
    QTest::mouseClick(dynamic_cast<TradingModePage*>(wizard.trading_mode_page())->card("Realistic Mode"),
                      Qt::LeftButton);
    wizard.go_next();
    ASSERT_EQ(wizard.current_step(), 5);
    QDoubleSpinBox* balance = window->initial_balance_input;
    auto* text = balance->findChild<QLineEdit*>();
    ASSERT_NE(text, nullptr);
    struct Case {
        const char* typed;
        double amount;
        const char* shown;
    };
    for (const Case& c : {Case{"25,000", 25000.0, "25000.00"}, Case{"1,234.50", 1234.5, "1234.50"},
                          Case{"2,5", 2.5, "2.50"}, Case{"1,500", 1500.0, "1500.00"},
                          Case{"10000,75", 10000.75, "10000.75"}}) {
        QTest::mouseClick(text, Qt::LeftButton, Qt::NoModifier, QPoint(4, text->height() / 2));
        ASSERT_TRUE(balance->hasFocus());
        QTest::keyClick(balance, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(balance, QString::fromLatin1(c.typed));
        QTest::keyClick(balance, Qt::Key_Tab);
        EXPECT_FALSE(balance->hasFocus()) << c.typed;
        EXPECT_DOUBLE_EQ(balance->value(), c.amount) << c.typed;
        EXPECT_EQ(balance->text().toStdString(), c.shown) << c.typed;
        EXPECT_EQ(window->setup_context().account_initial_balance, core::Decimal(c.shown)) << c.typed;
    }
}

TEST_F(SimulationSetupWindowTest, TheWheelOverAnUnfocusedChoiceIsLeftToThePage) {
    auto window = make_window();
    window->show();
    QApplication::setActiveWindow(window.get());
    auto* account = dynamic_cast<AccountTradingEnvironmentPage*>(window->wizard()->account_page());
    ASSERT_NE(account, nullptr);
    window->setup_context().selected_market = "Forex";
    account->refresh_page();
    //! One notch down over `input`; true when the input took it.
    const auto wheel = [](QWidget* input) {
        const QPointF inside(4.0, 4.0);
        QWheelEvent event(inside, input->mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(input, &event);
        return event.isAccepted();
    };
    const std::vector<QWidget*> inputs{account->profile_list(), window->currency_combo, window->initial_balance_input,
                                       window->margin_call_level_input};
    for (QWidget* input : inputs) {
        const QString before = input->property("currentText").isValid() ? input->property("currentText").toString()
                                                                         : input->property("text").toString();
        EXPECT_NE(input->focusPolicy(), Qt::WheelFocus) << "the wheel gives it no focus";
        EXPECT_FALSE(wheel(input)) << "the page scrolls instead";
        const QString after = input->property("currentText").isValid() ? input->property("currentText").toString()
                                                                        : input->property("text").toString();
        EXPECT_EQ(after, before);
    }
    // Focused by a click, the profile list steps with the wheel again.
    QComboBox* profiles = account->profile_list();
    profiles->setFocus();
    ASSERT_TRUE(profiles->hasFocus());
    const int index = profiles->currentIndex();
    EXPECT_TRUE(wheel(profiles));
    EXPECT_NE(profiles->currentIndex(), index);
}

TEST(WatermarkedSetupFrameTest, LogoSitsInTheLowerRightWithinItsWidthLimits) {
    storage::testing::TempFolder temp;
    const QString logo = QString::fromStdString((temp.path() / "logo.png").string());
    QImage image(200, 100, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(logo));

    WatermarkedSetupFrame frame;
    EXPECT_TRUE(frame.watermark_rect(QSize(1000, 600)).isEmpty()) << "no logo, no watermark";
    frame.set_logo_path(logo);
    ASSERT_TRUE(frame.has_logo());
    EXPECT_EQ(frame.watermark_rect(QSize(1000, 600)), QRect(820, 443, 150, 75));
    EXPECT_EQ(frame.watermark_rect(QSize(400, 300)), QRect(260, 163, 110, 55));
    EXPECT_EQ(frame.watermark_rect(QSize(120, 100)).topLeft(), QPoint(30, 30)) << "never closer than 30 px";
    frame.set_logo_path(QString::fromStdString((temp.path() / "missing.png").string()));
    EXPECT_FALSE(frame.has_logo());
}

}  // namespace
}  // namespace tav::setup_ui
