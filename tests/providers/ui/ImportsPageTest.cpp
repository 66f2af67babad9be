// The Imports tab over a real repository in a temporary workspace: choosing a
// source, the short time-zone question, the confirmation dialog or the mapping
// wizard, the worker with its progress dialog, the outcome boxes with their
// follow-up actions, and the history. Boxes, inputs and dialogs are scripted.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <utility>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <deque>
#include <zip.h>

#include "providers/ImportTestSupport.hpp"
#include "providers/historical_data_manager/HistoricalDataManager.hpp"
#include "providers/imports/CSVImportAdapter.hpp"
#include "providers/imports/ImportMappingChoices.hpp"
#include "providers/market_data_library/DatasetBrowserModel.hpp"
#include "providers/provider_credential_lifecycle/ProviderCredentialLifecycleStore.hpp"
#include "providers/provider_sdk/RecordTimeText.hpp"
#include "providers/ui/CSVImportMappingWizard.hpp"
#include "providers/ui/ImportConfirmationDialog.hpp"
#include "providers/ui/ImportWindowTestSupport.hpp"
#include "providers/ui/ManagerPrompts.hpp"
#include "providers/ui/MarketDataManagerDialog.hpp"
#include "setup/DatasetBrowserRecord.hpp"
#include "setup/ReplaySetupContext.hpp"
#include "setup/WizardLibrarySource.hpp"
#include "setup/ui/ReplaySettingsPage.hpp"
#include "storage/RepositoryFixture.hpp"
#include "support/CandleFile.hpp"
#include "support/EventLoopWait.hpp"
#include "support/SmallFullDisk.hpp"
#include "ui/SettingsBackend.hpp"

namespace tav::providers::ui {
namespace {

namespace fs = std::filesystem;
using imports::ImportResult;

constexpr const char* M1_CANDLES =
    "Date,Time,Open,High,Low,Close,Volume\n"
    "2024-01-02,09:30:00,1.1000,1.1010,1.0990,1.1005,10\n"
    "2024-01-02,09:31:00,1.1005,1.1015,1.1000,1.1010,12\n"
    "2024-01-02,09:32:00,1.1010,1.1020,1.1005,1.1015,9\n";

using tav::providers::ui::testing::ImportNotifier;

//! Answers inputs from queues and hands nested dialogs to a script.
class ImportDialogs final : public DialogDriver {
public:
    std::optional<QString> text_input(QWidget*, const QString& title, const QString&) override {
        asked << title;
        return next(texts);
    }
    std::optional<QString> item_input(QWidget*, const QString& title, const QString& prompt,
                                      const QStringList& items) override {
        asked << title;
        last_prompt = prompt;
        last_items = items;
        return next(zones);
    }
    QString open_file(QWidget*, const QString& title, const QString& directory, const QString& filter) override {
        asked << title + " | " + directory + " | " + filter;
        return next(files).value_or(QString());
    }
    QString existing_folder(QWidget*, const QString& title, const QString& directory) override {
        asked << title + " | " + directory;
        return next(files).value_or(QString());
    }
    int run_dialog(QDialog& dialog) override {
        if (qobject_cast<ImportConfirmationDialog*>(&dialog) != nullptr) asked << "confirmation";
        if (qobject_cast<CSVImportMappingWizard*>(&dialog) != nullptr) asked << "wizard";
        return on_dialog ? on_dialog(dialog) : QDialog::Rejected;
    }
    static std::optional<QString> next(std::deque<std::optional<QString>>& queue) {
        if (queue.empty()) return std::nullopt;
        auto value = queue.front();
        queue.pop_front();
        return value;
    }
    QStringList asked;
    QString last_prompt;
    QStringList last_items;
    std::deque<std::optional<QString>> texts;
    std::deque<std::optional<QString>> zones;
    std::deque<std::optional<QString>> files;
    std::function<int(QDialog&)> on_dialog;
};

class ImportsPageTest : public storage::testing::RepositoryTest {
protected:
    ImportsPageTest()
        : geometry(QString::fromStdString((temp.path() / "geometry.ini").string()), QSettings::IniFormat) {
        open_window();
    }
    //! A new window over the same workspace, as after a restart of the application.
    void open_window() {
        if (window) {
            EXPECT_TRUE(test_support::wait_until([this] { return !window->has_running_work(); }));
            window.reset();
        }
        window = tav::providers::ui::testing::import_window(repository, notifier, dialogs, geometry, temp.path());
        QObject::connect(window.get(), &MarketDataManagerDialog::library_changed, [this] { ++library_changes; });
    }
    //! The history table, one "source | result | rows | diagnostics" line per row.
    [[nodiscard]] QStringList history_lines() const {
        QStringList lines;
        for (int row = 0; row < window->import_history_table->rowCount(); ++row) {
            lines << cell(row, 1) + " | " + cell(row, 2) + " | " + cell(row, 4) + " | " + cell(row, 5);
        }
        return lines;
    }
    ~ImportsPageTest() override {
        EXPECT_TRUE(test_support::wait_until([this] { return !window->has_running_work(); }));
    }

    QString write(const std::string& name, const std::string& bytes) {
        return QString::fromStdString(files.write(name, bytes).string());
    }
    [[nodiscard]] QString cell(int row, int column) const {
        const QTableWidgetItem* item = window->import_history_table->item(row, column);
        return item != nullptr ? item->text() : QString();
    }
    bool wait_for_box(const QString& prefix) {
        return test_support::wait_until([&] {
            return std::any_of(notifier->boxes.begin(), notifier->boxes.end(),
                               [&](const QString& box) { return box.startsWith(prefix); });
        });
    }
    [[nodiscard]] QProgressDialog* progress_dialog(const QString& title = QStringLiteral("Universal CSV Import")) const {
        for (auto* dialog : window->findChildren<QProgressDialog*>()) {
            if (dialog->windowTitle() == title) return dialog;
        }
        return nullptr;
    }
    [[nodiscard]] QProgressDialog* preview_dialog() const {
        return progress_dialog(QStringLiteral("Reading Import Source"));
    }
    //! The source is read on a worker; its questions come once it is done.
    bool wait_for_asked(int count) {
        return test_support::wait_until([&] { return dialogs->asked.size() >= count; });
    }

