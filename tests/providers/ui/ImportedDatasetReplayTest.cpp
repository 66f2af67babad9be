// Imported files on their way to a replay: a Yahoo export of a US stock with
// the market and exchange chosen in the mapping wizard, the same export in one
// click through the Imports tab, whose confirmation asks for the exchange a
// Yahoo file never names, an S&P 500 daily file whose name is its only
// description, and NSE daily bars of a year the shipped NSE calendar does not
// cover. Each is imported into its own workspace, over a repository that
// stores real replay contexts and resolves calendars from the program's own
// resources, then goes through the setup wizard: its market card, its
// dataset step with the dataset's details, its account profile and currency,
// and a launch that hands the replay over.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "instruments/CalendarTestSupport.hpp"
#include "instruments/ExchangeCalendarResolver.hpp"
#include "instruments/Instrument.hpp"
#include "instruments/ReplayInstrumentContext.hpp"
#include "instruments/TradingPolicyResolver.hpp"
#include "instruments/TradingProductResolver.hpp"
#include "instruments/repository_context_bridge.hpp"
#include "providers/ImportTestSupport.hpp"
#include "providers/imports/ImportMappingChoices.hpp"
#include "providers/imports/ImportSession.hpp"
#include "providers/market_data_library/ImportFlowText.hpp"
#include "providers/provider_credential_lifecycle/ProviderCredentialLifecycleStore.hpp"
#include "providers/ui/ImportConfirmationDialog.hpp"
#include "providers/ui/ImportWindowTestSupport.hpp"
#include "providers/ui/ManagerPrompts.hpp"
#include "providers/ui/MarketDataManagerDialog.hpp"
#include "setup/ReplayDataLoader.hpp"
#include "setup/ReplayRuntimePort.hpp"
#include "setup/ui/AccountTradingEnvironmentPage.hpp"
#include "setup/ui/DatasetPage.hpp"
#include "setup/ui/MarketPage.hpp"
#include "setup/ui/ReplayMarketCard.hpp"
#include "setup/ui/ReplaySetupWizard.hpp"
#include "setup/ui/SimulationSetupWindow.hpp"
#include "setup/ui/SymbolPage.hpp"
#include "setup/ui/TradingModeCard.hpp"
#include "setup/ui/TradingModePage.hpp"
#include "storage/DataManager.hpp"
#include "storage/RepositoryFixture.hpp"
#include "support/EventLoopWait.hpp"
#include "trading/MarginProfileResolver.hpp"
#include "trading/PolicyResolver.hpp"
#include "trading/ProfileResolver.hpp"
#include "ui/SettingsBackend.hpp"

