// One BUY + Confirm and one CLOSE in the replay workspace whose account
// already closed 1,000, 10,000 or 100,000 trades. The program runs whole on a
// temporary installation: the launcher, the setup window and a replay of the
// library's candles; one trade is bought and closed by the control panel's
// buttons, the simulation's own document (Save Simulation's content) gets
// that closed trade's records repeated up to the size, and Continue Session
// reopens it, the History tab in view. Each iteration then presses BUY,
// Confirm on the draft card and CLOSE, as the trader does, and waits for the
// events they posted (the repaint of the History tab's rows among them). What is
// measured of each press: the wall time and the GUI thread's CPU time until
// the events are done, and the bytes the process handed to write(2)
// meanwhile (/proc/self/io "wchar", every thread of the process).
//
// The first close after Continue Session is counted apart ("first_close_*"):
// it is the one that brings the history and journal files up to the reopened
// records, writing them whole on a thread of their own (pinned to one core,
// that thread shares the core with the GUI thread: see its CPU time);
// "first_close_files_*" is that write, waited for after the close.
// "history_reset_ms" is what a restore costs the terminal: the History tab
// and its figures built again from all the records.
// "process_peak_mib" is the process's peak resident memory (the benchmark's
// own copy of the save is released before Continue Session); run one size per
// process (--benchmark_filter=.../100000/) for the peak of that size.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDate>
#include <QDateEdit>
#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "../support/BenchApplication.hpp"
#include "app/ReplayWorkspaceWindow.hpp"
#include "app/ShellReplayRuntime.hpp"
#include "app/ShellSimulationRestore.hpp"
#include "app/ShellSimulationSaving.hpp"
#include "app/ShellJournal.hpp"
#include "app/ShellTradingWorkspace.hpp"
#include "app/StartupWindow.hpp"
#include "app/TerminalPanelWorkspaceTerminal.hpp"
#include "app/TavrelloApplication.hpp"
#include "app/WorkspaceTradingPanel.hpp"
#include "core/AtomicFile.hpp"
#include "core/FileWriter.hpp"
#include "core/Json.hpp"
#include "setup/ui/SimulationSetupWindow.hpp"
#include "storage/DataRepository.hpp"
#include "storage/DatasetSourceCoordinator.hpp"
#include "storage/UserDataManager.hpp"
#include "journal/JournalManager.hpp"
#include "trading/PositionManager.hpp"
#include "trading/history/TradeHistoryManager.hpp"
#include "trading_ui/DraftOrderCard.hpp"
#include "trading_ui/FloatingControlPanel.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using tav::core::Json;

const tav::core::UtcTime FIRST_MINUTE{sys_days{year{2024} / 3 / 4}};

std::uint64_t written_bytes() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "wchar:") return value;
    }
    return 0;
}

double thread_cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

//! Three days of minutes from FIRST_MINUTE, written by the repository's own candle writer.
void write_candles(const fs::path& path) {
    std::vector<tav::storage::CandleFileRow> rows;
    for (int i = 0; i < 3 * 1440; ++i) {
        const auto time = FIRST_MINUTE + minutes{i};
        const auto day = floor<days>(time);
        const year_month_day date{day};
        const hh_mm_ss clock{floor<seconds>(time - day)};
        const double open = 1.0800 + 0.0001 * ((i * 7) % 41);
        tav::storage::CandleFileRow row;
        row.time = fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", static_cast<int>(date.year()),
                               static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                               clock.hours().count(), clock.minutes().count(), clock.seconds().count());
        row.open = fmt::format("{:.5f}", open);
        row.high = fmt::format("{:.5f}", open + 0.0002);
        row.low = fmt::format("{:.5f}", open - 0.0003);
        row.close = fmt::format("{:.5f}", open + 0.00005);
        row.volume = "12";
        rows.push_back(std::move(row));
    }
    fs::create_directories(path.parent_path());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    tav::core::FileWriter out(fd, path);
    tav::storage::DataRepository::write_candle_rows(out, rows);
    out.close();
}

//! A text member of `object` with `from` replaced by `to` wherever it occurs.
void rename_in(Json& value, const std::string& from, const std::string& to) {
    if (value.is_string()) {
        std::string text = value.get<std::string>();
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
            text.replace(at, from.size(), to);
        }
        value = text;
    } else if (value.is_array() || value.is_object()) {
        for (Json& member : value) rename_in(member, from, to);
    }
}

