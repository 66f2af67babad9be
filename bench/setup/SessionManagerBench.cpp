// Save and load of a ~62 MiB saved simulation through SessionManager: wall
// time, the time of each phase, and peak resident memory (VmHWM, restarted
// before each measured run), beside Python's json.dumps / json.loads of the
// same file measured in the same run (PythonJsonPeer.hpp).
//
// The save and the load each run once per repetition; run with
// --benchmark_repetitions=3 for medians. The save writes the file the load,
// the phase runs and the Python reference read.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "../support/ClosedTradeForms.hpp"
#include "LargeSimulationFixture.hpp"
#include "PythonJsonPeer.hpp"
#include "core/AtomicFile.hpp"
#include "core/JsonFragments.hpp"
#include "core/JsonReaders.hpp"
#include "setup/SessionManager.hpp"
#include "setup/SimulationRestore.hpp"
#include "trading/SlippageEngine.hpp"
#include "trading/SpreadEngine.hpp"

namespace {

namespace fs = std::filesystem;
using tav::core::Json;
using tav::bench::report_peak;
using tav::bench::reset_peak_rss;
using SessionManagerClock = std::chrono::steady_clock;

Json large_document() {
    Json doc = tav::core::parse_json(R"({
        "session_version": 1, "simulation_version": 1, "symbol": "EURUSD", "mode": "Training Mode",
        "replay_mode": "Candle Replay", "selected_timeframe": "M1", "replay_current_index": 5,
        "current_tick_index": -1, "tick_replay_state": {"tick_csv_path": "", "current_tick_index": -1},
        "candle_replay_state": {"current_bar": 5, "timeframe": "M1"}, "initial_deposit": 10000.0,
        "account_balance": 10000.0, "equity": 10000.0, "open_trades": [], "closed_trades": [],
        "pending_orders": [], "history": [], "journal": [], "drawings": [], "indicators": [],
        "workspace_state": {}})");
    tav::bench::add_large_closed_trades(doc);
    return doc;
}

const fs::path& session_manager_bench_bench_folder() {
    static const fs::path path = fs::temp_directory_path() / "tav-setup-bench";
    return path;
}

const fs::path& bench_file() {
    static const fs::path path = session_manager_bench_bench_folder() / "large.simulation.json";
    return path;
}

void ensure_bench_file() {
    if (!fs::exists(bench_file())) {
        const tav::setup::SessionManager manager{session_manager_bench_bench_folder()};
        manager.save_session(bench_file(), large_document());
    }
}

double file_bytes() { return static_cast<double>(fs::file_size(bench_file())); }

double ms_since(SessionManagerClock::time_point start) {
    return std::chrono::duration<double, std::milli>(SessionManagerClock::now() - start).count();
}

