// bench/indicators/OscillatorBench.cpp
//
// The oscillators and MACD at half a million rows. "full" is a whole
// recalculation (a timeframe switch or a settings change); its counter
// time_per_row is the cost of one row of it. "step" is one replay step: the last
// row recomputed by a tail update on a memo nothing else holds, at 50,000 and
// 500,000 rows; RSI and MACD cost the same at both lengths (O(1) per row), the
// windowed ones O(window).
#include <memory>
#include <random>

#include <benchmark/benchmark.h>

#include "BenchTables.hpp"

#include "core/CandleSeries.hpp"
#include "indicators/MACDIndicator.hpp"
#include "indicators/MFIIndicator.hpp"
#include "indicators/RSIIndicator.hpp"
#include "indicators/StochasticIndicator.hpp"
#include "indicators/WilliamsRIndicator.hpp"

namespace tav::indicators {
namespace {

using bench::random_table;

template <typename Indicator>
core::Json oscillator_settings();
template <>
core::Json oscillator_settings<RSIIndicator>() { return core::Json{{"period", 14}}; }
template <>
core::Json oscillator_settings<StochasticIndicator>() { return core::Json::object(); }
template <>
core::Json oscillator_settings<WilliamsRIndicator>() { return core::Json{{"period", 14}}; }
template <>
core::Json oscillator_settings<MFIIndicator>() { return core::Json{{"period", 14}}; }
template <>
core::Json oscillator_settings<MACDIndicator>() { return core::Json::object(); }

template <typename Indicator>
void calculate_full(Indicator& indicator, const core::CandleSeries& table) {
    if (indicator.has_calculate_outputs()) {
        benchmark::DoNotOptimize(indicator.calculate_outputs(table));
    } else {
        benchmark::DoNotOptimize(indicator.calculate(table));
    }
}

template <typename Indicator>
void oscillator_bench_full(benchmark::State& state) {
    const auto rows = static_cast<std::size_t>(state.range(0));
    const auto table = random_table(rows);
    Indicator indicator(oscillator_settings<Indicator>());
    for (auto _ : state) {
        indicator.clear_cache();
        calculate_full(indicator, table);
    }
    // An inverted rate: elapsed time / rows calculated, printed with its unit (e.g. "9.1ns").
    state.counters["time_per_row"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(rows),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <typename Indicator>
void step(benchmark::State& state) {
    const auto rows = static_cast<std::size_t>(state.range(0));
    const auto table = random_table(rows);
    Indicator indicator(oscillator_settings<Indicator>());
    calculate_full(indicator, table);
    const auto changed_from = static_cast<std::int64_t>(rows - 1);
    for (auto _ : state) benchmark::DoNotOptimize(indicator.update_incremental(table, changed_from));
}

#define TAV_OSCILLATOR_BENCH(Indicator)                                               \
    BENCHMARK(oscillator_bench_full<Indicator>)->Arg(500'000)->Unit(benchmark::kMillisecond);          \
    BENCHMARK(step<Indicator>)->Arg(50'000)->Arg(500'000)->Unit(benchmark::kMicrosecond)

TAV_OSCILLATOR_BENCH(RSIIndicator);
TAV_OSCILLATOR_BENCH(MACDIndicator);
TAV_OSCILLATOR_BENCH(StochasticIndicator);
TAV_OSCILLATOR_BENCH(WilliamsRIndicator);
TAV_OSCILLATOR_BENCH(MFIIndicator);

}  // namespace
}  // namespace tav::indicators
