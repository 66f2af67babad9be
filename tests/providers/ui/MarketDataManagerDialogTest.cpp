// The Historical Data Manager window over a real repository in a temporary
// workspace: the frame (tabs, header cards, breakpoints), the Dataset
// Browser's rows, panel and actions, the preferences, re-entry through the
// controller and closing while a download runs. Boxes and inputs are scripted.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QThread>
#include <atomic>
#include <deque>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "core/EnumText.hpp"
#include "providers/historical_data_manager/HistoricalDataManager.hpp"
#include "providers/market_data_library/ManagerWindowText.hpp"
#include "providers/provider_credential_lifecycle/ProviderCredentialLifecycleStore.hpp"
#include "providers/ui/HistoricalDataManagerController.hpp"
#include "providers/ui/ManagerPrompts.hpp"
#include "providers/ui/MarketDataManagerDialog.hpp"
#include "storage/RepositoryFixture.hpp"
#include "support/CandleFile.hpp"
#include "support/EventLoopWait.hpp"
#include "support/SmallFullDisk.hpp"
#include "ui/SettingsBackend.hpp"

namespace tav::providers::ui {
namespace {

namespace fs = std::filesystem;

class MemorySettings final : public tav::ui::SettingsBackend {
public:
    [[nodiscard]] QVariant value(const QString& key) const override {
        const auto found = values.find(key);
        return found == values.end() ? QVariant() : found->second;
    }
    void set_value(const QString& key, const QVariant& value) override { values[key] = value; }
    void clear() override { values.clear(); }
    void sync() override { ++syncs; }
    std::map<QString, QVariant> values;
    int syncs = 0;
};

struct Box {
    std::string kind;
    std::string title;
    std::string text;
};

class ScriptedNotifier final : public Notifier {
public:
    void information(QWidget*, const QString& title, const QString& text) override { add("information", title, text); }
    void warning(QWidget*, const QString& title, const QString& text) override { add("warning", title, text); }
    void critical(QWidget*, const QString& title, const QString& text) override { add("critical", title, text); }
    bool question_yes_no(QWidget*, const QString& title, const QString& text) override {
        add("question", title, text);
        const bool answer = !answers.empty() && answers.front();
        if (!answers.empty()) answers.pop_front();
        return answer;
    }
    void add(const char* kind, const QString& title, const QString& text) {
        boxes.push_back({kind, title.toStdString(), text.toStdString()});
    }
    std::vector<Box> boxes;
    std::deque<bool> answers;
};

class ScriptedDialogs final : public DialogDriver {
public:
    std::optional<QString> text_input(QWidget*, const QString&, const QString&) override {
        if (texts.empty()) return std::nullopt;
        auto text = texts.front();
        texts.pop_front();
        return text;
    }
    int run_dialog(QDialog& dialog) override { return on_dialog ? on_dialog(dialog) : QDialog::Rejected; }
    std::deque<std::optional<QString>> texts;
    std::function<int(QDialog&)> on_dialog;
};

void write_candles(const fs::path& path) {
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
    test_support::write_candle_file(path, rows);
}

class ManagerWindowTest : public storage::testing::RepositoryTest {
protected:
    ManagerWindowTest() : geometry(QString::fromStdString((temp.path() / "geometry.ini").string()), QSettings::IniFormat) {
        store = std::make_shared<ProviderCredentialLifecycleStore>(temp.path() / "credentials.dpapi");
    }