std::string read_text(const fs::path& path) {
    std::string text(fs::file_size(path), '\0');
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::size_t done = 0;
    while (fd >= 0 && done < text.size()) {
        const ssize_t got = ::read(fd, text.data() + done, text.size() - done);
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    if (fd >= 0) ::close(fd);
    text.resize(done);
    return text;
}

// Python's figures on the bench file, measured once per process.
const tav::bench::PythonJsonFigures& python_figures() {
    static const tav::bench::PythonJsonFigures figures = [] {
        ensure_bench_file();
        return tav::bench::python_json_figures(bench_file());
    }();
    return figures;
}

void BM_SaveLargeSimulation(benchmark::State& state) {
    const tav::setup::SessionManager manager{session_manager_bench_bench_folder()};
    std::optional<Json> document = large_document();
    // The first save of a run also writes the backup's source.
    manager.save_session(bench_file(), *document);
    const double before = reset_peak_rss();
    double own_ms = 0.0;
    for (auto _ : state) {
        const auto start = SessionManagerClock::now();
        manager.save_session(bench_file(), *document);
        own_ms += ms_since(start);
    }
    own_ms /= static_cast<double>(state.iterations());
    report_peak(state, before, file_bytes());
    document.reset();
    const tav::bench::PythonJsonFigures& python = python_figures();
    state.counters["file_MiB"] = file_bytes() / (1024.0 * 1024.0);
    state.counters["python_dumps_ms"] = python.dumps_ms;
    state.counters["python_dumps_peak_MiB"] = python.dumps_peak_mib;
    state.counters["python_dumps_rss_before_MiB"] = python.dumps_before_mib;
    state.counters["python_same_bytes"] = python.same_bytes;
    if (python.dumps_ms > 0.0) state.counters["x_faster_than_python"] = python.dumps_ms / own_ms;
}
BENCHMARK(BM_SaveLargeSimulation)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LoadLargeSimulation(benchmark::State& state) {
    ensure_bench_file();
    const tav::setup::SessionManager manager{session_manager_bench_bench_folder()};
    const double before = reset_peak_rss();
    double own_ms = 0.0;
    double release_ms = 0.0;
    double held_mib = 0.0;
    std::optional<Json> loaded;
    for (auto _ : state) {
        const auto start = SessionManagerClock::now();
        loaded = manager.load_session(bench_file());
        own_ms += ms_since(start);
        benchmark::DoNotOptimize(*loaded);
        held_mib = tav::bench::current_rss_mib();  // what the loaded document holds, beside the load's peak
        // Python's json.loads figure leaves out freeing what it loaded; the
        // release of the loaded document is timed on its own here.
        const auto releasing = SessionManagerClock::now();
        loaded.reset();
        release_ms += ms_since(releasing);
    }
    own_ms /= static_cast<double>(state.iterations());
    release_ms /= static_cast<double>(state.iterations());
    report_peak(state, before, file_bytes());
    const tav::bench::PythonJsonFigures& python = python_figures();
    state.counters["file_MiB"] = file_bytes() / (1024.0 * 1024.0);
    state.counters["load_ms"] = own_ms;
    state.counters["rss_with_document_MiB"] = held_mib;
    state.counters["release_ms"] = release_ms;
    state.counters["python_loads_ms"] = python.loads_ms;
    state.counters["python_loads_peak_MiB"] = python.loads_peak_mib;
    state.counters["python_loads_rss_before_MiB"] = python.loads_before_mib;
    if (python.loads_ms > 0.0) {
        state.counters["x_faster_than_python"] = python.loads_ms / own_ms;
        state.counters["x_faster_than_python_with_release"] = python.loads_ms / (own_ms + release_ms);
    }
}
BENCHMARK(BM_LoadLargeSimulation)->Unit(benchmark::kMillisecond)->Iterations(1);

// The load Continue Session makes of the same file: its 140,000 closed trades
// read straight into positions, checked as they are read.
void BM_LoadLargeSimulationIntoRecords(benchmark::State& state) {
    ensure_bench_file();
    const tav::setup::SessionManager manager{session_manager_bench_bench_folder()};
    const double before = reset_peak_rss();
    double own_ms = 0.0;
    for (auto _ : state) {
        const auto start = SessionManagerClock::now();
        const tav::setup::ValidatedSimulationDocument loaded = manager.load_validated_session(bench_file());
        own_ms += ms_since(start);
        benchmark::DoNotOptimize(loaded.records());
    }
    own_ms /= static_cast<double>(state.iterations());
    report_peak(state, before, file_bytes());
    const tav::bench::PythonJsonFigures& python = python_figures();
    state.counters["load_ms"] = own_ms;
    state.counters["python_loads_ms"] = python.loads_ms;
    if (python.loads_ms > 0.0) state.counters["x_faster_than_python"] = python.loads_ms / own_ms;
}
BENCHMARK(BM_LoadLargeSimulationIntoRecords)->Unit(benchmark::kMillisecond)->Iterations(1);

// Continue Session of the same file: the load into records, then the restore
// of every trading model from them (engines, account, the 140,000 closed
// trades, margin, costs, visible numbers), the workspace window's own steps
// stand-ins. continue_ms is the two together.
struct ContinueTarget {
    tav::trading::LeverageEngine leverage{100};
    tav::trading::MarginEngine margin{leverage, 100000.0, std::nullopt, std::nullopt, std::nullopt, "USD"};
    tav::trading::StopOutEngine stop_out{margin, 100.0, 50.0};
    tav::trading::CommissionEngine commission;
    tav::trading::SwapEngine swap;
    tav::trading::SpreadEngine spread;
    tav::trading::SlippageEngine slippage;
    tav::trading::AccountManager account{10000.0};
    tav::trading::PositionManager positions{account};
    tav::trading::PendingOrderManager orders;
    tav::trading::TradeIdGenerator ids;
    tav::trading::TradeHistoryManager history{fs::temp_directory_path() / "tav-continue-bench-history.json", false};
};

class ContinueSteps final : public tav::setup::SessionRestoreSteps {
public:
    explicit ContinueSteps(ContinueTarget& target) : target_(&target) {}
    void stop_live_work(std::string_view) override {}
    void set_modes(const std::string&, const std::string&, const std::string&) override {}
    void set_auto_follow(bool) override {}
    tav::setup::SimulationEngines engines() override {
        return {&target_->leverage, &target_->margin, &target_->stop_out, &target_->commission,
                &target_->swap,     &target_->spread, &target_->slippage};
    }
    std::string data_symbol() const override { return "EURUSD"; }
    tav::setup::RestoredTradingTargets replace_account(double, const std::string&) override {
        return {&target_->account, &target_->positions, &target_->orders, &target_->history,
                &target_->ids,     &target_->margin,    nullptr,          nullptr};
    }
    std::optional<tav::core::UtcTime> first_source_time() const override { return std::nullopt; }
    void position_tick_replay(const tav::setup::SimulationConfig&, std::int64_t, int) override {}
    void position_candle_replay(const std::string&, const Json&) override {}
    void set_replay_speed(const Json&) override {}
    void restore_indicators(const Json&) override {}
    void set_journal_logs(std::vector<std::string>) override {}
    std::optional<tav::core::UtcTime> first_projected_time() const override { return std::nullopt; }
    void open_restored_workspace(const Json&, const tav::setup::SimulationConfig&) override {}

private:
    ContinueTarget* target_;
};

void BM_ContinueLargeSimulation(benchmark::State& state) {
    ensure_bench_file();
    const tav::setup::SessionManager manager{session_manager_bench_bench_folder()};
    const double before = reset_peak_rss();
    double load_ms = 0.0;
    double restore_ms = 0.0;
    std::size_t closed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto target = std::make_unique<ContinueTarget>();
        state.ResumeTiming();
        auto start = SessionManagerClock::now();
        const tav::setup::ValidatedSimulationDocument loaded = manager.load_validated_session(bench_file());
        load_ms += ms_since(start);
        start = SessionManagerClock::now();
        ContinueSteps steps(*target);
        (void)tav::setup::restore_loaded_session(loaded, manager, steps);
        restore_ms += ms_since(start);
        closed = target->positions.get_trades().size();
        state.PauseTiming();
        target.reset();
        state.ResumeTiming();
    }
    if (closed != tav::bench::LARGE_CLOSED_TRADES) {
        state.SkipWithError("the restore did not give back every closed trade");
        return;
    }
    report_peak(state, before, file_bytes());
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["load_ms"] = load_ms / iterations;
    state.counters["restore_after_load_ms"] = restore_ms / iterations;
    state.counters["continue_ms"] = (load_ms + restore_ms) / iterations;
}
BENCHMARK(BM_ContinueLargeSimulation)->Unit(benchmark::kMillisecond)->Iterations(1);

