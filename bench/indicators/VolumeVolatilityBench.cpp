// bench/indicators/VolumeVolatilityBench.cpp
//
// What one replay step costs the volume and volatility calculators:
// - the heap allocations of 100,000 appended rows (one tail update per row,
//   the previous result let go first, as the publication does), which the
//   VWAP's doubling buffers keep to a handful of regrowths;
// - the time of one revised last row at growing table lengths, which stays
//   flat because each row follows from the previous one alone.
#include <algorithm>
#include <chrono>
#include <memory>
#include <random>

#include <benchmark/benchmark.h>

#include "../support/AllocationCounter.hpp"
#include "core/CandleSeries.hpp"
#include "indicators/KeltnerChannelIndicator.hpp"
#include "indicators/OBVIndicator.hpp"
#include "indicators/SupertrendIndicator.hpp"
#include "indicators/VWAPIndicator.hpp"

namespace tav::indicators {
namespace {

constexpr std::size_t APPENDED_ROWS = 100'000;

class RandomBars {
public:
    void append_to(core::CandleSeries& table) {
        const double open = close_;
        close_ += step_(rng_);
        const auto minute = static_cast<long long>(table.size());
        table.append(core::UtcTime{std::chrono::minutes(minute)}, open, std::max(open, close_) + spread_(rng_),
                     std::min(open, close_) - spread_(rng_), close_, 1.0 + spread_(rng_) * 100.0);
    }

private:
    std::mt19937 rng_{42};
    std::normal_distribution<double> step_{0.0, 1.0};
    std::uniform_real_distribution<double> spread_{0.0, 1.0};
    double close_ = 1000.0;
};

//! A replay lineage: an integer token, as the candle sources hand out.
core::CandleSeries lineage_table(std::size_t reserve) {
    core::CandleSeries table;
    table.reserve(reserve);
    table.set_attribute("indicator_source_identity", 7);
    return table;
}

void discard(IndicatorResult result) { benchmark::DoNotOptimize(result); }

template <typename Indicator>
void allocations_per_100k_appended_rows(benchmark::State& state) {
    double allocations = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        RandomBars bars;
        core::CandleSeries table = lineage_table(APPENDED_ROWS + 16);
        for (int i = 0; i < 16; ++i) bars.append_to(table);
        Indicator indicator;
        discard(indicator.update_incremental(table, 0));
        std::uint64_t counted = 0;
        state.ResumeTiming();
        for (std::size_t row = 0; row < APPENDED_ROWS; ++row) {
            bars.append_to(table);
            const std::uint64_t before = tav::bench::allocation_count();
            discard(indicator.update_incremental(table, static_cast<std::int64_t>(table.size() - 1)));
            counted += tav::bench::allocation_count() - before;
        }
        allocations = static_cast<double>(counted);
    }
    state.counters["allocations"] = allocations;
}

template <typename Indicator>
void revised_last_row(benchmark::State& state) {
    const auto rows = static_cast<std::size_t>(state.range(0));
    RandomBars bars;
    core::CandleSeries table = lineage_table(rows);
    for (std::size_t i = 0; i < rows; ++i) bars.append_to(table);
    Indicator indicator;
    discard(indicator.update_incremental(table, 0));
    const std::uint64_t before = tav::bench::allocation_count();
    for (auto _ : state) discard(indicator.update_incremental(table, static_cast<std::int64_t>(rows - 1)));
    state.counters["allocations_per_step"] = benchmark::Counter(
        static_cast<double>(tav::bench::allocation_count() - before), benchmark::Counter::kAvgIterations);
}

BENCHMARK_TEMPLATE(allocations_per_100k_appended_rows, VWAPIndicator)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(allocations_per_100k_appended_rows, OBVIndicator)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(allocations_per_100k_appended_rows, KeltnerChannelIndicator)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(allocations_per_100k_appended_rows, SupertrendIndicator)->Unit(benchmark::kMillisecond);

BENCHMARK_TEMPLATE(revised_last_row, SupertrendIndicator)->RangeMultiplier(10)->Range(1'000, 1'000'000);
BENCHMARK_TEMPLATE(revised_last_row, KeltnerChannelIndicator)->RangeMultiplier(10)->Range(1'000, 1'000'000);
BENCHMARK_TEMPLATE(revised_last_row, VWAPIndicator)->RangeMultiplier(10)->Range(1'000, 1'000'000);
BENCHMARK_TEMPLATE(revised_last_row, OBVIndicator)->RangeMultiplier(10)->Range(1'000, 1'000'000);

}  // namespace
}  // namespace tav::indicators
