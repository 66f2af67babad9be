// The Verification, Repair, Execution History, Statistics and Diagnostics
// tabs over a real repository in a temporary workspace, and the Repair tab's
// forex conversion preparation on its worker thread with a stand-in
// Dukascopy provider that writes real tick containers. Boxes are recorded.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTableWidget>
#include <atomic>
#include <fstream>
#include <thread>

#include "instruments/FxcpNativeTrace.hpp"
#include "providers/historical_data_manager/FakeDukascopyProvider.hpp"
#include "providers/historical_data_manager/HistoricalDataManager.hpp"
#include "providers/provider_credential_lifecycle/ProviderCredentialLifecycleStore.hpp"
#include "providers/ui/ManagerPrompts.hpp"
#include "providers/ui/MarketDataManagerDialog.hpp"
#include "storage/RepositoryFixture.hpp"
#include "support/CandleFile.hpp"
#include "support/EventLoopWait.hpp"
#include "ui/SettingsBackend.hpp"

namespace tav::providers::ui {
namespace {

namespace fs = std::filesystem;
using storage::RecordTimestamp;
using storage::testing::at;

class RecordsPagesTestNoSettings final : public tav::ui::SettingsBackend {
public:
    [[nodiscard]] QVariant value(const QString&) const override { return {}; }
    void set_value(const QString&, const QVariant&) override {}
    void clear() override {}
    void sync() override {}
};

struct RecordsPagesTestBox {
    std::string kind;
    std::string title;
    std::string text;
};

class RecordsPagesTestRecordingNotifier final : public Notifier {
public:
    void information(QWidget*, const QString& title, const QString& text) override { add("information", title, text); }
    void warning(QWidget*, const QString& title, const QString& text) override { add("warning", title, text); }
    void critical(QWidget*, const QString& title, const QString& text) override { add("critical", title, text); }
    bool question_yes_no(QWidget*, const QString& title, const QString& text) override {
        add("question", title, text);
        return answer;
    }
    void add(const char* kind, const QString& title, const QString& text) {
        boxes.push_back({kind, title.toStdString(), text.toStdString()});
        if (on_box) on_box();
    }
    [[nodiscard]] bool has(const std::string& title) const {
        return std::any_of(boxes.begin(), boxes.end(), [&](const RecordsPagesTestBox& box) { return box.title == title; });
    }
    std::vector<RecordsPagesTestBox> boxes;
    std::function<void()> on_box;
    //! The answer to every question.
    bool answer = false;
};

class NoDialogs final : public DialogDriver {
public:
    std::optional<QString> text_input(QWidget*, const QString&, const QString&) override { return std::nullopt; }
    int run_dialog(QDialog&) override { return QDialog::Rejected; }
};

const RecordTimestamp REPLAY_START = at("2024-03-04T00:00");
const RecordTimestamp REPLAY_END = at("2024-03-05T00:00");

class RecordsPagesTest : public storage::testing::RepositoryTest {
protected:
    RecordsPagesTest()
        : geometry(QString::fromStdString((temp.path() / "geometry.ini").string()), QSettings::IniFormat) {}
    ~RecordsPagesTest() override {
        if (window) {
            EXPECT_TRUE(test_support::wait_until([this] { return !window->has_running_work(); }));
        }
    }

