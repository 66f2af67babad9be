// The Historical Data Manager in the running shell: every launcher entry and
// the setup window open the one manager window, the setup window's time zone
// and currency reach it, a symbol registered or a CSV imported there
// refreshes the setup window's dataset list while the manager is still open,
// and conversion coverage prepared from its Repair tab lets a replay start
// that was refused for missing conversion data.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "app/ShellHistoricalDataManager.hpp"
#include "app/ShellState.hpp"
#include "app/ReplayWorkspaceWindow.hpp"
#include "app/StartupWindow.hpp"
#include "app/app_style.hpp"
#include "app/simulation_conversion.hpp"
#include "core/CandleSeries.hpp"
#include "providers/historical_data_manager/FakeDukascopyProvider.hpp"
#include "providers/historical_data_manager/HistoricalDataManager.hpp"
#include "providers/ui/HistoricalDataManagerController.hpp"
#include "providers/ui/ImportConfirmationDialog.hpp"
#include "providers/ui/MarketDataManagerDialog.hpp"
#include "setup/ui/SimulationSetupWindow.hpp"
#include "storage/DataRepository.hpp"
#include "storage/DataManager.hpp"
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
        options.message_presenter = [this](QWidget*, const QString&, const QString& title, const QString& text) {
            messages.push_back({title.toStdString(), text.toStdString()});
        };
        shell = std::make_unique<ShellState>(std::move(options));
        shell->initialize_user_data_at_startup();
    }
    ~HistoricalDataManagerShell() override { shell->run_quit_hooks(); }

    [[nodiscard]] fs::path root() const { return fs::path(dir.path().toStdString()); }
    static MarketDataManagerDialog* active_manager() {
        return qobject_cast<MarketDataManagerDialog*>(QApplication::activeModalWidget());
    }

    QTemporaryDir dir;
    std::vector<std::pair<std::string, std::string>> messages;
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

//! How wide the title of `column` is where `header` draws it: the span of the
//! columns of its section that hold a lit pixel of the text.
int drawn_title_width(QHeaderView& header, int column) {
    const QImage image = header.grab().toImage();
    const int left = header.sectionViewportPosition(column);
    int first = -1;
    int last = -1;
    for (int x = std::max(0, left); x < std::min(image.width(), left + header.sectionSize(column)); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (qGray(image.pixel(x, y)) > 110) {
                if (first < 0) first = x;
                last = x;
                break;
            }
        }
    }
    return first < 0 ? 0 : last - first + 1;
}

// In the application's look, the Import History of the manager window opened
// from the launcher, after a CSV import and a ZIP that cannot be read: every
// column a fill sized to its texts draws its whole title ("Result" over
// "Failed", "Rows" over a count), as wide as it draws in a column with room
// to spare.
TEST_F(HistoricalDataManagerShell, TheImportHistoryDrawsEveryColumnTitleWhole) {
    qApp->setStyleSheet(app_style());
    StartupWindow& launcher = shell->create_startup_window();
    launcher.show();
    QTemporaryDir sources;
    const QString csv = sources.filePath(QStringLiteral("EURUSD_M1.csv"));
    std::ofstream(csv.toStdString()) << "Date,Time,Open,High,Low,Close,Volume\n"
                                        "2024-01-02,09:30:00,1.1000,1.1010,1.0990,1.1005,10\n"
                                        "2024-01-02,09:31:00,1.1005,1.1015,1.1000,1.1010,12\n";
    const QString zip = sources.filePath(QStringLiteral("broken.zip"));
    std::ofstream(zip.toStdString()) << "not an archive";

    QStringList chosen{csv, zip};
    QStringList outcomes;
    std::vector<std::pair<QString, int>> clipped;
    int rows = 0;
    qsizetype clicks = 0;
    bool checked = false;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* files = qobject_cast<QFileDialog*>(modal)) {
            files->selectFile(chosen.takeFirst());
            QMetaObject::invokeMethod(files, "accept");
        } else if (auto* zone = qobject_cast<QInputDialog*>(modal)) {
            zone->accept();
        } else if (auto* confirmation = qobject_cast<providers::ui::ImportConfirmationDialog*>(modal)) {
            confirmation->accept();
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            outcomes << box->windowTitle();
            QAbstractButton* ok = box->button(QMessageBox::Ok);
            QTest::mouseClick(ok != nullptr ? ok : box->buttons().front(), Qt::LeftButton);
        } else if (MarketDataManagerDialog* window = active_manager(); window != nullptr && !window->has_running_work()) {
            QTabBar& tabs = *window->tabs->tabBar();
            if (window->tabs->currentIndex() != 3) {
                QTest::mouseClick(&tabs, Qt::LeftButton, {}, tabs.tabRect(3).center());
            } else if (clicks < 2 && clicks == outcomes.size()) {
                // Its file dialog runs a loop of its own: clicked once this timer's turn is over.
                QPushButton* next = clicks++ == 0 ? window->csv_import_button : window->zip_import_button;
                QTimer::singleShot(0, next, [next] { QTest::mouseClick(next, Qt::LeftButton); });
            } else if (outcomes.size() == 2 && !checked && window->import_history_table->isVisible()) {
                checked = true;
                QTableWidget& table = *window->import_history_table;
                rows = table.rowCount();
                QHeaderView& header = *table.horizontalHeader();
                for (int column = 0; column + 1 < table.columnCount(); ++column) {
                    const int fitted = drawn_title_width(header, column);
                    const int width = header.sectionSize(column);
                    header.resizeSection(column, width + 80);
                    const int roomy = drawn_title_width(header, column);
                    header.resizeSection(column, width);
                    if (fitted < roomy) clipped.emplace_back(table.horizontalHeaderItem(column)->text(), roomy - fitted);
                }
                window->close();
            }
        }
    });
    timer.start();
    QTest::mouseClick(launcher.btn_historical_data, Qt::LeftButton);
    timer.stop();
    qApp->setStyleSheet(QString());

    EXPECT_EQ(outcomes, (QStringList{"Import Completed", "Import Failed"}));
    EXPECT_TRUE(checked) << "the Import History never showed both runs";
    EXPECT_EQ(rows, 2);
    for (const auto& [title, pixels] : clipped) {
        ADD_FAILURE() << title.toStdString() << " is drawn " << pixels << " px narrower than it is";
    }
    launcher.close();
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

