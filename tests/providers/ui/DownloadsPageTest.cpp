// The Downloads tab over a real repository in a temporary workspace, with a
// scripted forex provider: a download started from the Dataset Browser runs
// on its worker thread and lands in the library; partial, failed and
// cancelled outcomes show their boxes (or none) and follow-up actions; two
// downloads that lose their login wait for one login; a close during a
// download shows no boxes. Boxes and dialogs are scripted.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QMessageBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>

#include "core/Errors.hpp"
#include "providers/historical_data_manager/HistoricalDataManager.hpp"
#include "providers/provider_credential_lifecycle/ProviderCredentialLifecycleStore.hpp"
#include "providers/provider_runtime/ProviderRuntimeError.hpp"
#include "providers/ui/ActiveDownloadRow.hpp"
#include "providers/ui/BrokerConnectionDialog.hpp"
#include "providers/ui/DownloadConfigurationDialog.hpp"
#include "providers/ui/ManagerPrompts.hpp"
#include "providers/ui/MarketDataManagerDialog.hpp"
#include "providers/ui/ScriptedForexProvider.hpp"
#include "storage/RepositoryFixture.hpp"
#include "support/EventLoopWait.hpp"
#include "ui/SettingsBackend.hpp"

namespace tav::providers::ui {
namespace {

using namespace std::chrono_literals;
using providers::testing::forex_candles;
using providers::testing::ScriptedForexProvider;
using test_support::wait_until;

class NoSettings final : public tav::ui::SettingsBackend {
public:
    [[nodiscard]] QVariant value(const QString&) const override { return {}; }
    void set_value(const QString&, const QVariant&) override {}
    void clear() override {}
    void sync() override {}
};

//! Records every box as "title: text"; questions and action boxes answer from queues.
class DownloadNotifier final : public Notifier {
public:
    void information(QWidget*, const QString& title, const QString& text) override { add(title, text); }
    void warning(QWidget*, const QString& title, const QString& text) override { add(title, text); }
    void critical(QWidget*, const QString& title, const QString& text) override { add(title, text); }
    bool question_yes_no(QWidget*, const QString& title, const QString& text) override {
        add(title, text);
        return answer_yes;
    }
    QString choose_action(QWidget*, const ActionMessage& message) override {
        add(message.title, message.text);
        actions.push_back(message);
        if (on_action) on_action();
        if (choices.empty()) return {};
        const QString choice = choices.front();
        choices.pop_front();
        return choice;
    }
    void add(const QString& title, const QString& text) { boxes << title + ": " + text; }
    QStringList boxes;
    std::vector<ActionMessage> actions;
    std::deque<QString> choices;
    std::function<void()> on_action;
    bool answer_yes = true;
};

//! Hands every nested dialog to the test; the configuration dialog is by
//! default answered with 2 January 2024 and Download.
class DownloadDialogs final : public DialogDriver {
public:
    std::optional<QString> text_input(QWidget*, const QString&, const QString&) override { return std::nullopt; }
    int run_dialog(QDialog& dialog) override {
        if (auto* configuration = qobject_cast<DownloadConfigurationDialog*>(&dialog)) {
            ++configurations;
            if (on_configuration) return on_configuration(*configuration);
            return accept_day(*configuration);
        }
        return on_other ? on_other(dialog) : QDialog::Rejected;
    }
    static int accept_day(DownloadConfigurationDialog& dialog) {
        dialog.start_date_edit->setDate(QDate(2024, 1, 2));
        dialog.end_date_edit->setDate(QDate(2024, 1, 2));
        dialog.download_button->click();
        return dialog.result();
    }
    int configurations = 0;
    std::function<int(DownloadConfigurationDialog&)> on_configuration;
    std::function<int(QDialog&)> on_other;
};

class DownloadsPageTest : public storage::testing::RepositoryTest {
protected:
    DownloadsPageTest()
        : geometry(QString::fromStdString((temp.path() / "geometry.ini").string()), QSettings::IniFormat) {
        store = std::make_shared<ProviderCredentialLifecycleStore>(temp.path() / "credentials.dpapi");
        ManagerWindowServices services = feed_services();
        services.notifier = notifier;
        services.dialogs = dialogs;
        (void)repository.add_symbol("EURUSD");
        window = std::make_unique<MarketDataManagerDialog>(&repository, nullptr, [] { return QStringLiteral("UTC"); },
                                                           store, QStringLiteral("USD"), std::move(services));
        QObject::connect(window.get(), &MarketDataManagerDialog::library_changed, [this] { ++library_changes; });
    }
    ~DownloadsPageTest() override {
        release = true;
        EXPECT_TRUE(wait_until([this] { return !window->has_running_work(); }));
    }

