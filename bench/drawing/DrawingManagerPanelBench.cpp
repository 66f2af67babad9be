// The drawing manager panel's rebuild over a scene of 5,000 trend lines,
// offscreen, with one of them selected. Goal: under 100 ms per refresh.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include <QApplication>

#include "../support/BenchApplication.hpp"
#include "drawing/DrawingCommandDispatcher.hpp"
#include "drawing/DrawingScene.hpp"
#include "drawing/DrawingToolRegistry.hpp"
#include "drawing/SelectionManager.hpp"
#include "drawing/TrendLine.hpp"
#include "drawing/builtin_drawing_catalogue.hpp"
#include "drawing/ui/DrawingManagerPanel.hpp"

namespace {

void ensure_application() { (void)tav::bench::application(); }

void BM_DrawingManagerPanelRefresh5k(benchmark::State& state) {
    ensure_application();
    tav::drawing::DrawingToolRegistry registry;
    tav::drawing::register_builtin_drawing_tools(registry);
    tav::drawing::DrawingScene scene{"bench"};
    tav::drawing::SelectionManager selection;
    selection.bind_scene(&scene);
    tav::drawing::DrawingCommandDispatcher dispatcher;
    for (int i = 0; i < 5000; ++i) {
        tav::drawing::DrawingObjectOptions options;
        options.metadata = tav::drawing::DrawingMetadata::fresh("Line " + std::to_string(i));
        const double x = static_cast<double>(i);
        scene.add(std::make_shared<tav::drawing::TrendLine>(x, 1.0, x + 3.0, 2.0, options));
    }
    selection.select_many({scene.ordered().at(2500)->object_id()});
    tav::drawing::DrawingManagerPanel panel(registry, scene, nullptr, &selection, &dispatcher);
    for (auto _ : state) {
        panel.refresh();
        benchmark::ClobberMemory();
    }
    state.counters["rows"] = static_cast<double>(5000);
}
BENCHMARK(BM_DrawingManagerPanelRefresh5k)->Unit(benchmark::kMillisecond);

}  // namespace
