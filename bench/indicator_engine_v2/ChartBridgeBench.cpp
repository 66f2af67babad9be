// The chart bridges over publications of 1,000 to 1,000,000 rows: the cost
// must stay flat, because no value sequence is copied.
#include <benchmark/benchmark.h>

#include <vector>

#include "indicator_engine_v2/LegacyIndicatorAdapters.hpp"
#include "indicator_engine_v2/indicator_chart_bridges.hpp"

namespace {

using namespace tav;
using namespace tav::indicator_engine_v2;

struct BridgeInput {
    IndicatorRegistry registry;
    std::vector<IndicatorConfig> configs;
    std::vector<PublishedIndicatorOutput> publications;
};

BridgeInput channel_publications(std::size_t rows) {
    BridgeInput input;
    (void)register_bollinger_bands_v2(input.registry);
    std::vector<double> series(rows);
    for (std::size_t i = 0; i < rows; ++i) series[i] = 1.0 + static_cast<double>(i % 97) * 0.001;
    const PrimitiveValues values = values_tuple(series);
    for (int k = 0; k < 4; ++k) {
        input.configs.push_back(IndicatorConfig::create("BOLLINGER_BANDS"));
        PublishedIndicatorOutput publication{input.configs.back().indicator_id, {}, 1};
        for (const char* key : {"upper", "middle", "lower"}) {
            publication.outputs.emplace_back(LinePrimitive{key, true, values});
        }
        publication.outputs.emplace_back(BandPrimitive{"channel_fill", true, values, values});
        input.publications.push_back(std::move(publication));
    }
    return input;
}

void BM_VolatilityBridge(benchmark::State& state) {
    const BridgeInput input = channel_publications(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        VolatilityChartBridgeResult result =
            volatility_publications_to_chart(input.publications, input.configs, input.registry);
        benchmark::DoNotOptimize(result);
    }
    state.counters["rows"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_VolatilityBridge)->RangeMultiplier(10)->Range(1'000, 1'000'000);

void BM_MovingAverageBridge(benchmark::State& state) {
    const BridgeInput input = channel_publications(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        MovingAverageChartBridgeResult result =
            moving_average_publications_to_chart(input.publications, input.configs, input.registry);
        benchmark::DoNotOptimize(result);
    }
    state.counters["rows"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_MovingAverageBridge)->RangeMultiplier(10)->Range(1'000, 1'000'000);

}  // namespace
