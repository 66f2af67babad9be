// The News Manager and Download News dialogs, offscreen: the rows a user reads
// before and after each action, the questions that end an action without a
// message, a download from the loopback HTTPS server, and the installs on
// their worker while the window answers, closes or meets a failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStandardItemModel>
#include <QTimer>

#include "core/LogFile.hpp"
#include "news/DOZAReader.hpp"
#include "news/ForexFactoryProvider.hpp"
#include "news/NewsFixtures.hpp"
#include "news/ui/NewsManagerDialog.hpp"
#include "providers/support/TlsTestServer.hpp"
#include "providers/ui/ApplicationWorkerRegistry.hpp"
#include "support/EventLoopWait.hpp"
#include "support/TypedDates.hpp"

namespace tav::news {
namespace {

namespace fs = std::filesystem;

// Answers the dialog's questions from a script and records its message boxes.
class ScriptedNewsManager : public NewsManagerDialog {
public:
    using NewsManagerDialog::NewsManagerDialog;

    std::optional<DownloadNewsOptions> options;
    bool use_download_dialog = false;
    QStringList files;
    QString files_title;
    bool answer_yes = false;
    int delete_questions = 0;
    std::vector<std::pair<bool, QString>> messages;

protected:
    std::optional<DownloadNewsOptions> ask_download_options() override {
        return use_download_dialog ? NewsManagerDialog::ask_download_options() : options;
    }
    QStringList ask_files(const QString& title) override {
        files_title = title;
        return files;
    }
    bool confirm_delete() override {
        ++delete_questions;
        return answer_yes;
    }
    void show_message(bool success, const QString& text) override { messages.emplace_back(success, text); }
};

std::shared_ptr<NewsDownloader> downloader_over(const fs::path& folder, std::string host = {}, std::string ca = {}) {
    NewsDownloaderOptions options;
    options.database_path = folder;
    options.providers = {std::make_shared<ForexFactoryProvider>(nullptr, nullptr, nullptr, std::move(host))};
    for (auto& planned : planned_news_providers()) {
        options.providers.push_back(planned);
    }
    options.ca_file = std::move(ca);
    return std::make_shared<NewsDownloader>(std::move(options));
}

QPushButton* button(const QWidget& dialog, const QString& text) {
    for (QPushButton* candidate : dialog.findChildren<QPushButton*>()) {
        if (candidate->text() == text) {
            return candidate;
        }
    }
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

// Download, Import and Update end on their worker: the event loop brings the outcome.
void wait_until_idle(const NewsManagerDialog& dialog) {
    ASSERT_TRUE(test_support::wait_until([&] { return !dialog.busy(); }));
}

// The calendar feed behind a gate: each download waits until the test opens the gate,
// and notes the thread it ran on; with `fail` it throws instead.
class GatedNewsProvider final : public INewsProvider {
public:
    [[nodiscard]] ProviderInfo provider_info() const override { return feed_.provider_info(); }
    DownloadResult download(const DownloadRequest& request, const ProgressCallback& progress) override {
        std::unique_lock lock(mutex_);
        ++entered_;
        threads_.push_back(std::this_thread::get_id());
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
        if (fail_) {
            throw std::runtime_error("the feed fell over");
        }
        lock.unlock();
        return feed_.download(request, progress);
    }
    void open() {
        const std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    void fail_when_open() {
        const std::lock_guard lock(mutex_);
        fail_ = true;
    }
    [[nodiscard]] int entered() const {
        const std::lock_guard lock(mutex_);
        return entered_;
    }
    [[nodiscard]] std::vector<std::thread::id> threads() const {
        const std::lock_guard lock(mutex_);
        return threads_;
    }

private:
    ForexFactoryProvider feed_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    bool fail_ = false;
    int entered_ = 0;
    std::vector<std::thread::id> threads_;
};

std::shared_ptr<NewsDownloader> gated_downloader(const fs::path& folder, std::shared_ptr<GatedNewsProvider> gate) {
    NewsDownloaderOptions options;
    options.database_path = folder;
    options.providers = {std::move(gate)};
    return std::make_shared<NewsDownloader>(std::move(options));
}

const std::string CSV = "Title,Country,Date,Time,Impact\n<b>CPI</b>,USD,01-15-2025,8:30am,High\n";

class NewsManagerDialogTest : public ::testing::Test {
protected:
    test::ScratchFolder scratch;
    fs::path location() const { return scratch.path() / "News"; }
    QString database_file() const {
        return QString::fromStdString((location() / "news.doza").generic_string());
    }
    QString export_file(const std::string& text) const {
        const fs::path path = scratch.path() / "week.csv";
        std::ofstream(path, std::ios::binary) << text;
        return QString::fromStdString(path.string());
    }
};

TEST_F(NewsManagerDialogTest, OpensOnAFreshWorkspace) {
    ScriptedNewsManager dialog(nullptr, location());
    EXPECT_EQ(dialog.windowTitle(), "News Manager");
    EXPECT_TRUE(dialog.isModal());
    EXPECT_EQ(dialog.minimumSize(), QSize(780, 520));
    EXPECT_EQ(dialog.provider_text(), "ForexFactory");
    EXPECT_EQ(dialog.database_values(), (QStringList{"Not Installed", "-", "-", "-", "-", "Unknown", "-", "DOZA",
                                                     database_file()}));
    EXPECT_EQ(dialog.progress_text(), "No active operation.");
    EXPECT_TRUE(dialog.downloader().initialized());
    EXPECT_EQ(dialog.findChildren<QFrame*>(QStringLiteral("NewsManagerSection")).size(), 4);
    EXPECT_EQ(dialog.findChildren<QLabel*>(QStringLiteral("NewsManagerFieldLabel")).size(), 11);
    EXPECT_EQ(dialog.export_host_field()->text(), "nfs.faireconomy.media");

    dialog.show();
    for (const QString text : {"Download...", "Import...", "Update", "Verify", "Delete Database"}) {
        const QPushButton* b = button(dialog, text);
        EXPECT_GE(b->minimumHeight(), 34) << text.toStdString();
        EXPECT_GE(b->minimumWidth(), std::max(112, b->minimumSizeHint().width())) << text.toStdString();
    }
    // Feed texts reach labels: none may interpret markup.
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    }
}

// Opened on a small screen, the window is tall enough for its Database rows: none is
// drawn over the next, and the whole window stays on the screen.
TEST_F(NewsManagerDialogTest, ItsRowsNeverOverlapWhenFirstShown) {
    ScriptedNewsManager dialog(nullptr, location());
    dialog.show();
    QApplication::processEvents();
    std::vector<QLabel*> values;
    for (QLabel* label : dialog.findChildren<QLabel*>(QStringLiteral("NewsManagerValue"))) {
        if (label->parentWidget()->objectName() == "NewsManagerSection") values.push_back(label);
    }
    std::sort(values.begin(), values.end(), [](const QLabel* a, const QLabel* b) {
        return a->mapTo(a->window(), QPoint()).y() < b->mapTo(b->window(), QPoint()).y();
    });
    ASSERT_GE(values.size(), 11U);
    for (std::size_t i = 1; i < values.size(); ++i) {
        const int top = values[i]->mapTo(values[i]->window(), QPoint()).y();
        const int bottom = values[i - 1]->mapTo(values[i - 1]->window(), QPoint()).y() + values[i - 1]->height();
        EXPECT_GE(top, bottom) << values[i - 1]->text().toStdString() << " / " << values[i]->text().toStdString();
    }
    EXPECT_TRUE(dialog.screen()->availableGeometry().contains(dialog.frameGeometry()))
        << dialog.frameGeometry().height() << " in " << dialog.screen()->availableGeometry().height();
}

TEST_F(NewsManagerDialogTest, ImportVerifyAndDelete) {
    ScriptedNewsManager dialog(nullptr, location());
    dialog.files = {export_file(CSV)};
    button(dialog, "Import...")->click();
    wait_until_idle(dialog);
    EXPECT_EQ(dialog.files_title, "Import News Exports");
    const QStringList values = dialog.database_values();
    EXPECT_EQ(values[0], "Installed");
    EXPECT_EQ(values[1], "2025-01-15 to 2025-01-15");
    EXPECT_EQ(values[2], "1");
    EXPECT_NE(values[3], "-");
    EXPECT_EQ(values[4], "1.0.0");
    EXPECT_EQ(values[5], "Passed");
    EXPECT_NE(values[6], "-");
    EXPECT_EQ(dialog.progress_text(), "Installed 1 news events.");
    ASSERT_EQ(dialog.messages.size(), 1U);
    EXPECT_EQ(dialog.messages[0], std::make_pair(true, QString("Installed 1 news events.")));

    button(dialog, "Update")->click();
    wait_until_idle(dialog);
    EXPECT_EQ(dialog.files_title, "Update News Database");
    EXPECT_EQ(dialog.database_values()[2], "1") << "the same release merges into itself";

    button(dialog, "Verify")->click();
    EXPECT_EQ(dialog.messages.back(), std::make_pair(true, QString("News database verification passed.")));

    // No to the question: nothing at all happens.
    button(dialog, "Delete Database")->click();
    EXPECT_EQ(dialog.delete_questions, 1);
    EXPECT_EQ(dialog.messages.size(), 3U);
    EXPECT_EQ(dialog.database_values()[0], "Installed");

    dialog.answer_yes = true;
    button(dialog, "Delete Database")->click();
    EXPECT_EQ(dialog.messages.back(), std::make_pair(true, QString("News database deleted.")));
    EXPECT_EQ(dialog.database_values()[0], "Not Installed");

    button(dialog, "Verify")->click();
    EXPECT_EQ(dialog.messages.back(), std::make_pair(false, QString("No DOZA database is installed.")));
    EXPECT_EQ(dialog.progress_text(), "No DOZA database is installed.");

    // No file chosen: nothing.
    dialog.files.clear();
    button(dialog, "Import...")->click();
    EXPECT_EQ(dialog.messages.size(), 5U);
}

TEST_F(NewsManagerDialogTest, DamagedOrUnreadableDatabases) {
    {
        ScriptedNewsManager dialog(nullptr, location());
        dialog.files = {export_file(CSV)};
        button(dialog, "Import...")->click();
        wait_until_idle(dialog);
    }
    fs::resize_file(location() / "news.doza", 100);
    {
        ScriptedNewsManager dialog(nullptr, location());
        EXPECT_EQ(dialog.database_values()[0], "Installed");
        EXPECT_EQ(dialog.database_values()[5], "Failed");
    }
    fs::remove(location() / "news.doza");
    fs::create_directories(location() / "news.doza");
    ScriptedNewsManager folder(nullptr, location());
    EXPECT_EQ(folder.database_values()[0], "Installed");
    EXPECT_EQ(folder.database_values()[5], "Failed");
    button(folder, "Verify")->click();
    EXPECT_FALSE(folder.messages.back().first);
}

TEST_F(NewsManagerDialogTest, DownloadsTheChosenFormat) {
    providers::testing::TlsTestServer server;
    server.routes().Get("/ff_calendar_thisweek.json", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"([{"title":"CPI m/m","country":"USD","date":"2025-01-15T08:30:00-05:00","impact":"High"}])",
                        "application/json");
    });
    server.start();
    // The export host comes from the workspace's Config folder, not from the downloader.
    const fs::path settings = news_manager_settings_file(scratch.path());
    save_news_manager_settings(settings, NewsManagerSettings{server.base_url().substr(8)});
    ScriptedNewsManager dialog(nullptr, location(), downloader_over(location(), "", server.ca_file()), settings);
    EXPECT_EQ(dialog.export_host_field()->text().toStdString(), server.base_url().substr(8));

