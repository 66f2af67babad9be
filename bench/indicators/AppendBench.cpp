// bench/indicators/AppendBench.cpp
//
// What one replay step costs the indicators, beside its floor measured in the
// same iterations:
// - every calculator with a tail update (and EMA, whose `calculate` makes it):
//   one appended row against the last row recomputed alone, at 1,000 and
//   100,000 rows. The time is the append; `last_row_us` the revision of the
//   same row, and `append_vs_last_row` their ratio (the aim is at most 2, at
//   both lengths: an append must not depend on the history's length);
// - a replay step of the workspace with five indicators on a chart widget:
//   the row appended, the manager's refresh and the chart's publication. Beside
//   it `bare_appends_us`, the floor: the five calculators' own tail updates of
//   the same row, made by a second set of calculators in the same iterations;
//   `step_vs_bare_appends` their ratio, `publication_us` the chart's share of
//   the step and `allocations_per_step` the heap allocations the step makes.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "../support/AllocationCounter.hpp"
#include "../support/BenchApplication.hpp"
#include "BenchTables.hpp"

#include "indicators/IndicatorManager.hpp"
#include "ovt_engine/widgets/OVTChartWidget.hpp"

namespace tav::indicators {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int64_t APPENDS_PER_ROUND = 256;
constexpr const char* CHANGED_FROM = "indicator_changed_from";

double seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

//! The first `rows` rows of `source`, with room for a round of appends.
core::CandleSeries opening_rows(const core::CandleSeries& source, std::size_t rows) {
    core::CandleSeries table = source.slice(0, rows);
    table.reserve(rows + APPENDS_PER_ROUND);
    table.set_attribute("indicator_source_identity", "bench");
    return table;
}

//! The calculator's tail update from `changed_from` (EMA's own, inside `calculate`).
void tail_update(BaseIndicator& indicator, core::CandleSeries& table, std::int64_t changed_from) {
    table.set_attribute(CHANGED_FROM, changed_from);
    if (indicator.has_update_incremental()) {
        benchmark::DoNotOptimize(indicator.update_incremental(table, changed_from));
    } else {
        benchmark::DoNotOptimize(indicator.calculate(table));
    }
}

void BM_AppendedRowAgainstLastRow(benchmark::State& state, const std::string& type) {
    const auto rows = static_cast<std::size_t>(state.range(0));
    const core::CandleSeries source = bench::random_table(rows + APPENDS_PER_ROUND);
    IndicatorManager manager(std::filesystem::temp_directory_path() / "tav_bench_append.json", false);
    BaseIndicator& indicator = manager.add_indicator(type);
    core::CandleSeries table;
    std::int64_t appended = APPENDS_PER_ROUND;
    Clock::duration appends{};
    Clock::duration revisions{};
    for (auto _ : state) {
        if (appended == APPENDS_PER_ROUND) {  // back to the opening rows, calculated in full
            table = opening_rows(source, rows);
            indicator.clear_cache();
            tail_update(indicator, table, 0);
            appended = 0;
        }
        table.append(source.row(rows + static_cast<std::size_t>(appended++)));
        const auto last = static_cast<std::int64_t>(table.size()) - 1;
        const auto append_started = Clock::now();
        tail_update(indicator, table, last);
        const auto append_took = Clock::now() - append_started;

        core::CandleRow row = table.row(table.size() - 1);  // the forming row moves
        row.close += appended % 2 == 0 ? 0.25 : -0.25;
        row.high = std::max(row.high, row.close);
        row.low = std::min(row.low, row.close);
        table.set_row(table.size() - 1, row);
        const auto revision_started = Clock::now();
        tail_update(indicator, table, last);
        revisions += Clock::now() - revision_started;

        appends += append_took;
        state.SetIterationTime(seconds(append_took));
    }
    const double iterations = static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
    state.counters["last_row_us"] = seconds(revisions) * 1e6 / iterations;
    state.counters["append_vs_last_row"] = seconds(appends) / std::max(1e-12, seconds(revisions));
}

[[maybe_unused]] const bool REGISTERED = [] {
    const IndicatorManager types(std::filesystem::temp_directory_path() / "tav_bench_types.json", false);
    for (const std::string& type : types.registered_types()) {
        benchmark::RegisterBenchmark(("BM_AppendedRowAgainstLastRow/" + type).c_str(), BM_AppendedRowAgainstLastRow,
                                     type)
            ->Arg(1'000)
            ->Arg(100'000)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

//! The chart end of the workspace's indicator publication.
struct ChartTarget : IndicatorChartTarget {
    ovt_engine::OVTChartWidget* chart = nullptr;
    Clock::duration publishing{};
    bool is_ovt_engine() const noexcept override { return true; }
    void set_indicator_data(ovt_engine::IndicatorDataList data) override {
        const auto started = Clock::now();
        chart->set_indicator_data(std::move(data));
        publishing += Clock::now() - started;
    }
};

// One replay step with EMA, SMA, RSI, MACD and Bollinger Bands on the chart: the new
// row, the refresh that calculates and materialises the tails, and the chart's
// acceptance of the new set. No frame is painted.
void BM_ReplayStepFiveIndicatorsOnTheChart(benchmark::State& state) {
    tav::bench::application();
    const auto rows = static_cast<std::size_t>(state.range(0));
    const core::CandleSeries source = bench::random_table(rows + APPENDS_PER_ROUND);
    ovt_engine::ChartAppearanceManager appearance;
    ovt_engine::OVTChartWidget widget(nullptr, false, ovt_engine::ChartCallbacks{}, &appearance,
                                      ovt_engine::PipelineOptions{false, false});
    ChartTarget chart;
    chart.chart = &widget;
    IndicatorManager manager(std::filesystem::temp_directory_path() / "tav_bench_five.json", false);
    manager.set_chart(&chart);
    // The floor: the same five calculators outside the manager, fed the same rows.
    IndicatorManager bare(std::filesystem::temp_directory_path() / "tav_bench_five_bare.json", false);
    for (const char* type : {"EMA", "SMA", "RSI", "MACD", "BOLLINGER_BANDS"}) {
        manager.add_indicator(type);
        bare.add_indicator(type);
    }
    core::CandleSeries table;
    std::int64_t appended = APPENDS_PER_ROUND;
    Clock::duration steps{};
    Clock::duration floor{};
    Clock::duration publishing{};
    std::uint64_t allocations = 0;
    IndicatorRuntimeMetrics in_steps;
    for (auto _ : state) {
        if (appended == APPENDS_PER_ROUND) {
            table = opening_rows(source, rows);
            manager.invalidate_caches();
            manager.update_indicators(&table);
            for (const auto& indicator : bare.indicators()) {
                indicator->clear_cache();
                tail_update(*indicator, table, 0);
            }
            appended = 0;
        }
        const std::uint64_t allocations_before = tav::bench::allocation_count();
        const Clock::duration publishing_before = chart.publishing;
        const IndicatorRuntimeMetrics metrics_before = manager.runtime_metrics();
        const auto started = Clock::now();
        table.append(source.row(rows + static_cast<std::size_t>(appended++)));
        table.set_attribute(CHANGED_FROM, static_cast<std::int64_t>(table.size()) - 1);
        manager.update_indicators(&table);
        const auto step_took = Clock::now() - started;
        allocations += tav::bench::allocation_count() - allocations_before;
        publishing += chart.publishing - publishing_before;
        const IndicatorRuntimeMetrics metrics_after = manager.runtime_metrics();
        in_steps.full_output_builds += metrics_after.full_output_builds - metrics_before.full_output_builds;
        in_steps.output_rows_materialized +=
            metrics_after.output_rows_materialized - metrics_before.output_rows_materialized;

        const auto last = static_cast<std::int64_t>(table.size()) - 1;
        const auto floor_started = Clock::now();
        for (const auto& indicator : bare.indicators()) {
            if (indicator->has_update_incremental()) {
                benchmark::DoNotOptimize(indicator->update_incremental(table, last));
            } else {
                benchmark::DoNotOptimize(indicator->calculate(table));
            }
        }
        floor += Clock::now() - floor_started;
        steps += step_took;
        state.SetIterationTime(seconds(step_took));
    }
    const double iterations = static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
    state.counters["bare_appends_us"] = seconds(floor) * 1e6 / iterations;
    state.counters["step_vs_bare_appends"] = seconds(steps) / std::max(1e-12, seconds(floor));
    state.counters["publication_us"] = seconds(publishing) * 1e6 / iterations;
    state.counters["allocations_per_step"] = static_cast<double>(allocations) / iterations;
    state.counters["full_output_builds_per_step"] = static_cast<double>(in_steps.full_output_builds) / iterations;
    state.counters["rows_materialized_per_step"] = static_cast<double>(in_steps.output_rows_materialized) / iterations;
    state.counters["published_rows"] = static_cast<double>(widget.indicator_data()->front().values.size());
}
BENCHMARK(BM_ReplayStepFiveIndicatorsOnTheChart)
    ->Arg(1'000)
    ->Arg(100'000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tav::indicators