    imports::testing::ImportTempFolder files;
    QSettings geometry;
    std::shared_ptr<ImportNotifier> notifier = std::make_shared<ImportNotifier>();
    std::shared_ptr<ImportDialogs> dialogs = std::make_shared<ImportDialogs>();
    std::unique_ptr<MarketDataManagerDialog> window;
    int library_changes = 0;
};

TEST_F(ImportsPageTest, TheTabOffersThreeSourcesFromTheStorageFolderAndStartsEmpty) {
    ASSERT_EQ(window->tabs->tabText(3), "Imports");
    QWidget* page = window->tabs->widget(3);
    QStringList titles;
    for (auto* label : page->findChildren<QLabel*>()) {
        if (label->objectName() == "StartupSectionTitle") titles << label->text();
    }
    EXPECT_EQ(titles, QStringList{"Import History"});
    EXPECT_EQ(window->import_history_table->objectName(), "DataManagerTable");
    EXPECT_EQ(window->import_history_table->columnCount(), 6);
    EXPECT_EQ(window->import_history_table->horizontalHeaderItem(5)->text(), "Diagnostics");
    EXPECT_TRUE(window->import_history_table->isHidden());
    EXPECT_FALSE(window->import_history_empty_state->isHidden());
    EXPECT_EQ(window->import_history_empty_state->text(), "No imported datasets.");
    EXPECT_EQ(window->csv_import_button->toolTip(),
              "Import CSV data through the existing import confirmation or mapping workflow.");

    window->csv_import_button->click();
    window->folder_import_button->click();
    window->zip_import_button->click();
    const QString storage = QString::fromStdString(repository.storage_path().string());
    EXPECT_EQ(dialogs->asked,
              (QStringList{"Import CSV Dataset | " + storage + " | CSV Files (*.csv);;All Files (*)",
                           "Import Dataset Folder | " + storage,
                           "Import Historical Data ZIP | " + storage + " | ZIP Archives (*.zip);;All Files (*)"}));
    EXPECT_TRUE(notifier->boxes.isEmpty());
    EXPECT_EQ(window->tabs->currentIndex(), 0);
}

TEST_F(ImportsPageTest, AConfidentCsvAsksOnlyForItsZoneThenImportsOnWorkerThreadsAndIsListed) {
    dialogs->files.push_back(write("EURUSD_M1.csv", M1_CANDLES));
    dialogs->zones.push_back(QStringLiteral("UTC"));
    // What the window holds just after the import started, before its worker can report back.
    bool progress_shown = false;
    Qt::WindowModality progress_modality = Qt::NonModal;
    bool running = false;
    dialogs->on_dialog = [&](QDialog& dialog) {
        auto* confirmation = qobject_cast<ImportConfirmationDialog*>(&dialog);
        if (confirmation == nullptr) return int(QDialog::Rejected);
        EXPECT_TRUE(confirmation->preflight().missing_fields.empty());
        EXPECT_EQ(confirmation->resolved_options().timezone.timezone_name, "UTC");
        QTimer::singleShot(0, window.get(), [&] {
            QProgressDialog* progress = progress_dialog();
            progress_shown = progress != nullptr;
            progress_modality = progress != nullptr ? progress->windowModality() : Qt::NonModal;
            running = window->has_running_work();
        });
        return int(QDialog::Accepted);
    };
    notifier->choices.push_back(QStringLiteral("Open Historical Data Manager"));
    window->csv_import_button->click();
    EXPECT_EQ(window->tabs->currentIndex(), 3);

    ASSERT_TRUE(wait_for_asked(3));
    EXPECT_EQ(dialogs->asked.mid(1), (QStringList{"Import Timezone", "confirmation"}));
    // The wizard's zones, the fixed offsets of a broker's server time among them.
    QStringList zones;
    for (const std::string& zone : imports::timezone_choices()) zones << QString::fromStdString(zone);
    EXPECT_EQ(dialogs->last_items, zones);
    EXPECT_EQ(dialogs->last_prompt, "Tavrello recognized the data but could not determine its timezone.\nTimezone:");
    ASSERT_TRUE(test_support::wait_until([&] { return progress_shown; }));
    EXPECT_EQ(progress_modality, Qt::WindowModal);
    EXPECT_TRUE(running);

    ASSERT_TRUE(wait_for_box("Import Completed")) << notifier->boxes.join("\n").toStdString();
    EXPECT_EQ(notifier->boxes.front(), "Import Completed: Import result: Completed.");
    ASSERT_EQ(notifier->actions.size(), 1U);
    EXPECT_EQ(notifier->actions[0].actions,
              (QStringList{"Open Replay Wizard", "Open Historical Data Manager", "Import Another File"}));
    EXPECT_TRUE(notifier->actions[0].informative_text.contains(
        "Repository location: " + QString::fromStdString(repository.storage_path().string())));
    EXPECT_EQ(window->tabs->currentIndex(), 0);
    EXPECT_EQ(library_changes, 1);
    ASSERT_TRUE(test_support::wait_until([&] { return !window->has_running_work() && progress_dialog() == nullptr; }));

    ASSERT_EQ(window->import_history_table->rowCount(), 1);
    EXPECT_FALSE(window->import_history_table->isHidden());
    EXPECT_TRUE(window->import_history_empty_state->isHidden());
    EXPECT_EQ(cell(0, 1), "EURUSD_M1.csv");
    EXPECT_EQ(cell(0, 2), "Completed");
    EXPECT_EQ(cell(0, 4), "3");
    bool listed = false;
    for (const auto& entry : window->library().manager_datasets) listed = listed || entry.symbol_id == "EURUSD";
    EXPECT_TRUE(listed);
}

TEST_F(ImportsPageTest, ACancelledZoneQuestionOpensTheWizardAndACancelledWizardStartsNothing) {
    dialogs->files.push_back(write("EURUSD_M1.csv", M1_CANDLES));
    dialogs->zones.push_back(std::nullopt);
    window->csv_import_button->click();
    ASSERT_TRUE(wait_for_asked(3));
    EXPECT_EQ(dialogs->asked.mid(1), (QStringList{"Import Timezone", "wizard"}));
    EXPECT_TRUE(notifier->boxes.isEmpty());
    EXPECT_EQ(progress_dialog(), nullptr);
    EXPECT_FALSE(window->has_running_work());
    EXPECT_EQ(window->import_history_table->rowCount(), 0);

    // Advanced Mapping in the confirmation opens the wizard with the answered zone.
    dialogs->files.push_back(write("EURUSD_M1.csv", M1_CANDLES));
    dialogs->zones.push_back(QStringLiteral("Asia/Kolkata"));
    std::string wizard_zone;
    dialogs->on_dialog = [&](QDialog& dialog) {
        if (auto* wizard = qobject_cast<CSVImportMappingWizard*>(&dialog)) {
            wizard_zone = wizard->resolved_options().timezone.timezone_name;
        } else if (auto* button = dialog.findChild<QPushButton*>("advancedMappingButton")) {
            button->click();
        }
        return dialog.result();
    };
    dialogs->asked.clear();
    window->csv_import_button->click();
    ASSERT_TRUE(wait_for_asked(4));
    EXPECT_EQ(dialogs->asked.mid(1), (QStringList{"Import Timezone", "confirmation", "wizard"}));
    EXPECT_EQ(wizard_zone, "Asia/Kolkata");
    EXPECT_TRUE(notifier->boxes.isEmpty());
    EXPECT_FALSE(window->has_running_work());
}

TEST_F(ImportsPageTest, ASavedProfileWithTheFilesHeaderIsAppliedBeforeAnyQuestion) {
    const QString path = write("EURUSD_M1.csv", M1_CANDLES);
    const imports::ImportPreview plain =
        imports::CSVImportAdapter().preview(imports::ImportSource::from_path(path.toStdString()), {});
    imports::ImportProfile profile;
    profile.profile_id = "eurusd-minutes";
    profile.display_name = "EURUSD minutes";
    profile.adapter_id = "csv";
    profile.header_fingerprint = plain.detection.metadata.value("header_fingerprint", std::string());
    ASSERT_FALSE(profile.header_fingerprint.empty());
    profile.timezone = {imports::ImportTimezoneMode::UTC, "UTC", "", imports::empty_metadata()};
    profile.import_options.timezone = profile.timezone;
    window->manager().save_import_profile(profile);

    dialogs->files.push_back(path);
    std::string confirmed_profile;
    dialogs->on_dialog = [&](QDialog& dialog) {
        if (auto* confirmation = qobject_cast<ImportConfirmationDialog*>(&dialog)) {
            confirmed_profile = confirmation->resolved_options().profile_id;
        }
        return int(QDialog::Rejected);
    };
    window->csv_import_button->click();
    ASSERT_TRUE(wait_for_asked(2));
    EXPECT_EQ(dialogs->asked.mid(1), QStringList{"confirmation"});
    EXPECT_EQ(confirmed_profile, "eurusd-minutes");
}

TEST_F(ImportsPageTest, RetryOnWorkerThreadsKeepsTheFailedOptionsAndFixSettingsGoesStraightToTheWizard) {
    const QString path = write("EURUSD_M1.csv", M1_CANDLES);
    dialogs->files.push_back(path);
    // The first run: no zone, and a wizard accepted with another symbol but still no zone.
    dialogs->zones = {std::nullopt, QStringLiteral("UTC"), QStringLiteral("UTC")};
    int wizard_runs = 0;
    QStringList confirmed_symbols;
    dialogs->on_dialog = [&](QDialog& dialog) {
        if (auto* wizard = qobject_cast<CSVImportMappingWizard*>(&dialog)) {
            if (++wizard_runs > 1) return int(QDialog::Rejected);
            for (auto* edit : wizard->findChildren<QLineEdit*>()) {
                if (edit->accessibleName() == "Canonical import symbol") edit->setText(QStringLiteral("GBPUSD"));
                if (edit->accessibleName() == "Import profile name") edit->setText(QStringLiteral("Minutes"));
            }
            for (auto* save : wizard->findChildren<QCheckBox*>()) {
                if (save->text() == "Save this mapping as an import profile") save->setChecked(true);
            }
            return int(QDialog::Accepted);
        }
        auto* confirmation = qobject_cast<ImportConfirmationDialog*>(&dialog);
        confirmed_symbols << QString::fromStdString(confirmation->resolved_options().symbol_id);
        return int(QDialog::Rejected);
    };
    notifier->choices = {QStringLiteral("Retry")};
    window->csv_import_button->click();
    ASSERT_TRUE(wait_for_box("Import Failed")) << notifier->boxes.join("\n").toStdString();
    // The wizard's profile was saved although the import then failed.
    EXPECT_EQ(window->manager().import_profile_registry()->all().size(), 1U);
    EXPECT_EQ(notifier->actions.back().actions, (QStringList{"Fix Settings", "Retry", "Open Diagnostics"}));
    EXPECT_TRUE(notifier->actions.back().cancel_button);
    EXPECT_EQ(library_changes, 1);
    // Retry runs on the next turn: the same path with the failed options.
    ASSERT_TRUE(test_support::wait_until([&] { return !confirmed_symbols.isEmpty(); }));
    EXPECT_EQ(confirmed_symbols, QStringList{"GBPUSD"});
    EXPECT_EQ(wizard_runs, 1);

    // Fix Settings: the zone question again, then the wizard, never the confirmation.
    ImportResult failed;
    failed.status = imports::ImportSessionStatus::FAILED;
    failed.source = imports::ImportSource::from_path(path.toStdString());
    failed.statistics = {{"error_category", "timezone_required"}};
    notifier->choices = {QStringLiteral("Fix Settings")};
    dialogs->asked.clear();
    window->import_finished(nullptr, failed);
    EXPECT_EQ(notifier->boxes.back(), "Import Failed: Import result: Failed.");
    ASSERT_TRUE(test_support::wait_until([&] { return wizard_runs == 2; }));
    EXPECT_EQ(dialogs->asked, (QStringList{"Import Timezone", "wizard"}));
}

TEST_F(ImportsPageTest, OutcomeActionsAndAWorkerFailure) {
    ImportResult done;
    done.status = imports::ImportSessionStatus::COMPLETED;
    done.success = true;
    notifier->choices = {QStringLiteral("Import Another File")};
    window->import_finished(nullptr, done);
    EXPECT_TRUE(dialogs->asked.isEmpty());
    ASSERT_TRUE(test_support::wait_until([&] { return dialogs->asked.size() == 1; }));
    EXPECT_TRUE(dialogs->asked[0].startsWith("Import CSV Dataset"));

    ImportResult cancelled;
    cancelled.status = imports::ImportSessionStatus::CANCELLED;
    window->import_finished(nullptr, cancelled);
    EXPECT_EQ(notifier->boxes.back(), "Import Cancelled: The import was cancelled.");
    EXPECT_EQ(library_changes, 2);

    notifier->choices = {QStringLiteral("Open Diagnostics")};
    window->import_failed(nullptr, QStringLiteral("Upload rejected: access_token=abcdef123456"));
    EXPECT_EQ(notifier->boxes.back(), "Import Failed: Upload rejected: access_token=[redacted]");
    EXPECT_EQ(notifier->actions.back().actions, QStringList{"Open Diagnostics"});
    EXPECT_EQ(window->tabs->currentIndex(), 8);
    EXPECT_EQ(library_changes, 2);

    window->show();
    notifier->choices = {QStringLiteral("Open Replay Wizard")};
    window->import_finished(nullptr, done);
    EXPECT_EQ(window->result(), QDialog::Accepted);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(ImportsPageTest, AHistDataZipIsHandedToTheEngineAndImportedOnWorkerThreads) {
    const fs::path archive = files.path() / "HISTDATA_EURUSD.zip";
    {
        const std::string ticks = "20240102 093000000,1.10450,1.10460,0\n20240102 093001000,1.10452,1.10462,0\n"
                                  "20240102 093002000,1.10451,1.10461,0\n";
        int code = 0;
        zip_t* zip = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        ASSERT_NE(zip, nullptr);
        zip_source_t* source = zip_source_buffer(zip, ticks.data(), ticks.size(), 0);
        ASSERT_GE(zip_file_add(zip, "DAT_ASCII_EURUSD_T_202401.csv", source, ZIP_FL_ENC_UTF_8), 0);
        ASSERT_EQ(zip_close(zip), 0);
    }
    dialogs->files.push_back(QString::fromStdString(archive.string()));
    dialogs->on_dialog = [](QDialog& dialog) {
        return qobject_cast<ImportConfirmationDialog*>(&dialog) != nullptr ? int(QDialog::Accepted)
                                                                          : int(QDialog::Rejected);
    };
    window->zip_import_button->click();
    ASSERT_TRUE(wait_for_box("Import Completed")) << notifier->boxes.join("\n").toStdString();
    EXPECT_EQ(dialogs->asked.mid(1), QStringList{"confirmation"});
    ASSERT_TRUE(test_support::wait_until([&] { return !window->has_running_work(); }));
    ASSERT_EQ(window->import_history_table->rowCount(), 1);
    EXPECT_EQ(cell(0, 1), "HISTDATA_EURUSD.zip");
    EXPECT_EQ(cell(0, 2), "Completed");
    // The archive itself was never unpacked beside the user's file.
    EXPECT_EQ(std::distance(fs::directory_iterator(files.path()), fs::directory_iterator()), 1);
}

TEST_F(ImportsPageTest, AHistDataBarArchiveOfAnySymbolIsListedAsOneCandleDatasetInUtc) {
    // Two months of XAUUSD minutes on HistData's New York clock (EST: UTC-05:00).
    const fs::path archive = files.path() / "HISTDATA_COM_ASCII_XAUUSD_M1_2017.zip";
    const std::vector<std::pair<std::string, std::string>> members{
        {"DAT_ASCII_XAUUSD_M1_201701.csv",
         "20170102 180000;1150.10;1151.00;1149.90;1150.50;0\n20170102 180100;1150.50;1150.80;1150.20;1150.30;0\n"},
        {"DAT_ASCII_XAUUSD_M1_201702.csv", "20170201 180000;1210.00;1210.40;1209.70;1210.20;0\n"},
    };
    {
        int code = 0;
        zip_t* zip = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        ASSERT_NE(zip, nullptr);
        for (const auto& [name, text] : members) {
            zip_source_t* source = zip_source_buffer(zip, text.data(), text.size(), 0);
            ASSERT_GE(zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8), 0);
        }
        ASSERT_EQ(zip_close(zip), 0);
    }
    dialogs->files.push_back(QString::fromStdString(archive.string()));
    dialogs->on_dialog = [](QDialog& dialog) {
        return qobject_cast<ImportConfirmationDialog*>(&dialog) != nullptr ? int(QDialog::Accepted)
                                                                          : int(QDialog::Rejected);
    };
    window->zip_import_button->click();
    ASSERT_TRUE(wait_for_box("Import Completed")) << notifier->boxes.join("\n").toStdString();
    ASSERT_TRUE(test_support::wait_until([&] { return !window->has_running_work(); }));
    ASSERT_EQ(notifier->actions.size(), 1U);
    const QString text = notifier->actions[0].informative_text;
    EXPECT_TRUE(text.startsWith("Symbol: XAUUSD\nData type: Candles\nTimeframe: M1\nRows stored: 3\nRows skipped: 0\n"
                                "Range: 2017-01-02 23:00 to 2017-02-01 23:00 UTC"))
        << text.toStdString();
    int listed = 0;
    for (const auto& entry : window->library().manager_datasets) {
        listed += entry.symbol_id == "XAUUSD" && entry.timeframe == "M1" ? 1 : 0;
    }
    EXPECT_EQ(listed, 1);
}

TEST_F(ImportsPageTest, AClosePendingOnAnImportCancelsItShowsNoBoxAndCompletesWhenTheWorkerThreadsEnd) {
    dialogs->files.push_back(write("EURUSD_M1.csv", M1_CANDLES));
    dialogs->zones.push_back(QStringLiteral("UTC"));
    // The window is closed just after the import started, before its worker can report back.
    bool running_at_close = false;
    bool closing = false;
    dialogs->on_dialog = [&](QDialog&) {
        QTimer::singleShot(0, window.get(), [&] {
            running_at_close = window->has_running_work();
            window->close();
            closing = window->closing_for_shutdown();
        });
        return int(QDialog::Accepted);
    };
    window->show();
    window->csv_import_button->click();
    ASSERT_TRUE(test_support::wait_until([&] { return running_at_close; }));
    EXPECT_TRUE(closing);
    ASSERT_TRUE(test_support::wait_until([&] { return !window->isVisible(); }));
    EXPECT_FALSE(window->has_running_work());
    EXPECT_TRUE(notifier->boxes.isEmpty()) << notifier->boxes.join("\n").toStdString();
    EXPECT_EQ(window->import_history_table->rowCount(), 1);
    EXPECT_EQ(library_changes, 1);
}

// On a full disk the confirmation reads the file as ever, but says that
// nothing can be stored and keeps Import disabled; nothing is imported.
TEST_F(ImportsPageTest, OnAFullDiskTheConfirmationNamesTheDiskAndImportsNothing) {
    const test_support::SmallDisk disk;
    if (!disk.refusal().empty()) GTEST_SKIP() << disk.refusal();
    storage::DataRepository full(storage::testing::settings_on(disk.mount_point() / "app"));
    const auto on_full = tav::providers::ui::testing::import_window(full, notifier, dialogs, geometry, temp.path());
    dialogs->files.push_back(write("EURUSD_M1.csv", M1_CANDLES));
    dialogs->zones.push_back(QStringLiteral("UTC"));
    QString validation;
    bool import_enabled = true;
    dialogs->on_dialog = [&](QDialog& dialog) {
        if (auto* panel = dialog.findChild<QLabel*>("validationText")) validation = panel->text();
        if (auto* button = dialog.findChild<QPushButton*>("importButton")) import_enabled = button->isEnabled();
        return int(QDialog::Rejected);
    };
    disk.fill();
    on_full->csv_import_button->click();
    ASSERT_TRUE(wait_for_asked(3)) << dialogs->asked.join("\n").toStdString();
    EXPECT_EQ(dialogs->asked.last(), "confirmation");
    EXPECT_EQ(validation, "The disk that holds the workspace is full: free some space on it, then import. Nothing in "
                          "your library was changed.");
    EXPECT_FALSE(import_enabled);
    ASSERT_TRUE(test_support::wait_until([&] { return !on_full->has_running_work(); }));
    EXPECT_TRUE(full.scan_datasets().empty());
}

TEST_F(ImportsPageTest, APreviewFailureShowsItsTextAndStartsNothing) {
    dialogs->files.push_back(write("notes.csv", ""));
    window->csv_import_button->click();
    ASSERT_TRUE(test_support::wait_until([&] { return !notifier->boxes.isEmpty(); }));
    ASSERT_EQ(notifier->boxes.size(), 1);
    EXPECT_TRUE(notifier->boxes[0].startsWith("Import Failed: ")) << notifier->boxes[0].toStdString();
    EXPECT_FALSE(window->has_running_work());
    // Nothing started, but the refused source is listed with its reason.
    ASSERT_EQ(window->import_history_table->rowCount(), 1);
    EXPECT_EQ(cell(0, 2), "Failed");
    EXPECT_EQ("Import Failed: " + cell(0, 5), notifier->boxes[0]);
}

TEST_F(ImportsPageTest, WhatHoldsNoMarketDataIsRefusedWithItsReasonInsteadOfOpeningTheWizard) {
    struct Case {
        const char* name;
        std::string bytes;
        QString reason;
    };
    const Case cases[] = {
        {"EURUSD_M1.csv", "", "The selected file is empty."},
        {"EURUSD_page.csv",
         "<!DOCTYPE html>\n<html><head><title>EUR/USD</title></head><body><table><tr><td>1.1045</td></tr></table>"
         "</body></html>\n",
         "The selected file is a web page (HTML), not exported market data."},
        {"DAT_ASCII_EURUSD_M1_2017.txt",
         "HistData.com (c) 2008-2017\nFile: DAT_ASCII_EURUSD_M1_2017.csv Status Report\n\n"
         "Gap of 63s found between 20170102020000 and 20170102020103.\n",
         "The selected file is HistData's report of the gaps in its data, not the data itself: import the CSV file "
         "of the same name, or the ZIP archive it came in."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        notifier->boxes.clear();
        dialogs->asked.clear();
        dialogs->files.push_back(write(c.name, c.bytes));
        window->csv_import_button->click();
        ASSERT_TRUE(test_support::wait_until([&] { return !notifier->boxes.isEmpty(); }));
        ASSERT_TRUE(test_support::wait_until([&] { return !window->has_running_work(); }));
        EXPECT_EQ(notifier->boxes, QStringList{"Import Failed: " + c.reason});
        EXPECT_FALSE(dialogs->asked.contains("wizard")) << dialogs->asked.join(", ").toStdString();
    }
}

TEST_F(ImportsPageTest, RowsTheImportRefusesAreShownBeforeItAndNamedAfterItAndATimelessFileIsNeverReady) {
    std::string text = "Date,Open,High,Low,Close,Volume\n";
    for (int day = 2; day <= 29; ++day) {
        text += std::string("2024-01-") + (day < 10 ? "0" : "") + std::to_string(day) + ",4700,4710,4690,4705,5\n";
        if (day == 3) text += "1900-01-04,4700,4710,4690,4705,5\n2024-01-04,1e308,1e308,4690,4705,5\n";
    }
    dialogs->files.push_back(write("SP500_daily.csv", text));
    QStringList shown;
    QString validation;
    dialogs->on_dialog = [&](QDialog& dialog) {
        if (qobject_cast<ImportConfirmationDialog*>(&dialog) == nullptr) return int(QDialog::Rejected);
        for (auto* label : dialog.findChildren<QLabel*>()) shown << label->text();
        if (auto* panel = dialog.findChild<QLabel*>("validationText")) validation = panel->text();
        return int(QDialog::Accepted);
    };
    // Daily bars need no zone, and SP500 names its market: nothing is asked before the confirmation.
    window->csv_import_button->click();
    ASSERT_TRUE(wait_for_box("Import Completed")) << notifier->boxes.join("\n").toStdString();
    EXPECT_TRUE(shown.contains("02 Jan 2024 - 29 Jan 2024")) << shown.join(" | ").toStdString();
    // Daily bars need no zone: the card shows the empty zone as every empty value, "Unresolved".
    EXPECT_TRUE(shown.contains("Unresolved")) << shown.join(" | ").toStdString();
    EXPECT_TRUE(shown.contains("2 of the 30 sampled rows cannot be imported (the first, row 3, has a time far from the "
                               "file's other rows): 1900-01-04,4700,4710,4690,4705,5."))
        << shown.join(" | ").toStdString();
    EXPECT_EQ(validation, "Ready to import. All required fields passed preflight validation.");
    ASSERT_EQ(notifier->actions.size(), 1U);
    const QString summary = notifier->actions[0].informative_text;
    EXPECT_TRUE(summary.contains("Rows stored: 28\nRows skipped: 2\n")) << summary.toStdString();
    EXPECT_TRUE(summary.contains("Skipped 1 of 30 rows that could not be read; the first is row 4, which has an open "
                                 "price no market quotes: 2024-01-04,1e308,1e308,4690,4705,5."))
        << summary.toStdString();
    EXPECT_TRUE(summary.contains("Skipped 1 of 30 rows dated far outside the file's other rows")) << summary.toStdString();
    ASSERT_TRUE(test_support::wait_until([&] { return !window->has_running_work(); }));
    // The history keeps what the import itself skipped, not the confirmation's look at the first rows.
    ASSERT_EQ(history_lines().size(), 1);
    EXPECT_TRUE(cell(0, 5).contains("Skipped 1 of 30 rows that could not be read; the first is row 4"))
        << cell(0, 5).toStdString();
    EXPECT_FALSE(cell(0, 5).contains("sampled rows")) << cell(0, 5).toStdString();

    // A row past the rows the confirmation reads is named in the history as in the completion box.
    std::string long_file = "Date,Open,High,Low,Close,Volume\n";
    for (int day = 0; day < 300; ++day) {
        const auto date = std::chrono::year_month_day{std::chrono::sys_days{std::chrono::year{2023} / 1 / 1} +
                                                      std::chrono::days{day}};
        char line[64];
        std::snprintf(line, sizeof line, "%04d-%02u-%02u,4700,4710,4690,4705,5\n", int(date.year()),
                      unsigned(date.month()), unsigned(date.day()));
        long_file += line;
        if (day == 279) long_file += "2023-10-08,1e308,1e308,4690,4705,5\n";
    }
    notifier->actions.clear();
    notifier->boxes.clear();
    dialogs->files.push_back(write("SP500_long_daily.csv", long_file));
    window->csv_import_button->click();
    ASSERT_TRUE(wait_for_box("Import Completed")) << notifier->boxes.join("\n").toStdString();
    ASSERT_TRUE(test_support::wait_until([&] { return !window->has_running_work(); }));
    ASSERT_EQ(notifier->actions.size(), 1U);
    const std::string named = "Skipped 1 of 301 rows that could not be read; the first is row 281";
    EXPECT_TRUE(notifier->actions[0].informative_text.contains(QString::fromStdString(named)))
        << notifier->actions[0].informative_text.toStdString();
    ASSERT_EQ(history_lines().size(), 2);
    EXPECT_TRUE(cell(1, 5).contains(QString::fromStdString(named))) << history_lines().join("\n").toStdString();

    // No row gives a readable time: the wizard opens and says so, never "Ready".
    notifier->actions.clear();
    QString required;
    dialogs->on_dialog = [&](QDialog& dialog) {
        if (auto* wizard = qobject_cast<CSVImportMappingWizard*>(&dialog)) {
            required = QString::fromStdString(wizard->live_validation().text);
        }
        return int(QDialog::Rejected);
    };
    dialogs->asked.clear();
    dialogs->zones.push_back(QStringLiteral("UTC"));
    dialogs->files.push_back(write("EURUSD_ticks.csv", "timestamp,bid,ask\nsoon,1.1,1.2\nlater,1.1,1.2\n"));
    window->csv_import_button->click();
    ASSERT_TRUE(test_support::wait_until([&] { return dialogs->asked.contains("wizard"); }));
    EXPECT_FALSE(dialogs->asked.contains("confirmation")) << dialogs->asked.join(", ").toStdString();
    EXPECT_TRUE(required.contains("Readable timestamps")) << required.toStdString();
}

//! A ZIP archive of the given entries (name, content).
void imports_page_zip(const fs::path& archive, const std::vector<std::pair<std::string, std::string>>& entries) {
    int code = 0;
    zip_t* zip = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(zip, nullptr);
    for (const auto& [name, text] : entries) {
        zip_source_t* source = zip_source_buffer(zip, text.data(), text.size(), 0);
        ASSERT_GE(zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8), 0);
    }
    ASSERT_EQ(zip_close(zip), 0);
}

TEST_F(ImportsPageTest, AnArchiveBombIsRefusedBeforeItIsReadAndRepeatedRowsAreCountedAsSuch) {
    const std::string row = "20240102 093000000,1.10450,1.10460,0\n";
    std::string repeated;
    while (repeated.size() < (20u << 20)) repeated += row;
    const fs::path bomb = files.path() / "HISTDATA_COM_ASCII_EURUSD_T202401.zip";
    imports_page_zip(bomb, {{"DAT_ASCII_EURUSD_T_202401.csv", repeated}});
    dialogs->files.push_back(QString::fromStdString(bomb.string()));
    dialogs->on_dialog = tav::providers::ui::testing::accept_only_the_confirmation;
    window->zip_import_button->click();
    ASSERT_TRUE(wait_for_box("Import Failed")) << notifier->boxes.join("\n").toStdString();
    EXPECT_TRUE(notifier->boxes.front().startsWith("Import Failed: The selected ZIP archive expands to "))
        << notifier->boxes.front().toStdString();
    EXPECT_TRUE(notifier->boxes.front().endsWith("which no market-data export does; it was not read."));
    EXPECT_FALSE(dialogs->asked.contains("confirmation"));
    ASSERT_TRUE(test_support::wait_until([&] { return !window->has_running_work(); }));

    // A real archive whose rows repeat: stored once each, and the box says how many repeats went.
    notifier->boxes.clear();
    const fs::path archive = files.path() / "HISTDATA_COM_ASCII_EURUSD_T202402.zip";
    imports_page_zip(archive, {{"DAT_ASCII_EURUSD_T_202402.csv",
                                "20240201 093000000,1.08450,1.08460,0\n20240201 093000000,1.08450,1.08460,0\n"
                                "20240201 093001000,1.08452,1.08462,0\n20240201 093001000,1.08452,1.08462,0\n"
                                "20240201 093002000,1.08451,1.08461,0\n"}});
    dialogs->files.push_back(QString::fromStdString(archive.string()));
    window->zip_import_button->click();
    ASSERT_TRUE(wait_for_box("Import Completed")) << notifier->boxes.join("\n").toStdString();
    ASSERT_EQ(notifier->actions.size(), 1U);
    EXPECT_TRUE(notifier->actions[0].informative_text.contains(
        "Rows stored: 3\nRows skipped: 0\nDuplicate rows dropped: 2\n"))
        << notifier->actions[0].informative_text.toStdString();
}

TEST_F(ImportsPageTest, EveryRunAndEveryRefusedSourceIsListedWithItsReasonAndSurvivesARestart) {
    const std::string ticks = "20240102 093000000,1.10450,1.10460,0\n20240102 093001000,1.10452,1.10462,0\n";
    imports_page_zip(files.path() / "HISTDATA_EURUSD.zip", {{"DAT_ASCII_EURUSD_T_202401.csv", ticks}});
    imports_page_zip(files.path() / "unsafe.zip", {{"../DAT_ASCII_EURUSD_T_202401.csv", ticks}});
    imports_page_zip(files.path() / "notes.zip", {{"readme.txt", "nothing to import\n"}});
    files.write("broken.zip", "PK not really an archive");
    const struct {
        const char* file;
        const char* line;
    } runs[] = {
        {"HISTDATA_EURUSD.zip", "HISTDATA_EURUSD.zip | Completed | 2 | "},
        {"unsafe.zip", "unsafe.zip | Failed |  | The selected ZIP archive contains an unsafe file path."},
        {"notes.zip", "notes.zip | Failed |  | Tavrello could not find a supported historical-data file in this ZIP "
                      "archive."},
        {"broken.zip", "broken.zip | Failed |  | The selected ZIP archive could not be read."},
    };
    dialogs->on_dialog = [](QDialog& dialog) {
        return qobject_cast<ImportConfirmationDialog*>(&dialog) != nullptr ? int(QDialog::Accepted)
                                                                          : int(QDialog::Rejected);
    };
    QStringList expected;
    for (const auto& run : runs) {
        notifier->boxes.clear();
        dialogs->files.push_back(QString::fromStdString((files.path() / run.file).string()));
        window->zip_import_button->click();
        ASSERT_TRUE(test_support::wait_until([&] { return !notifier->boxes.isEmpty(); })) << run.file;
        ASSERT_TRUE(test_support::wait_until([&] { return !window->has_running_work(); }));
        expected << QString::fromUtf8(run.line);
        const QStringList lines = history_lines();
        ASSERT_FALSE(lines.isEmpty()) << run.file;
        EXPECT_TRUE(lines.back().startsWith(expected.back())) << lines.back().toStdString();
    }
    ASSERT_EQ(history_lines().size(), 4);
    const QStringList before = history_lines();

    // The history is a file of the workspace's Config folder, published whole.
    const fs::path config = repository.user_data_manager().get_config_directory();
    EXPECT_TRUE(fs::exists(config / "import_history.json"));
    for (const auto& entry : fs::directory_iterator(config)) {
        EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << entry.path();
    }

    open_window();
    EXPECT_EQ(history_lines(), before);
    EXPECT_FALSE(window->import_history_table->isHidden());
    // The execution history reads the same runs, newest first.
    const auto executions = window->manager().execution_history();
    ASSERT_EQ(executions.size(), 4U);
    EXPECT_EQ(executions.back().at("status"), "completed");
    EXPECT_EQ(executions.back().at("adapter"), "histdata");
}

TEST_F(ImportsPageTest, AnArchiveIsReadOnAWorkerWhileTheWindowWaitsAndCancelStartsNothing) {
    const fs::path archive = files.path() / "HISTDATA_COM_ASCII_EURUSD_T_2024.zip";
    {
        int code = 0;
        zip_t* zip = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        ASSERT_NE(zip, nullptr);
        static const std::string ticks[] = {
            "20240102 093000000,1.10450,1.10460,0\n20240102 093001000,1.10452,1.10462,0\n",
            "20240201 093000000,1.08450,1.08460,0\n20240201 093001000,1.08452,1.08462,0\n",
            "20240301 093000000,1.08650,1.08660,0\n20240301 093001000,1.08652,1.08662,0\n"};
        for (int month = 0; month < 3; ++month) {
            const std::string name = "DAT_ASCII_EURUSD_T_20240" + std::to_string(month + 1) + ".csv";
            zip_source_t* source = zip_source_buffer(zip, ticks[month].data(), ticks[month].size(), 0);
            ASSERT_GE(zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8), 0);
        }
        ASSERT_EQ(zip_close(zip), 0);
    }
    const QString path = QString::fromStdString(archive.string());
    dialogs->on_dialog = [](QDialog&) { return int(QDialog::Rejected); };