    // Cancelling the real Download News dialog changes nothing.
    dialog.use_download_dialog = true;
    QTimer::singleShot(0, [] {
        if (auto* download = qobject_cast<DownloadNewsDialog*>(QApplication::activeModalWidget())) {
            download->reject();
        }
    });
    button(dialog, "Download...")->click();
    EXPECT_TRUE(dialog.messages.empty());
    EXPECT_EQ(dialog.progress_text(), "No active operation.");
    EXPECT_TRUE(server.requests().empty());

    dialog.use_download_dialog = false;
    dialog.options = DownloadNewsOptions{};
    dialog.options->provider = "ForexFactory";
    dialog.options->source_format = "json";
    button(dialog, "Download...")->click();
    wait_until_idle(dialog);
    ASSERT_EQ(server.requests().size(), 1U);
    EXPECT_EQ(server.requests()[0].path, "/ff_calendar_thisweek.json");
    EXPECT_EQ(dialog.messages.back(), std::make_pair(true, QString("Installed 1 news events.")));
    EXPECT_EQ(dialog.database_values()[0], "Installed");

    // The default "csv" is not served: a failure, the database kept.
    dialog.options->source_format = "csv";
    button(dialog, "Download...")->click();
    wait_until_idle(dialog);
    EXPECT_EQ(dialog.messages.back(),
              std::make_pair(false, QString("Unable to download News from ForexFactory. The export host answered HTTP "
                                            "Error 404: Not Found.")));
    EXPECT_EQ(server.requests().back().path, "/ff_calendar_thisweek.csv");
    EXPECT_EQ(dialog.database_values()[0], "Installed");