TEST_F(HistoricalDataManagerShell, ConversionPreparedFromTheRepairTabLetsARefusedStartBind) {
    using namespace std::chrono;
    const auto utc = [](int day, int hour = 0) {
        return core::UtcTime{sys_days{year{2024} / March / day} + hours{hour}};
    };
    // The library holds a EURGBP tick dataset over the replay days; the replay runs on its candles.
    const fs::path ticks = shell->data_repository->tick_folder();
    providers::fakes::write_pair_ticks(ticks / "EURGBP_2024-03-04_2024-03-06_ticks.vaza", "EURGBP",
                                       storage::RecordTimestamp::aware(utc(4)),
                                       core::to_utc_time_ns(utc(6)));
    const auto load_candles = [&] {
        core::CandleSeries series;
        for (int i = 0; i < 3 * 1440; ++i) {
            const double open = 0.85 + 0.0001 * (i % 50);
            series.append(utc(4) + minutes{i}, open, open + 0.0003, open - 0.0002, open + 0.0001, 10.0);
        }
        shell->data_manager->set_dataframe(series, "EURGBP");
    };
    setup::SimulationConfig config;
    config.symbol = "EURGBP";
    config.timeframe = "H1";
    config.start_datetime = utc(4, 2);
    config.replay_end_datetime = setup::ConfigDateTime{utc(6)};
    config.mode = "Training Mode";
    config.account_currency = "USD";

    // 1. Refused: no GBPUSD coverage yet.
    load_candles();
    EXPECT_FALSE(shell->start_simulation(config));
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_EQ(messages[0].first, FOREX_CONVERSION_REQUIRED_TITLE);
    EXPECT_NE(messages[0].second.find("Open Historical Data Manager \u2192 Repair \u2192 Prepare Forex Conversion"),
              std::string::npos);
    EXPECT_EQ(shell->workspace_window, nullptr);

    // 2. The manager from the setup window: Repair, then Prepare Forex Conversion.
    shell->open_simulation_setup();
    setup_ui::SimulationSetupWindow* setup = shell->manager_window();
    ASSERT_NE(setup, nullptr);
    setup->currency_combo->setCurrentText(QStringLiteral("USD"));
    const auto dukascopy = std::make_shared<providers::fakes::FakeDukascopyProvider>();
    QStringList seen;
    int issues_shown = -1;
    bool prepare_started = false;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            seen << box->windowTitle();
            box->button(QMessageBox::Ok)->click();
            return;
        }
        MarketDataManagerDialog* window = active_manager();
        if (window == nullptr) return;
        if (!prepare_started) {
            prepare_started = true;
            // The stand-in takes the place of the Dukascopy provider the manager ships.
            (void)window->manager().provider_registry().unregister("dukascopy");
            window->manager().provider_registry().register_provider(dukascopy);
            window->tabs->setCurrentIndex(5);
            issues_shown = static_cast<int>(window->repair_issues().size());
            QTimer::singleShot(0, window, [window] { window->prepare_conversion_button->click(); });
        } else if (!window->has_running_work() && !seen.isEmpty()) {
            window->close();
        }
    });
    timer.start();
    setup->btn_open_historical_data->click();
    timer.stop();
    EXPECT_EQ(issues_shown, 1);
    EXPECT_EQ(seen, QStringList{QStringLiteral("Forex Conversion Ready")});
    EXPECT_EQ(dukascopy->downloads, 1);

    // 3. The same start binds now and opens the workspace.
    messages.clear();
    load_candles();
    ASSERT_TRUE(shell->start_simulation(config));
    EXPECT_TRUE(messages.empty());
    ASSERT_NE(shell->workspace_window, nullptr);
    EXPECT_NE(shell->active_session_conversion_context, nullptr);
    setup->close();
}

}  // namespace
}  // namespace tav::app