    ManagerWindowServices services() {
        ManagerWindowServices out;
        out.notifier = notifier;
        out.dialogs = dialogs;
        out.ui_settings = settings;
        out.geometry_settings = &geometry;
        return out;
    }
    std::unique_ptr<MarketDataManagerDialog> make_window(const QString& currency = QStringLiteral("USD")) {
        auto window = std::make_unique<MarketDataManagerDialog>(
            &repository, nullptr, [] { return QStringLiteral("UTC"); }, store, currency, services());
        QObject::connect(window.get(), &MarketDataManagerDialog::library_changed, [this] { ++library_changes; });
        return window;
    }
    HistoricalDataManagerController::DialogFactory factory() {
        return [this](storage::DataRepository& repo, QWidget* parent, ReplayTimezoneProvider zone,
                      const QString& currency) {
            return new MarketDataManagerDialog(&repo, parent, std::move(zone), store, currency, services());
        };
    }
    static QString cell(const MarketDataManagerDialog& window, int row, int column) {
        const QTableWidgetItem* item = window.symbol_table->item(row, column);
        return item != nullptr ? item->text() : QString();
    }
    static QStringList items(const QComboBox& combo) {
        QStringList out;
        for (int i = 0; i < combo.count(); ++i) out << combo.itemText(i);
        return out;
    }
    [[nodiscard]] std::vector<std::string> titles() const {
        std::vector<std::string> out;
        for (const auto& box : notifier->boxes) out.push_back(box.title + ": " + box.text);
        return out;
    }