    // The click returns to the event loop at once: nothing is asked yet, the
    // archive is being read, the buttons wait and a second source is refused.
    dialogs->files.push_back(path);
    window->zip_import_button->click();
    EXPECT_EQ(dialogs->asked.size(), 1);
    EXPECT_TRUE(window->has_running_work());
    EXPECT_FALSE(window->csv_import_button->isEnabled());
    EXPECT_FALSE(window->zip_import_button->isEnabled());
    QProgressDialog* reading = preview_dialog();
    ASSERT_NE(reading, nullptr);
    EXPECT_EQ(reading->windowModality(), Qt::WindowModal);
    EXPECT_EQ(reading->labelText(), "Reading HISTDATA_COM_ASCII_EURUSD_T_2024.zip...");
    window->run_import_path(path);
    int readings = 0;
    for (auto* dialog : window->findChildren<QProgressDialog*>()) {
        readings += dialog->windowTitle() == "Reading Import Source" ? 1 : 0;
    }
    EXPECT_EQ(readings, 1);

    // Cancel: the look ends without a question, a box or a history row.
    auto* cancel = reading->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), "Cancel");
    cancel->click();
    ASSERT_TRUE(test_support::wait_until([&] { return !window->has_running_work() && preview_dialog() == nullptr; }));
    QTest::qWait(20);
    EXPECT_EQ(dialogs->asked.size(), 1);
    EXPECT_TRUE(notifier->boxes.isEmpty()) << notifier->boxes.join("\n").toStdString();
    EXPECT_EQ(window->import_history_table->rowCount(), 0);
    EXPECT_TRUE(window->zip_import_button->isEnabled());

    // Not cancelled, the same archive reaches its confirmation with the range of the three months.
    QStringList shown;
    dialogs->on_dialog = [&](QDialog& dialog) {
        if (qobject_cast<ImportConfirmationDialog*>(&dialog) != nullptr) {
            for (auto* label : dialog.findChildren<QLabel*>("fieldValue")) shown << label->text();
        }
        return int(QDialog::Rejected);
    };
    dialogs->files.push_back(path);
    window->zip_import_button->click();
    ASSERT_TRUE(wait_for_asked(3));
    EXPECT_EQ(dialogs->asked.mid(1), (QStringList{"Import Historical Data ZIP | " +
                                                      QString::fromStdString(repository.storage_path().string()) +
                                                      " | ZIP Archives (*.zip);;All Files (*)",
                                                  "confirmation"}));
    EXPECT_TRUE(shown.contains("02 Jan 2024 - 01 Mar 2024")) << shown.join(" | ").toStdString();
    // Rows: the six rows of the three months, not the first month's two.
    // The values after the symbol's field: market, timeframe, zone, rows, ...
    ASSERT_GE(shown.size(), 4);
    EXPECT_EQ(shown[3], "6") << shown.join(" | ").toStdString();
    ASSERT_TRUE(test_support::wait_until([&] { return !window->has_running_work(); }));
    EXPECT_TRUE(window->zip_import_button->isEnabled());
}