    //! The window's services over the scripted feed alone, with Qt's own boxes and dialogs.
    ManagerWindowServices feed_services() {
        ManagerWindowServices services;
        services.ui_settings = std::make_shared<NoSettings>();
        services.geometry_settings = &geometry;
        services.manager_factory = [this](storage::DataRepository& repo) {
            auto registry = std::make_shared<ProviderRegistry>();
            registry->register_provider(provider);
            HistoricalDataManager::Collaborators parts;
            parts.provider_registry = registry;
            parts.repository = &repo;
            return std::make_unique<HistoricalDataManager>(std::move(parts));
        };
        return services;
    }
    //! Selects the symbol in the browser and presses Download.
    void download_from_browser(const QString& symbol = QStringLiteral("EURUSD")) {
        window->refresh_symbols(symbol);
        ASSERT_TRUE(window->download_button->isEnabled());
        window->download_button->click();
    }
    bool wait_until_idle() {
        return wait_until([this] { return !window->has_running_work() && window->download_queue().empty(); });
    }
    //! The worker of the first running download.
    [[nodiscard]] QObject* running_operation() const {
        const auto& active = window->download_queue().active();
        return active.empty() ? nullptr : static_cast<QObject*>(const_cast<void*>(active.front().handle));
    }
    [[nodiscard]] std::vector<std::string> candle_files() const {
        return std::filesystem::exists(candles()) ? names_in(candles()) : std::vector<std::string>{};
    }

