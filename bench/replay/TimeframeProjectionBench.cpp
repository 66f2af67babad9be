// Candle replay timeframe costs: one causal projection step (M1 to M1, H1 and
// D1 under a market context) with the heap allocations it makes, a full build
// of a million rows, and the full conversion of five years of one-minute
// candles to H1 (bench/reference/timeframe_resample.py times pandas on the same
// shape of data).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

#include "core/CandleSeries.hpp"
#include "instruments/MarketCalendar.hpp"
#include "instruments/ReplayInstrumentContext.hpp"
#include "replay/TimeframeManager.hpp"
#include "storage/volume_capability.hpp"

// Counts every heap allocation of the process, so a benchmark can report the
// allocations of its timed loop.
namespace {
std::atomic<std::uint64_t> g_allocations{0};
}  // namespace

void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return ::operator new(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace tav::replay {
namespace {

// One-minute candles on weekdays from 2019-01-01 UTC, prices a bounded walk.
core::CandleSeries timeframe_projection_bench_weekday_minutes(std::size_t rows) {
    core::CandleSeries series;
    series.reserve(rows);
    const auto start = std::chrono::sys_days{std::chrono::year{2019} / 1 / 1};
    std::uint64_t state = 12345;
    double price = 1.1;
    for (std::int64_t minute = 0; series.size() < rows; ++minute) {
        const auto t = core::UtcTime{start.time_since_epoch()} + std::chrono::minutes{minute};
        const std::chrono::weekday day{std::chrono::floor<std::chrono::days>(t)};
        if (day == std::chrono::Saturday || day == std::chrono::Sunday) {
            minute += 1439;  // skip to the next day
            continue;
        }
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        const double step = (static_cast<double>(state >> 40) / 16777216.0 - 0.5) * 1e-4;
        const double open = price;
        price = std::max(0.5, price + step);
        series.append(t, open, std::max(open, price) + 2e-5, std::min(open, price) - 2e-5, price,
                      static_cast<double>(state >> 58) + 1.0);
    }
    storage::apply_volume_capability(
        series, storage::VolumeCapability(storage::VolumeSemantics::TICK_VOLUME, std::string("volume")));
    return series;
}

std::shared_ptr<const instruments::ReplayInstrumentContext> kolkata() {
    instruments::ReplayInstrumentContextFields fields;
    fields.instrument_id = "NIFTY";
    fields.display_symbol = "NIFTY";
    fields.timezone_name = "Asia/Kolkata";
    fields.calendar = instruments::indian_equity_calendar();
    return std::make_shared<const instruments::ReplayInstrumentContext>(std::move(fields));
}

const core::CandleSeries& step_source() {
    static const core::CandleSeries source = timeframe_projection_bench_weekday_minutes(2'000'000);
    return source;
}

void BM_ProjectionStep(benchmark::State& state, const char* timeframe, bool with_context) {
    const auto& source = step_source();
    TimeframeManager manager;
    if (with_context) {
        manager.set_replay_context(kolkata());
    }
    std::size_t cursor = 1;
    (void)manager.convert_causal_source_cursor(source, timeframe, cursor);
    std::uint64_t allocations = 0;
    std::uint64_t steps = 0;
    for (auto _ : state) {
        if (++cursor > source.size()) {
            state.PauseTiming();
            cursor = 1;
            (void)manager.convert_causal_source_cursor(source, timeframe, cursor);
            state.ResumeTiming();
            continue;
        }
        const std::uint64_t before = g_allocations.load(std::memory_order_relaxed);
        auto projection = manager.convert_causal_source_cursor(source, timeframe, cursor);
        benchmark::DoNotOptimize(projection.get());
        allocations += g_allocations.load(std::memory_order_relaxed) - before;
        ++steps;
    }
    state.counters["allocations_per_step"] =
        benchmark::Counter(steps == 0 ? 0.0 : static_cast<double>(allocations) / static_cast<double>(steps));
    state.counters["ns_per_step"] =
        benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(static_cast<std::int64_t>(steps));
}
BENCHMARK_CAPTURE(BM_ProjectionStep, M1_to_M1, "M1", true);
BENCHMARK_CAPTURE(BM_ProjectionStep, M1_to_H1, "H1", true);
BENCHMARK_CAPTURE(BM_ProjectionStep, M1_to_D1, "D1", true);
BENCHMARK_CAPTURE(BM_ProjectionStep, M1_to_H1_utc, "H1", false);

void BM_FullBuildMillionRows(benchmark::State& state, const char* timeframe) {
    static const core::CandleSeries source = timeframe_projection_bench_weekday_minutes(1'000'000);
    TimeframeManager manager;
    manager.set_replay_context(kolkata());
    for (auto _ : state) {
        manager.invalidate_causal_cache();
        auto projection = manager.convert_causal_source_cursor(source, timeframe, source.size());
        benchmark::DoNotOptimize(projection.get());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(source.size()));
}
BENCHMARK_CAPTURE(BM_FullBuildMillionRows, M1, "M1")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FullBuildMillionRows, H1, "H1")->Unit(benchmark::kMillisecond);

void BM_ConvertFiveYearsToH1(benchmark::State& state) {
    // Five years of weekday minutes (the shape the pandas reference resamples).
    static const core::CandleSeries source = timeframe_projection_bench_weekday_minutes(5 * 261 * 1440);
    TimeframeManager manager;
    for (auto _ : state) {
        manager.begin_simulation();
        auto table = manager.convert(source, "H1");
        benchmark::DoNotOptimize(table.get());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(source.size()));
}
BENCHMARK(BM_ConvertFiveYearsToH1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tav::replay