TEST_F(ImportsPageTest, ClosingTheWindowWhileASourceIsReadStopsTheLookAndClosesQuietly) {
    dialogs->files.push_back(write("EURUSD_M1.csv", M1_CANDLES));
    window->show();
    window->csv_import_button->click();
    ASSERT_TRUE(window->has_running_work());
    window->close();
    EXPECT_TRUE(window->closing_for_shutdown());
    ASSERT_TRUE(test_support::wait_until([&] { return !window->isVisible(); }));
    EXPECT_FALSE(window->has_running_work());
    EXPECT_EQ(dialogs->asked.size(), 1);
    EXPECT_TRUE(notifier->boxes.isEmpty()) << notifier->boxes.join("\n").toStdString();
    EXPECT_EQ(window->import_history_table->rowCount(), 0);
}

constexpr const char* GERMAN_BARS_HEADER = "Zeit,Eroeffnung,Hoch,Tief,Schluss\n";

TEST_F(ImportsPageTest, AProfileSavedInTheWizardIsReusedForTheNextFileWithTheSameHeader) {
    // Column names the detection cannot read: the first file needs the wizard.
    const QString first = write("bars_a.csv", std::string(GERMAN_BARS_HEADER) +
                                                  "2024-01-02 09:30:00,1.1000,1.1010,1.0990,1.1005\n"
                                                  "2024-01-02 09:31:00,1.1005,1.1015,1.1000,1.1010\n");
    const QString second = write("bars_b.csv", std::string(GERMAN_BARS_HEADER) +
                                                   "2024-02-05 10:00:00,1.0800,1.0810,1.0790,1.0805\n"
                                                   "2024-02-05 10:01:00,1.0805,1.0815,1.0800,1.0810\n"
                                                   "2024-02-05 10:02:00,1.0810,1.0820,1.0805,1.0815\n");
    const std::pair<const char*, const char*> columns[] = {{"Map Timestamp / Date", "Zeit"},
                                                           {"Map Open", "Eroeffnung"},
                                                           {"Map High", "Hoch"},
                                                           {"Map Low", "Tief"},
                                                           {"Map Close", "Schluss"}};
    dialogs->on_dialog = [&](QDialog& dialog) {
        if (auto* wizard = qobject_cast<CSVImportMappingWizard*>(&dialog)) {
            for (auto* combo : wizard->findChildren<QComboBox*>()) {
                for (const auto& [name, column] : columns) {
                    if (combo->accessibleName() == name) combo->setCurrentIndex(combo->findText(column));
                }
                if (combo->accessibleName() == "Source timezone") combo->setCurrentIndex(combo->findText("UTC"));
            }
            for (auto* edit : wizard->findChildren<QLineEdit*>()) {
                if (edit->accessibleName() == "Canonical import symbol") edit->setText(QStringLiteral("EURUSD"));
                if (edit->accessibleName() == "Import timeframe") edit->setText(QStringLiteral("M1"));
                if (edit->accessibleName() == "Import profile name") edit->setText(QStringLiteral("German bars"));
            }
            for (auto* save : wizard->findChildren<QCheckBox*>()) {
                if (save->text() == "Save this mapping as an import profile") save->setChecked(true);
            }
            return int(QDialog::Accepted);
        }
        return qobject_cast<ImportConfirmationDialog*>(&dialog) != nullptr ? int(QDialog::Accepted)
                                                                          : int(QDialog::Rejected);
    };
    dialogs->files = {first, second};
    window->csv_import_button->click();
    ASSERT_TRUE(wait_for_box("Import Completed")) << notifier->boxes.join("\n").toStdString();
    ASSERT_TRUE(test_support::wait_until([&] { return !window->has_running_work(); }));
    EXPECT_EQ(dialogs->asked.mid(1), QStringList{"wizard"});
    ASSERT_EQ(window->manager().import_profile_registry()->all().size(), 1U);

    // The same header again: the saved profile maps it, one click imports it.
    dialogs->asked.clear();
    notifier->boxes.clear();
    window->csv_import_button->click();
    ASSERT_TRUE(wait_for_box("Import")) << notifier->boxes.join("\n").toStdString();
    ASSERT_TRUE(test_support::wait_until([&] { return !window->has_running_work(); }));
    EXPECT_EQ(dialogs->asked.mid(1), QStringList{"confirmation"});
    EXPECT_TRUE(notifier->boxes.front().startsWith("Import Completed")) << notifier->boxes.join("\n").toStdString();
    ASSERT_EQ(window->import_history_table->rowCount(), 2);
    EXPECT_EQ(cell(1, 1), "bars_b.csv");
    EXPECT_EQ(cell(1, 4), "3");
}