    void open_window() {
        ManagerWindowServices services;
        services.notifier = notifier;
        services.dialogs = std::make_shared<NoDialogs>();
        services.ui_settings = std::make_shared<RecordsPagesTestNoSettings>();
        services.geometry_settings = &geometry;
        services.manager_factory = [this](storage::DataRepository& repo) {
            auto manager = make_window_manager(repo);
            // The stand-in takes the place of the Dukascopy provider the manager ships.
            (void)manager->provider_registry().unregister("dukascopy");
            manager->provider_registry().register_provider(dukascopy);
            return manager;
        };
        window = std::make_unique<MarketDataManagerDialog>(
            &repository, nullptr, [] { return QStringLiteral("UTC"); },
            std::make_shared<ProviderCredentialLifecycleStore>(temp.path() / "credentials.dpapi"),
            QStringLiteral("USD"), std::move(services));
    }
    void write_pair(const std::string& pair) {
        fakes::write_pair_ticks(ticks() / (pair + "_2024-03-04_2024-03-05_ticks.vaza"), pair, REPLAY_START,
                                fakes::ns_of(REPLAY_END));
    }
    void write_candles(const std::string& symbol) {
        std::vector<storage::CandleFileRow> rows;
        for (int minute = 0; minute < 3; ++minute) {
            storage::CandleFileRow row;
            row.time = "2024-01-02 00:0" + std::to_string(minute) + ":00";
            row.open = "1.1000";
            row.high = "1.1010";
            row.low = "1.0990";
            row.close = "1.1005";
            row.volume = "5";
            rows.push_back(row);
        }
        test_support::write_candle_file(candles() / (symbol + "_2024-01-02_2024-01-02_M1.csv"), rows);
    }
    [[nodiscard]] static QString cell(const QTableWidget* table, int row, int column) {
        const QTableWidgetItem* item = table->item(row, column);
        return item != nullptr ? item->text() : QString();
    }
    [[nodiscard]] QPushButton* action(int row) const {
        return qobject_cast<QPushButton*>(window->repair_table->cellWidget(row, 5));
    }
    [[nodiscard]] QProgressDialog* busy_dialog() const {
        for (auto* dialog : window->findChildren<QProgressDialog*>()) {
            if (dialog->windowTitle() == "Prepare Forex Conversion" && dialog->isVisible()) return dialog;
        }
        return nullptr;
    }
    //! The current conversion-pack trace, one JSON object a line.
    [[nodiscard]] std::vector<core::Json> trace_lines() const {
        const fs::path logs = repository.user_data_manager().get_logs_directory();
        const core::Json pointer =
            core::read_json_file(logs / std::string(instruments::FxcpNativeTrace::POINTER_FILE_NAME));
        std::ifstream in(pointer.at("trace_path").get<std::string>());
        std::vector<core::Json> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(core::parse_json(line));
        return lines;
    }