namespace tav::providers::ui {
namespace {

namespace fs = std::filesystem;
using imports::ImportOptions;
using imports::ImportPreview;

class LaunchRecorder final : public setup_ui::SetupWindowServices {
public:
    void start_simulation(const setup::SimulationConfig& config) override { started.push_back(config); }
    std::vector<setup::SimulationConfig> started;
};

class NoRuntime final : public setup::ReplayRuntimePort {};

//! Chooses the file, and hands the confirmation to a script; any other dialog is refused.
class ReplayImportDialogs final : public DialogDriver {
public:
    std::optional<QString> text_input(QWidget*, const QString& title, const QString&) override {
        asked << title;
        return std::nullopt;
    }
    std::optional<QString> item_input(QWidget*, const QString& title, const QString&, const QStringList&) override {
        asked << title;
        return std::nullopt;
    }
    QString open_file(QWidget*, const QString&, const QString&, const QString&) override { return file; }
    int run_dialog(QDialog& dialog) override {
        auto* confirmation = qobject_cast<ImportConfirmationDialog*>(&dialog);
        asked << (confirmation != nullptr ? "confirmation" : dialog.windowTitle());
        return confirmation != nullptr && on_confirmation ? on_confirmation(*confirmation) : int(QDialog::Rejected);
    }
    QString file;
    QStringList asked;
    std::function<int(ImportConfirmationDialog&)> on_confirmation;
};

//! The options the mapping wizard resolves when the user picks US Stocks on Nasdaq.
ImportOptions chosen_in_wizard_as_nasdaq(imports::ImportSession& session) {
    const ImportOptions base = providers::default_import_options();
    const ImportPreview preview = session.preview(base);
    imports::ImportMappingChoices choices = imports::ImportMappingChoices::from_preview(preview, base);
    choices.market = core::MarketId::US_STOCKS;
    choices.exchange = core::ExchangeId::NASDAQ;
    return imports::resolve_mapping_choices(base, preview, choices);
}

struct ImportedCase {
    const char* file_name;
    std::string text;
    //! The options the mapping wizard resolves, imported through the session;
    //! empty for a one-click import through the Imports tab.
    std::function<ImportOptions(imports::ImportSession&)> wizard;
    //! The exchange picked in the one-click confirmation ("Nasdaq"); "" when
    //! the import infers its market and the confirmation must not ask.
    const char* chosen_exchange;
    const char* symbol;
    const char* market;
    //! The exchange stored with the dataset.
    const char* exchange;
    const char* instrument_type;
    const char* profile;
    const char* currency;
    //! A note the dataset's details must hold; "" for none.
    const char* fallback_note;
};

const std::string YAHOO_HEADER = "Date,Open,High,Low,Close,Adj Close,Volume\n";

//! One workspace: its repository, the setup's collaborators, and the import folder.
struct ReplayWorkspace {
    storage::testing::TempFolder temp;
    imports::testing::ImportTempFolder files;
    storage::DataRepository repository{storage::testing::settings_on(temp.path() / "app"),
                                       instruments::replay_context_form_builder()};
    storage::DataManager data_manager;
    setup::ReplayDataSelection selection;
    NoRuntime runtime;
    setup::ReplayDataLoader loader{repository, data_manager, selection, runtime};
    LaunchRecorder services;
    QSettings layout_settings{QString::fromStdString((temp.path() / "layout.ini").string()), QSettings::IniFormat};
    QSettings geometry{QString::fromStdString((temp.path() / "geometry.ini").string()), QSettings::IniFormat};
    QStringList messages;