TEST_F(ImportsPageTest, FolderImportTakesEveryFileTheSingleImportTakesAndNamesWhatItSkips) {
    const std::string ticks = "20240102 093000000,1.10450,1.10460,0\n20240102 093001000,1.10452,1.10462,0\n";
    const std::string gbp_candles = "Date,Time,Open,High,Low,Close,Volume\n"
                                    "2024-03-04,09:30:00,1.2700,1.2710,1.2690,1.2705,5\n"
                                    "2024-03-04,09:31:00,1.2705,1.2715,1.2700,1.2710,6\n";
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        //! What is asked after the folder dialog, in order.
        QStringList asked;
        //! The summary box after its first line, one line per file.
        QStringList summary;
        int imported;
    };
    const Case cases[] = {
        {"two generic CSV files and a junk file",
         {{"EURUSD_M1.csv", M1_CANDLES}, {"GBPUSD_M1.csv", gbp_candles}, {"notes.bin", std::string("\x00\x01\x02", 3)}},
         {"Import Timezone", "confirmation", "Import Timezone", "confirmation"},
         {"notes.bin: Skipped: not a CSV file or ZIP archive.", "EURUSD_M1.csv: Completed, 3 rows",
          "GBPUSD_M1.csv: Completed, 2 rows"},
         2},
        {"a HistData file beside a generic CSV file",
         {{"DAT_ASCII_EURUSD_T_202401.csv", ticks}, {"AUDUSD_M1.csv", gbp_candles}},
         {"Import Timezone", "confirmation", "confirmation"},
         {"AUDUSD_M1.csv: Completed, 2 rows", "DAT_ASCII_EURUSD_T_202401.csv: Completed, 2 rows"},
         2},
        // An unpacked HistData download: two months, each beside its status text.
        {"HistData months with their status texts",
         {{"DAT_ASCII_USDCHF_T_202401.csv", ticks},
          {"DAT_ASCII_USDCHF_T_202401.txt", "HistData.com status report\n"},
          {"DAT_ASCII_USDCHF_T_202402.csv", "20240201 093000000,0.86450,0.86460,0\n"},
          {"DAT_ASCII_USDCHF_T_202402.txt", "HistData.com status report\n"}},
         {"confirmation"},
         {"DAT_ASCII_USDCHF_T_202401.txt: Skipped: not a CSV file or ZIP archive.",
          "DAT_ASCII_USDCHF_T_202402.txt: Skipped: not a CSV file or ZIP archive.", "folder3: Completed, 3 rows"},
         1},
        // A folder of one file ends with the same box.
        {"one generic CSV file alone",
         {{"NZDUSD_M1.csv", gbp_candles}},
         {"Import Timezone", "confirmation"},
         {"NZDUSD_M1.csv: Completed, 2 rows"},
         1},
    };
    dialogs->on_dialog = [](QDialog& dialog) {
        return qobject_cast<ImportConfirmationDialog*>(&dialog) != nullptr ? int(QDialog::Accepted)
                                                                          : int(QDialog::Rejected);
    };
    int folder_number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = files.path() / ("folder" + std::to_string(++folder_number));
        for (const auto& [name, bytes] : c.files) {
            files.write((folder / name).lexically_relative(files.path()).string(), bytes);
        }
        dialogs->asked.clear();
        notifier->boxes.clear();
        dialogs->zones = {QStringLiteral("UTC"), QStringLiteral("UTC")};
        dialogs->files.push_back(QString::fromStdString(folder.string()));
        window->folder_import_button->click();
        ASSERT_TRUE(wait_for_box("Folder Import")) << notifier->boxes.join("\n").toStdString();
        ASSERT_TRUE(test_support::wait_until([&] { return !window->has_running_work(); }));
        EXPECT_EQ(dialogs->asked.mid(1), c.asked);
        // One box for the whole folder; no box per file.
        ASSERT_EQ(notifier->boxes.size(), 1) << notifier->boxes.join("\n").toStdString();
        const QStringList lines = notifier->boxes.front().split('\n');
        EXPECT_EQ(lines.front(), QStringLiteral("Folder Import: Imported %1 of %2 files from %3.")
                                     .arg(c.imported)
                                     .arg(c.imported)
                                     .arg(QString::fromStdString(folder.string())));
        EXPECT_EQ(lines.mid(2), c.summary);
    }
    // Every file has its history row, the skipped ones with their reason.
    const QStringList history = history_lines();
    ASSERT_EQ(history.size(), 9);
    EXPECT_EQ(history[0], "notes.bin | Failed |  | Skipped: not a CSV file or ZIP archive.");
    std::map<std::string, int> listed;
    for (const auto& entry : window->library().manager_datasets) ++listed[entry.symbol_id];
    EXPECT_EQ(listed, (std::map<std::string, int>{
                          {"AUDUSD", 1}, {"EURUSD", 2}, {"GBPUSD", 1}, {"NZDUSD", 1}, {"USDCHF", 1}}));
}

