// The indicator mirror's cost per tick: a tick that moves the forming candle
// rewrites one row of the mirrored table, whatever the chart's length.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

#include "ovt_engine/core/ChartModel.hpp"
#include "replay/ChartModelCandleSource.hpp"

namespace tav::replay {
namespace {

ovt_engine::Candle candle(std::int64_t index, double close) {
    ovt_engine::Candle c;
    c.index = index;
    c.timestamp = core::UtcTime{std::chrono::minutes{index}};
    c.open = close;
    c.high = close + 1.0;
    c.low = close - 1.0;
    c.close = close;
    c.volume = 1.0;
    return c;
}

void BM_MirrorSyncPerTick(benchmark::State& state) {
    const auto count = static_cast<std::int64_t>(state.range(0));
    ovt_engine::ChartModel model;
    model.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) model.append_candle(candle(i, 100.0));
    ChartModelCandleSource source(model);
    (void)source.to_dataframe();
    double price = 100.0;
    for (auto _ : state) {
        price += 0.25;
        model.update_latest_candle(candle(count - 1, price));
        benchmark::DoNotOptimize(source.to_dataframe().get());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MirrorSyncPerTick)->Arg(1'000)->Arg(100'000);

}  // namespace
}  // namespace tav::replay
