// Normalising and validating 10,000 calendar rows, several years of a weekly feed.
// Aims: normalise 10,000 rows in under 50 ms, validate 10,000 events in under 10 ms.
#include <benchmark/benchmark.h>

#include "NewsBenchRows.hpp"
#include "news/NormalizedNewsEventValidator.hpp"

namespace {

using namespace tav::news;

constexpr int ROWS = 10'000;

void BM_NormalizeCalendarRows(benchmark::State& state) {
    const auto rows = tav::news::bench::calendar_rows(ROWS);
    for (auto _ : state) {
        benchmark::DoNotOptimize(tav::news::bench::normalize_all(rows));
    }
    state.SetItemsProcessed(state.iterations() * ROWS);
}
BENCHMARK(BM_NormalizeCalendarRows)->Unit(benchmark::kMillisecond);

void BM_ValidateCalendarBatch(benchmark::State& state) {
    const std::vector<NormalizedNewsEvent> events = tav::news::bench::normalize_all(tav::news::bench::calendar_rows(ROWS));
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
