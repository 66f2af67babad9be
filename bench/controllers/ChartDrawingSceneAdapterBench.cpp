// What the chart pays to read a drawing scene of 500 trend lines: one
// snapshot rebuild after a scene change, then a frame's reads of every
// drawing (geometry, colour, width, selection), in microseconds.
#include <benchmark/benchmark.h>

#include <memory>

#include "controllers/ChartDrawingSceneAdapter.hpp"
#include "drawing/DrawingScene.hpp"
#include "drawing/SelectionManager.hpp"
#include "drawing/TrendLine.hpp"

namespace {

using namespace tav;

struct Scene {
    Scene() {
        for (int i = 0; i < 500; ++i) {
            const double x = 2.0 * i;
            auto line = std::make_shared<drawing::TrendLine>(x, 100.0 + i, x + 5.0, 200.0 + i);
            scene.add(line);
            lines.push_back(line);
        }
        selection.bind_scene(&scene);
    }
    drawing::DrawingScene scene;
    drawing::SelectionManager selection;
    std::vector<drawing::DrawingObjectPtr> lines;
    controllers::ChartDrawingSceneAdapter adapter{scene, &selection};
};

void read_frame(const ovt_engine::DrawingItemsSnapshot& snapshot) {
    for (const ovt_engine::ChartDrawingItemPtr& item : snapshot.objects) {
        benchmark::DoNotOptimize(item->line_points());
        benchmark::DoNotOptimize(item->line_color());
        benchmark::DoNotOptimize(item->appearance_number("line_width"));
        benchmark::DoNotOptimize(item->selected());
    }
}

void BM_ChartSceneRebuildAndFirstFrame(benchmark::State& state) {
    Scene s;
    for (auto _ : state) {
        s.scene.mark_changed(*s.lines.front(), true, false);
        read_frame(*s.adapter.snapshot());
    }
    state.SetLabel("500 drawings");
}
BENCHMARK(BM_ChartSceneRebuildAndFirstFrame)->Unit(benchmark::kMicrosecond);

void BM_ChartSceneRepeatedFrame(benchmark::State& state) {
    Scene s;
    read_frame(*s.adapter.snapshot());
    for (auto _ : state) {
        read_frame(*s.adapter.snapshot());
    }
    state.SetLabel("500 drawings");
}
BENCHMARK(BM_ChartSceneRepeatedFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
