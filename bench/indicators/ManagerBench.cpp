// bench/indicators/ManagerBench.cpp
//
// One replay step of the indicator manager: ten indicators on a 200,000-row
// table that grows by one row in the same lineage, published to a chart that
// only keeps the tuple. Reports rows materialised per step, and the heap
// allocations of a refresh whose key equals the last publication (the goal is 0).
#include <cstdint>
#include <filesystem>

#include <benchmark/benchmark.h>

#include "../support/AllocationCounter.hpp"
#include "BenchTables.hpp"

#include "indicators/IndicatorManager.hpp"

namespace tav::indicators {
namespace {

constexpr std::size_t ROWS = 200'000;

struct KeepingChart : IndicatorChartTarget {
    ovt_engine::IndicatorDataList last;
    bool is_ovt_engine() const noexcept override { return true; }
    void set_indicator_data(ovt_engine::IndicatorDataList data) override { last = std::move(data); }
};

core::Json ten_indicators() {
    core::Json configs = core::Json::array();
    for (const char* type : {"EMA", "RSI", "ATR", "MACD", "SMA", "BOLLINGER_BANDS", "STOCHASTIC", "CCI",
                             "DONCHIAN_CHANNEL", "ADX"}) {
        configs.push_back(core::Json{{"type", type}, {"settings", core::Json::object()}});
    }
    return configs;
}

void BM_IndicatorManagerReplayStep(benchmark::State& state) {
    const core::CandleSeries source = bench::random_table(ROWS + 1'000'000, false);
    core::CandleSeries table = source.slice(0, ROWS);
    IndicatorManager manager(std::filesystem::temp_directory_path() / "tav_bench_indicators.json", false);
    KeepingChart chart;
    manager.set_chart(&chart);
    manager.load_from_configs(ten_indicators());
    manager.update_indicators(&table);
    const IndicatorRuntimeMetrics start = manager.runtime_metrics();
    std::size_t next = ROWS;
    for (auto _ : state) {
        state.PauseTiming();
        table.append(source.row(next));
        table.set_attribute("indicator_changed_from", static_cast<std::int64_t>(next));
        ++next;
        manager.invalidate_caches({.clear_chart = false, .preserve_incremental_state = true});
        state.ResumeTiming();
        manager.update_indicators(&table);
    }
    const IndicatorRuntimeMetrics end = manager.runtime_metrics();
    state.counters["rows_materialized_per_step"] =
        static_cast<double>(end.output_rows_materialized - start.output_rows_materialized) /
        static_cast<double>(state.iterations());
    state.counters["full_calculations"] = static_cast<double>(end.full_calculations - start.full_calculations);
}
BENCHMARK(BM_IndicatorManagerReplayStep)->Unit(benchmark::kMicrosecond)->Iterations(2000);

void BM_IndicatorManagerKeyEqualRefresh(benchmark::State& state) {
    const core::CandleSeries table = bench::random_table(ROWS, false);
    IndicatorManager manager(std::filesystem::temp_directory_path() / "tav_bench_indicators.json", false);
    KeepingChart chart;
    manager.set_chart(&chart);
    manager.load_from_configs(ten_indicators());
    manager.update_indicators(&table);
    const std::uint64_t before = tav::bench::allocation_count();
    for (auto _ : state) manager.update_indicators(&table);
    state.counters["allocations_per_refresh"] =
        static_cast<double>(tav::bench::allocation_count() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_IndicatorManagerKeyEqualRefresh)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tav::indicators