TEST_F(ImportsPageTest, ImportingTheSameArchiveAgainAsksBeforeItReplacesTheDataset) {
    const fs::path archive = files.path() / "HISTDATA_EURUSD.zip";
    imports_page_zip(archive, {{"DAT_ASCII_EURUSD_T_202401.csv",
                                "20240102 093000000,1.10450,1.10460,0\n20240102 093001000,1.10452,1.10462,0\n"}});
    dialogs->on_dialog = [](QDialog& dialog) {
        return qobject_cast<ImportConfirmationDialog*>(&dialog) != nullptr ? int(QDialog::Accepted)
                                                                          : int(QDialog::Rejected);
    };
    const QString path = QString::fromStdString(archive.string());
    dialogs->files = {path, path, path};
    window->zip_import_button->click();
    ASSERT_TRUE(wait_for_box("Import Completed")) << notifier->boxes.join("\n").toStdString();
    ASSERT_TRUE(test_support::wait_until([&] { return !window->has_running_work(); }));
    EXPECT_EQ(notifier->boxes.size(), 1);

    // Again, and No: nothing is imported and the library keeps its dataset.
    notifier->boxes.clear();
    notifier->answers = {false};
    window->zip_import_button->click();
    ASSERT_TRUE(wait_for_box("Replace Existing Data")) << notifier->boxes.join("\n").toStdString();
    ASSERT_TRUE(test_support::wait_until([&] { return !window->has_running_work(); }));
    EXPECT_EQ(notifier->boxes.front(),
              "Replace Existing Data: The library already holds EURUSD tick data from 2024-01-02 to 2024-01-02 "
              "(histdata). Importing HISTDATA_EURUSD.zip replaces its records where the two overlap.\n\n"
              "Import and replace them?");
    EXPECT_EQ(notifier->boxes.size(), 1);
    EXPECT_EQ(window->import_history_table->rowCount(), 1);

    // Yes: the import runs.
    notifier->boxes.clear();
    notifier->answers = {true};
    window->zip_import_button->click();
    ASSERT_TRUE(wait_for_box("Import Completed")) << notifier->boxes.join("\n").toStdString();
    ASSERT_TRUE(test_support::wait_until([&] { return !window->has_running_work(); }));
    EXPECT_TRUE(notifier->boxes.front().startsWith("Replace Existing Data: "));
    EXPECT_EQ(window->import_history_table->rowCount(), 2);
}