    QSettings geometry;
    std::shared_ptr<ProviderCredentialLifecycleStore> store;
    std::shared_ptr<ScriptedForexProvider> provider = std::make_shared<ScriptedForexProvider>();
    std::shared_ptr<DownloadNotifier> notifier = std::make_shared<DownloadNotifier>();
    std::shared_ptr<DownloadDialogs> dialogs = std::make_shared<DownloadDialogs>();
    std::unique_ptr<MarketDataManagerDialog> window;
    int library_changes = 0;
    //! Lets a scripted window that waits go on.
    std::atomic<bool> release{false};
};

TEST_F(DownloadsPageTest, ADownloadFromTheBrowserRunsInTheQueueAndLandsInTheLibrary) {
    ASSERT_EQ(window->tabs->tabText(2), "Downloads");
    ASSERT_EQ(window->queue_panels.size(), 1U);
    const MarketDataManagerDialog::QueuePanel& panel = window->queue_panels.front();
    EXPECT_EQ(panel.frame->objectName(), "RecentContainer");
    EXPECT_FALSE(panel.pause_all->isEnabled());
    EXPECT_FALSE(panel.empty_label->isHidden());
    EXPECT_EQ(window->completed_downloads_panel->objectName(), "RecentContainer");
    EXPECT_EQ(window->downloads_summary->text(),
              "No downloads are running. New downloads appear here with current task, remaining work, progress and "
              "completion status.");

    std::atomic<bool> entered{false};
    provider->step = [&](const HistoricalDataPlan& plan, const ProviderProgressCallback&,
                         const ProviderCancellationToken&) {
        entered = true;
        while (!release.load()) std::this_thread::sleep_for(1ms);
        return forex_candles(plan);
    };
    QStringList offered;
    QString readiness;
    dialogs->on_configuration = [&](DownloadConfigurationDialog& dialog) {
        for (int i = 0; i < dialog.provider_combo->count(); ++i) offered << dialog.provider_combo->itemText(i);
        for (int i = 0; i < dialog.dataset_type_combo->count(); ++i) offered << dialog.dataset_type_combo->itemText(i);
        readiness = dialog.readiness_label->text();
        return DownloadDialogs::accept_day(dialog);
    };
    download_from_browser();
    EXPECT_EQ(offered, (QStringList{"Feed", "Candle Data"}));
    EXPECT_TRUE(readiness.startsWith("Provider ready: Feed. Status: Available. Markets: Forex."));

    // Running: one row, the tab switched, the summary names it.
    ASSERT_TRUE(wait_until([&] { return entered.load(); }));
    EXPECT_EQ(window->tabs->currentIndex(), 2);
    ASSERT_EQ(window->download_queue().active().size(), 1U);
    QObject* operation = running_operation();
    ASSERT_EQ(window->download_rows(operation).size(), 1U);
    EXPECT_EQ(window->download_rows(operation).front()->findChild<QLabel*>("RecentSymbol")->text(),
              "EURUSD - Feed - Candle Data");
    EXPECT_TRUE(panel.empty_label->isHidden());
    EXPECT_EQ(window->downloads_summary->text(),
              "1 active download: EURUSD. Progress rows show current provider task and cancellation controls.");
    EXPECT_TRUE(candle_files().empty());

    release = true;
    ASSERT_TRUE(wait_until_idle());
    EXPECT_TRUE(notifier->boxes.isEmpty()) << notifier->boxes.join('\n').toStdString();
    EXPECT_EQ(library_changes, 1);
    EXPECT_FALSE(panel.empty_label->isHidden());
    EXPECT_TRUE(window->download_rows(operation).empty());
    const QString summary = window->downloads_summary->text();
    EXPECT_TRUE(summary.startsWith("Completed: EURUSD | Feed | Candle Data | 100% | 2.0 KB downloaded | 0 B remaining | "))
        << summary.toStdString();
    EXPECT_TRUE(summary.endsWith(" | repository refreshed and ready for Replay Setup.")) << summary.toStdString();
    ASSERT_EQ(candle_files().size(), 1U);
    EXPECT_TRUE(candle_files().front().starts_with("EURUSD_")) << candle_files().front();
    QStringList completed;
    for (auto* label : window->completed_downloads_panel->findChildren<QLabel*>("RecentSymbol")) {
        completed << label->text();
    }
    EXPECT_EQ(completed, QStringList{"EURUSD - Candle Data | Provider: feed"});
    // Nothing of the empty list lingers beneath the real rows.
    for (auto* label : window->completed_downloads_panel->findChildren<QLabel*>()) {
        EXPECT_NE(label->text(), "No completed downloads.");
    }
    window->refresh_symbols(QStringLiteral("EURUSD"));
    EXPECT_EQ(window->completed_downloads_panel->findChildren<QLabel*>("RecentSymbol").size(), 1);
}

TEST_F(DownloadsPageTest, APartialResultLeavesNoSummaryAndRetryRunsTheSameRequestAgain) {
    std::mutex starts_mutex;
    std::vector<std::int64_t> starts;
    provider->step = [&](const HistoricalDataPlan& plan, const ProviderProgressCallback&,
                         const ProviderCancellationToken&) {
        std::size_t run = 0;
        {
            std::lock_guard lock(starts_mutex);
            starts.push_back(plan.request.start_datetime().epoch_us());
            run = starts.size();
        }
        if (run > 1) return forex_candles(plan);
        return forex_candles(plan, "PARTIAL",
                             {{"acquisition_metrics", {{"requested_required_hours", 1500},
                                                       {"unresolved_required_hours", 7}}}});
    };
    notifier->choices = {QStringLiteral("Retry")};
    download_from_browser();
    ASSERT_TRUE(wait_until([&] { return !notifier->actions.empty(); }));
    ASSERT_TRUE(wait_until([&] {
        std::lock_guard lock(starts_mutex);
        return starts.size() == 2;
    }));
    ASSERT_TRUE(wait_until_idle());

    const ActionMessage& box = notifier->actions.front();
    EXPECT_EQ(box.kind, ActionMessage::Kind::WARNING);
    EXPECT_EQ(box.title, "Download Partially Completed");
    EXPECT_EQ(box.text, "EURUSD partially completed: 1,493 / 1,500 expected trading-hour files acquired.");
    EXPECT_EQ(box.informative_text,
              "7 trading-hour files could not be retrieved. Valid downloaded data was preserved. Retry will request "
              "only the remaining trading coverage.");
    EXPECT_EQ(box.actions, (QStringList{"Open Historical Data Manager", "Retry"}));
    EXPECT_FALSE(box.cancel_button);
    // Retry asks nothing again: it runs the confirmed request of 2 January once more.
    EXPECT_EQ(dialogs->configurations, 1);
    EXPECT_EQ(starts[0], starts[1]);
    EXPECT_EQ(notifier->actions.size(), 1U);
    EXPECT_EQ(candle_files().size(), 1U) << "both runs publish into the one canonical file";
    EXPECT_EQ(library_changes, 2);
    EXPECT_TRUE(window->downloads_summary->text().startsWith("Completed: EURUSD"))
        << window->downloads_summary->text().toStdString();
}

TEST_F(DownloadsPageTest, RetryAfterAFailureOpensTheFormWithTheFailedRequestAndTheFailedRowStays) {
    // Qt's own boxes and dialogs, answered as a hand answers them while they are open.
    window = std::make_unique<MarketDataManagerDialog>(&repository, nullptr, [] { return QStringLiteral("UTC"); },
                                                       store, QStringLiteral("USD"), feed_services());
    std::mutex runs_mutex;
    std::vector<std::pair<std::int64_t, std::int64_t>> runs;
    provider->step = [&](const HistoricalDataPlan& plan, const ProviderProgressCallback&,
                         const ProviderCancellationToken&) {
        std::size_t run = 0;
        {
            std::lock_guard lock(runs_mutex);
            runs.emplace_back(plan.request.start_datetime().epoch_us(), plan.request.end_datetime().epoch_us());
            run = runs.size();
        }
        if (run == 1) throw core::ValueError("No Dukascopy tick data found for EURUSD in the requested range.");
        return forex_candles(plan);
    };
    int forms = 0;
    QString retried_form;
    QString failure_text;
    QTimer hand;
    hand.setInterval(20);
    QObject::connect(&hand, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* form = qobject_cast<DownloadConfigurationDialog*>(modal)) {
            if (++forms == 1) {
                form->provider_combo->setCurrentIndex(0);
                form->timeframe_combo->setCurrentText(QStringLiteral("H1"));
                form->start_date_edit->setDate(QDate(2024, 1, 2));
                form->end_date_edit->setDate(QDate(2024, 1, 3));
            } else {
                retried_form = form->timeframe_combo->currentText() + " " +
                               form->start_date_edit->date().toString(Qt::ISODate) + " " +
                               form->end_date_edit->date().toString(Qt::ISODate);
            }
            QTest::mouseClick(form->download_button, Qt::LeftButton);
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            failure_text = box->windowTitle() + ": " + box->text();
            for (QAbstractButton* button : box->buttons()) {
                if (button->text() == "Retry") QTest::mouseClick(button, Qt::LeftButton);
            }
        }
    });
    hand.start();
    window->show();
    download_from_browser();
    ASSERT_TRUE(wait_until([&] {
        std::lock_guard lock(runs_mutex);
        return runs.size() == 2;
    }));
    ASSERT_TRUE(wait_until_idle());
    hand.stop();

