// bench/indicators/MovingAverageBench.cpp
//
// One replay step of a moving average at half a million rows: the tail update
// for one appended row, and the same step followed by the chunked
// re-materialisation the publication does. The counter "materialised" is the
// number of values built anew per step (at most one chunk plus the new row).
// The full calculations show what a timeframe switch or a settings change costs.
#include <memory>
#include <random>

#include <benchmark/benchmark.h>

#include "BenchTables.hpp"

#include "core/CandleSeries.hpp"
#include "indicators/ChunkedIndicatorValues.hpp"
#include "indicators/SMAIndicator.hpp"
#include "indicators/VWMAIndicator.hpp"
#include "indicators/WMAIndicator.hpp"

namespace tav::indicators {
namespace {

using bench::random_table;

core::Json settings(const benchmark::State& state) {
    return core::Json{{"period", state.range(1)}, {"price_source", "close"}};
}

// The memo holds the whole table; a tail update from the last row costs what an
// appended row costs: the copy of the stored rows before it plus one window.
void sma_appended_row(benchmark::State& state) {
    const auto rows = static_cast<std::size_t>(state.range(0));
    const auto table = random_table(rows);
    SMAIndicator sma(settings(state));
    (void)sma.calculate(table);
    const auto changed_from = static_cast<std::int64_t>(rows - 1);
    for (auto _ : state) benchmark::DoNotOptimize(sma.update_incremental(table, changed_from));
}

void sma_published_step(benchmark::State& state) {
    const auto rows = static_cast<std::size_t>(state.range(0));
    const auto table = random_table(rows);
    SMAIndicator sma(settings(state));
    const SeriesHandle seed = sma.calculate(table);
    const auto previous = ChunkedIndicatorValues::from_materialized(
        materialize_finite(std::span<const double>(seed->data(), rows - 1)));
    const auto changed_from = static_cast<std::int64_t>(rows - 1);
    std::size_t materialised = 0;
    for (auto _ : state) {
        const SeriesHandle values = std::get<SeriesHandle>(sma.update_incremental(table, changed_from));
        const auto update = previous.update_from_source(*values, changed_from, static_cast<std::int64_t>(rows));
        materialised = update.materialized;
        benchmark::DoNotOptimize(update.values.length());
    }
    state.counters["materialised"] = static_cast<double>(materialised);
}

template <typename Indicator>
void full_calculation(benchmark::State& state) {
    const auto table = random_table(static_cast<std::size_t>(state.range(0)));
    Indicator indicator(settings(state));
    for (auto _ : state) {
        indicator.clear_cache();
        benchmark::DoNotOptimize(indicator.calculate(table));
    }
}

// 500,000 rows leave 288 values in the last chunk of the previous step; 500,735 leave 1023 (the worst case).
BENCHMARK(sma_appended_row)->Args({500'000, 200})->Unit(benchmark::kMicrosecond);
BENCHMARK(sma_published_step)->Args({500'000, 200})->Args({500'735, 200})->Unit(benchmark::kMicrosecond);
BENCHMARK(full_calculation<SMAIndicator>)->Args({500'000, 200})->Unit(benchmark::kMillisecond);
BENCHMARK(full_calculation<WMAIndicator>)->Args({500'000, 200})->Unit(benchmark::kMillisecond);
BENCHMARK(full_calculation<VWMAIndicator>)->Args({500'000, 200})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tav::indicators
