// Cost of the diagnostic hooks on the hot paths while their switch is off:
// each must stay one branch (target: under 5 ns per call).
#include <benchmark/benchmark.h>

#include "ui/performance/OrdMod001nEntryTrace.hpp"
#include "ui/performance/PerfFinal001B2Telemetry.hpp"
#include "ui/performance/PerfUiTraceDiagnostic.hpp"
#include "ui/performance/TickUiProfiler.hpp"

namespace {

tav::ui::PerfUiTraceDiagnostic& off_trace() {
    static tav::ui::PerfUiTraceDiagnostic trace([] {
        tav::ui::PerfUiTraceOptions options;
        options.enabled = false;
        return options;
    }());
    return trace;
}

void BM_UiTraceMeasureScopeOff(benchmark::State& state) {
    auto& trace = off_trace();
    for (auto _ : state) {
        const tav::ui::PerfUiTraceDiagnostic::Measure measure(trace, "RENDER_PREPARATION");
        benchmark::DoNotOptimize(&measure);
    }
}
BENCHMARK(BM_UiTraceMeasureScopeOff);

void BM_UiTraceTimedRuntimeEventOff(benchmark::State& state) {
    auto& trace = off_trace();
    int value = 0;
    for (auto _ : state) {
        value = tav::ui::timed_runtime_event(trace, "REPLAY_ADVANCE", [&] { return value + 1; });
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_UiTraceTimedRuntimeEventOff);

void BM_UiTraceRecordOff(benchmark::State& state) {
    auto& trace = off_trace();
    for (auto _ : state) {
        trace.record("PAINT");
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_UiTraceRecordOff);

void BM_TelemetryTimedOff(benchmark::State& state) {
    tav::ui::TelemetryOptions options;
    options.environment = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
    options.start_timer = false;
    tav::ui::PerfFinal001B2Telemetry telemetry("/nonexistent", {}, options);
    int value = 0;
    for (auto _ : state) {
        value = telemetry.timed("NEXT_BAR", [&] { return value + 1; });
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_TelemetryTimedOff);

void BM_TickProfilerMeasureDragIdle(benchmark::State& state) {
    tav::ui::TickUiProfiler profiler;
    for (auto _ : state) {
        const tav::ui::TickUiProfiler::MeasureDrag step(profiler, "pan_mouse_move");
        benchmark::DoNotOptimize(&step);
    }
}
BENCHMARK(BM_TickProfilerMeasureDragIdle);

void BM_TickProfilerCount(benchmark::State& state) {
    tav::ui::TickUiProfiler profiler;
    for (auto _ : state) {
        profiler.count(&tav::ui::TickUiWindow::ticks_processed);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TickProfilerCount);

// The entry trace reads its switch from the environment at every call (it can
// be switched on while the program runs), so off it costs one lookup, not one branch.
void BM_EntryTraceBridgeOff(benchmark::State& state) {
    tav::ui::EntryTraceOptions options;
    options.environment = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
    tav::ui::OrdMod001nEntryTrace trace(std::move(options));
    for (auto _ : state) {
        auto record = tav::ui::trace_ord_mod_001n(
            trace, [] { return tav::ui::EntryTraceWorkspaceState{}; }, "DRAFT_ENTRY_SYNC_TO_CHART", "PROPAGATE");
        benchmark::DoNotOptimize(record);
    }
}
BENCHMARK(BM_EntryTraceBridgeOff);

}  // namespace