    EXPECT_EQ(failure_text, "Download Failed: No Dukascopy tick data found for EURUSD in the requested range.");
    EXPECT_EQ(forms, 2);
    EXPECT_EQ(retried_form, "H1 2024-01-02 2024-01-03") << "the form opens again with the request that failed";
    EXPECT_EQ(runs[1], runs[0]);
    EXPECT_EQ(candle_files().size(), 1U);
    // The failed download stays in the queue with its reason until the user clears it.
    ASSERT_EQ(window->settled_download_rows().size(), 1U);
    ActiveDownloadRow* failed = window->settled_download_rows().front();
    EXPECT_EQ(failed->stage_label()->text(), "Failed");
    EXPECT_EQ(failed->progress_bar()->text(), "Failed");
    EXPECT_EQ(failed->details_label()->text(), "No Dukascopy tick data found for EURUSD in the requested range.");
    EXPECT_TRUE(failed->isVisibleTo(window.get()));
    window->queue_panels.front().clear_completed->click();
    EXPECT_TRUE(window->settled_download_rows().empty());
}

TEST_F(DownloadsPageTest, ANasdaqShareIsOfferedOnlyProvidersOfItsMarketAndToldWhenNoneServesIt) {
    // The providers the program ships, and a library as imports record it.
    ManagerWindowServices services;
    services.notifier = notifier;
    services.dialogs = dialogs;
    services.ui_settings = std::make_shared<NoSettings>();
    services.geometry_settings = &geometry;
    window = std::make_unique<MarketDataManagerDialog>(&repository, nullptr, [] { return QStringLiteral("UTC"); },
                                                       store, QStringLiteral("USD"), std::move(services));
    for (const auto& [symbol, market, exchange] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"MSFT", "us_stocks", "nasdaq"}, {"RELIANCE", "nse", "nse"}}) {
        const std::string stem = symbol + "_2024-01-02_2024-01-02_D1";
        std::ofstream(candles() / (stem + ".csv"))
            << "time,open,high,low,close,volume\r\n2024-01-02 00:00:00,100,101,99,100.5,1000\r\n";
        storage::testing::write_file(metadata_of(stem), R"({"symbol": ")" + symbol + R"(", "timeframe": "D1",
            "provider": "csv", "market_id": ")" + market + R"(", "exchange_id": ")" + exchange + R"(",
            "start_date": "2024-01-02", "end_date": "2024-01-02"})");
    }
    QStringList offered;
    dialogs->on_configuration = [&](DownloadConfigurationDialog& dialog) {
        for (int i = 0; i < dialog.provider_combo->count(); ++i) offered << dialog.provider_combo->itemText(i);
        return int(QDialog::Rejected);
    };
    download_from_browser(QStringLiteral("MSFT"));
    EXPECT_EQ(dialogs->configurations, 0) << offered.join(", ").toStdString();
    EXPECT_EQ(notifier->boxes, QStringList{"Download Provider: No historical data provider is registered for US Stocks."});

    download_from_browser(QStringLiteral("RELIANCE"));
    EXPECT_EQ(offered, (QStringList{"Zerodha Kite Connect", "Yahoo Finance - Experimental"}));
    EXPECT_TRUE(window->download_queue().empty());
}

