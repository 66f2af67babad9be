// The News Manager and Download News dialogs, offscreen: the rows a user reads
// before and after each action, the questions that end an action without a
// message, and a download from the loopback HTTPS server.
#include <gtest/gtest.h>

#include <fstream>

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>

#include "news/ForexFactoryProvider.hpp"
#include "news/NewsFixtures.hpp"
#include "news/ui/NewsManagerDialog.hpp"
#include "providers/support/TlsTestServer.hpp"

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

TEST_F(NewsManagerDialogTest, ImportVerifyAndDelete) {
    ScriptedNewsManager dialog(nullptr, location());
    dialog.files = {export_file(CSV)};
    button(dialog, "Import...")->click();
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
    ASSERT_EQ(server.requests().size(), 1U);
    EXPECT_EQ(server.requests()[0].path, "/ff_calendar_thisweek.json");
    EXPECT_EQ(dialog.messages.back(), std::make_pair(true, QString("Installed 1 news events.")));
    EXPECT_EQ(dialog.database_values()[0], "Installed");

    // The default "csv" is not served: a failure, the database kept.
    dialog.options->source_format = "csv";
    button(dialog, "Download...")->click();
    EXPECT_EQ(dialog.messages.back(),
              std::make_pair(false, QString("Unable to download News from ForexFactory. The export host answered HTTP "
                                            "Error 404: Not Found.")));
    EXPECT_EQ(server.requests().back().path, "/ff_calendar_thisweek.csv");
    EXPECT_EQ(dialog.database_values()[0], "Installed");

    // A host typed into the field is used by the next download and kept for the next session.
    dialog.export_host_field()->setText(QStringLiteral("127.0.0.1:1"));
    dialog.options->source_format = "json";
    button(dialog, "Download...")->click();
    EXPECT_EQ(dialog.messages.back().second.left(77),
              "Unable to download News from ForexFactory. No connection to the export host: ");
    EXPECT_EQ(load_news_manager_settings(settings).export_host, "127.0.0.1:1");
    EXPECT_EQ(server.requests().size(), 2U);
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

TEST_F(NewsManagerDialogTest, ClosingThroughTheTitleBarShutsTheDownloaderDown) {
    ScriptedNewsManager dialog(nullptr, location());
    dialog.show();
    dialog.close();
    EXPECT_FALSE(dialog.downloader().initialized());
}

}  // namespace
}  // namespace tav::news