// The load's steps one by one on the same file, in milliseconds: reading the
// text, the loader's UTF-8 and depth scan (which the load skips for text the
// direct reader takes), parse_json, the direct reader alone, nlohmann's parser
// alone on the same text (the library reader without its pre-pass), and
// validation.
void BM_LoadPhases(benchmark::State& state) {
    ensure_bench_file();
    const tav::setup::SessionManager manager{session_manager_bench_bench_folder()};
    double read_ms = 0.0;
    double scan_ms = 0.0;
    double parse_ms = 0.0;
    double library_ms = 0.0;
    double direct_ms = 0.0;
    double validate_ms = 0.0;
    for (auto _ : state) {
        auto start = SessionManagerClock::now();
        const std::string text = read_text(bench_file());
        read_ms += ms_since(start);
        start = SessionManagerClock::now();
        benchmark::DoNotOptimize(tav::setup::scan_simulation_text(text));
        scan_ms += ms_since(start);
        start = SessionManagerClock::now();
        std::optional<Json> document = tav::core::parse_json(text);
        parse_ms += ms_since(start);
        start = SessionManagerClock::now();
        benchmark::DoNotOptimize(manager.validate_state(*document).is_valid());
        validate_ms += ms_since(start);
        document.reset();
        start = SessionManagerClock::now();
        document = tav::core::parse_json_direct(text);
        direct_ms += ms_since(start);
        document.reset();
        start = SessionManagerClock::now();
        document = Json::parse(text);
        library_ms += ms_since(start);
    }
    const auto per = [&](double total) { return total / static_cast<double>(state.iterations()); };
    state.counters["read_ms"] = per(read_ms);
    state.counters["scan_ms"] = per(scan_ms);
    state.counters["parse_json_ms"] = per(parse_ms);
    state.counters["direct_parse_ms"] = per(direct_ms);
    state.counters["nlohmann_parse_ms"] = per(library_ms);
    state.counters["validate_ms"] = per(validate_ms);
}
BENCHMARK(BM_LoadPhases)->Unit(benchmark::kMillisecond)->Iterations(1);

