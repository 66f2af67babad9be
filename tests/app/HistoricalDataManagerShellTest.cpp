// The Historical Data Manager in the running shell: every launcher entry and
// the setup window open the one manager window, the setup window's time zone
// and currency reach it, and a symbol registered or a CSV imported there
// refreshes the setup window's dataset list while the manager is still open.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "app/ShellHistoricalDataManager.hpp"
#include "app/ShellState.hpp"
#include "app/StartupWindow.hpp"
#include "providers/ui/HistoricalDataManagerController.hpp"
#include "providers/ui/ImportConfirmationDialog.hpp"
#include "providers/ui/MarketDataManagerDialog.hpp"
#include "setup/ui/SimulationSetupWindow.hpp"
#include "storage/DataRepository.hpp"
#include "storage/DatasetSourceCoordinator.hpp"

namespace tav::app {
namespace {

namespace fs = std::filesystem;
using providers::ui::MarketDataManagerDialog;

class HistoricalDataManagerShell : public ::testing::Test {
protected:
    HistoricalDataManagerShell() {
        ShellOptions options;
        options.layout = storage::ApplicationLayout::from_project_root(root());
        options.sources = std::make_shared<storage::DatasetSourceCoordinator>();
        options.environment = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
        options.warning_presenter = [](const QString&, const QString&) {};
        options.message_presenter = [](QWidget*, const QString&, const QString&, const QString&) {};
        shell = std::make_unique<ShellState>(std::move(options));
        shell->initialize_user_data_at_startup();
    }
    ~HistoricalDataManagerShell() override { shell->run_quit_hooks(); }

    [[nodiscard]] fs::path root() const { return fs::path(dir.path().toStdString()); }
    static MarketDataManagerDialog* active_manager() {
        return qobject_cast<MarketDataManagerDialog*>(QApplication::activeModalWidget());
    }

    QTemporaryDir dir;
    std::unique_ptr<ShellState> shell;
};

TEST_F(HistoricalDataManagerShell, EveryLauncherEntryShowsTheOneManagerWindow) {
    StartupWindow& launcher = shell->create_startup_window();
    QPushButton* open_data_manager = nullptr;
    for (QPushButton* button : launcher.findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("Open Data Manager  >")) open_data_manager = button;
    }
    ASSERT_NE(open_data_manager, nullptr);

    std::vector<MarketDataManagerDialog*> shown;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (MarketDataManagerDialog* window = active_manager()) {
            shown.push_back(window);
            window->close();
        }
    });
    timer.start();
    for (QPushButton* entry : {launcher.nav_historical_data, launcher.btn_historical_data, open_data_manager}) {
        entry->click();
    }
    timer.stop();

    ASSERT_EQ(shown.size(), 3U);
    EXPECT_EQ(shown[0]->objectName(), "HistoricalDataManager");
    EXPECT_EQ(shown[1], shown[0]);
    EXPECT_EQ(shown[2], shown[0]);
    EXPECT_EQ(shown[0]->replay_timezone(), "UTC");
    EXPECT_EQ(shown[0]->repair_account_currency(), "USD");
    EXPECT_EQ(&shown[0]->repository(), shell->data_repository.get());
}

TEST_F(HistoricalDataManagerShell, TheSetupWindowsZoneCurrencyAndLibraryRefreshReachTheManager) {
    shell->open_simulation_setup();
    setup_ui::SimulationSetupWindow* setup = shell->manager_window();
    ASSERT_NE(setup, nullptr);
    setup->timezone_combo->setEditText(QStringLiteral("Asia/Kolkata"));
    setup->currency_combo->setCurrentText(QStringLiteral("INR"));
    const int datasets_before = setup->library_dataset_combo->count();
    // A file the setup window has not listed yet; a refresh lists it.
    const fs::path candle = shell->data_repository->candle_folder() / "EURUSD_2024-01-02_2024-01-02_M1.csv";
    std::ofstream(candle) << "time,open,high,low,close,volume\r\n2024-01-02 00:00:00,1.1,1.2,1.0,1.15,5\r\n";

    QString zone;
    QString currency;
    QString date;
    int datasets_while_open = -1;
    bool register_started = false;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (auto* input = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) {
            input->setTextValue(QStringLiteral("GBPUSD"));
            input->accept();
            return;
        }
        MarketDataManagerDialog* window = active_manager();
        if (window == nullptr) return;
        if (!register_started) {
            register_started = true;
            zone = window->replay_timezone();
            currency = window->repair_account_currency();
            date = window->date_text(QStringLiteral("2024-01-01T00:00:00Z"));
            QTimer::singleShot(0, window, [window] { window->add_symbol(); });
            return;
        }
        if (window->selected_symbol() == QStringLiteral("GBPUSD")) {
            datasets_while_open = setup->library_dataset_combo->count();
            window->close();
        }
    });
    timer.start();
    setup->btn_open_historical_data->click();
    timer.stop();

    EXPECT_EQ(zone, "Asia/Kolkata");
    EXPECT_EQ(currency, "INR");
    EXPECT_EQ(date, "2024-01-01 05:30");
    EXPECT_EQ(shell->data_repository->custom_symbols(), (std::vector<std::string>{"GBPUSD"}));
    EXPECT_EQ(datasets_while_open, datasets_before + 1);
    setup->close();
}