    std::unique_ptr<setup_ui::SimulationSetupWindow> make_window() {
        setup_ui::SimulationSetupWindow::Collaborators parts;
        parts.repository = &repository;
        parts.data_manager = &data_manager;
        parts.loader = &loader;
        parts.runtime = &runtime;
        parts.services = &services;
        parts.layout_settings = &layout_settings;
        parts.symbol_favorites_file = QString::fromStdString((temp.path() / "favorites.ini").string());
        auto window = std::make_unique<setup_ui::SimulationSetupWindow>(parts);
        window->set_message_presenter([this](setup::MessageKind, const QString& title, const QString& text) {
            messages.push_back(title + ": " + text);
        });
        return window;
    }
};

class ImportedDatasetReplayTest : public ::testing::Test {
protected:
    ImportedDatasetReplayTest() {
        // The calendars the program ships, not a test calendar.
        instruments::set_default_calendar_resources_folder(instruments::testing::repository_resources());
    }
};

//! The file imported in one click through the Imports tab of the Historical
//! Data Manager. A case with an exchange to choose must be asked for it, with
//! Import held until it is chosen; any other must be asked nothing.
//! What the trader read on the way: the confirmation's values and the completion box's summary.
struct OneClickSeen {
    QStringList confirmation_values;
    QString completion_summary;
};

void import_in_one_click_through_the_tab(ReplayWorkspace& workspace, const fs::path& file, const ImportedCase& c,
                                         OneClickSeen* seen = nullptr) {
    auto notifier = std::make_shared<tav::providers::ui::testing::ImportNotifier>();
    auto dialogs = std::make_shared<ReplayImportDialogs>();
    dialogs->file = QString::fromStdString(file.string());
    const bool choose = *c.chosen_exchange != '\0';
    dialogs->on_confirmation = [&](ImportConfirmationDialog& confirmation) {
        auto* market = confirmation.findChild<QComboBox*>("marketSelector");
        auto* exchange = confirmation.findChild<QComboBox*>("exchangeSelector");
        auto* import = confirmation.findChild<QPushButton*>("importButton");
        if (import == nullptr) {
            ADD_FAILURE() << "no Import button";
            return int(QDialog::Rejected);
        }
        if (seen != nullptr) {
            for (auto* value : confirmation.findChildren<QLabel*>("fieldValue")) {
                seen->confirmation_values << value->text();
            }
        }
        if (!choose) {
            EXPECT_EQ(market, nullptr) << "the confirmation asks for a market it inferred";
        } else if (market == nullptr || exchange == nullptr) {
            ADD_FAILURE() << "the confirmation offers no market and exchange for a file that names none";
            return int(QDialog::Rejected);
        } else {
            // Nothing is assumed: Import waits for the choice.
            EXPECT_EQ(market->currentText(), "Select market");
            EXPECT_FALSE(import->isEnabled());
            EXPECT_EQ(confirmation.preflight().missing_fields, (std::vector<std::string>{"Market", "Exchange"}));
            EXPECT_GE(market->findText("US Stocks"), 0);
            EXPECT_GE(market->findText("NSE"), 0);
            exchange->setCurrentIndex(exchange->findText(c.chosen_exchange));
            EXPECT_EQ(exchange->currentText(), c.chosen_exchange);
            // The exchange names its market.
            EXPECT_EQ(market->currentText(), c.market);
        }
        EXPECT_TRUE(import->isEnabled()) << confirmation.preflight().missing_fields.size();
        import->click();
        return confirmation.result();
    };
    ManagerWindowServices services;
    services.notifier = notifier;
    services.dialogs = dialogs;
    services.ui_settings = std::make_shared<tav::providers::ui::testing::NoImportSettings>();
    services.geometry_settings = &workspace.geometry;
    MarketDataManagerDialog manager(
        &workspace.repository, nullptr, [] { return QStringLiteral("UTC"); },
        std::make_shared<ProviderCredentialLifecycleStore>(workspace.temp.path() / "credentials.dpapi"),
        QStringLiteral("USD"), std::move(services));
    manager.csv_import_button->click();
    ASSERT_TRUE(test_support::wait_until([&] {
        return std::any_of(notifier->boxes.begin(), notifier->boxes.end(),
                           [](const QString& box) { return box.startsWith("Import"); }) &&
               !manager.has_running_work();
    })) << notifier->boxes.join("\n").toStdString();
    EXPECT_EQ(dialogs->asked, QStringList{"confirmation"});
    ASSERT_TRUE(notifier->boxes.back().startsWith("Import Completed")) << notifier->boxes.join("\n").toStdString();
    if (seen != nullptr && !notifier->actions.empty()) {
        seen->completion_summary = notifier->actions.back().informative_text;
    }
}

TEST_F(ImportedDatasetReplayTest, DailyBarsOfAnExchangeEastOfUtcAreDatedByTheirTradingDayBeforeTheReplay) {
    // Yahoo dates NSE bars by their Kolkata day; stored as UTC they open at 18:30 the evening before.
    const ImportedCase c{"RELIANCE.NS.csv",
                         YAHOO_HEADER + "2014-01-01,441.70,445.65,440.00,443.22,418.04,2470828\n"
                                        "2014-01-02,444.00,447.47,441.25,442.97,417.80,5087846\n"
                                        "2014-01-03,443.00,446.72,437.47,438.70,413.77,6225606\n"
                                        "2014-01-06,435.25,436.95,420.07,422.20,398.21,9523110\n"
                                        "2014-01-07,421.50,432.47,419.02,430.45,405.99,10716094\n",
                         nullptr, "", "RELIANCE", "Indian Stocks", "nse", "equity", "NSE Delivery", "INR", ""};
    ReplayWorkspace workspace;
    OneClickSeen seen;
    import_in_one_click_through_the_tab(workspace, workspace.files.write(c.file_name, c.text), c, &seen);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    EXPECT_TRUE(seen.confirmation_values.contains("01 Jan 2014 - 07 Jan 2014"))
        << seen.confirmation_values.join(" | ").toStdString();
    EXPECT_TRUE(seen.completion_summary.contains("\nRange: 2014-01-01 to 2014-01-07\n"))
        << seen.completion_summary.toStdString();

    auto window = workspace.make_window();
    setup_ui::ReplaySetupWizard& wizard = *window->wizard();
    auto* markets = dynamic_cast<setup_ui::MarketPage*>(wizard.market_page());
    ASSERT_NE(markets, nullptr);
    ASSERT_NE(markets->card(c.market), nullptr);
    QTest::mouseClick(markets->card(c.market), Qt::LeftButton);
    wizard.go_next();
    auto* symbols = dynamic_cast<setup_ui::SymbolPage*>(wizard.symbol_page());
    ASSERT_NE(symbols, nullptr);
    symbols->select_symbol(c.symbol);
    wizard.go_next();
    auto* datasets = dynamic_cast<setup_ui::DatasetPage*>(wizard.dataset_page());
    ASSERT_NE(datasets, nullptr);
    ASSERT_EQ(datasets->records().size(), 1U);
    EXPECT_EQ(datasets->records().front().coverage, "2014-01-01 to 2014-01-07");
    window->close();
}

TEST_F(ImportedDatasetReplayTest, ImportedStocksIndicesAndUncoveredYearsReachALaunchUnderTheirOwnMarket) {
    const std::vector<ImportedCase> cases{
        {"MSFT.csv",
         YAHOO_HEADER + "2024-01-02,373.859985,375.899994,366.769989,370.869995,366.168762,25258600\n"
                        "2024-01-03,369.010010,373.260010,368.510010,370.600006,365.902222,23083500\n"
                        "2024-01-04,370.670013,373.100006,367.170013,367.940002,363.276001,20901500\n"
                        "2024-01-05,368.970001,372.059998,366.500000,367.750000,363.088440,20987000\n"
                        "2024-01-08,369.299988,375.200012,369.010010,374.690002,369.940399,23134000\n",
         chosen_in_wizard_as_nasdaq, "", "MSFT", "US Stocks", "nasdaq", "equity", "US Stocks CFD", "USD", ""},
        // Yahoo's own export: its name says nothing of an exchange.
        {"MSFT.csv",
         YAHOO_HEADER + "2020-01-02,158.779999,160.729996,158.330002,160.619995,155.093964,22622100\n"
                        "2020-01-03,158.320007,159.949997,158.059998,158.619995,153.162704,21116200\n"
                        "2020-01-06,157.080002,159.100006,156.509995,159.029999,153.558640,20813700\n"
                        "2020-01-07,159.320007,159.669998,157.320007,157.580002,152.158493,21634100\n"
                        "2020-01-08,158.929993,160.800003,157.949997,160.089996,154.582260,27746500\n",
         nullptr, "Nasdaq", "MSFT", "US Stocks", "nasdaq", "equity", "US Stocks CFD", "USD", ""},
        {"sp500-2000.csv",
         YAHOO_HEADER + "2000-01-03,1469.250000,1478.000000,1438.359985,1455.219971,1455.219971,931800000\n"
                        "2000-01-04,1455.219971,1455.219971,1397.430054,1399.420044,1399.420044,1009000000\n"
                        "2000-01-05,1399.420044,1413.270020,1377.680054,1402.109985,1402.109985,1085500000\n"
                        "2000-01-06,1402.109985,1411.900024,1392.099976,1403.449951,1403.449951,1092300000\n"
                        "2000-01-07,1403.449951,1441.469971,1400.729980,1441.469971,1441.469971,1225200000\n",
         nullptr, "", "SP500", "US Stocks", "nyse", "index", "US Stocks CFD", "USD", ""},
        {"RELIANCE.NS.csv",
         YAHOO_HEADER + "2015-01-01,441.700012,445.649994,440.000000,443.225006,418.041626,2470828\n"
                        "2015-01-02,444.000000,447.475006,441.250000,442.975006,417.805786,5087846\n"
                        "2015-01-05,443.000000,446.725006,437.475006,438.700012,413.773743,6225606\n"
                        "2015-01-06,435.250000,436.950012,420.075012,422.200012,398.211517,9523110\n"
                        "2015-01-07,421.500000,432.475006,419.024994,430.450012,405.992706,10716094\n",
         nullptr, "", "RELIANCE", "Indian Stocks", "nse", "equity", "NSE Delivery", "INR",
         "Dates outside the installed NSE_EQ calendar replay on the exchange's regular weekday sessions, without "
         "holidays or special sessions."},
    };
    for (const ImportedCase& c : cases) {
        SCOPED_TRACE(std::string(c.file_name) + (c.wizard ? " (wizard)" : " (one click)"));
        ReplayWorkspace workspace;
        storage::DataManager& data_manager = workspace.data_manager;
        QStringList& messages = workspace.messages;
        LaunchRecorder& services = workspace.services;
        const fs::path file = workspace.files.write(c.file_name, c.text);
        if (c.wizard) {
            imports::ImportSession session(imports::ImportSource::from_path(file), workspace.repository);
            const imports::ImportResult imported = session.run(c.wizard(session));
            ASSERT_TRUE(imported.success) << (imported.errors.empty() ? "" : imported.errors.front());
        } else {
            import_in_one_click_through_the_tab(workspace, file, c);
            if (::testing::Test::HasFatalFailure()) {
                return;
            }
        }

        auto window = workspace.make_window();
        setup_ui::ReplaySetupWizard& wizard = *window->wizard();
        setup::ReplaySetupContext& context = window->setup_context();

        // Step 1: the dataset counts under its own market, which brings its currency.
        auto* markets = dynamic_cast<setup_ui::MarketPage*>(wizard.market_page());
        ASSERT_NE(markets, nullptr);
        setup_ui::ReplayMarketCard* card = markets->card(c.market);
        ASSERT_NE(card, nullptr) << "no market card " << c.market;
        EXPECT_EQ(card->status_badge()->text(), "Downloaded");
        QTest::mouseClick(card, Qt::LeftButton);
        ASSERT_EQ(context.selected_market, c.market);
        EXPECT_EQ(context.account_currency, c.currency);
        wizard.go_next();
        auto* symbols = dynamic_cast<setup_ui::SymbolPage*>(wizard.symbol_page());
        ASSERT_NE(symbols, nullptr);
        symbols->select_symbol(c.symbol);
        ASSERT_EQ(context.selected_symbol, c.symbol);
        wizard.go_next();

        // Step 3: listed, ready, and its details say how its dates replay.
        auto* datasets = dynamic_cast<setup_ui::DatasetPage*>(wizard.dataset_page());
        ASSERT_NE(datasets, nullptr);
        ASSERT_EQ(datasets->records().size(), 1U);
        const setup::DatasetBrowserRecord& record = datasets->records().front();
        EXPECT_EQ(record.dataset.symbol, c.symbol);
        EXPECT_EQ(record.dataset.market_id, c.market == std::string("US Stocks") ? "us_stocks" : "nse");
        EXPECT_EQ(record.dataset.exchange_id, c.exchange);
        EXPECT_EQ(record.resolution, "D1");
        EXPECT_TRUE(record.is_ready) << record.notes;
        if (*c.fallback_note != '\0') {
            EXPECT_EQ(record.verification_summary, "Notice");
            EXPECT_EQ(datasets->detail_text("Notes").toStdString(), c.fallback_note);
        } else {
            EXPECT_EQ(record.verification_summary, "Passed") << record.notes;
        }
        if (*c.instrument_type != '\0') {
            EXPECT_EQ(record.dataset.instrument_type, c.instrument_type);
        }
        wizard.go_next();
        ASSERT_EQ(wizard.current_step(), 3);
        wizard.go_next();

        // Steps 5 and 6: a trading mode, then the market's account profile.
        auto* modes = dynamic_cast<setup_ui::TradingModePage*>(wizard.trading_mode_page());
        ASSERT_NE(modes, nullptr);
        QTest::mouseClick(modes->card("Training Mode"), Qt::LeftButton);
        wizard.go_next();
        ASSERT_EQ(wizard.current_step(), 5);
        auto* account = dynamic_cast<setup_ui::AccountTradingEnvironmentPage*>(wizard.account_page());
        ASSERT_NE(account, nullptr);
        EXPECT_EQ(account->profile_list()->currentText(), c.profile);
        EXPECT_EQ(window->currency_combo->currentText(), c.currency);
        ASSERT_TRUE(wizard.next_button()->isEnabled()) << account->validation_text().toStdString();
        wizard.go_next();

        // Step 7: Launch is enabled, and the launch hands the replay over.
        ASSERT_EQ(wizard.current_step(), 6);
        EXPECT_EQ(wizard.next_button()->text(), "Launch Replay");
        ASSERT_TRUE(wizard.next_button()->isEnabled()) << wizard.status_label()->text().toStdString();
        wizard.go_next();
        ASSERT_TRUE(messages.isEmpty()) << messages.join(" | ").toStdString();
        ASSERT_EQ(services.started.size(), 1U);
        const setup::SimulationConfig& config = services.started.back();
        EXPECT_EQ(config.symbol, c.symbol);
        EXPECT_EQ(config.account_currency, c.currency);
        ASSERT_TRUE(config.replay_instrument_context);
        const auto replay = instruments::ReplayInstrumentContext::from_dict(*config.replay_instrument_context);
        EXPECT_EQ(replay.metadata().value("trading_product_id", std::string()),
                  std::string(c.profile) == "US Stocks CFD" ? "US_STOCKS_CFD" : "NSE_DELIVERY");
        // The chosen product trades the dataset: its policies, margin and costs resolve.
        const instruments::Instrument instrument = instruments::Instrument::from_replay_context(replay);
        const instruments::TradingProductResolution product =
            instruments::TradingProductResolver().resolve(instrument, {nullptr, &replay, nullptr});
        EXPECT_EQ(product.product.quantity_specification_for(instrument).minimum(), core::Decimal("1"));
        const instruments::TradingPolicyResolution policy =
            instruments::TradingPolicyResolver().resolve(instrument, product.product);
        EXPECT_TRUE(trading::ExecutionPolicyResolver().resolve(product.product).supported);
        EXPECT_TRUE(trading::PositionLifecyclePolicyResolver().resolve(product.product).supported);
        EXPECT_TRUE(trading::MarginProfileResolver().resolve(instrument, product.product, policy.policy).available());
        EXPECT_NO_THROW((void)trading::ChargeProfileResolver().resolve(&instrument, product.product, &policy.policy));
        EXPECT_NO_THROW((void)trading::TaxProfileResolver().resolve(&instrument, product.product, &policy.policy));
        EXPECT_NO_THROW(
            (void)trading::FinancingProfileResolver().resolve(&instrument, product.product, &policy.policy));
        if (*c.fallback_note != '\0') {
            // 2015 replays Monday to Friday, Republic Day included: the shipped calendar knows 2026 only.
            using instruments::testing::day;
            EXPECT_EQ(replay.calendar_id(), "NSE_EQ");
            EXPECT_TRUE(replay.calendar().is_trading_date(day("2015-01-05")));
            EXPECT_TRUE(replay.calendar().is_trading_date(day("2015-01-26")));
            EXPECT_FALSE(replay.calendar().is_trading_date(day("2015-01-03")));
            EXPECT_TRUE(replay.calendar().is_trading_date(day("2026-01-05")));
        }
        // The first candle loaded for the replay is the file's first row.
        ASSERT_TRUE(data_manager.has_data());
        const core::CandleSeries& table = data_manager.source_df();
        ASSERT_GT(table.size(), 0U);
        const std::string first_row = c.text.substr(YAHOO_HEADER.size(), c.text.find('\n', YAHOO_HEADER.size()) -
                                                                            YAHOO_HEADER.size());
        EXPECT_DOUBLE_EQ(table.row(0).open, std::stod(first_row.substr(first_row.find(',') + 1)));
        window->close();
    }
}

}  // namespace
}  // namespace tav::providers::ui
