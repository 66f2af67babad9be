// Benchmark: a scene of 10,000 drawings, 1,000 in-place changes each followed
// by the snapshot a repaint asks for. A counter-only change must not copy the
// membership, so the figure stays far below one copy of the scene per change.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "drawing/DrawingScene.hpp"
#include "drawing/TrendLine.hpp"

namespace {

using tav::drawing::DrawingObjectOptions;
using tav::drawing::DrawingScene;
using tav::drawing::TrendLine;

void BM_MarkChangedAndSnapshot_10k(benchmark::State& state) {
    DrawingScene scene("bench");
    std::vector<std::string> ids;
    for (int i = 0; i < 10'000; ++i) {
        DrawingObjectOptions options;
        options.object_id = "drawing-" + std::to_string(i);
        ids.push_back(scene.add(std::make_shared<TrendLine>(i, 1.0, i + 5.0, 2.0, options)));
    }
    auto subscription = scene.subscribe([](const tav::drawing::DrawingSceneEvent& e) { benchmark::DoNotOptimize(e); });
    for (auto _ : state) {
        for (int change = 0; change < 1'000; ++change) {
            scene.mark_changed(ids[static_cast<std::size_t>(change * 7) % ids.size()]);
            benchmark::DoNotOptimize(scene.snapshot());
        }
    }
    state.SetLabel("1,000 mark_changed + snapshot over 10,000 drawings per iteration");
}
BENCHMARK(BM_MarkChangedAndSnapshot_10k)->Unit(benchmark::kMillisecond);

void BM_ReorderAndSnapshot_10k(benchmark::State& state) {
    DrawingScene scene("bench");
    std::vector<std::string> ids;
    for (int i = 0; i < 10'000; ++i) {
        ids.push_back(scene.add(std::make_shared<TrendLine>(i, 1.0, i + 5.0, 2.0)));
    }
    for (auto _ : state) {
        for (int change = 0; change < 1'000; ++change) {
            scene.bring_to_front(ids[static_cast<std::size_t>(change * 7) % ids.size()]);
            benchmark::DoNotOptimize(scene.snapshot());
        }
    }
    state.SetLabel("1,000 bring_to_front + snapshot over 10,000 drawings per iteration");
}
BENCHMARK(BM_ReorderAndSnapshot_10k)->Unit(benchmark::kMillisecond);

}  // namespace