    QSettings geometry;
    std::shared_ptr<RecordsPagesTestRecordingNotifier> notifier = std::make_shared<RecordsPagesTestRecordingNotifier>();
    std::shared_ptr<fakes::FakeDukascopyProvider> dukascopy = std::make_shared<fakes::FakeDukascopyProvider>();
    std::unique_ptr<MarketDataManagerDialog> window;
};

TEST_F(RecordsPagesTest, VerificationHistoryStatisticsAndDiagnosticsFollowTheLibrary) {
    write_candles("EURUSD");
    open_window();
    const QStringList titles{"Verification", "Repair", "Execution History", "Statistics", "Diagnostics"};
    for (int tab = 4; tab <= 8; ++tab) {
        QStringList found;
        for (auto* label : window->tabs->widget(tab)->findChildren<QLabel*>()) {
            if (label->objectName() == "StartupSectionTitle") found << label->text();
        }
        EXPECT_EQ(found, QStringList{titles[tab - 4]}) << tab;
    }
    for (QTableWidget* table : {window->verification_table, window->repair_table, window->execution_history_table,
                                window->diagnostics_table}) {
        EXPECT_EQ(table->objectName(), "DataManagerTable");
    }
    EXPECT_TRUE(window->verification_table->isHidden());
    EXPECT_EQ(window->verification_empty_state->text(), "No verification results yet.");
    EXPECT_TRUE(window->execution_history_table->isHidden());
    EXPECT_FALSE(window->execute_repair_button->isEnabled());
    ASSERT_EQ(window->statistics_cards.size(), 12U);
    EXPECT_EQ(window->statistics_cards.at("dataset_count").value->text(), "1");
    EXPECT_NE(window->statistics_cards.at("coverage").value->text(), "Unknown");  // EURUSD is selected
    EXPECT_EQ(window->diagnostics_table->rowCount(), 9);
    EXPECT_EQ(cell(window->diagnostics_table, 5, 1), "Storage connected.");

    // Verified twice from the Verification tab: one row, the latest result. The
    // first time nothing is chosen there, so the browser's dataset is verified
    // once the trader agrees; the second time its row is chosen in the table.
    notifier->answer = true;
    window->run_verification_button->click();
    ASSERT_EQ(notifier->boxes.size(), 2U);
    EXPECT_EQ(notifier->boxes[0].kind, "question");
    ASSERT_EQ(window->verification_table->rowCount(), 1);
    window->verification_table->selectRow(0);
    window->run_verification_button->click();
    ASSERT_EQ(notifier->boxes.size(), 3U);
    ASSERT_EQ(window->verification_table->rowCount(), 1);
    EXPECT_FALSE(window->verification_table->isHidden());
    EXPECT_TRUE(cell(window->verification_table, 0, 0).endsWith(QString::fromUtf8(" \u2022 EURUSD \u2022 M1")));
    const QString dataset_id = window->verification_table->item(0, 0)->data(Qt::UserRole).toString();
    EXPECT_EQ(window->verification_table->item(0, 0)->toolTip(), "Internal dataset ID: " + dataset_id);
    EXPECT_EQ(cell(window->diagnostics_table, 3, 1), "1 verification result(s).");

    // Deleting the dataset drops its result at the next library refresh.
    for (const auto& file : fs::directory_iterator(candles())) fs::remove(file.path());
    window->refresh_symbols();
    EXPECT_TRUE(window->verification_table->isHidden());
    EXPECT_EQ(window->statistics_cards.at("recently_updated").value->text(), "Never");
    EXPECT_EQ(window->statistics_cards.at("largest_dataset").value->text(), "None");
}

TEST_F(RecordsPagesTest, RunVerificationWithNothingSelectedSaysWhatItNeeds) {
    open_window();
    ASSERT_TRUE(window->selected_symbol().isEmpty());
    window->run_verification_button->click();
    ASSERT_EQ(notifier->boxes.size(), 1U);
    EXPECT_EQ(notifier->boxes[0].title, "Verification");
    EXPECT_EQ(notifier->boxes[0].text, "Select a dataset or symbol to verify.");
    EXPECT_TRUE(window->verification_table->isHidden());
}

TEST_F(RecordsPagesTest, PrepareForexConversionUsesTheOnlyConversionIssueAndClearsIt) {
    write_pair("EURUSD");
    write_pair("EURGBP");
    open_window();
    window->tabs->setCurrentIndex(5);
    // EURUSD needs nothing in a USD account; EURGBP needs GBPUSD.
    ASSERT_EQ(window->repair_issues().size(), 1U);
    EXPECT_EQ(cell(window->repair_table, 0, 0), QString::fromUtf8("EURGBP \u2014 Tick Data"));
    EXPECT_EQ(cell(window->repair_table, 0, 1), "Missing Forex conversion coverage");
    EXPECT_EQ(cell(window->repair_table, 0, 2), QString::fromUtf8("2024-03-04 \u2192 2024-03-05"));
    EXPECT_TRUE(cell(window->repair_table, 0, 3).startsWith("Account USD; GBP"));
    EXPECT_TRUE(cell(window->repair_table, 0, 3).contains("missing: GBPUSD 2024-03-04"));
    EXPECT_EQ(cell(window->repair_table, 0, 4), "Conversion preparation required");
    ASSERT_NE(action(0), nullptr);
    EXPECT_EQ(action(0)->text(), "Prepare Conversion");
    EXPECT_TRUE(action(0)->isEnabled());

    // The discovery began its own trace and recorded the forex tick entries after the catalogue refresh.
    const std::vector<core::Json> lines = trace_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].at("details").at("source"), "Historical Data Manager Repair Refresh");
    const auto refreshed = std::find_if(lines.begin(), lines.end(), [](const core::Json& line) {
        return line.at("stage") == "Post-Catalogue Refresh";
    });
    ASSERT_NE(refreshed, lines.end());
    EXPECT_EQ(refreshed->at("details").at("datasets").size(), 2U);
    EXPECT_EQ(refreshed->at("details")
                  .at("datasets")[0]
                  .at("coverage_start")
                  .at("normalized_utc")
                  .get<std::string>()
                  .rfind("2024-03-04", 0),
              0U);