    // A host typed into the field is used by the next download and kept for the next session.
    dialog.export_host_field()->setText(QStringLiteral("127.0.0.1:1"));
    dialog.options->source_format = "json";
    button(dialog, "Download...")->click();
    wait_until_idle(dialog);
    EXPECT_EQ(dialog.messages.back().second.left(77),
              "Unable to download News from ForexFactory. No connection to the export host: ");
    EXPECT_EQ(load_news_manager_settings(settings).export_host, "127.0.0.1:1");
    EXPECT_EQ(server.requests().size(), 2U);
}

// The warnings the News Manager shows are in the process log file too: a refused
// export and a failed download, each as its box reads.
TEST_F(NewsManagerDialogTest, EveryFailureItShowsIsInTheLogFile) {
    const fs::path log_path = scratch.path() / "Logs" / "tavrello.log";
    const core::LogFile log(log_path);
    const fs::path doctype = scratch.path() / "week.xml";
    std::ofstream(doctype, std::ios::binary)
        << "<!DOCTYPE weeklyevents><weeklyevents><event><title>A</title><country>USD</country></event></weeklyevents>";
    ScriptedNewsManager dialog(nullptr, location());
    dialog.files = {QString::fromStdString(doctype.string())};
    button(dialog, "Import...")->click();
    wait_until_idle(dialog);
    dialog.export_host_field()->setText(QStringLiteral("127.0.0.1:1"));
    dialog.options = DownloadNewsOptions{};
    dialog.options->provider = "ForexFactory";
    dialog.options->source_format = "json";
    button(dialog, "Download...")->click();
    wait_until_idle(dialog);
    ASSERT_EQ(dialog.messages.size(), 2U);

    std::ifstream in(log_path);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const auto& [success, text] : dialog.messages) {
        EXPECT_FALSE(success);
        EXPECT_NE(written.find("WARNING:tavrello.news:News Manager: " + text.toStdString()), std::string::npos)
            << text.toStdString() << "\n" << written;
    }
    EXPECT_NE(written.find("document type declarations are not accepted"), std::string::npos) << written;
}

