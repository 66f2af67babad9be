// Continue Session of the large simulation (10,000 open trades, 250,000
// history records): the capture written once through SessionManager's save,
// then, per iteration, the load of that file (read, check, and the large
// arrays into their records) and the restore of every trading model (engines,
// account, trades, margin, costs, pending orders, history, visible numbers),
// beside Python's json.loads of the same file in the same run
// (PythonJsonPeer.hpp). Reported: the load and the restore in milliseconds,
// their ratios to json.loads, and the peak resident memory the run adds
// against the file's size. The workspace window's own steps are stand-ins.
#include <benchmark/benchmark.h>

#include <chrono>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>

#include "LargeSimulationFixture.hpp"
#include "PythonJsonPeer.hpp"
#include "setup/SessionManager.hpp"
#include "setup/SimulationRestore.hpp"
#include "trading/SlippageEngine.hpp"
#include "trading/SpreadEngine.hpp"

namespace {

namespace setup = tav::setup;
namespace trading = tav::trading;
using tav::core::Json;

//! Fresh models for one restore.
struct RestoreTarget {
    trading::LeverageEngine leverage{100};
    trading::MarginEngine margin{leverage, 100000.0, std::nullopt, std::nullopt, std::nullopt, "USD"};
    trading::StopOutEngine stop_out{margin, 100.0, 50.0};
    trading::CommissionEngine commission;
    trading::SwapEngine swap;
    trading::SpreadEngine spread;
    trading::SlippageEngine slippage;
    trading::AccountManager account{10000.0};
    trading::PositionManager positions{account};
    trading::PendingOrderManager orders;
    trading::TradeIdGenerator ids;
    trading::TradeHistoryManager history{std::filesystem::temp_directory_path() / "tav-restore-bench-history.json",
                                         false};
};

class BenchSteps final : public setup::SessionRestoreSteps {
public:
    explicit BenchSteps(RestoreTarget& target) : target_(&target) {}
    void stop_live_work(std::string_view) override {}
    void set_modes(const std::string&, const std::string&, const std::string&) override {}
    void set_auto_follow(bool) override {}
    setup::SimulationEngines engines() override {
        return {&target_->leverage, &target_->margin, &target_->stop_out, &target_->commission,
                &target_->swap,     &target_->spread, &target_->slippage};
    }
    std::string data_symbol() const override { return "EURUSD"; }
    setup::RestoredTradingTargets replace_account(double, const std::string&) override {
        return {&target_->account, &target_->positions, &target_->orders, &target_->history,
                &target_->ids,     &target_->margin,    nullptr,          nullptr};
    }
    std::optional<tav::core::UtcTime> first_source_time() const override { return std::nullopt; }
    void position_tick_replay(const setup::SimulationConfig&, std::int64_t, int) override {}
    void position_candle_replay(const std::string&, const Json&) override {}
    void set_replay_speed(const Json&) override {}
    void restore_indicators(const Json&) override {}
    void set_journal_logs(std::vector<std::string>) override {}
    std::optional<tav::core::UtcTime> first_projected_time() const override { return std::nullopt; }
    void open_restored_workspace(const Json&, const setup::SimulationConfig&) override {}

private:
    RestoreTarget* target_;
};

const std::filesystem::path& restore_bench_folder() {
    static const std::filesystem::path folder = std::filesystem::temp_directory_path() / "tav-restore-bench";
    return folder;
}

// The large simulation saved as the program saves it, once per process.
const std::filesystem::path& large_simulation_file() {
    static const std::filesystem::path file = [] {
        const std::filesystem::path path = restore_bench_folder() / "large.simulation.json";
        tav::bench::LargeSimulation simulation;
        const setup::SessionManager sessions{restore_bench_folder()};
        sessions.save_session(path, setup::collect_workspace_state(simulation.inputs()));
        return path;
    }();
    return file;
}

using RestoreClock = std::chrono::steady_clock;

double restore_ms_since(RestoreClock::time_point start) {
    return std::chrono::duration<double, std::milli>(RestoreClock::now() - start).count();
}

void BM_RestoreLargeSimulation(benchmark::State& state) {
    std::filesystem::path file;
    try {
        file = large_simulation_file();
    } catch (const std::exception& error) {
        state.SkipWithError((std::string("the large simulation could not be saved: ") + error.what()).c_str());
        return;
    }
    const double file_bytes = static_cast<double>(std::filesystem::file_size(file));
    const setup::SessionManager sessions{restore_bench_folder()};
    std::size_t open = 0;
    std::size_t history = 0;
    double load_ms = 0.0;
    double restore_ms = 0.0;
    const double before = tav::bench::reset_peak_rss();
    for (auto _ : state) {
        state.PauseTiming();
        auto target = std::make_unique<RestoreTarget>();
        state.ResumeTiming();
        auto start = RestoreClock::now();
        const setup::ValidatedSimulationDocument loaded = sessions.load_validated_session(file);
        load_ms += restore_ms_since(start);
        start = RestoreClock::now();
        BenchSteps steps(*target);
        (void)setup::restore_loaded_session(loaded, sessions, steps);
        restore_ms += restore_ms_since(start);
        open = target->positions.get_open_positions().size();
        history = target->history.records().size();
        state.PauseTiming();
        target.reset();
        state.ResumeTiming();
    }
    if (open != tav::bench::OPEN_TRADES || history != tav::bench::HISTORY_RECORDS) {
        state.SkipWithError("the restore did not give back every open trade and history record");
        return;
    }
    tav::bench::report_peak(state, before, file_bytes);
    const auto iterations = static_cast<double>(state.iterations());
    load_ms /= iterations;
    restore_ms /= iterations;
    state.counters["restored_items"] = static_cast<double>(open + history);
    state.counters["file_MiB"] = file_bytes / (1024.0 * 1024.0);
    state.counters["load_ms"] = load_ms;
    state.counters["restore_after_load_ms"] = restore_ms;
    state.counters["peak_added_per_file"] = state.counters["peak_added_MiB"] * 1024.0 * 1024.0 / file_bytes;
    static const tav::bench::PythonJsonFigures python = tav::bench::python_json_figures(file);
    state.counters["python_loads_ms"] = python.loads_ms;
    if (python.loads_ms > 0.0) {
        state.counters["load_x_faster_than_python"] = python.loads_ms / load_ms;
        state.counters["whole_per_python_loads"] = (load_ms + restore_ms) / python.loads_ms;
    }
}
BENCHMARK(BM_RestoreLargeSimulation)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same restore step by step, in milliseconds: the load, then the account
// and trading restores in the restore's order over the loaded records.
void BM_RestoreLargeSimulationPhases(benchmark::State& state) {
    const std::filesystem::path& file = large_simulation_file();
    const setup::SessionManager sessions{restore_bench_folder()};
    double load_ms = 0.0;
    double trades_ms = 0.0;
    double margin_ms = 0.0;
    double cost_ms = 0.0;
    double orders_ms = 0.0;
    double history_ms = 0.0;
    double numbers_ms = 0.0;
    for (auto _ : state) {
        auto target = std::make_unique<RestoreTarget>();
        auto start = RestoreClock::now();
        const setup::ValidatedSimulationDocument loaded = sessions.load_validated_session(file);
        load_ms += restore_ms_since(start);
        const tav::core::Json& document = loaded.json();
        start = RestoreClock::now();
        setup::restore_trade_state(document, target->positions, loaded.records());
        trades_ms += restore_ms_since(start);
        start = RestoreClock::now();
        setup::restore_margin_state(target->margin, target->positions, "USD");
        margin_ms += restore_ms_since(start);
        start = RestoreClock::now();
        setup::restore_cost_state(target->positions, "USD");
        cost_ms += restore_ms_since(start);
        start = RestoreClock::now();
        setup::restore_pending_order_state(document, target->orders, loaded.records());
        orders_ms += restore_ms_since(start);
        start = RestoreClock::now();
        setup::restore_performance_state(document, &target->history, nullptr, loaded.records());
        history_ms += restore_ms_since(start);
        start = RestoreClock::now();
        setup::migrate_visible_trade_ids(&document, target->positions, target->orders, &target->history, target->ids);
        numbers_ms += restore_ms_since(start);
    }
    const auto per = [&](double total) { return total / static_cast<double>(state.iterations()); };
    state.counters["load_ms"] = per(load_ms);
    state.counters["trades_ms"] = per(trades_ms);
    state.counters["margin_ms"] = per(margin_ms);
    state.counters["cost_ms"] = per(cost_ms);
    state.counters["pending_orders_ms"] = per(orders_ms);
    state.counters["history_ms"] = per(history_ms);
    state.counters["visible_numbers_ms"] = per(numbers_ms);
}
BENCHMARK(BM_RestoreLargeSimulationPhases)->Unit(benchmark::kMillisecond)->Iterations(3);

// Last: removes the saved file.
void BM_RemoveRestoreBenchFiles(benchmark::State& state) {
    for (auto _ : state) {
    }
    std::filesystem::remove_all(restore_bench_folder());
}
BENCHMARK(BM_RemoveRestoreBenchFiles)->Iterations(1);

}  // namespace