    ASSERT_EQ(window->repair_table->currentRow(), -1);
    window->prepare_conversion_button->click();
    ASSERT_NE(busy_dialog(), nullptr);
    EXPECT_EQ(busy_dialog()->labelText(),
              QString::fromUtf8("Primary dataset: EURGBP \u2014 Tick Data\nAccount currency: USD\nResolving and "
                                "preparing the required historical conversion route..."));
    EXPECT_TRUE(window->has_running_work());
    ASSERT_TRUE(test_support::wait_until([&] { return notifier->has("Forex Conversion Ready"); }));
    EXPECT_NE(notifier->boxes.back().text.find("Required conversion: GBP \u2192 USD; source: GBPUSD (direct)"),
              std::string::npos)
        << notifier->boxes.back().text;
    EXPECT_NE(notifier->boxes.back().text.find("Prepared 1 missing interval(s)"), std::string::npos);
    ASSERT_TRUE(test_support::wait_until([&] { return !window->has_running_work(); }));
    EXPECT_EQ(busy_dialog(), nullptr);
    EXPECT_EQ(dukascopy->downloads, 1);
    // The library refresh after the box rediscovered: nothing left to repair.
    EXPECT_TRUE(window->repair_issues().empty());
    EXPECT_TRUE(window->repair_table->isHidden());
    EXPECT_EQ(window->repair_empty_state->text(), "No repairable dataset problems detected.");
}

TEST_F(RecordsPagesTest, AFailedPreparationOffersRetryAndAVanishedDatasetIsRediscovered) {
    write_pair("EURGBP");
    write_pair("EURJPY");
    dukascopy->fail = true;
    open_window();
    window->refresh_repair_discovery();
    ASSERT_EQ(window->repair_issues().size(), 2U);
    // Two conversion issues and no selection: the user is asked to choose.
    window->prepare_conversion_button->click();
    ASSERT_EQ(notifier->boxes.size(), 1U);
    EXPECT_EQ(notifier->boxes[0].text, "Select a conversion issue inside Repair first.");
    EXPECT_FALSE(window->has_running_work());

    action(0)->click();
    ASSERT_TRUE(test_support::wait_until([&] { return notifier->has("Forex Conversion Incomplete"); }));
    const std::string& failure = notifier->boxes.back().text;
    EXPECT_NE(failure.find("Status: Failed\n\n\u2022 "), std::string::npos) << failure;
    EXPECT_NE(failure.find("Dukascopy refused the request."), std::string::npos) << failure;
    EXPECT_NE(failure.find("do not redownload the primary dataset."), std::string::npos);
    ASSERT_TRUE(test_support::wait_until([&] { return !window->has_running_work(); }));
    ASSERT_EQ(window->repair_issues().size(), 2U);
    EXPECT_EQ(action(0)->text(), "Retry");
    EXPECT_TRUE(cell(window->repair_table, 0, 4).startsWith("Preparation failed: "));
    EXPECT_EQ(window->repair_table->item(0, 4)->toolTip(), action(0)->toolTip());

    // The dataset behind a shown row goes: a warning, then a fresh discovery.
    fs::remove(ticks() / "EURGBP_2024-03-04_2024-03-05_ticks.vaza");
    (void)window->manager().refresh_catalog_from_repository();
    notifier->boxes.clear();
    action(0)->click();
    ASSERT_EQ(notifier->boxes.size(), 1U);
    EXPECT_EQ(notifier->boxes[0].kind, "warning");
    EXPECT_EQ(notifier->boxes[0].title, "Repair");
    EXPECT_EQ(notifier->boxes[0].text, "The dataset catalogue changed. Refresh Repair and try again.");
    ASSERT_EQ(window->repair_issues().size(), 1U);
    EXPECT_EQ(window->repair_issues()[0].dataset_name, "EURJPY \u2014 Tick Data");
}