//! Answers the next modal message box with the button of that text, keeping what it said.
class NewsManagerTestBoxAnswer {
public:
    explicit NewsManagerTestBoxAnswer(QString button) : button_(std::move(button)) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) return;
            for (QAbstractButton* candidate : box->buttons()) {
                if (candidate->text() == button_) {
                    seen << box->windowTitle() + ": " + box->text() + " | " + box->informativeText();
                    candidate->click();
                    return;
                }
            }
        });
        timer_.start();
    }
    QStringList seen;

private:
    QString button_;
    QTimer timer_;
};

// Import and Download replace the whole database, but never silently: when the installed
// database holds events the new ones do not include, the window asks first, names them,
// and offers Update, which adds. Replace and Cancel do what they say.
TEST_F(NewsManagerDialogTest, ReplacingInstalledEventsIsAskedFirst) {
    const auto csv_file = [&](const std::string& name, const std::string& rows) {
        const fs::path path = scratch.path() / name;
        std::ofstream(path, std::ios::binary) << "Title,Country,Date,Time,Impact\n" << rows;
        return QString::fromStdString(path.string());
    };
    const QString first_week = csv_file("week1.csv", "CPI,USD,09-16-2024,8:30am,High\n"
                                                     "Retail Sales,USD,09-17-2024,8:30am,High\n");
    const QString second_week = csv_file("week2.csv", "GDP,USD,09-24-2024,8:30am,High\n");
    const QString third_week = csv_file("week3.csv", "PPI,USD,10-01-2024,8:30am,High\n");
    providers::testing::TlsTestServer server;
    server.routes().Get("/ff_calendar_thisweek.json", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"([{"title":"NFP","country":"USD","date":"2024-10-04T08:30:00-04:00","impact":"High"}])",
                        "application/json");
    });
    server.start();
    const fs::path settings = news_manager_settings_file(scratch.path());
    save_news_manager_settings(settings, NewsManagerSettings{server.base_url().substr(8)});
    ScriptedNewsManager dialog(nullptr, location(), downloader_over(location(), "", server.ca_file()), settings);
    dialog.show();
    const auto events = [&] { return DOZAReader().read(location() / "news.doza").events.size(); };

    // Into an empty database: nothing to lose, no question.
    dialog.files = {first_week};
    {
        NewsManagerTestBoxAnswer never(QStringLiteral("Replace"));
        button(dialog, "Import...")->click();
        wait_until_idle(dialog);
        EXPECT_TRUE(never.seen.isEmpty()) << never.seen.join("\n").toStdString();
    }
    ASSERT_EQ(events(), 2U);

    // A second week: asked, and Update adds it.
    dialog.files = {second_week};
    {
        NewsManagerTestBoxAnswer update(QStringLiteral("Update"));
        button(dialog, "Import...")->click();
        wait_until_idle(dialog);
        ASSERT_EQ(update.seen.size(), 1);
        EXPECT_EQ(update.seen[0].toStdString(),
                  "Replace News Database?: The installed news database holds 2 events that the chosen files do not "
                  "include, scheduled from 2024-09-16 to 2024-09-17 UTC. | Import replaces the whole database, so "
                  "they would be removed. Update adds the new event and keeps them.");
    }
    EXPECT_EQ(events(), 3U);
    EXPECT_EQ(dialog.messages.back(), std::make_pair(true, QString("Installed 1 news events.")));

    // Cancel keeps everything, and says so without a box.
    const std::size_t boxes = dialog.messages.size();
    dialog.files = {third_week};
    {
        NewsManagerTestBoxAnswer cancel(QStringLiteral("Cancel"));
        button(dialog, "Import...")->click();
        wait_until_idle(dialog);
        ASSERT_EQ(cancel.seen.size(), 1);
    }
    EXPECT_EQ(events(), 3U);
    EXPECT_EQ(dialog.messages.size(), boxes);
    EXPECT_EQ(dialog.progress_text(), "Nothing was installed; the news database was kept as it was.");

    // A download is asked about the same way; Replace leaves only what it brought.
    dialog.options = DownloadNewsOptions{};
    dialog.options->provider = "ForexFactory";
    dialog.options->source_format = "json";
    {
        NewsManagerTestBoxAnswer replace(QStringLiteral("Replace"));
        button(dialog, "Download...")->click();
        wait_until_idle(dialog);
        ASSERT_EQ(replace.seen.size(), 1);
        EXPECT_NE(replace.seen[0].indexOf("holds 3 events that the downloaded export does not include"), -1)
            << replace.seen[0].toStdString();
        EXPECT_NE(replace.seen[0].indexOf("Download replaces the whole database"), -1) << replace.seen[0].toStdString();
    }
    EXPECT_EQ(events(), 1U);
    EXPECT_EQ(dialog.messages.back(), std::make_pair(true, QString("Installed 1 news events.")));
}

