// bench/indicators/CalculatorBench.cpp
//
// One appended row (a tail update from the previous row count) against a full
// recalculation, at 100k and 1M rows. The ratio full / appended is what a
// replay step saves; the appended figure includes the copy of the stored prefix.
#include <memory>
#include <random>

#include <benchmark/benchmark.h>

#include "BenchTables.hpp"

#include "core/CandleSeries.hpp"
#include "indicators/ADXIndicator.hpp"
#include "indicators/ATRIndicator.hpp"
#include "indicators/BollingerBandsIndicator.hpp"
#include "indicators/CCIIndicator.hpp"
#include "indicators/DonchianChannelIndicator.hpp"
#include "indicators/EMAIndicator.hpp"
#include "indicators/IchimokuIndicator.hpp"

namespace tav::indicators {
namespace {

core::CandleSeries calculator_bench_random_table(std::size_t rows) { return bench::random_table(rows, false); }

template <typename Indicator>
std::unique_ptr<Indicator> make(int period) {
    if constexpr (std::is_same_v<Indicator, IchimokuIndicator>) {
        (void)period;
        return std::make_unique<Indicator>();
    } else {
        return std::make_unique<Indicator>(core::Json{{"period", period}});
    }
}

template <typename Indicator>
void full(benchmark::State& state) {
    const auto table = calculator_bench_random_table(static_cast<std::size_t>(state.range(0)));
    const int period = static_cast<int>(state.range(1));
    auto indicator = make<Indicator>(period);
    for (auto _ : state) {
        indicator->clear_cache();
        if (indicator->has_calculate_outputs()) {
            benchmark::DoNotOptimize(indicator->calculate_outputs(table));
        } else {
            benchmark::DoNotOptimize(indicator->calculate(table));
        }
    }
    state.counters["rows_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(table.size()),
                           benchmark::Counter::kIsRate);
}

template <typename Indicator>
void appended(benchmark::State& state) {
    const std::size_t rows = static_cast<std::size_t>(state.range(0));
    const auto table = calculator_bench_random_table(rows);
    const auto previous = table.slice(0, rows - 1);
    const int period = static_cast<int>(state.range(1));
    auto indicator = make<Indicator>(period);
    const auto seed = [&] {
        if (indicator->has_calculate_outputs()) {
            (void)indicator->calculate_outputs(previous);
        } else {
            (void)indicator->calculate(previous);
        }
    };
    auto with_change = table;
    with_change.set_attribute("indicator_changed_from", static_cast<std::int64_t>(rows - 1));
    for (auto _ : state) {
        state.PauseTiming();
        seed();
        state.ResumeTiming();
        if (indicator->has_update_incremental()) {
            benchmark::DoNotOptimize(indicator->update_incremental(table, static_cast<std::int64_t>(rows - 1)));
        } else {
            benchmark::DoNotOptimize(indicator->calculate(with_change));
        }
    }
}

#define TAV_CALCULATOR_BENCH(Indicator)                                                           \
    BENCHMARK(full<Indicator>)->ArgsProduct({{100'000, 1'000'000}, {20}})->Unit(benchmark::kMillisecond); \
    BENCHMARK(appended<Indicator>)->ArgsProduct({{100'000, 1'000'000}, {20}})->Unit(benchmark::kMicrosecond)

TAV_CALCULATOR_BENCH(EMAIndicator);
TAV_CALCULATOR_BENCH(ATRIndicator);
TAV_CALCULATOR_BENCH(ADXIndicator);
TAV_CALCULATOR_BENCH(CCIIndicator);
TAV_CALCULATOR_BENCH(BollingerBandsIndicator);
TAV_CALCULATOR_BENCH(DonchianChannelIndicator);
TAV_CALCULATOR_BENCH(IchimokuIndicator);

// A long lookback costs the deque no more per row than a short one.
BENCHMARK(full<DonchianChannelIndicator>)->ArgsProduct({{1'000'000}, {2, 50'000}})->Unit(benchmark::kMillisecond);
BENCHMARK(appended<DonchianChannelIndicator>)->ArgsProduct({{1'000'000}, {50'000}})->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tav::indicators