TEST_F(RecordsPagesTest, RowActionsVerifyOrPreviewAndOnlyForexPairsWithCoverageArePrepared) {
    write_candles("RELIANCE");
    open_window();
    const std::vector<HistoricalDatasetMetadata> datasets = window->manager().datasets();
    ASSERT_EQ(datasets.size(), 1U);
    RepairIssue issue;
    issue.issue_id = datasets[0].dataset_id + ":integrity";
    issue.dataset_id = datasets[0].dataset_id;
    issue.dataset_name = "RELIANCE \u2014 Candle Data";
    issue.action = "verify_dataset";
    window->execute_repair_issue(issue);
    ASSERT_EQ(notifier->boxes.size(), 1U);
    EXPECT_EQ(notifier->boxes[0].title, "Verification Complete");
    EXPECT_EQ(notifier->boxes[0].text.rfind("RELIANCE \u2014 Candle Data: ", 0), 0U) << notifier->boxes[0].text;
    EXPECT_EQ(window->verification_table->rowCount(), 1);

    // A covered dataset has nothing to plan; nothing is downloaded from here.
    issue.action = "repair_missing_data";
    window->execute_repair_issue(issue);
    ASSERT_EQ(notifier->boxes.size(), 2U);
    EXPECT_EQ(notifier->boxes[1].title, "Repair Plan");
    EXPECT_EQ(notifier->boxes[1].text, "Dataset: RELIANCE \u2014 Candle Data\nPlanned requests: 0\nExecutable: "
                                       "No\n\nNo missing ranges were planned.");
    HistoricalDatasetMetadata unbounded = datasets[0];
    unbounded.coverage.end_datetime.reset();
    window->preview_repair_plan(unbounded);
    EXPECT_EQ(notifier->boxes.back().text,
              "The selected dataset does not contain enough coverage metadata to build a repair plan.");

    // Not a forex pair, or a pair without a coverage range: a box and no worker.
    window->prepare_forex_conversion_for_dataset(datasets[0]);
    EXPECT_EQ(notifier->boxes.back().text, "The selected dataset is not a Forex currency pair.");
    HistoricalDatasetMetadata pair = datasets[0];
    pair.symbol_id = "EURGBP";
    pair.market_id = "forex";
    pair.coverage.start_datetime.reset();
    window->prepare_forex_conversion_for_dataset(pair);
    EXPECT_EQ(notifier->boxes.back().text, "The selected dataset has no usable coverage range.");
    EXPECT_FALSE(window->has_running_work());
    EXPECT_EQ(dukascopy->downloads, 0);
}

TEST_F(RecordsPagesTest, AnExchangeClosureIsNoGapForRepairAndStatisticsAlike) {
    // MSFT daily bars around 11 September 2001, when the US exchanges stayed
    // shut for four sessions, with the segments an earlier listing recorded.
    const std::string stem = "MSFT_2001-09-05_2001-09-19_D1";
    test_support::write_candle_file(candles() / (stem + ".csv"),
                                    test_support::daily_rows({"2001-09-05", "2001-09-06", "2001-09-07", "2001-09-10",
                                                              "2001-09-17", "2001-09-18", "2001-09-19"},
                                                             "55.00", "56.00", "54.00", "55.50"));
    storage::testing::write_file(
        metadata_of(stem),
        R"({"symbol": "MSFT", "dataset_type": "candle", "timeframe": "D1", "provider": "yahoo_finance",
            "market_id": "us_stocks", "exchange_id": "nasdaq", "start_date": "2001-09-05", "end_date": "2001-09-19",
            "volume_semantics": "exchange_volume",
            "coverage_segments": [{"start_date": "2001-09-05", "end_date": "2001-09-10"},
                                  {"start_date": "2001-09-17", "end_date": "2001-09-19"}]})");
    open_window();
    window->resize(1280, 720);
    window->show();
    QTabBar* bar = window->tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(5).center());
    ASSERT_EQ(window->tabs->currentIndex(), 5);
    for (int row = 0; row < window->repair_table->rowCount(); ++row) {
        ADD_FAILURE() << cell(window->repair_table, row, 0).toStdString() << ": "
                      << cell(window->repair_table, row, 1).toStdString() << " "
                      << cell(window->repair_table, row, 3).toStdString();
    }
    EXPECT_EQ(window->repair_empty_state->text(), "No repairable dataset problems detected.");
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(7).center());
    ASSERT_EQ(window->selected_symbol(), "MSFT");
    EXPECT_EQ(window->statistics_cards.at("coverage").value->text(), "Complete");
}

TEST_F(RecordsPagesTest, AClosingWindowWaitsForAPreparationAndStillShowsItsBox) {
    write_pair("EURGBP");
    std::atomic<bool> release{false};
    dukascopy->before_download = [&] {
        while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    open_window();
    window->show();
    window->refresh_repair_discovery();
    ASSERT_EQ(window->repair_issues().size(), 1U);
    action(0)->click();
    ASSERT_TRUE(window->has_running_work());

    window->close();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->closing_for_shutdown());
    QTest::qWait(200);
    EXPECT_TRUE(window->isVisible());  // not cancelled: the close keeps waiting

    release = true;
    ASSERT_TRUE(test_support::wait_until([&] { return notifier->has("Forex Conversion Ready"); }));
    EXPECT_TRUE(test_support::wait_until([&] { return !window->isVisible(); }));
    EXPECT_FALSE(window->has_running_work());
}

}  // namespace
}  // namespace tav::providers::ui
