// A download in the running shell, end to end: the setup window opens the
// Historical Data Manager, the user selects a registered symbol and presses
// Download, a provider standing in for Dukascopy delivers candles on the
// download's worker thread, the manager publishes them as a candle CSV in the
// library, and the setup window lists the new dataset while the manager is
// still open and loads it with Load Selected Data.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <QTimer>
#include <deque>
#include <filesystem>

#include "app/ShellHistoricalDataManager.hpp"
#include "app/StartupWindow.hpp"
#include "providers/imports/ImportRecords.hpp"
#include "support/EventLoopWait.hpp"
#include "app/ShellState.hpp"
#include "providers/historical_data_manager/HistoricalDataManager.hpp"
#include "providers/ui/DownloadConfigurationDialog.hpp"
#include "providers/ui/HistoricalDataManagerController.hpp"
#include "providers/ui/ManagerPrompts.hpp"
#include "providers/ui/MarketDataManagerDialog.hpp"
#include "providers/ui/ScriptedForexProvider.hpp"
#include "setup/ui/SimulationSetupWindow.hpp"
#include "storage/DataRepository.hpp"
#include "storage/DatasetSourceCoordinator.hpp"

namespace tav::app {
namespace {

namespace fs = std::filesystem;
using providers::ui::MarketDataManagerDialog;

class RecordingNotifier final : public providers::ui::Notifier {
public:
    void information(QWidget*, const QString& t, const QString& x) override { boxes << t + ": " + x; }
    void warning(QWidget*, const QString& t, const QString& x) override { boxes << t + ": " + x; }
    void critical(QWidget*, const QString& t, const QString& x) override { boxes << t + ": " + x; }
    bool question_yes_no(QWidget*, const QString& t, const QString& x) override {
        boxes << t + ": " + x;
        return false;
    }
    QString choose_action(QWidget*, const providers::ui::ActionMessage& message) override {
        boxes << message.title + ": " + message.text;
        return choice;
    }
    QStringList boxes;
    QString choice;
};

//! Answers the download configuration with 2 January 2024, M1 candles.
class ConfiguringDialogs final : public providers::ui::DialogDriver {
public:
    std::optional<QString> text_input(QWidget*, const QString&, const QString&) override { return std::nullopt; }
    int run_dialog(QDialog& dialog) override {
        auto* configuration = qobject_cast<providers::ui::DownloadConfigurationDialog*>(&dialog);
        if (configuration == nullptr) return QDialog::Rejected;
        offered_provider = configuration->provider_combo->currentText();
        configuration->timeframe_combo->setCurrentText(QStringLiteral("M1"));
        configuration->start_date_edit->setDate(QDate(2024, 1, 2));
        configuration->end_date_edit->setDate(QDate(2024, 1, 2));
        configuration->download_button->click();
        return configuration->result();
    }
    QString offered_provider;
};

class HistoricalDataManagerDownload : public ::testing::Test {
protected:
    HistoricalDataManagerDownload() {
        ShellOptions options;
        options.layout = storage::ApplicationLayout::from_project_root(root());
        options.sources = std::make_shared<storage::DatasetSourceCoordinator>();
        options.environment = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
        options.warning_presenter = [this](const QString& title, const QString& text) { messages << title + ": " + text; };
        options.message_presenter = [this](QWidget*, const QString&, const QString& title, const QString& text) {
            messages << title + ": " + text;
        };
        // The shell's own manager window, with the download's provider and boxes replaced.
        options.ports.historical_data_manager = std::make_shared<ShellHistoricalDataManagerPort>(
            [this] { return shell->data_repository.get(); },
            [this](storage::DataRepository& repository) {
                return std::make_unique<providers::ui::HistoricalDataManagerController>(
                    repository, nullptr,
                    [this](storage::DataRepository& repo, QWidget* parent, providers::ui::ReplayTimezoneProvider zone,
                           const QString& currency) {
                        providers::ui::ManagerWindowServices services;
                        services.notifier = notifier;
                        services.dialogs = dialogs;
                        services.manager_factory = [this](storage::DataRepository& over) {
                            auto manager = providers::ui::make_window_manager(over);
                            // The default manager registers the real Dukascopy provider under this id.
                            (void)manager->provider_registry().unregister("dukascopy");
                            manager->provider_registry().register_provider(feed);
                            return manager;
                        };
                        return new MarketDataManagerDialog(&repo, parent, std::move(zone), nullptr, currency,
                                                           std::move(services));
                    });
            });
        shell = std::make_unique<ShellState>(std::move(options));
        shell->initialize_user_data_at_startup();
    }
    ~HistoricalDataManagerDownload() override { shell->run_quit_hooks(); }

    [[nodiscard]] fs::path root() const { return fs::path(dir.path().toStdString()); }