TEST_F(ImportsPageTest, TheSameRowsUnderAnotherProviderAreAskedForAsTheSecondDatasetTheyBecome) {
    // The last row is 19:30 in New York: 00:30 UTC the next day.
    const std::string rows = "20170102 170000;1.051550;1.051970;1.051550;1.051900;0\n"
                             "20170102 170100;1.051900;1.052100;1.051800;1.052000;0\n"
                             "20170103 193000;1.040100;1.040500;1.039900;1.040200;0\n";
    const fs::path archive = files.path() / "HISTDATA_COM_ASCII_EURUSD_M1201701.zip";
    imports_page_zip(archive, {{"DAT_ASCII_EURUSD_M1_201701.csv", rows}});
    QStringList ranges;
    dialogs->on_dialog = [&](QDialog& dialog) {
        if (qobject_cast<ImportConfirmationDialog*>(&dialog) == nullptr) return int(QDialog::Rejected);
        // After the symbol's field: market, timeframe, zone, rows, date range.
        const auto values = dialog.findChildren<QLabel*>("fieldValue");
        if (values.size() > 4) ranges << values[4]->text();
        return int(QDialog::Accepted);
    };
    dialogs->files.push_back(QString::fromStdString(archive.string()));
    window->zip_import_button->click();
    ASSERT_TRUE(wait_for_box("Import Completed")) << notifier->boxes.join("\n").toStdString();
    ASSERT_TRUE(test_support::wait_until([&] { return !window->has_running_work(); }));
    const auto eurusd_m1 = [&] {
        QStringList providers;
        for (const auto& entry : window->library().manager_datasets) {
            if (entry.symbol_id == "EURUSD" && entry.timeframe == "M1") providers << QString::fromStdString(entry.provider_id);
        }
        providers.sort();
        return providers;
    };
    ASSERT_EQ(eurusd_m1(), QStringList{"histdata"});

    // The same rows renamed: the generic road, in New York time. No imports nothing.
    const QString renamed = write("eurusd_m1_2017_renamed.csv", rows);
    for (const bool answer : {false, true}) {
        notifier->boxes.clear();
        notifier->answers = {answer};
        dialogs->zones.push_back(QStringLiteral("America/New_York"));
        dialogs->files.push_back(renamed);
        window->csv_import_button->click();
        EXPECT_TRUE(wait_for_box("Second Dataset")) << notifier->boxes.join("\n").toStdString();
        ASSERT_TRUE(test_support::wait_until([&] {
            return !window->has_running_work() && (!answer || notifier->boxes.size() > 1);
        }));
        EXPECT_EQ(notifier->boxes.front(),
                  "Second Dataset: The library already holds EURUSD M1 candles from 2017-01-02 to 2017-01-04 "
                  "(histdata). eurusd_m1_2017_renamed.csv is of another provider (csv), so it does not replace them: "
                  "it is stored as a second EURUSD M1 dataset beside them, and the days the two share are held "
                  "twice.\n\nImport it as a second dataset?");
        // What the question said is what the library then holds.
        EXPECT_EQ(eurusd_m1(), answer ? (QStringList{"csv", "histdata"}) : QStringList{"histdata"});
    }
    // Both roads read the rows in New York time and show the dates they are stored under.
    EXPECT_EQ(ranges, (QStringList{"02 Jan 2017 - 04 Jan 2017", "02 Jan 2017 - 04 Jan 2017",
                                   "02 Jan 2017 - 04 Jan 2017"}));
}

//! Candle rows a minute apart from 2024-01-02 00:00, as a hand-written library file holds them.
std::vector<storage::CandleFileRow> imports_page_candle_rows(int count) {
    std::vector<storage::CandleFileRow> rows;
    for (int minute = 0; minute < count; ++minute) {
        storage::CandleFileRow row;
        row.time = "2024-01-02 00:0" + std::to_string(minute) + ":00";
        row.open = "1.1000";
        row.high = "1.1010";
        row.low = "1.0990";
        row.close = "1.1005";
        row.volume = "5";
        rows.push_back(row);
    }
    return rows;
}

TEST_F(ImportsPageTest, TheStatisticsCountWhatTheFilesHoldAndNameEachProviderOnceAndImportsTheirOwnProvider) {
    // A file copied into the library by hand (no metadata: a "Local file", as
    // the listing names such files) and one a download recorded as "dukascopy".
    test_support::write_candle_file(repository.candle_folder() / "GBPUSD_2024-01-02_2024-01-02_M1.csv",
                                    imports_page_candle_rows(4));
    const fs::path downloaded = repository.candle_folder() / "USDJPY_2024-01-02_2024-01-02_M1.csv";
    test_support::write_candle_file(downloaded, imports_page_candle_rows(5));
    (void)repository.write_dataset_metadata("candle", downloaded, "USDJPY", "M1", storage::testing::at("2024-01-02T00:00"),
                                            storage::testing::at("2024-01-02T00:04"), "dukascopy");
    // Two imports: HistData ticks and a generic candle file.
    imports_page_zip(files.path() / "HISTDATA_EURUSD.zip",
                     {{"DAT_ASCII_EURUSD_T_202401.csv",
                       "20240102 093000000,1.10450,1.10460,0\n20240102 093001000,1.10452,1.10462,0\n"}});
    dialogs->files = {QString::fromStdString((files.path() / "HISTDATA_EURUSD.zip").string()),
                      write("AUDUSD_M1.csv", M1_CANDLES)};
    dialogs->zones = {QStringLiteral("UTC")};
    dialogs->on_dialog = [](QDialog& dialog) {
        return qobject_cast<ImportConfirmationDialog*>(&dialog) != nullptr ? int(QDialog::Accepted)
                                                                          : int(QDialog::Rejected);
    };
    window->zip_import_button->click();
    ASSERT_TRUE(wait_for_box("Import Completed")) << notifier->boxes.join("\n").toStdString();
    ASSERT_TRUE(test_support::wait_until([&] { return !window->has_running_work(); }));
    notifier->boxes.clear();
    window->csv_import_button->click();
    ASSERT_TRUE(wait_for_box("Import Completed")) << notifier->boxes.join("\n").toStdString();
    ASSERT_TRUE(test_support::wait_until([&] { return !window->has_running_work(); }));

    std::map<std::string, std::string> providers;
    for (const auto& entry : window->library().manager_datasets) providers[entry.symbol_id] = entry.provider_id;
    // Imported files carry the provider of their import; the copied one is no provider's.
    EXPECT_EQ(providers, (std::map<std::string, std::string>{{"AUDUSD", "csv"},
                                                             {"EURUSD", "histdata"},
                                                             {"GBPUSD", "Local file"},
                                                             {"USDJPY", "dukascopy"}}));
    const auto card = [&](const char* key) { return window->statistics_cards.at(key).value->text(); };
    EXPECT_EQ(card("dataset_count"), "4");
    EXPECT_EQ(card("tick_count"), "2");
    EXPECT_EQ(card("candle_count"), "12");  // 4 + 5 + 3
    EXPECT_EQ(card("provider_usage"), "CSV file, Dukascopy, HistData, Local file");
    EXPECT_EQ(card("provider_count"), "4");
}

TEST_F(ImportsPageTest, TwoSeparateImportsOfOneSymbolListTheirGapAndVerifyWarnsOfIt) {
    // EURUSD ticks of 4-5 Feb 2019 and of 15-20 Sep 2024, two archives imported one after the other.
    imports_page_zip(files.path() / "HISTDATA_EURUSD_2019.zip",
                     {{"DAT_ASCII_EURUSD_T_201902.csv",
                       "20190204 093000000,1.14450,1.14460,0\n20190205 093001000,1.14452,1.14462,0\n"}});
    imports_page_zip(files.path() / "HISTDATA_EURUSD_2024.zip",
                     {{"DAT_ASCII_EURUSD_T_202409.csv",
                       "20240915 170000000,1.10450,1.10460,0\n20240920 093001000,1.10452,1.10462,0\n"}});
    dialogs->on_dialog = [](QDialog& dialog) {
        return qobject_cast<ImportConfirmationDialog*>(&dialog) != nullptr ? int(QDialog::Accepted)
                                                                          : int(QDialog::Rejected);
    };
    for (const char* name : {"HISTDATA_EURUSD_2019.zip", "HISTDATA_EURUSD_2024.zip"}) {
        notifier->boxes.clear();
        dialogs->files.push_back(QString::fromStdString((files.path() / name).string()));
        window->zip_import_button->click();
        ASSERT_TRUE(wait_for_box("Import Completed")) << name << notifier->boxes.join("\n").toStdString();
        ASSERT_TRUE(test_support::wait_until([&] { return !window->has_running_work(); }));
    }
    const HistoricalDatasetMetadata* eurusd = nullptr;
    for (const auto& entry : window->library().manager_datasets) {
        if (entry.symbol_id == "EURUSD") eurusd = &entry;
    }
    ASSERT_NE(eurusd, nullptr);
    EXPECT_EQ(eurusd->coverage.health, CoverageHealth::PARTIAL);
    ASSERT_EQ(eurusd->coverage.missing_ranges.size(), 1U);
    EXPECT_EQ(iso_text(eurusd->coverage.missing_ranges[0].first).substr(0, 10), "2019-02-06");
    EXPECT_EQ(iso_text(eurusd->coverage.missing_ranges[0].second).substr(0, 10), "2024-09-15");
    ASSERT_TRUE(eurusd->coverage.coverage_percentage);
    EXPECT_LT(*eurusd->coverage.coverage_percentage, 1.0);
    EXPECT_EQ(window->statistics_cards.at("tick_count").value->text(), "4");

    const VerificationResult verified = window->manager().verify_dataset(eurusd->dataset_id);
    EXPECT_EQ(verified.status, VerificationStatus::WARNING);
    EXPECT_EQ(verified.warnings,
              std::vector<std::string>{"Dataset coverage has a gap from 2019-02-06 to 2024-09-15."});
}

