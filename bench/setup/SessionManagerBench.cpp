// Save and load of a ~60 MiB saved simulation: wall time and peak resident memory.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "setup/SessionManager.hpp"

namespace {

namespace fs = std::filesystem;
using tav::core::Json;

Json large_document() {
    Json doc = tav::core::parse_json(R"({
        "session_version": 1, "simulation_version": 1, "symbol": "EURUSD", "mode": "Training Mode",
        "replay_mode": "Candle Replay", "selected_timeframe": "M1", "replay_current_index": 5,
        "current_tick_index": -1, "tick_replay_state": {"tick_csv_path": "", "current_tick_index": -1},
        "candle_replay_state": {"current_bar": 5, "timeframe": "M1"}, "initial_deposit": 10000.0,
        "account_balance": 10000.0, "equity": 10000.0, "open_trades": [], "closed_trades": [],
        "pending_orders": [], "history": [], "journal": [], "drawings": [], "indicators": [],
        "workspace_state": {}})");
    for (int i = 0; i < 140'000; ++i) {
        doc["closed_trades"].push_back(Json::object({{"uuid", fmt::format("T{}", i)}, {"direction", "BUY"},
                                                     {"status", "CLOSED"}, {"original_quantity_exact", "1.00"},
                                                     {"remaining_quantity_exact", "0.00"},
                                                     {"closed_quantity_exact", "1.00"}, {"entry_price", 1.0845},
                                                     {"close_price", 1.0877}, {"entry_time", "2024-03-05T14:30:00+00:00"},
                                                     {"close_time", "2024-03-05T15:30:00+00:00"},
                                                     {"comment", std::string(80, 'c')}}));
    }
    return doc;
}

double peak_rss_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

const fs::path& bench_file() {
    static const fs::path path = fs::temp_directory_path() / "tav-setup-bench" / "large.simulation.json";
    return path;
}

void BM_SaveLargeSimulation(benchmark::State& state) {
    const tav::setup::SessionManager manager{bench_file().parent_path()};
    const Json document = large_document();
    for (auto _ : state) {
        manager.save_session(bench_file(), document);
    }
    state.counters["file_MiB"] = static_cast<double>(fs::file_size(bench_file())) / (1024.0 * 1024.0);
    state.counters["peak_rss_MiB"] = peak_rss_mib();
}
BENCHMARK(BM_SaveLargeSimulation)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LoadLargeSimulation(benchmark::State& state) {
    const tav::setup::SessionManager manager{bench_file().parent_path()};
    if (!fs::exists(bench_file())) {
        manager.save_session(bench_file(), large_document());
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(manager.load_session(bench_file()));
    }
    state.counters["file_MiB"] = static_cast<double>(fs::file_size(bench_file())) / (1024.0 * 1024.0);
    state.counters["peak_rss_MiB"] = peak_rss_mib();
    fs::remove_all(bench_file().parent_path());
}
BENCHMARK(BM_LoadLargeSimulation)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
