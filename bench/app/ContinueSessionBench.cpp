// Continue Session of saved simulations with a long trade history, through
// the running program's own steps under its own style sheet: the launcher's
// Continue Session button, the load, the restore of every engine, the
// workspace window building its views (Trades and History tabs, header,
// statistics, performance view) and the chart's first frame. Reported:
// milliseconds from the click to the chart's first frame, and the process's
// peak resident set against the file's size.
//
// Two saves, made once per process in the temporary folder over a
// three-day one-minute dataset the program opened and saved itself:
// - "large": the program's save with the 140,000 closed-trade forms of the
//   save and load benchmarks (ClosedTradeForms.hpp), some 62 MiB;
// - "written": 110,000 trades in the shape the program writes them itself:
//   a few trades opened and closed by stops and targets while the replay
//   steps, the save's closed trade, history record, journal entry and
//   journal line of each repeated under fresh identities.
// Each case measures its file in a fresh shell; run one case per process
// (--benchmark_filter) for a peak that holds nothing of the other.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <QApplication>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "../support/BenchApplication.hpp"
#include "../support/ClosedTradeForms.hpp"
#include "../support/PeakResidentMemory.hpp"
#include "app/ReplayWorkspaceWindow.hpp"
#include "app/ShellReplayRuntime.hpp"
#include "app/ShellSimulationSaving.hpp"
#include "app/ShellState.hpp"
#include "app/ShellTradingWorkspace.hpp"
#include "app/StartupWindow.hpp"
#include "app/app_style.hpp"
#include "core/CandleSeries.hpp"
#include "ovt_engine/widgets/OVTChartWidget.hpp"
#include "setup/SessionManager.hpp"
#include "setup/SimulationSaver.hpp"
#include "storage/DataManager.hpp"
#include "storage/DatasetSourceCoordinator.hpp"
#include "trading/PositionManager.hpp"
#include "trading_ui/TradingWorkspace.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using tav::core::Json;

constexpr int WRITTEN_TRADES = 110'000;

tav::core::UtcTime continue_bench_utc(int d, int h = 0) {
    return tav::core::UtcTime{sys_days{year{2024} / March / day{static_cast<unsigned>(d)}} + hours{h}};
}

//! The program's shell over one workspace folder, as it is at start-up.
struct ContinueShell {
    explicit ContinueShell(const fs::path& root) {
        tav::app::ShellOptions options;
        options.layout = tav::storage::ApplicationLayout::from_project_root(root.string());
        options.sources = std::make_shared<tav::storage::DatasetSourceCoordinator>();
        options.environment = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
        options.warning_presenter = [](const QString&, const QString&) {};
        options.message_presenter = [this](QWidget*, const QString&, const QString& title, const QString& text) {
            failure = (title + ": " + text).toStdString();
        };
        options.simulation_file_chooser = [this](QWidget*, const QString&) { return answer; };
        shell = std::make_unique<tav::app::ShellState>(std::move(options));
        shell->initialize_user_data_at_startup();
    }
    ~ContinueShell() {
        shell.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ContinueShell(const ContinueShell&) = delete;
    ContinueShell& operator=(const ContinueShell&) = delete;

    tav::trading_ui::TradingWorkspace& workspace() const { return shell->replay_runtime->trading()->workspace(); }

    std::optional<QString> answer;
    std::string failure;
    std::unique_ptr<tav::app::ShellState> shell;
};

//! Three days of one-minute EURUSD whose sawtooth reaches the stops and targets below.
void write_continue_minutes(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path);
    out << "time,open,high,low,close,volume\n";
    for (int i = 0; i < 3 * 1440; ++i) {
        const tav::core::UtcTime t = continue_bench_utc(4) + minutes{i};
        const auto day = floor<days>(t);
        const year_month_day date{day};
        const hh_mm_ss clock{t - day};
        const double open = 1.1 + 0.0001 * (i % 50);
        out << fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:00,{:.5f},{:.5f},{:.5f},{:.5f},10\n",
                           static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                           static_cast<unsigned>(date.day()), clock.hours().count(), clock.minutes().count(), open,
                           open + 0.0003, open - 0.0002, open + 0.0001);
    }
}