TEST_F(NewsManagerDialogTest, DownloadNewsDialogOffersProvidersAndOptions) {
    ScriptedNewsManager manager(nullptr, location());
    DownloadNewsDialog dialog(&manager);
    EXPECT_EQ(dialog.windowTitle(), "Download News");
    EXPECT_GE(dialog.minimumWidth(), 560);
    QComboBox* providers = dialog.provider_box();
    ASSERT_EQ(providers->count(), 3);
    EXPECT_EQ(providers->currentText(), "ForexFactory");
    const auto* model = qobject_cast<QStandardItemModel*>(providers->model());
    const QStringList expected = {"ForexFactory", "FXStreet (coming soon)", "TradingEconomics (coming soon)"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(providers->itemText(i), expected[i]);
        EXPECT_EQ(model->item(i)->isEnabled(), i == 0);
        EXPECT_EQ(model->item(i)->toolTip(), i == 0 ? "" : "Provider adapter not implemented yet.");
    }
    const DownloadNewsOptions options = dialog.options();
    EXPECT_EQ(options.provider, "ForexFactory");
    EXPECT_EQ(options.source_format, "csv");
    EXPECT_EQ(options.start_date, QDate::currentDate());
    EXPECT_EQ(options.currencies, (std::vector<std::string>{"USD", "EUR", "GBP", "JPY", "AUD", "NZD", "CAD", "CHF"}));
    EXPECT_EQ(options.impacts, (std::vector<std::string>{"High", "Medium", "Low", "Holiday"}));
    EXPECT_EQ(options.destination, "workspace/Data/News");

    const DownloadNewsDialog bare;
    EXPECT_EQ(bare.provider_box()->count(), 1);
    EXPECT_EQ(bare.options().provider, "ForexFactory");
}