TEST_F(DownloadsPageTest, TwoRunningDownloadsEachKeepTheirWholeRowAt1280x720) {
    provider->step = [&](const HistoricalDataPlan& plan, const ProviderProgressCallback&,
                         const ProviderCancellationToken&) {
        while (!release.load()) std::this_thread::sleep_for(1ms);
        return forex_candles(plan);
    };
    (void)repository.add_symbol("GBPUSD");
    // Eight earlier downloads fill the Completed Downloads list below the queue.
    for (const char* symbol : {"AUDUSD", "NZDUSD", "USDCAD", "USDCHF", "USDJPY", "EURGBP", "EURJPY", "GBPJPY"}) {
        const std::string stem = std::string(symbol) + "_2024-01-02_2024-01-02_M1";
        std::ofstream(candles() / (stem + ".csv"))
            << "time,open,high,low,close,volume\r\n2024-01-02 00:00:00,1.1,1.2,1.0,1.15,5\r\n";
        storage::testing::write_file(metadata_of(stem), R"({"provider": "feed", "timeframe": "M1"})");
    }
    window->refresh_symbols(QStringLiteral("EURUSD"));
    window->resize(1280, 720);
    window->show();
    window->download_symbol(QStringLiteral("EURUSD"));
    window->download_symbol(QStringLiteral("GBPUSD"));
    ASSERT_EQ(window->download_queue().active().size(), 2U);
    ASSERT_EQ(window->completed_downloads_panel->findChildren<QFrame*>("RecentRow").size(), 8);
    // The rows settle once the event loop has laid them out, which on a busy
    // machine can take longer than a moment.
    const auto rows_fit = [&] {
        for (const auto& entry : window->download_queue().active()) {
            auto* operation = static_cast<QObject*>(const_cast<void*>(entry.handle));
            for (ActiveDownloadRow* row : window->download_rows(operation)) {
                for (QLabel* label : {row->findChild<QLabel*>("RecentSymbol"), row->stage_label(), row->task_label(),
                                      row->details_label()}) {
                    if (label == nullptr) return true;  // reported below
                    const int needed =
                        label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
                    if (label->height() < needed) return false;
                }
            }
        }
        return true;
    };
    (void)wait_until(rows_fit, 5000);
    if (const char* folder = std::getenv("TAV_WORKSPACE_SHOTS")) {
        window->grab().save(QString::fromUtf8(folder) + "/two_downloads_1280x720.png");
    }
    for (const auto& entry : window->download_queue().active()) {
        auto* operation = static_cast<QObject*>(const_cast<void*>(entry.handle));
        ASSERT_EQ(window->download_rows(operation).size(), 1U);
        ActiveDownloadRow* row = window->download_rows(operation).front();
        SCOPED_TRACE(entry.symbol);
        // Every text line at its full height, and the buttons clear of the bar.
        for (QLabel* label : {row->findChild<QLabel*>("RecentSymbol"), row->stage_label(), row->task_label(),
                              row->details_label()}) {
            ASSERT_NE(label, nullptr);
            const int needed =
                label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
            EXPECT_GE(label->height(), needed) << label->text().toStdString();
        }
        const QRect bar = row->progress_bar()->geometry();
        for (QPushButton* button : {row->cancel_button(), row->pause_button()}) {
            const QRect place(button->mapTo(row, QPoint(0, 0)), button->size());
            EXPECT_FALSE(place.intersects(bar)) << button->text().toStdString();
            EXPECT_GE(button->height(), button->sizeHint().height());
        }
    }
    release = true;
    ASSERT_TRUE(wait_until_idle());
}