const fs::path& continue_bench_root() {
    static const fs::path root = fs::temp_directory_path() / "tav-continue-session-bench";
    return root;
}

fs::path continue_bench_csv() { return continue_bench_root() / "local" / "EURUSD_2024-03-04_2024-03-06_M1.csv"; }

//! The program's own save after a replay that opened a BUY with a stop and a
//! target every 20 minutes for `steps` minutes (the closed ones recorded as
//! the replay closes them).
fs::path write_program_save(const fs::path& file, int steps) {
    write_continue_minutes(continue_bench_csv());
    ContinueShell rig(continue_bench_root());
    tav::app::ShellState& shell = *rig.shell;
    shell.data_selection.selected_csv_path = continue_bench_csv().string();
    shell.data_manager->load_csv(continue_bench_csv());
    tav::setup::SimulationConfig config;
    config.symbol = "EURUSD";
    config.timeframe = "M1";
    config.start_datetime = continue_bench_utc(4, 2);
    config.replay_end_datetime = tav::setup::ConfigDateTime{continue_bench_utc(6)};
    config.mode = "Training Mode";
    config.account_currency = "USD";
    if (!shell.start_simulation(config)) throw std::runtime_error("the simulation did not start");
    for (int i = 0; i < steps; ++i) {
        const std::size_t cursor = shell.replay_runtime->candle_step->source_cursor_bar();
        if (cursor % 20 == 0) {
            const tav::core::CandleRow row = shell.replay_runtime->candle_context->source->row(cursor - 1);
            tav::trading::OpenPositionOptions options;
            options.lot_size = 0.1;
            options.stop_loss = row.close - 0.0030;
            options.take_profit = row.close + 0.0020;
            (void)rig.workspace().position_manager().open_position("BUY", row.time, row.close, options);
        }
        (void)shell.replay_runtime->candle_step->step();
    }
    if (!shell.simulation_saving->saver().save_simulation(file)) throw std::runtime_error("the save failed");
    return file;
}

//! `element` with every text member equal to `from` (or holding it) given `to` instead.
void rename_identity(Json& element, const std::string& from, const std::string& to) {
    if (element.is_string()) {
        std::string& text = element.get_ref<std::string&>();
        if (const auto at = text.find(from); at != std::string::npos && !from.empty()) text.replace(at, from.size(), to);
        return;
    }
    if (element.is_structured()) {
        for (Json& child : element) rename_identity(child, from, to);
    }
}

const fs::path& large_save() {
    static const fs::path file = [] {
        const fs::path path = continue_bench_root() / "large.simulation.json";
        if (fs::exists(path)) return path;
        const fs::path base = write_program_save(continue_bench_root() / "base.simulation.json", 30);
        const tav::setup::SessionManager sessions(continue_bench_root());
        Json document = sessions.load_session(base);
        tav::bench::add_large_closed_trades(document);
        sessions.save_session(path, document);
        return path;
    }();
    return file;
}

const fs::path& written_save() {
    static const fs::path file = [] {
        const fs::path path = continue_bench_root() / "written.simulation.json";
        if (fs::exists(path)) return path;
        const fs::path base = write_program_save(continue_bench_root() / "closed.simulation.json", 400);
        const tav::setup::SessionManager sessions(continue_bench_root());
        Json document = sessions.load_session(base);
        // The first closed trade with its history record, journal entry and line, repeated.
        const Json trade = document.at("closed_trades").at(0);
        const std::string uuid = trade.at("uuid").get<std::string>();
        const std::string number = trade.value("visible_trade_id", std::string());
        Json record;
        for (const Json& r : document.at("history")) {
            if (r.dump().find(uuid) != std::string::npos) record = r;
        }
        Json entry;
        for (const Json& e : document.at("journal")) {
            if (e.dump().find(uuid) != std::string::npos) entry = e;
        }
        Json& closed = document["closed_trades"];
        Json& history = document["history"];
        Json& journal = document["journal"];
        closed = Json::array();
        history = Json::array();
        journal = Json::array();
        for (int i = 0; i < WRITTEN_TRADES; ++i) {
            const std::string new_uuid = fmt::format("{}-{:06}", uuid.substr(0, uuid.size() - 7), i);
            const std::string new_number = std::to_string(100000 + i);
            for (const auto& [from, into] : {std::pair{&trade, &closed}, {&record, &history}, {&entry, &journal}}) {
                if (from->is_null()) continue;
                Json copy = *from;
                rename_identity(copy, uuid, new_uuid);
                if (!number.empty()) rename_identity(copy, number, new_number);
                into->push_back(std::move(copy));
            }
        }
        document["next_visible_trade_id"] = 100000 + WRITTEN_TRADES;
        sessions.save_session(path, document);
        return path;
    }();
    return file;
}

