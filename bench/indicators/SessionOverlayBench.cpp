// bench/indicators/SessionOverlayBench.cpp
//
// One replay step of the market-session overlay on the chart path over a
// million M1 candles: either the step appends a candle to the chart model (the
// cache classifies only that candle) or it reveals one more candle of a loaded
// model (the cache is untouched). Both then build the published record: a
// binary search over the range starts and one pass over the revealed ranges.
// The full rebuild shows what a new model or a new window costs.
#include <chrono>
#include <vector>

#include <benchmark/benchmark.h>

#include "indicators/SessionIndicator.hpp"
#include "ovt_engine/core/ChartModel.hpp"

namespace tav::indicators {
namespace {

constexpr std::int64_t CANDLES = 1'000'000;

ovt_engine::Candle m1_candle(std::int64_t index) {
    ovt_engine::Candle candle;
    candle.index = index;
    candle.timestamp = core::UtcTime{std::chrono::sys_days{std::chrono::year{2020} / 1 / 1}} +
                       std::chrono::minutes{index};
    candle.open = candle.high = candle.low = candle.close = 1.0;
    return candle;
}

std::vector<ovt_engine::Candle> m1_candles(std::int64_t count) {
    std::vector<ovt_engine::Candle> candles;
    candles.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) candles.push_back(m1_candle(i));
    return candles;
}

SessionIndicator london() {
    SessionIndicator overlay;
    overlay.enabled = true;
    return overlay;
}

void BM_SessionStepAppend(benchmark::State& state) {
    const auto candles = m1_candles(CANDLES);
    ovt_engine::ChartModel model{std::span<const ovt_engine::Candle>(candles)};
    SessionIndicator overlay = london();
    benchmark::DoNotOptimize(overlay._ovt_overlay_source(&model, CANDLES));
    std::int64_t next = CANDLES;
    for (auto _ : state) {
        model.append_candle(m1_candle(next++));
        auto record = overlay._ovt_overlay_source(&model, next);
        benchmark::DoNotOptimize(record);
    }
    state.counters["full_rebuilds"] = static_cast<double>(overlay.full_rebuilds());
}
BENCHMARK(BM_SessionStepAppend)->Unit(benchmark::kMicrosecond);

void BM_SessionStepReveal(benchmark::State& state) {
    const auto candles = m1_candles(CANDLES);
    const ovt_engine::ChartModel model{std::span<const ovt_engine::Candle>(candles)};
    SessionIndicator overlay = london();
    benchmark::DoNotOptimize(overlay._ovt_overlay_source(&model, CANDLES));
    std::int64_t revealed = CANDLES / 2;
    for (auto _ : state) {
        auto record = overlay._ovt_overlay_source(&model, 0, revealed);
        benchmark::DoNotOptimize(record);
        revealed = revealed + 1 < CANDLES ? revealed + 1 : CANDLES / 2;
    }
}
BENCHMARK(BM_SessionStepReveal)->Unit(benchmark::kMicrosecond);

void BM_SessionFullRebuild(benchmark::State& state) {
    const auto candles = m1_candles(CANDLES);
    const ovt_engine::ChartModel model{std::span<const ovt_engine::Candle>(candles)};
    SessionIndicator overlay = london();
    for (auto _ : state) {
        overlay._invalidate_ovt_cache();
        auto record = overlay._ovt_overlay_source(&model, CANDLES);
        benchmark::DoNotOptimize(record);
    }
}
BENCHMARK(BM_SessionFullRebuild)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tav::indicators
