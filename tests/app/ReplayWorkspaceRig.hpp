// A temporary installation with one-minute EURUSD candles in its library and
// the whole application started on it: the launcher, the setup window and,
// once a replay is started through the setup's form, the replay workspace.
// For tests that work the windows as a user does.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QFileDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <fmt/format.h>
#include <memory>
#include <string>
#include <vector>

#include "app/ReplayWorkspaceWindow.hpp"
#include "app/ShellReplayRuntime.hpp"
#include "app/StartupWindow.hpp"
#include "app/TavrelloApplication.hpp"
#include "core/FileWriter.hpp"
#include "setup/ui/SimulationSetupWindow.hpp"
#include "storage/DataRepository.hpp"
#include "storage/DatasetSourceCoordinator.hpp"
#include "storage/UserDataManager.hpp"
#include "support/EventLoopWait.hpp"

namespace tav::app::test_support {

namespace fs = std::filesystem;
using tav::test_support::wait_until;

inline const core::UtcTime FIRST_MINUTE{std::chrono::sys_days{std::chrono::year{2024} / 3 / 4}};

struct MinuteRow {
    core::UtcTime time;
    double open, high, low, close;
};

//! A deterministic price path; every minute has its own high and low.
inline MinuteRow minute(int i) {
    const double open = 1.0800 + 0.0001 * ((i * 7) % 41);
    return {FIRST_MINUTE + std::chrono::minutes{i}, open, open + 0.0002 + 0.00001 * (i % 5), open - 0.0003,
            open + 0.00005};
}

inline std::string time_text(core::UtcTime time) {
    using namespace std::chrono;
    const auto day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss clock{floor<seconds>(time - day)};
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), clock.hours().count(),
                       clock.minutes().count(), clock.seconds().count());
}

inline std::string price(double value) { return fmt::format("{:.5f}", value); }

//! `days` days of minutes from FIRST_MINUTE (minute `i` is `row_of(i)`),
//! written by the repository's own candle writer.
inline void write_minute_csv(const fs::path& path, int days, const std::function<MinuteRow(int)>& row_of = minute) {
    std::vector<storage::CandleFileRow> rows;
    for (int i = 0; i < days * 1440; ++i) {
        const MinuteRow row = row_of(i);
        storage::CandleFileRow file_row;
        file_row.time = time_text(row.time);
        file_row.open = price(row.open);
        file_row.high = price(row.high);
        file_row.low = price(row.low);
        file_row.close = price(row.close);
        file_row.volume = "12";
        rows.push_back(std::move(file_row));
    }
    fs::create_directories(path.parent_path());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    core::FileWriter out(fd, path);
    storage::DataRepository::write_candle_rows(out, rows);
    out.close();
}

class ReplayWorkspaceRig : public ::testing::Test {
protected:
    ShellOptions options() {
        ShellOptions result;
        result.layout = storage::ApplicationLayout::from_project_root(root());
        result.sources = std::make_shared<storage::DatasetSourceCoordinator>();
        result.environment = [values = environment_values](const std::string& name) -> std::optional<std::string> {
            const auto found = values.find(name);
            return found != values.end() ? std::optional<std::string>(found->second) : std::nullopt;
        };
        result.warning_presenter = [this](const QString& title, const QString& text) {
            messages.push_back(title.toStdString() + ": " + text.toStdString());
        };
        result.message_presenter = [this](QWidget*, const QString&, const QString& title, const QString& text) {
            messages.push_back(title.toStdString() + ": " + text.toStdString());
        };
        return result;
    }

    [[nodiscard]] fs::path root() const { return fs::path(dir.path().toStdString()); }
    //! Runs `action` (a key or a click that opens a file dialog) and answers that dialog with `file`.
    static void answering_file_dialog(const fs::path& file, const std::function<void()>& action) {
        QTimer timer;
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                dialog->selectFile(QString::fromStdString(file.string()));
                QMetaObject::invokeMethod(dialog, "accept");
            }
        });
        timer.start();
        action();
        timer.stop();
    }
    //! The library's candle folder, where the user copies files before starting the program.
    [[nodiscard]] fs::path candle_folder() const {
        const storage::UserDataManager workspace(
            storage::ApplicationLayout::from_project_root(root()), std::nullopt,
            [](const std::string&) -> std::optional<std::string> { return std::nullopt; });
        return workspace.get_candle_directory();
    }

    //! Starts the program on the installation; true once the launcher shows.
    bool start_application() {
        StartupOptions startup;
        startup.shell = options();
        application = std::make_unique<TavrelloApplication>(std::move(startup));
        static int argc = 0;
        application->start(argc, nullptr);
        return wait_until([&] { return application->launcher_shown(); });
    }
    [[nodiscard]] ShellState& shell() { return application->shell(); }

    //! New Replay, the dataset whose name contains `symbol` picked and loaded,
    //! the timeframe and start date set, Start; the workspace, or null (see `messages`).
    ReplayWorkspaceWindow* open_workspace(const QString& timeframe = QStringLiteral("M1"),
                                          const QDate& start = QDate(2024, 3, 4),
                                          const QString& symbol = QStringLiteral("EURUSD")) {
        shell().startup_window->btn_new_simulation->click();
        setup_ui::SimulationSetupWindow* setup = shell().manager_window();
        if (setup == nullptr) return nullptr;
        const int index = setup->library_dataset_combo->findText(symbol, Qt::MatchContains);
        if (index <= 0) return nullptr;
        setup->library_dataset_combo->setCurrentIndex(index);
        setup->btn_load_library_data->click();
        setup->timeframe_combo->setCurrentText(timeframe);
        setup->start_date_edit->setDate(start);
        if (!setup->btn_start_simulation->isEnabled()) return nullptr;
        setup->btn_start_simulation->click();
        return shell().workspace_window;
    }

    QTemporaryDir dir;
    //! The environment the shell reads (nothing else is set).
    std::map<std::string, std::string> environment_values;
    std::vector<std::string> messages;
    std::unique_ptr<TavrelloApplication> application;
};

}  // namespace tav::app::test_support