//! The program's own style sheet on the application while a case runs, as
//! the program sets it at start-up: every widget of the launcher and the
//! workspace is polished and painted by its rules.
struct ContinueProgramStyle {
    ContinueProgramStyle() : previous(tav::bench::application().styleSheet()) {
        tav::bench::application().setStyleSheet(tav::app::app_style());
    }
    ~ContinueProgramStyle() { tav::bench::application().setStyleSheet(previous); }
    ContinueProgramStyle(const ContinueProgramStyle&) = delete;
    ContinueProgramStyle& operator=(const ContinueProgramStyle&) = delete;

    QString previous;
};

//! From the launcher's Continue Session button to the chart's first frame.
void continue_session(benchmark::State& state, const fs::path& (*save)()) {
    const ContinueProgramStyle style;
    fs::path file;
    try {
        file = save();
    } catch (const std::exception& error) {
        state.SkipWithError((std::string("the save could not be made: ") + error.what()).c_str());
        return;
    }
    const double file_bytes = static_cast<double>(fs::file_size(file));
    double to_chart_ms = 0.0;
    double peak_mib = 0.0;
    double before_mib = 0.0;
    double held_mib = 0.0;
    std::size_t closed = 0;
    std::size_t records = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto rig = std::make_unique<ContinueShell>(continue_bench_root());
        tav::app::StartupWindow& launcher = rig->shell->create_startup_window();
        launcher.show();
        QCoreApplication::processEvents();
        rig->answer = QString::fromStdString(file.string());
        ::malloc_trim(0);
        tav::bench::reset_peak_resident();
        before_mib = tav::bench::status_field_mib("VmRSS");
        state.ResumeTiming();
        const auto start = steady_clock::now();
        launcher.btn_continue_session->click();
        tav::app::ReplayWorkspaceWindow* window = rig->shell->workspace_window;
        if (window == nullptr || window->chart() == nullptr) {
            state.SkipWithError(("Continue Session showed no chart: " + rig->failure).c_str());
            return;
        }
        while (window->chart()->frame_preparation_count() == 0 && steady_clock::now() - start < minutes{5}) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        to_chart_ms += duration<double, std::milli>(steady_clock::now() - start).count();
        state.PauseTiming();
        peak_mib = tav::bench::status_field_mib("VmHWM");
        held_mib = tav::bench::status_field_mib("VmRSS");
        closed = rig->workspace().position_manager().trades_view().size();
        records = rig->workspace().history() != nullptr ? rig->workspace().history()->records().size() : 0;
        rig.reset();
        state.ResumeTiming();
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["file_MiB"] = file_bytes / (1024.0 * 1024.0);
    state.counters["trades"] = static_cast<double>(closed);
    state.counters["history_records"] = static_cast<double>(records);
    state.counters["to_chart_ms"] = to_chart_ms / iterations;
    state.counters["rss_before_MiB"] = before_mib;
    state.counters["peak_rss_MiB"] = peak_mib;
    state.counters["rss_at_chart_MiB"] = held_mib;
    state.counters["peak_per_file_size"] = peak_mib * 1024.0 * 1024.0 / file_bytes;
    state.counters["peak_added_per_file_size"] = (peak_mib - before_mib) * 1024.0 * 1024.0 / file_bytes;
}

void BM_ContinueSession140kClosedTrades(benchmark::State& state) { continue_session(state, &large_save); }
BENCHMARK(BM_ContinueSession140kClosedTrades)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ContinueSession110kProgramWrittenTrades(benchmark::State& state) { continue_session(state, &written_save); }
BENCHMARK(BM_ContinueSession110kProgramWrittenTrades)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