    std::shared_ptr<ScriptedNotifier> notifier = std::make_shared<ScriptedNotifier>();
    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
    std::shared_ptr<MemorySettings> settings = std::make_shared<MemorySettings>();
    std::shared_ptr<ProviderCredentialLifecycleStore> store;
    QSettings geometry;
    int library_changes = 0;
};

TEST_F(ManagerWindowTest, FrameHasItsTitleNineTabsAndWidthDependentCards) {
    auto window = make_window(QStringLiteral("  inr "));
    EXPECT_EQ(window->objectName(), "HistoricalDataManager");
    EXPECT_EQ(window->windowTitle(), "Historical Data Manager");
    EXPECT_TRUE(window->isModal());
    const QStringList expected{"Dataset Browser", "Provider Manager", "Downloads",  "Imports",    "Verification",
                               "Repair",          "Execution History", "Statistics", "Diagnostics"};
    QStringList tabs;
    for (int i = 0; i < window->tabs->count(); ++i) tabs << window->tabs->tabText(i);
    EXPECT_EQ(tabs, expected);
    EXPECT_EQ(window->repair_account_currency(), "INR");
    window->set_repair_account_currency(QString());
    EXPECT_EQ(window->repair_account_currency(), "USD");

    ASSERT_EQ(window->header_cards.size(), 4U);
    EXPECT_TRUE(window->header_cards[2].frame->isHidden());
    EXPECT_TRUE(window->header_cards[3].frame->isHidden());
    window->apply_adaptive_breakpoint(QStringLiteral("ultrawide"));
    EXPECT_FALSE(window->header_cards[2].frame->isHidden());
    EXPECT_FALSE(window->header_cards[3].frame->isHidden());
    window->apply_adaptive_breakpoint(QStringLiteral("large"));
    EXPECT_TRUE(window->header_cards[2].frame->isHidden());
    EXPECT_TRUE(window->header_cards[3].frame->isHidden());
    EXPECT_FALSE(window->header_cards[0].frame->isHidden());
}

TEST_F(ManagerWindowTest, AnEmptyLibraryOffersOnlyRegistering) {
    auto window = make_window();
    EXPECT_EQ(window->browser_status->text(), "Showing 0 of 0 dataset rows with no active filters.");
    EXPECT_EQ(window->browser_empty_state->text(),
              "No datasets are available yet. Register a symbol, download history, or import a dataset to populate "
              "the catalog.");
    EXPECT_TRUE(window->symbol_table->isHidden());
    EXPECT_EQ(window->coverage_context->text(), "No symbol selected");
    EXPECT_EQ(window->selected_name->text(), "Not Available");
    EXPECT_EQ(window->info_values.at("Coverage")->text(), "No Coverage");
    EXPECT_TRUE(window->register_symbol_button->isEnabled());
    for (QPushButton* action : {window->download_button, window->update_button, window->verify_button,
                                window->delete_button, window->details_button}) {
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
    }
    EXPECT_EQ(window->header_cards[3].value->text(), "Never");
}

TEST_F(ManagerWindowTest, RegisteringASymbolListsItAsRegistered) {
    auto window = make_window();
    dialogs->texts = {QStringLiteral("x"), std::nullopt, QStringLiteral(" eur/usd ")};
    window->register_symbol_button->click();
    EXPECT_EQ(titles(), (std::vector<std::string>{"Add Custom Symbol: Use 2-32 letters or numbers for the symbol."}));
    window->register_symbol_button->click();  // cancelled
    EXPECT_EQ(library_changes, 0);
    window->register_symbol_button->click();
    EXPECT_EQ(library_changes, 1);
    EXPECT_EQ(repository.custom_symbols(), (std::vector<std::string>{"EURUSD"}));

    ASSERT_EQ(window->symbol_table->rowCount(), 1);
    EXPECT_EQ(cell(*window, 0, 0), "EURUSD");
    EXPECT_EQ(cell(*window, 0, 1), "Provider Selected At Download");
    EXPECT_EQ(cell(*window, 0, 5), "Select During Download");
    EXPECT_EQ(cell(*window, 0, 6), "No Coverage");
    EXPECT_EQ(cell(*window, 0, 7), "0 B");
    EXPECT_EQ(cell(*window, 0, 8), "Registered");
    EXPECT_EQ(cell(*window, 0, 9), "Never");
    EXPECT_EQ(window->selected_symbol(), "EURUSD");
    EXPECT_EQ(window->coverage_context->text(), "EURUSD - Registered");
    EXPECT_TRUE(window->download_button->isEnabled());
    EXPECT_TRUE(window->delete_button->isEnabled());
    EXPECT_FALSE(window->update_button->isEnabled());
    EXPECT_FALSE(window->verify_button->isEnabled());
    EXPECT_FALSE(window->details_button->isEnabled());
    EXPECT_TRUE(items(*window->status_filter).contains("Registered"));
    EXPECT_EQ(window->browser_title->text(), "Dataset Browser (1 symbols / 0 datasets)");

    window->provider_filter->setCurrentText(QStringLiteral("All Providers"));
    window->search_edit->setText(QStringLiteral("  FOREX "));
    EXPECT_EQ(window->symbol_table->rowCount(), 1);
    EXPECT_EQ(window->browser_status->text(), "Showing 1 of 1 dataset row with search 'FOREX'.");
    window->search_edit->setText(QStringLiteral("nifty"));
    EXPECT_EQ(window->browser_empty_state->text(),
              "No datasets match the active filters. Clear search, reset filters, or choose another "
              "market/provider/status.");
    EXPECT_EQ(window->selected_symbol(), "EURUSD");
    // The Selected Dataset panel shows no row the filters hide, and waits for them to let it back.
    EXPECT_EQ(window->coverage_context->text(), "No symbol selected");
    EXPECT_TRUE(window->coverage_details->text().contains("see EURUSD again"))
        << window->coverage_details->text().toStdString();
    EXPECT_FALSE(window->download_button->isEnabled());
    window->reset_filters_button->click();
    EXPECT_EQ(window->search_edit->text(), "");
    EXPECT_EQ(window->symbol_table->rowCount(), 1);
    EXPECT_EQ(window->coverage_context->text(), "EURUSD - Registered");
}

TEST_F(ManagerWindowTest, DeleteRemovesARegisteredSymbolOrOnlyTheDownloadedData) {
    repository.add_symbol("EURUSD");
    repository.add_symbol("USDJPY");
    const fs::path candle = candles() / "USDJPY_2024-01-02_2024-01-02_M1.csv";
    write_candles(candle);
    auto window = make_window();
    ASSERT_EQ(window->symbol_table->rowCount(), 2);

    window->delete_symbol(QStringLiteral("GBPUSD"));
    window->delete_symbol(QStringLiteral("eurusd"));
    EXPECT_EQ(repository.custom_symbols(), (std::vector<std::string>{"USDJPY"}));
    notifier->answers = {false, true};
    window->delete_symbol(QStringLiteral("USDJPY"));
    EXPECT_TRUE(fs::exists(candle));
    window->delete_symbol(QStringLiteral("USDJPY"));
    EXPECT_FALSE(fs::exists(candle));
    const std::string question =
        "Delete Downloaded Data: USDJPY has downloaded historical data.\n\nDelete the downloaded data? The registered "
        "symbol will be kept.";
    EXPECT_EQ(titles(), (std::vector<std::string>{"Delete: GBPUSD is not a registered symbol.",
                                                  "Symbol Removed: Removed registered symbol EURUSD.", question,
                                                  question,
                                                  "Data Deleted: Removed 1 file(s) for USDJPY. The registered symbol "
                                                  "was kept."}));
    EXPECT_EQ(library_changes, 2);
    ASSERT_EQ(window->symbol_table->rowCount(), 1);
    EXPECT_EQ(cell(*window, 0, 8), "Registered");
    EXPECT_EQ(repository.custom_symbols(), (std::vector<std::string>{"USDJPY"}));
}

//! Makes `folder` refuse the removal of its entries, even for the superuser.
bool make_undeletable(const fs::path& folder, bool on) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    if (on && !done) {
        ::chmod(folder.c_str(), 0555);
        done = ::access(folder.c_str(), W_OK) != 0;
    }
    return done;
}

TEST_F(ManagerWindowTest, AFailedDeleteIsReportedAndTheLibraryReloaded) {
    const fs::path candle = candles() / "USDJPY_2024-01-02_2024-01-02_M1.csv";
    write_candles(candle);
    auto window = make_window();
    if (!make_undeletable(candles(), true)) {
        GTEST_SKIP() << "this file system cannot refuse a removal";
    }
    notifier->answers = {true};
    window->delete_symbol(QStringLiteral("USDJPY"));
    make_undeletable(candles(), false);
    ::chmod(candles().c_str(), 0755);
    ASSERT_EQ(notifier->boxes.size(), 2U);
    EXPECT_EQ(notifier->boxes[1].kind, "critical");
    EXPECT_EQ(notifier->boxes[1].title, "Delete Failed");
    EXPECT_NE(notifier->boxes[1].text.find("Could not delete"), std::string::npos);
    EXPECT_EQ(library_changes, 1);
    EXPECT_EQ(window->symbol_table->rowCount(), 1);
}

TEST_F(ManagerWindowTest, VerifyReportsTheSelectedDatasetAndKeepsItsResult) {
    write_candles(candles() / "EURUSD_2024-01-02_2024-01-02_M1.csv");
    auto window = make_window();
    ASSERT_EQ(window->symbol_table->rowCount(), 1);
    const auto entry = window->selected_manager_dataset();
    ASSERT_TRUE(entry.has_value());
    EXPECT_TRUE(window->verify_button->isEnabled());
    window->verify_button->click();
    ASSERT_EQ(notifier->boxes.size(), 1U);
    const auto result = window->manager().latest_verification(entry->dataset_id);
    ASSERT_TRUE(result.has_value());
    const std::string name = entry->dataset_name.empty() ? entry->symbol_id : entry->dataset_name;
    if (result->status == VerificationStatus::FAILED) {
        EXPECT_EQ(notifier->boxes[0].title, "Verification Failed");
        EXPECT_EQ(notifier->boxes[0].text, name + " failed verification.");
    } else {
        EXPECT_EQ(notifier->boxes[0].title, "Verification Complete");
        EXPECT_EQ(notifier->boxes[0].text,
                  name + " verification status: " + status_text(core::enum_text(result->status)) + ".");
    }
    EXPECT_EQ(window->info_values.at("Download Status")->text(), "Downloaded");
}

TEST_F(ManagerWindowTest, DetailsListTheSymbolsFilesAndMarkARemovedOneMissing) {
    write_candles(candles() / "EURUSD_2024-01-02_2024-01-02_M1.csv");
    const fs::path second = candles() / "EURUSD_2024-01-02_2024-01-02_M5.csv";
    write_candles(second);
    auto window = make_window();
    fs::remove(second);
    QStringList seen;
    QString title;
    dialogs->on_dialog = [&](QDialog& dialog) {
        title = dialog.windowTitle();
        auto* table = dialog.findChild<QTableWidget*>();
        for (int row = 0; table != nullptr && row < table->rowCount(); ++row) {
            seen << table->item(row, 1)->text() + " " + table->item(row, 5)->text() + " " + table->item(row, 6)->text();
        }
        return static_cast<int>(QDialog::Accepted);
    };
    window->details_button->click();
    EXPECT_EQ(title, "Dataset Details - EURUSD");
    seen.sort();
    EXPECT_EQ(seen, (QStringList{"M1 CSV Available", "M5 CSV Missing"}));

    fs::remove(candles() / "EURUSD_2024-01-02_2024-01-02_M1.csv");
    window->refresh_symbols();
    window->show_dataset_details();
    EXPECT_EQ(titles().back(), "Dataset Details: No downloaded datasets are available for this symbol.");
}

//! Candles of a symbol with the metadata a download or an import writes.
void write_recorded(const fs::path& candle_folder, const fs::path& metadata_folder, const std::string& stem,
                    const std::string& metadata) {
    write_candles(candle_folder / (stem + ".csv"));
    storage::testing::write_file(metadata_folder / (stem + ".metadata.json"), metadata);
}

TEST_F(ManagerWindowTest, ProvidersMarketsAndExchangesAreShownByTheirNames) {
    const fs::path metadata = workspace / "Config" / "metadata";
    write_recorded(candles(), metadata, "EURUSD_0001-01-01_9999-12-31_M1__dukascopy_canonical",
                   R"({"symbol": "EURUSD", "timeframe": "M1", "provider": "dukascopy", "market_id": "forex",
                       "exchange_id": "forex", "start_date": "2024-01-02", "end_date": "2024-01-02"})");
    write_recorded(candles(), metadata, "EURUSD_2024-01-02_2024-01-02_H1",
                   R"({"symbol": "EURUSD", "timeframe": "H1", "provider": "Dukascopy", "market_id": "forex",
                       "exchange_id": "forex", "start_date": "2024-01-02", "end_date": "2024-01-02"})");
    write_recorded(candles(), metadata, "MSFT_2024-01-02_2024-01-02_D1",
                   R"({"symbol": "MSFT", "timeframe": "D1", "provider": "yahoo_finance_csv",
                       "market_id": "us_stocks", "exchange_id": "nasdaq", "start_date": "2024-01-02",
                       "end_date": "2024-01-02"})");
    write_candles(candles() / "GBPUSD_2024-01-02_2024-01-02_M1.csv");  // copied in by hand
    auto window = make_window();
    window->resize(1280, 720);
    window->show();

    std::map<QString, QString> rows;  // symbol timeframe -> provider | market | exchange
    for (int row = 0; row < window->symbol_table->rowCount(); ++row) {
        rows[cell(*window, row, 4) + " " + cell(*window, row, 5)] =
            cell(*window, row, 1) + " | " + cell(*window, row, 2) + " | " + cell(*window, row, 3);
    }
    EXPECT_EQ(rows, (std::map<QString, QString>{{"EURUSD H1", "Dukascopy | Forex | Forex"},
                                                {"EURUSD M1", "Dukascopy | Forex | Forex"},
                                                {"GBPUSD M1", "Local file | Forex | Forex"},
                                                {"MSFT D1", "Yahoo Finance CSV | US Stocks | NASDAQ"}}));
    EXPECT_EQ(items(*window->provider_filter),
              (QStringList{"All Providers", "Dukascopy", "Local file", "Yahoo Finance CSV"}));
    // The provider filter still finds the rows it names.
    window->provider_filter->setCurrentText(QStringLiteral("Dukascopy"));
    EXPECT_EQ(window->browser_status->text(), "Showing 2 of 4 dataset rows with Dukascopy.");
    // One symbol's panel names each provider once, whatever spelling its files record.
    window->provider_filter->setCurrentText(QStringLiteral("All Providers"));
    window->refresh_symbols(QStringLiteral("EURUSD"));
    window->symbol_table->clearSelection();
    window->update_coverage_panel();
    EXPECT_EQ(window->info_values.at("Provider")->text(), "Dukascopy");
}