// A date typed over the whole of either field (after Ctrl+A) is the date
// downloaded, year and all, in the field's own display format.
TEST_F(NewsManagerDialogTest, DatesTypedOverTheDownloadFieldsAreTheRangeDownloaded) {
    ScriptedNewsManager manager(nullptr, location());
    DownloadNewsDialog dialog(&manager);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    const QList<QDateEdit*> fields = dialog.findChildren<QDateEdit*>();
    ASSERT_EQ(fields.size(), 2);
    const QDate days[] = {QDate(2019, 2, 4), QDate(2019, 3, 15)};
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(test_support::type_over_field(*fields[i], days[i].toString(fields[i]->displayFormat())));
    }
    EXPECT_EQ(dialog.options().start_date, days[0]);
    EXPECT_EQ(dialog.options().end_date, days[1]);
}

// The installs that run on a worker thread (also run under ThreadSanitizer).
class NewsManagerDialogThreads : public NewsManagerDialogTest {};

TEST_F(NewsManagerDialogThreads, AnImportRunsOnAWorkerWhileTheWindowAnswers) {
    auto gate = std::make_shared<GatedNewsProvider>();
    ScriptedNewsManager dialog(nullptr, location(), gated_downloader(location(), gate));
    dialog.show();
    dialog.files = {export_file(CSV)};
    button(dialog, "Import...")->click();
    // The click has returned while the provider still waits: the GUI thread is free.
    ASSERT_TRUE(test_support::wait_until([&] { return gate->entered() == 1; }));
    EXPECT_TRUE(dialog.busy());
    bool timer_ran = false;
    QTimer::singleShot(0, &dialog, [&] { timer_ran = true; });
    ASSERT_TRUE(test_support::wait_until([&] { return timer_ran; }));
    // Progress arrives from the worker; no second action may start meanwhile.
    ASSERT_TRUE(test_support::wait_until([&] { return dialog.progress_text() == "Processing week.csv"; }));
    for (const QString text : {"Download...", "Import...", "Update", "Verify", "Delete Database"}) {
        EXPECT_FALSE(button(dialog, text)->isEnabled()) << text.toStdString();
    }
    EXPECT_FALSE(dialog.export_host_field()->isEnabled());
    EXPECT_TRUE(button(dialog, "Close")->isEnabled());
    dialog.verify_news();
    EXPECT_TRUE(dialog.messages.empty());
    EXPECT_EQ(dialog.database_values()[0], "Not Installed");

    gate->open();
    wait_until_idle(dialog);
    ASSERT_EQ(gate->threads().size(), 1U);
    EXPECT_NE(gate->threads()[0], std::this_thread::get_id());
    ASSERT_EQ(dialog.messages.size(), 1U);
    EXPECT_EQ(dialog.messages[0], std::make_pair(true, QString("Installed 1 news events.")));
    EXPECT_EQ(dialog.progress_text(), "Installed 1 news events.");
    EXPECT_EQ(dialog.database_values()[0], "Installed");
    EXPECT_EQ(dialog.database_values()[2], "1");
    EXPECT_TRUE(button(dialog, "Import...")->isEnabled());
    EXPECT_TRUE(dialog.export_host_field()->isEnabled());
}