TEST_F(ImportsPageTest, TwoCandleImportsYearsApartMergedIntoOneFileListTheirGapAndTheWizardRefusesAStartInIt) {
    // M1 bars of 4-5 Feb 2019 and of 15-20 Sep 2024 in HistData's own form and
    // clock (New York standard time: the Sunday 17:00 open is 22:00 UTC).
    const auto months = [](const std::string& symbol) {
        return std::vector<std::pair<std::string, std::string>>{
            {"DAT_ASCII_" + symbol + "_M1_201902.csv",
             "20190204 170000;1.14450;1.14470;1.14440;1.14460;0\n20190205 120000;1.14460;1.14480;1.14450;1.14470;0\n"},
            {"DAT_ASCII_" + symbol + "_M1_202409.csv",
             "20240915 170000;1.10450;1.10470;1.10440;1.10460;0\n20240920 165900;1.10460;1.10480;1.10450;1.10470;0\n"}};
    };
    struct Case {
        const char* name;
        const char* symbol;
        //! Imports both months into the library.
        std::function<void(const char* symbol)> import;
    };
    const auto accept_confirmation = [](QDialog& dialog) {
        return qobject_cast<ImportConfirmationDialog*>(&dialog) != nullptr ? int(QDialog::Accepted)
                                                                          : int(QDialog::Rejected);
    };
    const Case cases[] = {
        {"two archives imported one after the other", "EURUSD",
         [&](const char* symbol) {
             for (const auto& member : months(symbol)) {
                 const fs::path archive =
                     files.path() / ("HISTDATA_COM_ASCII_" + member.first.substr(10, member.first.size() - 14) + ".zip");
                 imports_page_zip(archive, {member});
                 notifier->boxes.clear();
                 dialogs->files.push_back(QString::fromStdString(archive.string()));
                 window->zip_import_button->click();
                 ASSERT_TRUE(wait_for_box("Import Completed")) << notifier->boxes.join("\n").toStdString();
                 ASSERT_TRUE(test_support::wait_until([&] { return !window->has_running_work(); }));
             }
         }},
        {"one folder holding both months", "GBPUSD",
         [&](const char* symbol) {
             const fs::path folder = files.path() / symbol;
             for (const auto& [name, bytes] : months(symbol)) {
                 files.write((folder / name).lexically_relative(files.path()).string(), bytes);
             }
             notifier->boxes.clear();
             dialogs->files.push_back(QString::fromStdString(folder.string()));
             window->folder_import_button->click();
             // Months of one HistData symbol are one import.
             ASSERT_TRUE(wait_for_box("Import Completed")) << notifier->boxes.join("\n").toStdString();
             ASSERT_TRUE(test_support::wait_until([&] { return !window->has_running_work(); }));
         }},
    };
    dialogs->on_dialog = accept_confirmation;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.import(c.symbol);
        if (HasFatalFailure()) return;

        // One candle file, listed with both spans and the gap between them.
        const HistoricalDatasetMetadata* entry = nullptr;
        int listed = 0;
        for (const auto& candidate : window->library().manager_datasets) {
            if (candidate.symbol_id == c.symbol && candidate.timeframe == "M1") {
                entry = &candidate;
                ++listed;
            }
        }
        ASSERT_EQ(listed, 1);
        ASSERT_TRUE(entry->repository_dataset);
        const storage::MarketDatasetInfo& dataset = *entry->repository_dataset;
        EXPECT_EQ(dataset.component_paths.size(), 1U);
        EXPECT_EQ(dataset.available_history(), "2019-02-04 -> 2024-09-20");
        EXPECT_EQ(storage::coverage_segments_text(dataset.held_segments()),
                  "2019-02-04 to 2019-02-05, 2024-09-15 to 2024-09-20");
        // Every row of the file is counted, not only those of the last import.
        ASSERT_TRUE(entry->metadata.contains("candle_count"));
        EXPECT_EQ(entry->metadata.at("candle_count"), 4);
        EXPECT_EQ(entry->coverage.health, CoverageHealth::PARTIAL);
        ASSERT_EQ(entry->coverage.missing_ranges.size(), 1U);
        EXPECT_EQ(iso_text(entry->coverage.missing_ranges[0].first).substr(0, 10), "2019-02-06");
        EXPECT_EQ(iso_text(entry->coverage.missing_ranges[0].second).substr(0, 10), "2024-09-15");
        EXPECT_EQ(dataset_summary(*entry, {}).coverage, "2019-02-04 -> 2024-09-20 (gap 2019-02-06 -> 2024-09-15)");

        const VerificationResult verified = window->manager().verify_dataset(entry->dataset_id);
        EXPECT_EQ(verified.status, VerificationStatus::WARNING);
        EXPECT_EQ(verified.warnings,
                  std::vector<std::string>{"Dataset coverage has a gap from 2019-02-06 to 2024-09-15."});
        EXPECT_TRUE(verified.errors.empty()) << verified.errors.front();

        // The setup wizard's dataset step lists each span, its replay settings refuse a start between them.
        EXPECT_EQ(setup::build_dataset_record(dataset, setup::DatasetHealth{}, true).coverage,
                  "2019-02-04 to 2019-02-05, 2024-09-15 to 2024-09-20");
        setup::ReplaySetupContext context;
        context.selected_dataset_path = dataset.path;
        setup_ui::ReplaySettingsPage settings(context, setup::WizardLibrarySource::of(repository));
        settings.refresh_settings();
        ASSERT_TRUE(settings.dataset());
        EXPECT_EQ(settings.coverage_label()->text(),
                  QString::fromUtf8("Available data: 04 Feb 2019 \u2013 05 Feb 2019, 15 Sep 2024 \u2013 20 Sep 2024"));
        for (const auto& [start, refusal] : std::vector<std::pair<QDate, QString>>{
                 {QDate(2019, 2, 4), ""},
                 {QDate(2019, 2, 5), ""},
                 {QDate(2019, 2, 6), "Start date 2019-02-06 "},
                 {QDate(2021, 6, 1), "Start date 2021-06-01 "},
                 {QDate(2024, 9, 14), "Start date 2024-09-14 "},
                 {QDate(2024, 9, 15), ""},
                 {QDate(2024, 9, 20), ""}}) {
            SCOPED_TRACE(start.toString(Qt::ISODate).toStdString());
            settings.start_date_edit()->setDate(start);
            const QString expected =
                refusal.isEmpty()
                    ? QString()
                    : refusal + "falls in a gap in the dataset's coverage: it holds no data from 2019-02-06 to "
                                "2024-09-14. Choose a start on or before 2019-02-05, or on or after 2024-09-15.";
            EXPECT_EQ(settings.validation_text(), expected);
            EXPECT_EQ(context.replay_settings_valid, refusal.isEmpty());
        }
    }
}

TEST_F(ImportsPageTest, VerifyChecksTheSegmentsACandleFileRecordsAgainstItsRows) {
    const auto segment = [](const char* first, const char* last) {
        return storage::CoverageSegment{*storage::read_coverage_day(first), *storage::read_coverage_day(last)};
    };
    const std::vector<std::string> years_apart{"2019-02-04 22:00:00", "2019-02-05 17:00:00", "2024-09-15 22:00:00",
                                               "2024-09-20 21:59:00"};
    const std::vector<std::string> every_few_days{"2024-09-01 10:00:00", "2024-09-05 10:00:00", "2024-09-09 10:00:00",
                                                  "2024-09-13 10:00:00", "2024-09-17 10:00:00", "2024-09-20 10:00:00"};
    const std::vector<storage::CoverageSegment> two_imports{segment("2019-02-04", "2019-02-05"),
                                                            segment("2024-09-15", "2024-09-20")};
    const std::vector<storage::CoverageSegment> not_the_rows{segment("2024-09-01", "2024-09-02"),
                                                             segment("2024-09-15", "2024-09-20")};
    struct Case {
        const char* name;
        const char* symbol;
        const std::vector<std::string>* times;
        //! What the metadata records; none as a file written before files recorded segments.
        std::vector<storage::CoverageSegment> recorded;
        CoverageHealth listed;
        VerificationStatus coverage;
        std::vector<std::string> warnings;
        std::vector<std::string> errors;
    };
    const std::string gap = "Dataset coverage has a gap from 2019-02-06 to 2024-09-15.";
    const Case cases[] = {
        {"segments recorded as the rows hold them", "EURUSD", &years_apart, two_imports, CoverageHealth::PARTIAL,
         VerificationStatus::WARNING, {gap}, {}},
        // An old file is listed as one span; Verify still finds the gap in its rows.
        {"no segments recorded, rows years apart", "GBPUSD", &years_apart, {}, CoverageHealth::COMPLETE,
         VerificationStatus::WARNING, {gap}, {}},
        {"no segments recorded, rows a few days apart", "USDJPY", &every_few_days, {}, CoverageHealth::COMPLETE,
         VerificationStatus::PASSED, {}, {}},
        {"segments recorded that the rows do not hold", "AUDUSD", &every_few_days, not_the_rows,
         CoverageHealth::PARTIAL, VerificationStatus::FAILED, {},
         {"Dataset coverage does not match its file: the metadata declares 2024-09-01 to 2024-09-02, 2024-09-15 to "
          "2024-09-20, the file holds 2024-09-01 to 2024-09-20."}},
    };
    for (const Case& c : cases) {
        std::vector<storage::CandleFileRow> rows;
        for (const std::string& time : *c.times) {
            storage::CandleFileRow row;
            row.time = time;
            row.timestamp = storage::testing::at(time.substr(0, 10) + "T" + time.substr(11, 5));
            row.open = "1.1000";
            row.high = "1.1010";
            row.low = "1.0990";
            row.close = "1.1005";
            rows.push_back(row);
        }
        const fs::path file = repository.candle_folder() / (std::string(c.symbol) + "_" + c.times->front().substr(0, 10) +
                                                            "_" + c.times->back().substr(0, 10) + "_M1.csv");
        test_support::write_candle_file(file, rows);
        (void)repository.write_dataset_metadata("candle", file, c.symbol, "M1", rows.front().timestamp,
                                                rows.back().timestamp, "dukascopy", nullptr,
                                                static_cast<std::int64_t>(rows.size()), c.recorded);
    }
    window->manager().refresh_catalog_from_repository();
    const std::vector<HistoricalDatasetMetadata> entries = window->manager().catalog().all();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HistoricalDatasetMetadata* entry = nullptr;
        for (const auto& candidate : entries) {
            if (candidate.symbol_id == c.symbol) entry = &candidate;
        }
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->coverage.health, c.listed);
        const VerificationResult verified = window->manager().verify_dataset(entry->dataset_id);
        EXPECT_EQ(verified.checks.at(VerificationCheck::COVERAGE), c.coverage);
        EXPECT_EQ(verified.warnings, c.warnings);
        EXPECT_EQ(verified.errors, c.errors);
    }
}

}  // namespace
}  // namespace tav::providers::ui