TEST_F(HistoricalDataManagerShell, ACsvImportedFromTheImportsTabIsListedInTheSetupWindow) {
    shell->open_simulation_setup();
    setup_ui::SimulationSetupWindow* setup = shell->manager_window();
    ASSERT_NE(setup, nullptr);
    const int datasets_before = setup->library_dataset_combo->count();
    QTemporaryDir sources;
    const QString csv = sources.filePath(QStringLiteral("EURUSD_M1.csv"));
    std::ofstream(csv.toStdString()) << "Date,Time,Open,High,Low,Close,Volume\n"
                                        "2024-01-02,09:30:00,1.1000,1.1010,1.0990,1.1005,10\n"
                                        "2024-01-02,09:31:00,1.1005,1.1015,1.1000,1.1010,12\n";

    QStringList seen;
    bool import_started = false;
    int datasets_while_open = -1;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* files = qobject_cast<QFileDialog*>(modal)) {
            seen << files->windowTitle();
            files->selectFile(csv);
            QMetaObject::invokeMethod(files, "accept");
        } else if (auto* zone = qobject_cast<QInputDialog*>(modal)) {
            seen << zone->windowTitle();
            zone->accept();
        } else if (auto* confirmation = qobject_cast<providers::ui::ImportConfirmationDialog*>(modal)) {
            seen << QStringLiteral("confirmation");
            confirmation->accept();
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            seen << box->windowTitle() + ": " + box->text();
            box->button(box->standardButtons() & QMessageBox::Ok ? QMessageBox::Ok : QMessageBox::Cancel)->click();
        } else if (MarketDataManagerDialog* window = active_manager()) {
            if (!import_started) {
                import_started = true;
                window->tabs->setCurrentIndex(3);
                QTimer::singleShot(0, window, [window] { window->csv_import_button->click(); });
            } else if (!window->has_running_work() && setup->library_dataset_combo->count() > datasets_before) {
                datasets_while_open = setup->library_dataset_combo->count();
                window->close();
            }
        }
    });
    timer.start();
    setup->btn_open_historical_data->click();
    timer.stop();

    EXPECT_EQ(seen, (QStringList{"Import CSV Dataset", "Import Timezone", "confirmation",
                                 "Import Completed: Import result: Completed."}));
    EXPECT_EQ(datasets_while_open, datasets_before + 1);
    bool listed = false;
    for (int i = 0; i < setup->library_dataset_combo->count(); ++i) {
        listed = listed || setup->library_dataset_combo->itemText(i).contains(QStringLiteral("EURUSD"));
    }
    EXPECT_TRUE(listed);
    setup->close();
}

TEST_F(HistoricalDataManagerShell, AWorkspaceRebuildAndTheQuitDisposeTheController) {
    auto* port = dynamic_cast<ShellHistoricalDataManagerPort*>(shell->ports.historical_data_manager.get());
    ASSERT_NE(port, nullptr);
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [] {
        if (MarketDataManagerDialog* window = active_manager()) window->close();
    });
    timer.start();
    shell->open_historical_data();
    timer.stop();
    ASSERT_NE(port->controller(), nullptr);
    EXPECT_EQ(&port->controller()->repository(), shell->data_repository.get());
    shell->initialize_user_data_at_startup();
    EXPECT_EQ(port->controller(), nullptr);
    shell->run_quit_hooks();
    EXPECT_EQ(port->controller(), nullptr);
}

}  // namespace
}  // namespace tav::app