    QTemporaryDir dir;
    std::shared_ptr<providers::testing::ScriptedForexProvider> feed =
        std::make_shared<providers::testing::ScriptedForexProvider>("dukascopy", "Dukascopy");
    std::shared_ptr<RecordingNotifier> notifier = std::make_shared<RecordingNotifier>();
    std::shared_ptr<ConfiguringDialogs> dialogs = std::make_shared<ConfiguringDialogs>();
    QStringList messages;
    std::unique_ptr<ShellState> shell;
};

TEST_F(HistoricalDataManagerDownload, ADownloadFromTheManagerIsListedAndLoadedByTheSetupWindow) {
    (void)shell->data_repository->add_symbol("EURUSD");
    shell->open_simulation_setup();
    setup_ui::SimulationSetupWindow* setup = shell->manager_window();
    ASSERT_NE(setup, nullptr);
    ASSERT_EQ(setup->library_dataset_combo->findText(QStringLiteral("EURUSD"), Qt::MatchContains), -1);

    bool started = false;
    int listed_while_open = -1;
    int tab_while_running = -1;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* window = qobject_cast<MarketDataManagerDialog*>(QApplication::activeModalWidget());
        if (window == nullptr) return;
        if (!started) {
            started = true;
            QTimer::singleShot(0, window, [window] {
                window->refresh_symbols(QStringLiteral("EURUSD"));
                window->download_button->click();
            });
            return;
        }
        if (!window->download_queue().empty()) {
            tab_while_running = window->tabs->currentIndex();
            return;
        }
        if (!window->has_running_work()) {
            listed_while_open = setup->library_dataset_combo->findText(QStringLiteral("EURUSD"), Qt::MatchContains);
            window->close();
        }
    });
    timer.start();
    setup->btn_open_historical_data->click();
    timer.stop();

    EXPECT_EQ(dialogs->offered_provider, "Dukascopy");
    EXPECT_TRUE(notifier->boxes.isEmpty()) << notifier->boxes.join('\n').toStdString();
    EXPECT_EQ(tab_while_running, 2);
    ASSERT_GT(listed_while_open, 0) << "the download reached the setup window while the manager was open";
    const fs::path candles = shell->data_repository->candle_folder();
    bool published = false;
    for (const auto& entry : fs::directory_iterator(candles)) {
        published = published || entry.path().filename().string().starts_with("EURUSD_");
    }
    EXPECT_TRUE(published);

    const int index = setup->library_dataset_combo->findText(QStringLiteral("EURUSD"), Qt::MatchContains);
    ASSERT_GT(index, 0);
    setup->library_dataset_combo->setCurrentIndex(index);
    ASSERT_TRUE(setup->btn_load_library_data->isEnabled());
    setup->btn_load_library_data->click();
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    EXPECT_EQ(setup->symbol_value->text(), "EURUSD");
    EXPECT_TRUE(setup->btn_start_simulation->isEnabled());
    setup->close();
}

//! The launcher's "Datasets" figure.
QString launcher_dataset_count(const StartupWindow& launcher) {
    for (const QFrame* card : launcher.findChildren<QFrame*>("StartupStatCard")) {
        const QLabel* label = card->findChild<QLabel*>("StartupStatLabel");
        const QLabel* value = card->findChild<QLabel*>("StartupStatValue");
        if (label != nullptr && value != nullptr && label->text() == "Datasets") return value->text();
    }
    return {};
}

//! A left click through the button's window, as a hand gives it.
void click_by_hand(QPushButton& button) {
    QWindow* window = button.window()->windowHandle();
    ASSERT_NE(window, nullptr);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, button.mapTo(button.window(), button.rect().center()));
}

TEST_F(HistoricalDataManagerDownload, TheLauncherShowsWhatTheManagerAddedAndItsReplayWizardChoiceOpensTheWizard) {
    (void)shell->data_repository->add_symbol("EURUSD");
    StartupWindow& launcher = shell->create_startup_window();
    launcher.resize(1280, 720);
    launcher.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&launcher));
    ASSERT_EQ(launcher_dataset_count(launcher), "0");

    // A download in the manager opened from the launcher; the manager is closed after it.
    bool started = false;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* window = qobject_cast<MarketDataManagerDialog*>(QApplication::activeModalWidget());
        if (window == nullptr) return;
        if (!started) {
            started = true;
            QTimer::singleShot(0, window, [window] {
                window->refresh_symbols(QStringLiteral("EURUSD"));
                window->download_button->click();
            });
        } else if (window->download_queue().empty() && !window->has_running_work()) {
            window->close();
        }
    });
    timer.start();
    click_by_hand(*launcher.nav_historical_data);
    timer.stop();
    ASSERT_TRUE(started);
    EXPECT_TRUE(test_support::wait_until([&] { return launcher_dataset_count(launcher) == "1"; }))
        << launcher_dataset_count(launcher).toStdString();

    // An import's "Open Replay Wizard" closes the manager and the wizard takes the launcher's place.
    notifier->choice = QStringLiteral("Open Replay Wizard");
    QTimer importing;
    importing.setInterval(10);
    QObject::connect(&importing, &QTimer::timeout, [&] {
        auto* window = qobject_cast<MarketDataManagerDialog*>(QApplication::activeModalWidget());
        if (window == nullptr) return;
        importing.stop();
        QTimer::singleShot(0, window, [window] {
            providers::imports::ImportResult done;
            done.status = providers::imports::ImportSessionStatus::COMPLETED;
            done.success = true;
            window->import_finished(nullptr, done);
        });
    });
    importing.start();
    click_by_hand(*launcher.nav_historical_data);
    importing.stop();
    ASSERT_NE(shell->manager_window(), nullptr);
    EXPECT_TRUE(shell->manager_window()->isVisible());
    EXPECT_FALSE(launcher.isVisible());
    shell->manager_window()->close();
}

}  // namespace
}  // namespace tav::app
