// Benchmark: 50,000 drawings on 200,000 one-minute candles. A timeframe
// switch remaps every drawing onto five-minute candles and back, and a
// session save serialises them all. The candle-table source builds its
// projection once per pass, so neither figure grows with candles x drawings.
// Aim: a remap plus a save of the whole scene in under 200 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "drawing/HorizontalLine.hpp"
#include "drawing/RRTool.hpp"
#include "drawing/Rectangle.hpp"
#include "drawing/TrendLine.hpp"
#include "drawing/VerticalLine.hpp"
#include "drawing/drawing_persistence.hpp"

namespace {

using namespace tav::drawing;
using namespace std::chrono_literals;

constexpr int CANDLES = 200'000;
constexpr int DRAWING_PERSISTENCE_BENCH_DRAWINGS = 50'000;

std::vector<tav::core::UtcTime> candle_times(int count, std::chrono::minutes step) {
    const tav::core::UtcTime first{std::chrono::sys_days{std::chrono::year{2024} / 1 / 1}};
    std::vector<tav::core::UtcTime> times;
    times.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        times.push_back(first + step * i);
    }
    return times;
}

struct Fixture {
    DrawingScene scene{std::string("bench")};
    std::vector<tav::core::UtcTime> m1 = candle_times(CANDLES, 1min);
    std::vector<tav::core::UtcTime> m5 = candle_times(CANDLES / 5, 5min);

    Fixture() {
        for (int i = 0; i < DRAWING_PERSISTENCE_BENCH_DRAWINGS; ++i) {
            const double x = (i * 37) % (CANDLES - 100) + 0.5;
            switch (i % 5) {
                case 0: scene.add(std::make_shared<TrendLine>(x, 1.1, x + 40, 1.2)); break;
                case 1: scene.add(std::make_shared<Rectangle>(x, 1.0, 25, 0.01)); break;
                case 2: scene.add(std::make_shared<LongPositionTool>(1.5, 1.4, 1.7, x, x + 30)); break;
                case 3: scene.add(std::make_shared<HorizontalLine>(1.0 + i * 1e-6)); break;
                default: scene.add(std::make_shared<VerticalLine>(x)); break;
            }
        }
        capture_missing(DrawingTimeSource::candle_table(m1), scene);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_RemapAll_50kDrawings_200kCandles(benchmark::State& state) {
    Fixture& f = fixture();
    bool coarse = false;
    for (auto _ : state) {
        coarse = !coarse;
        const DrawingTimeSource source =
            coarse ? DrawingTimeSource::candle_table(f.m5, "M5") : DrawingTimeSource::candle_table(f.m1);
        benchmark::DoNotOptimize(remap_all(source, f.scene));
    }
    state.SetLabel("one remap_all of 50,000 drawings, source built inside");
}
BENCHMARK(BM_RemapAll_50kDrawings_200kCandles)->Unit(benchmark::kMillisecond);

void BM_SerializeAll_50kDrawings_200kCandles(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        const DrawingTimeSource source = DrawingTimeSource::candle_table(f.m1);
        benchmark::DoNotOptimize(serialize_all(source, f.scene));
    }
    state.SetLabel("one serialize_all of 50,000 drawings, source built inside");
}
BENCHMARK(BM_SerializeAll_50kDrawings_200kCandles)->Unit(benchmark::kMillisecond);

void BM_RemapAndSerialize_50kDrawings_200kCandles(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        const DrawingTimeSource source = DrawingTimeSource::candle_table(f.m1);
        benchmark::DoNotOptimize(remap_all(source, f.scene));
        benchmark::DoNotOptimize(serialize_all(source, f.scene));
    }
    state.SetLabel("remap_all + serialize_all of 50,000 drawings (aim < 200 ms)");
}
BENCHMARK(BM_RemapAndSerialize_50kDrawings_200kCandles)->Unit(benchmark::kMillisecond);

}  // namespace