TEST_F(DownloadsPageTest, FailureBoxesAreTitledByCategoryAndTextAndOfferDiagnostics) {
    struct Case {
        std::function<HistoricalDataResult()> raise;
        const char* title;
        const char* informative;
    };
    const Case cases[] = {
        {[]() -> HistoricalDataResult {
             throw core::ValueError("The broker rejected the request: Expired Access Token.");
         },
         "Provider Authentication Failed",
         "Recovery: check provider authentication, network status, repository storage, then retry or open "
         "Diagnostics."},
        {[]() -> HistoricalDataResult {
             throw ProviderFailure<core::ValueError>(
                 "EURUSD is not currently available from Dukascopy. Refresh the Dukascopy instrument list or choose "
                 "another available symbol/provider.",
                 FailureProperties{.category = std::string("symbol_unavailable")});
         },
         "Symbol Not Available", "Choose another supported symbol or select another available data source."},
    };
    for (const Case& c : cases) {
        notifier->actions.clear();
        notifier->choices = {QStringLiteral("Open Diagnostics")};
        provider->step = [&c](const HistoricalDataPlan&, const ProviderProgressCallback&,
                              const ProviderCancellationToken&) { return c.raise(); };
        window->tabs->setCurrentIndex(0);
        download_from_browser();
        ASSERT_TRUE(wait_until_idle());
        ASSERT_EQ(notifier->actions.size(), 1U) << c.title;
        const ActionMessage& box = notifier->actions.front();
        EXPECT_EQ(box.kind, ActionMessage::Kind::CRITICAL);
        EXPECT_EQ(box.title, c.title);
        EXPECT_EQ(box.informative_text, c.informative);
        EXPECT_EQ(box.actions, (QStringList{"Retry", "Open Diagnostics"}));
        EXPECT_TRUE(box.cancel_button);
        EXPECT_EQ(window->tabs->currentIndex(), 8) << c.title;
    }
    EXPECT_EQ(library_changes, 2) << "every outcome reports a library change";
    EXPECT_TRUE(candle_files().empty());
    EXPECT_EQ(dialogs->configurations, 2);
}