TEST_F(NewsManagerDialogThreads, ClosingTheWindowMidwayLosesNothing) {
    auto gate = std::make_shared<GatedNewsProvider>();
    const fs::path second = scratch.path() / "next.csv";
    std::ofstream(second, std::ios::binary) << "Title,Country,Date,Time,Impact\nRetail Sales,USD,01-16-2025,8:30am,High\n";
    auto* dialog = new ScriptedNewsManager(nullptr, location(), gated_downloader(location(), gate));
    dialog->show();
    dialog->files = {export_file(CSV), QString::fromStdString(second.string())};
    button(*dialog, "Update")->click();
    ASSERT_TRUE(test_support::wait_until([&] { return gate->entered() == 1; }));
    // Through the title bar, then gone: an immediate shut-down would cancel the second file.
    dialog->close();
    delete dialog;
    gate->open();
    ASSERT_TRUE(test_support::wait_until([] { return providers::ui::application_worker_registry().size() == 0; }));
    EXPECT_EQ(gate->entered(), 2);
    const DOZADatabase stored = DOZAReader().read(location() / "news.doza");
    ASSERT_EQ(stored.events.size(), 2U);
    EXPECT_EQ(stored.events[1]->title, "Retail Sales");
}

TEST_F(NewsManagerDialogThreads, AFailureOnTheWorkerEndsInAClearMessage) {
    ScriptedNewsManager installed(nullptr, location());
    installed.files = {export_file(CSV)};
    button(installed, "Import...")->click();
    wait_until_idle(installed);

    auto gate = std::make_shared<GatedNewsProvider>();
    gate->fail_when_open();
    gate->open();
    ScriptedNewsManager dialog(nullptr, location(), gated_downloader(location(), gate));
    dialog.files = {export_file(CSV)};
    button(dialog, "Import...")->click();
    wait_until_idle(dialog);
    ASSERT_EQ(dialog.messages.size(), 1U);
    EXPECT_EQ(dialog.messages[0], std::make_pair(false, QString("News import stopped on an unexpected error.")));
    EXPECT_EQ(dialog.progress_text(), "News import stopped on an unexpected error.");
    // The installed database stands as it was, and the window takes the next action.
    EXPECT_EQ(dialog.database_values()[0], "Installed");
    EXPECT_EQ(dialog.database_values()[5], "Passed");
    EXPECT_TRUE(button(dialog, "Import...")->isEnabled());
}

TEST_F(NewsManagerDialogTest, ClosingThroughTheTitleBarShutsTheDownloaderDown) {
    ScriptedNewsManager dialog(nullptr, location());
    dialog.show();
    dialog.close();
    EXPECT_FALSE(dialog.downloader().initialized());
}

}  // namespace
}  // namespace tav::news
