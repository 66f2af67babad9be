// Normalising and validating 10,000 calendar rows, several years of a weekly feed.
// Aims: normalise 10,000 rows in under 50 ms, validate 10,000 events in under 10 ms.
#include <benchmark/benchmark.h>

#include "NewsBenchRows.hpp"
#include "news/NormalizedNewsEventValidator.hpp"

namespace {

using namespace tav::news;

constexpr int ROWS = 10'000;

void BM_NormalizeCalendarRows(benchmark::State& state) {
    const auto rows = bench::calendar_rows(ROWS);
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench::normalize_all(rows));
    }
    state.SetItemsProcessed(state.iterations() * ROWS);
}
BENCHMARK(BM_NormalizeCalendarRows)->Unit(benchmark::kMillisecond);

void BM_ValidateCalendarBatch(benchmark::State& state) {
    const std::vector<NormalizedNewsEvent> events = bench::normalize_all(bench::calendar_rows(ROWS));
    const NormalizedNewsEventValidator validator;
    if (!validator.validate_many(events).passed) {
        state.SkipWithError("the batch does not validate");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(validator.validate_many(events));
    }
    state.SetItemsProcessed(state.iterations() * ROWS);
}
BENCHMARK(BM_ValidateCalendarBatch)->Unit(benchmark::kMillisecond);

}  // namespace
