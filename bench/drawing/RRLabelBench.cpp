// Benchmark: the risk/reward label texts, which the chart rebuilds on every
// paint of every risk/reward drawing. One iteration builds them 10,000 times
// over drawings of varying prices; the figure is milliseconds per 10,000.
// The Fibonacci levels (keys, labels, prices) are built on every paint too.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "drawing/FibonacciRetracement.hpp"
#include "drawing/RRTool.hpp"

namespace {

using tav::drawing::FibonacciRetracement;
using tav::drawing::LongPositionTool;

constexpr int BUILDS = 10'000;

void BM_RRLabelTexts_10k(benchmark::State& state) {
    std::vector<std::unique_ptr<LongPositionTool>> drawings;
    for (int i = 0; i < 64; ++i) {
        const double entry = 1.1 + 0.0001 * i;
        drawings.push_back(std::make_unique<LongPositionTool>(entry, entry - 0.005 - 0.00001 * i,
                                                              entry + 0.01 + 0.00003 * i, i, i + 10.0));
    }
    for (auto _ : state) {
        for (int i = 0; i < BUILDS; ++i) {
            benchmark::DoNotOptimize(drawings[static_cast<std::size_t>(i) % drawings.size()]->label_texts());
        }
    }
    state.SetItemsProcessed(state.iterations() * BUILDS);
}
BENCHMARK(BM_RRLabelTexts_10k)->Unit(benchmark::kMillisecond);

void BM_FibonacciDerivedLevels_10k(benchmark::State& state) {
    const FibonacciRetracement fib(0, 1.1, 50, 1.2);
    for (auto _ : state) {
        for (int i = 0; i < BUILDS; ++i) {
            benchmark::DoNotOptimize(fib.derived_levels());
        }
    }
    state.SetItemsProcessed(state.iterations() * BUILDS);
}
BENCHMARK(BM_FibonacciDerivedLevels_10k)->Unit(benchmark::kMillisecond);

}  // namespace
