// Capture and save of a simulation with 10,000 open trades and 250,000
// history records: wall time of capture + save, and peak resident memory.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "LargeSimulationFixture.hpp"
#include "setup/SessionManager.hpp"
#include "setup/SimulationCapture.hpp"
#include "trading/AccountManager.hpp"
#include "trading/CommissionEngine.hpp"
#include "trading/LeverageEngine.hpp"
#include "trading/MarginEngine.hpp"
#include "trading/PositionManager.hpp"
#include "trading/StopOutEngine.hpp"
#include "trading/SwapEngine.hpp"
#include "trading/adapter/TradeIdGenerator.hpp"
#include "trading/history/TradeHistoryManager.hpp"
#include "trading/orders/DraftOrder.hpp"
#include "trading/orders/PendingOrderManager.hpp"

namespace {

namespace fs = std::filesystem;
using tav::core::Json;
namespace setup = tav::setup;
namespace trading = tav::trading;

using tav::bench::LargeSimulation;
using tav::bench::report_peak;
using tav::bench::reset_peak_rss;

void BM_CaptureAndSaveLargeSimulation(benchmark::State& state) {
    LargeSimulation simulation;
    const fs::path folder = fs::temp_directory_path() / "tav-capture-bench";
    const setup::SessionManager sessions{folder};
    const fs::path target = folder / "large.simulation.json";
    const setup::SimulationCaptureInputs inputs = simulation.inputs();
    double refused = 0.0;
    double encoded_mib = 0.0;
    const double before = reset_peak_rss();
    for (auto _ : state) {
        const Json document = setup::collect_workspace_state(inputs);
        try {
            sessions.save_session(target, document);
        } catch (const setup::SimulationResourceLimitError&) {
            // A document above the save limit is refused after it was encoded
            // in memory; the time up to the refusal is what the user waits.
            refused = 1.0;
        }
        state.PauseTiming();
        encoded_mib = static_cast<double>(tav::core::dump_json(document).size()) / (1024.0 * 1024.0);
        state.ResumeTiming();
    }
    report_peak(state, before, fs::exists(target) ? static_cast<double>(fs::file_size(target)) : 0.0);
    state.counters["save_refused_over_limit"] = refused;
    state.counters["compact_json_MiB"] = encoded_mib;
    state.counters["file_MiB"] = fs::exists(target) ? static_cast<double>(fs::file_size(target)) / (1024.0 * 1024.0) : 0.0;
    fs::remove_all(folder);
}
BENCHMARK(BM_CaptureAndSaveLargeSimulation)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CaptureOnlyLargeSimulation(benchmark::State& state) {
    LargeSimulation simulation;
    const setup::SimulationCaptureInputs inputs = simulation.inputs();
    const double before = reset_peak_rss();
    for (auto _ : state) benchmark::DoNotOptimize(setup::collect_workspace_state(inputs));
    report_peak(state, before, 0.0);
}
BENCHMARK(BM_CaptureOnlyLargeSimulation)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