class Installation {
public:
    Installation() {
        tav::app::StartupOptions startup;
        const auto layout = tav::storage::ApplicationLayout::from_project_root(root());
        startup.shell.layout = layout;
        startup.shell.sources = std::make_shared<tav::storage::DatasetSourceCoordinator>();
        startup.shell.environment = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
        startup.shell.warning_presenter = [](const QString&, const QString&) {};
        startup.shell.message_presenter = [](QWidget*, const QString&, const QString&, const QString&) {};
        const tav::storage::UserDataManager workspace(layout, std::nullopt, startup.shell.environment);
        write_candles(workspace.get_candle_directory() / "EURUSD_2024-03-04_2024-03-06_M1.csv");
        sessions_ = workspace.get_sessions_directory();
        app_ = std::make_unique<tav::app::TavrelloApplication>(std::move(startup));
        int argc = 0;
        app_->start(argc, nullptr);
        while (!app_->launcher_shown()) QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    ~Installation() {
        // Nothing to save: closing the workspace asks nothing.
        if (shell().workspace_window) {
            shell().simulation_saving->mark_saved_state();
            shell().workspace_window->close();
        }
        shell().run_quit_hooks();
        if (shell().startup_window) shell().startup_window->close();
        drain();
    }
    Installation(const Installation&) = delete;
    Installation& operator=(const Installation&) = delete;

    [[nodiscard]] tav::app::ShellState& shell() { return app_->shell(); }
    //! The size of the save Continue Session reopened.
    [[nodiscard]] std::uintmax_t save_bytes() const noexcept { return save_bytes_; }

    //! New Replay on the library's EURUSD minutes from the second day.
    bool open_replay() {
        shell().startup_window->btn_new_simulation->click();
        tav::setup_ui::SimulationSetupWindow* setup = shell().manager_window();
        if (setup == nullptr) return false;
        setup->library_dataset_combo->setCurrentIndex(
            setup->library_dataset_combo->findText("EURUSD", Qt::MatchContains));
        setup->btn_load_library_data->click();
        setup->timeframe_combo->setCurrentText("M1");
        setup->start_date_edit->setDate(QDate(2024, 3, 5));
        if (!setup->btn_start_simulation->isEnabled()) return false;
        setup->btn_start_simulation->click();
        drain();
        return shell().workspace_window != nullptr;
    }

    //! The running simulation's document with its one closed trade repeated
    //! to `count`, saved in the Sessions folder and reopened by Continue Session.
    bool reopen_with_closed_trades(int count) {
        // The document is gone before the reopening: the process's peak is the program's.
        const fs::path path = save_with_closed_trades(count);
        save_bytes_ = fs::file_size(path);
        const bool reopened = shell().simulation_restore->load_saved_simulation(path);
        drain();
        // The History tab in view: its rows are painted after every press.
        if (auto* terminal = dynamic_cast<tav::app::TerminalPanelWorkspaceTerminal*>(
                shell().workspace_window != nullptr ? shell().workspace_window->terminal_panel() : nullptr)) {
            terminal->panel().tabs()->setCurrentIndex(1);
            drain();
        }
        return reopened && closed_trade_count() == static_cast<std::size_t>(count);
    }

    //! The running simulation's document with its one closed trade repeated
    //! to `count`, saved in the Sessions folder.
    [[nodiscard]] fs::path save_with_closed_trades(int count) {
        Json document = shell().simulation_saving->collect_document();
        const Json trade = document["closed_trades"].at(0);
        const Json record = document["history"].at(0);
        const Json entry = document["journal"].at(0);
        const std::string id = record["trade_id"].get<std::string>();
        const std::string number = record["visible_trade_id"].get<std::string>();
        Json trades = Json::array();
        Json history = Json::array();
        Json journal = Json::array();
        for (int i = 0; i < count; ++i) {
            const std::string new_id = fmt::format("{}{:08}", id.substr(0, id.size() - 8), i);
            const std::string new_number = std::to_string(100000 + i);
            for (auto [from, into] : {std::pair{&trade, &trades}, std::pair{&record, &history}, std::pair{&entry, &journal}}) {
                Json copy = *from;
                rename_in(copy, id, new_id);
                for (const char* key : {"visible_trade_id", "order_number"}) {
                    if (copy.contains(key) && copy[key].is_string() && copy[key].get<std::string>() == number) {
                        copy[key] = new_number;
                    }
                }
                into->push_back(std::move(copy));
            }
        }
        document["closed_trades"] = std::move(trades);
        document["history"] = std::move(history);
        document["journal"] = std::move(journal);
        document["next_visible_trade_id"] = 100000 + count;
        const fs::path path = sessions_ / fmt::format("closed_{}.simulation.json", count);
        tav::core::publish_text_atomically(path, tav::core::dump_json(document, tav::core::JsonStyle::indented(2)));
        return path;
    }

    [[nodiscard]] tav::trading_ui::FloatingControlPanel& panel() {
        return dynamic_cast<tav::app::WorkspaceTradingPanel*>(shell().workspace_window->control_panel_widget())->panel();
    }
    [[nodiscard]] tav::trading_ui::TradingWorkspace& trading() {
        return shell().replay_runtime->trading()->workspace();
    }
    [[nodiscard]] std::size_t closed_trade_count() {
        return trading().position_manager().get_trades().size() - trading().position_manager().open_position_count();
    }

    //! BUY on the panel, then Confirm on the draft card.
    void buy_and_confirm() {
        panel().fixed_sizing_radio()->click();
        panel().buy_button()->click();
        drain();
        auto* card = dynamic_cast<tav::trading_ui::DraftOrderCard*>(
            shell().replay_runtime->trading()->services().draft_order_card());
        card->confirm_button()->click();
        drain();
    }
    void close() {
        panel().close_trade_button()->click();
        drain();
    }
    //! Waits for the history and journal files' writes on their own threads.
    void settle_files() {
        if (tav::trading::TradeHistoryManager* history = trading().history()) history->settle_file();
        shell().journal->legacy_journal().settle_file();
    }

    static void drain() {
        QApplication::sendPostedEvents();
        QApplication::processEvents();
        QApplication::processEvents();
    }

private:
    [[nodiscard]] fs::path root() const { return fs::path(dir_.path().toStdString()); }

    QTemporaryDir dir_;
    fs::path sessions_;
    std::uintmax_t save_bytes_ = 0;
    std::unique_ptr<tav::app::TavrelloApplication> app_;
};

struct Press {
    double wall_ms = 0.0;
    double cpu_ms = 0.0;
    double written_kib = 0.0;
};

template <class Action>
Press measure(Action&& action) {
    const std::uint64_t bytes = written_bytes();
    const double cpu = thread_cpu_ms();
    const auto start = steady_clock::now();
    action();
    Press press;
    press.wall_ms = duration<double, std::milli>(steady_clock::now() - start).count();
    press.cpu_ms = thread_cpu_ms() - cpu;
    press.written_kib = static_cast<double>(written_bytes() - bytes) / 1024.0;
    return press;
}

void BM_BuyConfirmAndCloseWithClosedTrades(benchmark::State& state) {
    tav::bench::application();
    const int count = static_cast<int>(state.range(0));
    Installation installation;
    if (!installation.open_replay()) {
        state.SkipWithError("the replay did not open");
        return;
    }
    installation.buy_and_confirm();
    installation.close();
    if (!installation.reopen_with_closed_trades(count)) {
        state.SkipWithError("Continue Session did not reopen the closed trades");
        return;
    }
    installation.buy_and_confirm();
    const Press first_close = measure([&] { installation.close(); });
    const Press first_close_files = measure([&] { installation.settle_files(); });

    Press open;
    Press close;
    for (auto _ : state) {
        const Press o = measure([&] { installation.buy_and_confirm(); });
        const Press c = measure([&] { installation.close(); });
        state.SetIterationTime((o.wall_ms + c.wall_ms) / 1000.0);
        open.wall_ms += o.wall_ms;
        open.cpu_ms += o.cpu_ms;
        open.written_kib += o.written_kib;
        close.wall_ms += c.wall_ms;
        close.cpu_ms += c.cpu_ms;
        close.written_kib += c.written_kib;
    }
    // What a restore costs the terminal: the whole history built again and shown.
    const Press history_reset = measure([&] {
        if (tav::trading::TradeHistoryManager* history = installation.trading().history()) (void)history->edit_records();
        installation.trading().refresh_terminal_panel();
    });
    const auto n = static_cast<double>(state.iterations());
    state.counters["closed_trades"] = static_cast<double>(installation.closed_trade_count());
    state.counters["open_ms"] = open.wall_ms / n;
    state.counters["open_cpu_ms"] = open.cpu_ms / n;
    state.counters["open_written_kib"] = open.written_kib / n;
    state.counters["close_ms"] = close.wall_ms / n;
    state.counters["close_cpu_ms"] = close.cpu_ms / n;
    state.counters["close_written_kib"] = close.written_kib / n;
    state.counters["first_close_ms"] = first_close.wall_ms;
    state.counters["first_close_cpu_ms"] = first_close.cpu_ms;
    state.counters["first_close_written_kib"] = first_close.written_kib;
    state.counters["history_reset_ms"] = history_reset.wall_ms;
    state.counters["first_close_files_ms"] = first_close_files.wall_ms;
    state.counters["first_close_files_written_kib"] = first_close_files.written_kib;
    state.counters["save_mib"] = static_cast<double>(installation.save_bytes()) / (1024.0 * 1024.0);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["process_peak_mib"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_BuyConfirmAndCloseWithClosedTrades)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