TEST_F(ManagerWindowTest, TheSelectedDatasetPanelNamesTheMarketTheLibraryRecords) {
    const fs::path metadata = workspace / "Config" / "metadata";
    write_recorded(candles(), metadata, "EURUSD_2024-01-02_2024-01-02_H1",
                   R"({"symbol": "EURUSD", "timeframe": "H1", "provider": "Dukascopy", "market_id": "forex",
                       "exchange_id": "forex", "start_date": "2024-01-02", "end_date": "2024-01-02"})");
    write_recorded(candles(), metadata, "MSFT_2024-01-02_2024-01-02_D1",
                   R"({"symbol": "MSFT", "timeframe": "D1", "provider": "yahoo_finance_csv",
                       "market_id": "us_stocks", "exchange_id": "nasdaq", "start_date": "2024-01-02",
                       "end_date": "2024-01-02"})");
    {
        // Chosen by the search filter: the panel follows the one row left.
        auto window = make_window();
        window->resize(1280, 720);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->search_edit->setFocus();
        QTest::keyClicks(window->search_edit, QStringLiteral("MSFT"));
        ASSERT_EQ(window->symbol_table->rowCount(), 1);
        EXPECT_EQ(window->info_values.at("Market")->text(), "US Stocks");
        EXPECT_EQ(window->info_values.at("Exchange")->text(), "NASDAQ");
    }
    // Chosen by itself when the window opens on a library of stocks alone.
    fs::remove(candles() / "EURUSD_2024-01-02_2024-01-02_H1.csv");
    auto window = make_window();
    window->resize(1280, 720);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_EQ(window->info_values.at("Market")->text(), "US Stocks");
    // With no row selected the symbol's own summary still names its recorded market.
    window->symbol_table->clearSelection();
    window->update_coverage_panel();
    EXPECT_EQ(window->info_values.at("Market")->text(), "US Stocks");
}