TEST_F(DownloadsPageTest, CancellingShowsCancellingAtOnceKeepsTheBarAndEndsWithoutABox) {
    provider->step = [](const HistoricalDataPlan& plan, const ProviderProgressCallback& progress,
                        const ProviderCancellationToken& token) {
        progress(ProviderProgressEvent{.provider_id = "feed", .message = "Downloading window", .percent = 40.0});
        while (!token.is_cancelled()) std::this_thread::sleep_for(1ms);
        return forex_candles(plan);
    };
    download_from_browser();
    QObject* operation = running_operation();
    ASSERT_EQ(window->download_rows(operation).size(), 1U);
    ActiveDownloadRow* row = window->download_rows(operation).front();
    ASSERT_TRUE(wait_until([&] { return row->last_progress().value("stage", "") == "downloading"; }));
    const int shown = row->progress_bar()->value();

    notifier->answer_yes = false;
    row->cancel_button()->click();
    EXPECT_EQ(notifier->boxes.size(), 1);
    EXPECT_NE(row->stage_label()->text(), "Cancelling");
    notifier->answer_yes = true;
    row->cancel_button()->click();
    EXPECT_EQ(notifier->boxes.last(),
              "Cancel Download: Stop the download of EURUSD - Feed - Candle Data?\n\nIt keeps running until you "
              "answer. No further hours are fetched after that. Data already in your library stays as it was; "
              "download the range again to fetch what is missing.");
    EXPECT_TRUE(row->details_label()->text().startsWith("Cancelling...")) << row->details_label()->text().toStdString();
    EXPECT_EQ(row->stage_label()->text(), "Cancelling");
    EXPECT_EQ(row->progress_bar()->value(), shown);

    ASSERT_TRUE(wait_until_idle());
    EXPECT_EQ(notifier->boxes.size(), 2) << "no outcome box";
    EXPECT_TRUE(window->download_rows(operation).empty());
    EXPECT_EQ(library_changes, 1);
    EXPECT_TRUE(candle_files().empty());
    // The row stays in the queue, saying so, until the user clears it.
    ASSERT_EQ(window->settled_download_rows().size(), 1U);
    EXPECT_EQ(window->settled_download_rows().front(), row);
    EXPECT_EQ(row->stage_label()->text(), "Cancelled");
    // Where it stopped, not a share of data that reached the library.
    EXPECT_EQ(row->percent_label()->text(), "Cancelled");
    EXPECT_EQ(row->progress_bar()->text(), "Cancelled");
    EXPECT_FALSE(row->cancel_button()->isEnabled());
    EXPECT_TRUE(window->queue_panels.front().empty_label->isHidden());
    window->queue_panels.front().clear_completed->click();
    EXPECT_TRUE(window->settled_download_rows().empty());
    EXPECT_FALSE(window->queue_panels.front().empty_label->isHidden());
}

TEST_F(DownloadsPageTest, NothingStartsWithoutASymbolAProviderAnAcceptedDialogOrAPlan) {
    window->download_symbol(QStringLiteral("  "));
    window->download_symbol(QStringLiteral("RELIANCE"));
    dialogs->on_configuration = [](DownloadConfigurationDialog&) { return int(QDialog::Rejected); };
    window->download_symbol(QStringLiteral("EURUSD"));
    dialogs->on_configuration = [](DownloadConfigurationDialog& dialog) {
        // A type the provider does not serve: the provider choice refuses it.
        dialog.dataset_type_combo->addItem(QStringLiteral("Tick Data"));
        dialog.dataset_type_combo->setCurrentText(QStringLiteral("Tick Data"));
        return DownloadDialogs::accept_day(dialog);
    };
    window->download_symbol(QStringLiteral("EURUSD"));

    EXPECT_EQ(notifier->boxes,
              (QStringList{"Download Symbol: Add or select a symbol before downloading.",
                           "Download Provider: No historical data provider is registered for Indian Stocks.",
                           "Download Plan Warning: The Historical Data Manager could not create a provider-neutral "
                           "plan.\n\nNo concrete historical data provider supports Tick downloads for Forex.\n\nThe "
                           "download will not be started."}));
    EXPECT_EQ(dialogs->configurations, 2);
    EXPECT_FALSE(window->has_running_work());
    EXPECT_TRUE(window->download_queue().empty());
    EXPECT_EQ(library_changes, 0);
}