// The save's steps one by one on the same document, in milliseconds: a copy
// of the tree (as a detached snapshot takes it), validation, encoding into
// memory, encoding in pieces that are dropped (the streamed save's encoding
// without its file), and publishing the encoded bytes (synced, without the
// backup).
void BM_SavePhases(benchmark::State& state) {
    const tav::setup::SessionManager manager{session_manager_bench_bench_folder()};
    const Json document = large_document();
    tav::core::JsonStyle style = tav::core::JsonStyle::indented(2);
    style.ensure_ascii = false;
    style.allow_nan = false;
    const fs::path target = session_manager_bench_bench_folder() / "phases.simulation.json";
    fs::create_directories(session_manager_bench_bench_folder());
    double copy_ms = 0.0;
    double validate_ms = 0.0;
    double dump_ms = 0.0;
    double pieces_ms = 0.0;
    double publish_ms = 0.0;
    for (auto _ : state) {
        auto start = SessionManagerClock::now();
        std::optional<Json> copy = document;
        copy_ms += ms_since(start);
        copy.reset();
        start = SessionManagerClock::now();
        benchmark::DoNotOptimize(manager.validate_state(document).is_valid());
        validate_ms += ms_since(start);
        start = SessionManagerClock::now();
        const std::string encoded = tav::core::dump_json(document, style);
        dump_ms += ms_since(start);
        start = SessionManagerClock::now();
        std::size_t pieces_size = 0;
        tav::core::write_json(document, [&](std::string_view piece) { pieces_size += piece.size(); }, style,
                              std::size_t{1} << 20);
        benchmark::DoNotOptimize(pieces_size);
        pieces_ms += ms_since(start);
        start = SessionManagerClock::now();
        tav::core::publish_text_atomically(target, encoded, tav::core::AtomicFileOptions{}.with_sync(true));
        publish_ms += ms_since(start);
    }
    fs::remove(target);
    const auto per = [&](double total) { return total / static_cast<double>(state.iterations()); };
    state.counters["snapshot_copy_ms"] = per(copy_ms);
    state.counters["validate_ms"] = per(validate_ms);
    state.counters["dump_ms"] = per(dump_ms);
    state.counters["write_json_pieces_ms"] = per(pieces_ms);
    state.counters["publish_ms"] = per(publish_ms);
}
BENCHMARK(BM_SavePhases)->Unit(benchmark::kMillisecond)->Iterations(1);

// The checks a saved-simulation load makes before the restore replaces the
// running session, on the 62 MiB document: the load, the dataset preflight,
// the dataset shape and the restore's own requirement of a valid document.
// validated_once:1 passes the loaded document along as the loader does, so the
// schema runs once; validated_once:0 passes the plain tree, which each step
// validates again (four schema passes, as every load once did).
void BM_LoadChecksOfASavedSimulation(benchmark::State& state) {
    const bool validated_once = state.range(0) == 1;
    const fs::path dataset = session_manager_bench_bench_folder() / "EURUSD_M1.csv";
    const fs::path file = session_manager_bench_bench_folder() / "checked.simulation.json";
    const tav::setup::SessionManager manager{session_manager_bench_bench_folder()};
    if (!fs::exists(file)) {
        fs::create_directories(session_manager_bench_bench_folder());
        tav::core::publish_text_atomically(dataset, "time,open,high,low,close,volume\n");
        Json document = large_document();
        document["original_csv_path"] = dataset.string();
        manager.save_session(file, document);
    }
    const tav::setup::DatasetPathResolver resolve = [](std::string_view saved) { return std::string(saved); };
    constexpr long long DATASET_ROWS = 1'000'000;
    for (auto _ : state) {
        if (validated_once) {
            const tav::setup::ValidatedSimulationDocument loaded = manager.load_validated_session(file);
            const auto requirement = manager.preflight_dataset(loaded, resolve);
            manager.validate_dataset_shape(loaded, requirement, DATASET_ROWS);
            benchmark::DoNotOptimize(&manager.require_valid_state(loaded));
        } else {
            const Json document = manager.load_session(file);
            const auto requirement = manager.preflight_dataset(document, resolve);
            manager.validate_dataset_shape(document, requirement, DATASET_ROWS);
            benchmark::DoNotOptimize(&manager.require_valid_state(document));
        }
    }
    state.counters["file_MiB"] = static_cast<double>(fs::file_size(file)) / (1024.0 * 1024.0);
}
BENCHMARK(BM_LoadChecksOfASavedSimulation)
    ->ArgName("validated_once")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Last: removes the bench folder.
void BM_RemoveBenchFiles(benchmark::State& state) {
    for (auto _ : state) {
    }
    fs::remove_all(session_manager_bench_bench_folder());
}
BENCHMARK(BM_RemoveBenchFiles)->Iterations(1);

}  // namespace
