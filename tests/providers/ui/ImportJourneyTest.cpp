// The import journey as a trader's hand meets it: the window shown, the
// source read on its worker, the modal confirmation run by Qt with every
// timer of the window firing as it does, and its buttons pressed through the
// platform's window, where a modal box on top would swallow the press.
#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <QWizard>

#include "providers/ImportTestSupport.hpp"
#include "providers/ui/HandDriving.hpp"
#include "providers/ui/ImportConfirmationDialog.hpp"
#include "providers/ui/ImportWindowTestSupport.hpp"
#include "providers/ui/ManagerPrompts.hpp"
#include "providers/ui/MarketDataManagerDialog.hpp"
#include "storage/RepositoryFixture.hpp"
#include "support/EventLoopWait.hpp"

namespace tav::providers::ui {
namespace {

namespace fs = std::filesystem;
using tav::providers::ui::testing::hand_click;
using tav::providers::ui::testing::HandDialogs;
using tav::providers::ui::testing::ImportNotifier;

class ImportJourneyTest : public storage::testing::RepositoryTest {
protected:
    ImportJourneyTest()
        : geometry(QString::fromStdString((temp.path() / "geometry.ini").string()), QSettings::IniFormat) {
        window = tav::providers::ui::testing::import_window(repository, notifier, dialogs, geometry, temp.path());
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    ~ImportJourneyTest() override {
        EXPECT_TRUE(test_support::wait_until([this] { return !window->has_running_work(); }));
    }
    bool wait_for_box(const QString& prefix) {
        return test_support::wait_until([&] {
            return std::any_of(notifier->boxes.begin(), notifier->boxes.end(),
                               [&](const QString& box) { return box.startsWith(prefix); });
        });
    }
    //! Any box of the window that a trader can see besides `except`.
    [[nodiscard]] QStringList visible_boxes_besides(const QDialog& except) const {
        QStringList shown;
        for (auto* dialog : window->findChildren<QDialog*>()) {
            if (dialog != &except && dialog->isVisible()) shown << dialog->windowTitle();
        }
        return shown;
    }

    imports::testing::ImportTempFolder files;
    QSettings geometry;
    std::shared_ptr<ImportNotifier> notifier = std::make_shared<ImportNotifier>();
    std::shared_ptr<HandDialogs> dialogs = std::make_shared<HandDialogs>();
    std::unique_ptr<MarketDataManagerDialog> window;
};

TEST_F(ImportJourneyTest, TheConfirmationStaysOnTopAfterThePreviewAndItsImportButtonStartsTheImport) {
    dialogs->files.push_back(QString::fromStdString(
        files.write("DAT_ASCII_EURUSD_T_202401.csv",
                    "20240102 093000000,1.10450,1.10460,0\n20240102 093001000,1.10452,1.10462,0\n"
                    "20240102 093002000,1.10451,1.10461,0\n")
            .string()));
    QStringList covering;
    bool confirmation_seen = false;
    bool import_ignored = false;
    dialogs->hand = [&](QDialog& dialog) {
        if (qobject_cast<ImportConfirmationDialog*>(&dialog) == nullptr) {
            dialog.reject();
            return;
        }
        confirmation_seen = true;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        // Long enough for every short timer the window started while it read the file.
        QTest::qWait(800);
        covering = visible_boxes_besides(dialog);
        auto* import = dialog.findChild<QPushButton*>(QStringLiteral("importButton"));
        ASSERT_NE(import, nullptr);
        hand_click(*import);
        if (!test_support::wait_until([&] { return !dialog.isVisible(); })) {
            import_ignored = true;
            dialog.reject();
        }
    };
    QTabBar* tabs = window->tabs->tabBar();
    hand_click(*tabs, tabs->tabRect(3).center());
    ASSERT_EQ(window->tabs->currentIndex(), 3);
    hand_click(*window->csv_import_button);

    EXPECT_TRUE(wait_for_box("Import Completed")) << notifier->boxes.join("\n").toStdString();
    EXPECT_TRUE(confirmation_seen);
    EXPECT_TRUE(covering.isEmpty()) << covering.join(", ").toStdString();
    EXPECT_FALSE(import_ignored);
}

TEST_F(ImportJourneyTest, AColonSeparatedFileIsSplitByTheDelimiterTypedInTheWizardAndImported) {
    dialogs->files.push_back(QString::fromStdString(
        files.write("EURUSD_daily.csv", "Date:Open:High:Low:Close\n2024-01-02:1.1000:1.1050:1.0950:1.1010\n"
                                        "2024-01-03:1.1010:1.1070:1.0990:1.1060\n2024-01-04:1.1060:1.1080:1.1000:1.1020\n")
            .string()));
    QStringList columns_before;
    QStringList columns_after;
    QString timestamp_column;
    bool finished = false;
    dialogs->hand = [&](QDialog& dialog) {
        auto* wizard = qobject_cast<QWizard*>(&dialog);
        if (wizard == nullptr) {
            dialog.reject();
            return;
        }
        ASSERT_TRUE(QTest::qWaitForWindowExposed(wizard));
        const auto columns = [&] {
            QStringList names;
            QComboBox* open = nullptr;
            for (auto* combo : wizard->findChildren<QComboBox*>()) {
                if (combo->accessibleName() == "Map Open") open = combo;
            }
            for (int i = 1; open != nullptr && i < open->count(); ++i) names << open->itemText(i);
            return names;
        };
        const auto next = [&] { hand_click(*wizard->button(QWizard::NextButton)); };
        next();  // File Analysis -> Column Mapping
        columns_before = columns();
        QLineEdit* delimiter = nullptr;
        for (auto* edit : wizard->findChildren<QLineEdit*>()) {
            if (edit->accessibleName() == "Source delimiter") delimiter = edit;
        }
        ASSERT_NE(delimiter, nullptr);
        hand_click(*delimiter);
        QWindow* keys = wizard->windowHandle();
        QTest::keyClick(keys, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(keys, ':');
        QTest::keyClick(keys, Qt::Key_Tab);
        columns_after = columns();
        for (auto* combo : wizard->findChildren<QComboBox*>()) {
            if (combo->accessibleName() == "Map Timestamp / Date") timestamp_column = combo->currentText();
        }
        // Timestamp, Instrument, Preview, Profile, Confirm; then Import.
        for (int page = 0; page < 5 && wizard->isVisible(); ++page) next();
        if (wizard->isVisible()) hand_click(*wizard->button(QWizard::FinishButton));
        finished = test_support::wait_until([&] { return !wizard->isVisible(); });
        if (!finished) wizard->reject();
    };
    QTabBar* tabs = window->tabs->tabBar();
    hand_click(*tabs, tabs->tabRect(3).center());
    hand_click(*window->csv_import_button);

    ASSERT_TRUE(wait_for_box("Import Completed")) << notifier->boxes.join("\n").toStdString();
    EXPECT_EQ(columns_before, QStringList{"Date:Open:High:Low:Close"});
    EXPECT_EQ(columns_after, (QStringList{"Date", "Open", "High", "Low", "Close"}));
    EXPECT_EQ(timestamp_column, "Date");
    EXPECT_TRUE(finished);
    ASSERT_EQ(notifier->actions.size(), 1U);
    EXPECT_TRUE(notifier->actions[0].informative_text.contains("Rows stored: 3"))
        << notifier->actions[0].informative_text.toStdString();
}

TEST_F(ImportJourneyTest, RunVerificationAsksBeforeARowNobodyChoseAndAnImportedTickFileVerifiesWithoutNotices) {
    dialogs->files.push_back(QString::fromStdString(
        files.write("DAT_ASCII_EURUSD_T_202401.csv",
                    "20240102 093000000,1.10450,1.10460,0\n20240102 093001000,1.10452,1.10462,0\n"
                    "20240102 093002000,1.10451,1.10461,0\n")
            .string()));
    dialogs->hand = [&](QDialog& dialog) {
        if (auto* import = dialog.findChild<QPushButton*>(QStringLiteral("importButton"))) {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            hand_click(*import);
        }
    };
    QTabBar* tabs = window->tabs->tabBar();
    hand_click(*tabs, tabs->tabRect(3).center());
    hand_click(*window->csv_import_button);
    ASSERT_TRUE(wait_for_box("Import Completed")) << notifier->boxes.join("\n").toStdString();
    ASSERT_TRUE(test_support::wait_until([&] { return !window->has_running_work(); }));

    // The browser selected the new dataset by itself; the trader chose nothing on this tab.
    hand_click(*tabs, tabs->tabRect(4).center());
    ASSERT_EQ(window->tabs->currentIndex(), 4);
    notifier->boxes.clear();
    notifier->answers = {false};
    hand_click(*window->run_verification_button);
    EXPECT_EQ(notifier->boxes,
              QStringList{"Run Verification: No dataset is chosen in the Verification table. Verify Forex \u2022 "
                          "EURUSD \u2022 Tick Data, the dataset the Dataset Browser shows?"});
    EXPECT_EQ(window->verification_table->rowCount(), 0);

    notifier->boxes.clear();
    notifier->answers = {true};
    hand_click(*window->run_verification_button);
    ASSERT_EQ(notifier->boxes.size(), 2) << notifier->boxes.join("\n").toStdString();
    EXPECT_TRUE(notifier->boxes[1].startsWith("Verification Complete: ")) << notifier->boxes[1].toStdString();
    ASSERT_EQ(window->verification_table->rowCount(), 1);
    // The container the import wrote says what it holds.
    const QString notices = window->verification_table->item(0, 3)->text();
    EXPECT_FALSE(notices.contains("metadata is absent")) << notices.toStdString();

    // A row chosen in the table is verified without a question.
    notifier->boxes.clear();
    QTableWidget& table = *window->verification_table;
    hand_click(*table.viewport(), table.visualItemRect(table.item(0, 0)).center());
    hand_click(*window->run_verification_button);
    ASSERT_EQ(notifier->boxes.size(), 1) << notifier->boxes.join("\n").toStdString();
    EXPECT_TRUE(notifier->boxes[0].startsWith("Verification Complete: ")) << notifier->boxes[0].toStdString();
}

}  // namespace
}  // namespace tav::providers::ui