TEST_F(DownloadsPageTest, ThreadsTwoDownloadsThatLoseTheirLoginAreAnsweredByOneLogin) {
    provider->needs = ProviderCredentialSpec{
        .authentication_type = AuthenticationType::API_KEY,
        .required_fields = {ProviderCredentialField{.field_id = "api_key", .display_name = "API Key"}}};
    ProviderCredential stored;
    stored.metadata.provider_id = "feed";
    stored.metadata.authentication_type = AuthenticationType::API_KEY;
    stored.values.emplace("api_key", Secret("key-first-123"));
    store->set(stored);

    std::mutex mutex;
    std::set<std::string> relogged;
    std::atomic<int> waiting{0};
    provider->step = [&](const HistoricalDataPlan& plan, const ProviderProgressCallback&,
                         const ProviderCancellationToken&) {
        const std::string symbol = plan.request.canonical_symbol_id();
        bool first = false;
        {
            const std::lock_guard lock(mutex);
            first = relogged.insert(symbol).second;
        }
        if (first) {
            ++waiting;
            while (!release.load()) std::this_thread::sleep_for(1ms);
            throw ProviderFailure<core::ConnectionError>("session lapsed", {.authentication_required = true});
        }
        return forex_candles(plan);
    };
    int logins = 0;
    std::size_t waiting_when_answered = 0;
    dialogs->on_other = [&](QDialog& dialog) {
        auto* connection = qobject_cast<BrokerConnectionDialog*>(&dialog);
        if (connection == nullptr) return int(QDialog::Rejected);
        ++logins;
        EXPECT_TRUE(wait_until([&] { return window->provider_reauthentication_waiting("feed") == 2; }));
        waiting_when_answered = window->provider_reauthentication_waiting("feed");
        connection->field_entries.at("api_key")->setText(QStringLiteral("key-second-456"));
        connection->validate_and_accept();
        return connection->result();
    };
    (void)repository.add_symbol("GBPUSD");
    window->download_symbol(QStringLiteral("EURUSD"));
    window->download_symbol(QStringLiteral("GBPUSD"));
    ASSERT_EQ(window->download_queue().active().size(), 2U);
    ASSERT_TRUE(wait_until([&] { return waiting.load() == 2; }));
    // The login lapses: the next gate has to ask for the key again.
    store->forget("feed");
    release = true;

    ASSERT_TRUE(wait_until_idle());
    EXPECT_EQ(logins, 1);
    EXPECT_EQ(waiting_when_answered, 2U);
    EXPECT_EQ(window->provider_reauthentication_waiting("feed"), 0U);
    EXPECT_TRUE(notifier->boxes.isEmpty()) << notifier->boxes.join('\n').toStdString();
    EXPECT_EQ(candle_files().size(), 2U) << "both went on after the one login";
    EXPECT_EQ(library_changes, 2);
}

TEST_F(DownloadsPageTest, ClosingDuringADownloadShowsNoOutcomeBoxAndClosesOnceTheThreadEnds) {
    std::atomic<bool> entered{false};
    std::atomic<bool> cancel_seen{false};
    provider->step = [&](const HistoricalDataPlan&, const ProviderProgressCallback&,
                         const ProviderCancellationToken& token) -> HistoricalDataResult {
        entered = true;
        // A window that finishes only when released, whatever the token says.
        while (!release.load()) {
            cancel_seen = cancel_seen.load() || token.is_cancelled();
            std::this_thread::sleep_for(1ms);
        }
        throw core::ValueError("The connection to the feed was lost.");
    };
    window->show();
    download_from_browser();
    // Closed while the provider is inside its window, not before it starts.
    ASSERT_TRUE(wait_until([&] { return entered.load(); }));
    window->close();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->closing_for_shutdown());
    ASSERT_TRUE(wait_until([&] { return cancel_seen.load(); }));

    release = true;
    ASSERT_TRUE(wait_until([&] { return !window->isVisible(); }));
    EXPECT_TRUE(notifier->boxes.isEmpty()) << notifier->boxes.join('\n').toStdString();
    EXPECT_TRUE(window->download_queue().empty());
    EXPECT_EQ(library_changes, 1);
}

}  // namespace
}  // namespace tav::providers::ui