TEST_F(ManagerWindowTest, HiddenColumnsAndFiltersAreRememberedPerMachine) {
    {
        auto window = make_window();
        const QList<QAction*> entries = window->column_menu->actions();
        ASSERT_EQ(entries.size(), 10);
        entries[8]->setChecked(false);
        entries[3]->setChecked(false);
        window->search_edit->setText(QStringLiteral("eur"));
        EXPECT_TRUE(window->symbol_table->isColumnHidden(3));
    }
    EXPECT_EQ(settings->values.at("dataset_browser/hidden_columns").toStringList(), (QStringList{"3", "8"}));
    EXPECT_GT(settings->syncs, 0);
    settings->values["dataset_browser/provider"] = QStringLiteral("zerodha");
    auto window = make_window();
    EXPECT_TRUE(window->symbol_table->isColumnHidden(3));
    EXPECT_TRUE(window->symbol_table->isColumnHidden(8));
    EXPECT_FALSE(window->symbol_table->isColumnHidden(4));
    EXPECT_FALSE(window->column_menu->actions()[8]->isChecked());
    EXPECT_EQ(window->search_edit->text(), "eur");
    EXPECT_EQ(window->provider_filter->currentText(), "All Providers");
}

TEST_F(ManagerWindowTest, ReopeningReusesTheWindowAndRebuildsOnlyAfterALibraryChange) {
    write_candles(candles() / "EURUSD_2024-01-02_2024-01-02_M1.csv");
    HistoricalDataManagerController controller(repository, nullptr, factory());
    MarketDataManagerDialog* window = controller.acquire();
    const std::string id = window->selected_manager_dataset()->dataset_id;
    window->verify_symbol();
    window->tabs->setCurrentIndex(3);

    EXPECT_EQ(controller.acquire(), window);
    EXPECT_EQ(window->tabs->currentIndex(), 0);
    EXPECT_TRUE(window->manager().latest_verification(id).has_value());

    repository.add_symbol("GBPUSD");  // the symbols file changes
    EXPECT_EQ(controller.acquire(), window);
    EXPECT_FALSE(window->manager().latest_verification(id).has_value());
    EXPECT_EQ(window->symbol_table->rowCount(), 2);

    // A callback is connected while it is the current one.
    int calls = 0;
    ManagerOpening opening;
    opening.library_changed_callback = std::make_shared<const std::function<void()>>([&] { ++calls; });
    controller.acquire(opening);
    emit window->library_changed();
    controller.acquire();
    emit window->library_changed();
    EXPECT_EQ(calls, 1);

    window->show();
    EXPECT_EQ(controller.open(), window->result());  // already visible: no second session
    controller.dispose();
    EXPECT_EQ(controller.dialog(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(ManagerWindowTest, ClosingWhileADownloadRunsCancelsItAndClosesOnceItEnds) {
    HistoricalDataManagerController controller(repository, nullptr, factory());
    QPointer<MarketDataManagerDialog> window = controller.acquire();
    window->show();

    std::atomic<bool> cancelled{false};
    std::atomic<bool> release{false};
    QObject operation;
    QThread* thread = QThread::create([&] {
        while (!release.load()) QThread::msleep(2);
    });
    QObject::connect(thread, &QThread::finished, window, [&] { window->finish_download(&operation); });
    window->track_download(&operation, thread, [&] { cancelled = true; });
    thread->start();

    window->close();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(cancelled.load());
    EXPECT_TRUE(window->closing_for_shutdown());

    // Disposing now forgets the window without deleting it; the next window is new.
    controller.dispose();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(window.isNull());
    MarketDataManagerDialog* next = controller.acquire();
    EXPECT_NE(next, window.data());

    release = true;
    EXPECT_TRUE(test_support::wait_until([&] { return window.isNull() || !window->isVisible(); }));
    thread->wait();
    delete thread;
    EXPECT_TRUE(notifier->boxes.empty());
    controller.dispose();
}

using FullDiskWindow = test_support::SmallFullDisk;

TEST_F(FullDiskWindow, AFullDiskKeepsTheLibraryOnShowAndNamesTheDisk) {
    const fs::path root = mount_point / "app";
    storage::DataRepository repository(storage::testing::settings_on(root));
    write_candles(repository.candle_folder() / "EURUSD_2024-01-02_2024-01-02_M1.csv");
    write_candles(repository.candle_folder() / "GBPUSD_2024-01-02_2024-01-02_M1.csv");
    (void)repository.add_symbol("USDJPY");
    const auto notifier = std::make_shared<ScriptedNotifier>();
    ManagerWindowServices services;
    services.notifier = notifier;
    services.dialogs = std::make_shared<ScriptedDialogs>();
    services.ui_settings = std::make_shared<MemorySettings>();
    QSettings geometry(QString::fromStdString((mount_point.parent_path() / "geometry.ini").string()),
                       QSettings::IniFormat);  // beside the disk, not on it
    services.geometry_settings = &geometry;
    fill();

    MarketDataManagerDialog window(&repository, nullptr, [] { return QStringLiteral("UTC"); },
                                   std::make_shared<ProviderCredentialLifecycleStore>(
                                       mount_point.parent_path() / "credentials.dpapi"),
                                   QStringLiteral("USD"), std::move(services));
    window.show();
    EXPECT_EQ(window.header_cards[0].value->text(), "2");
    EXPECT_EQ(window.header_cards[1].value->text(), "3");
    EXPECT_EQ(window.symbol_table->rowCount(), 3);
    EXPECT_TRUE(window.browser_status->text().startsWith(
        "The disk that holds the workspace is full: the library is shown as it is"))
        << window.browser_status->text().toStdString();
    EXPECT_FALSE(window.register_symbol_button->isEnabled());

    // An action that would write says why it cannot.
    window.verify_symbol(QStringLiteral("EURUSD"));
    ASSERT_FALSE(notifier->boxes.empty());
    EXPECT_EQ(notifier->boxes.back().title, "Storage Unavailable");
    EXPECT_EQ(notifier->boxes.back().text,
              "The disk that holds the workspace is full.\n\nFree some space on it, then try again. Nothing in your "
              "library was changed.");
}

}  // namespace
}  // namespace tav::providers::ui
