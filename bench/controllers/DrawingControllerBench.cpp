// Cost of one chart move while a drawing is previewed and while one is
// dragged, in microseconds per move, over a scene of 500 drawings. Each move
// should cost one geometry update and one layer invalidation, however many
// drawings the scene holds.
#include <benchmark/benchmark.h>

#include <memory>

#include "controllers/DrawingControllerChart.hpp"
#include "controllers/DrawingCreationController.hpp"
#include "controllers/DrawingDragController.hpp"
#include "controllers/DrawingSnapManager.hpp"
#include "drawing/DrawingCommandDispatcher.hpp"
#include "drawing/DrawingObjectManager.hpp"
#include "drawing/DrawingScene.hpp"
#include "drawing/DrawingTemplateStore.hpp"
#include "drawing/RegionHitTester.hpp"
#include "drawing/SelectionManager.hpp"
#include "drawing/TrendLine.hpp"

namespace {

using namespace tav;

class BenchChart final : public controllers::DrawingControllerChart {
public:
    std::optional<drawing::DrawingView> drawing_view() const override { return view; }
    bool ensure_chart_space_for_x(double) override { return true; }
    bool invalidate_drawing_preview() override { return true; }
    drawing::DrawingView view{0.0, 1000.0, 0.0, 1000.0, 1600.0, 900.0};
};

struct Bench {
    Bench() {
        for (int i = 0; i < 500; ++i) {
            const double x = 2.0 * i;
            scene.add(std::make_shared<drawing::TrendLine>(x, 100.0 + i, x + 5.0, 200.0 + i));
        }
        objects.configure(chart, &scene);
        creation.configure(chart, &scene);
        drag.configure(chart);
    }
    drawing::DrawingScene scene{"bench"};
    drawing::SelectionManager selection;
    drawing::DrawingCommandDispatcher dispatcher;
    drawing::DrawingObjectManager objects{&selection, &dispatcher};
    drawing::DrawingTemplateStore templates;
    controllers::DrawingSnapManager snap;
    controllers::DrawingCreationController creation{{nullptr, &templates, &objects, &dispatcher, &snap}};
    controllers::DrawingDragController drag{{&creation, &objects, &dispatcher}};
    std::shared_ptr<BenchChart> chart = std::make_shared<BenchChart>();
};

void BM_ChartMovePreviewing(benchmark::State& state) {
    Bench b;
    b.creation.set_trendline();
    b.creation.chart_clicked(10.0, 10.0);
    b.drag.chart_moved(20.0, 20.0);
    double step = 0.0;
    for (auto _ : state) {
        step = step > 100.0 ? 0.0 : step + 0.5;
        b.drag.chart_moved(20.0 + step, 30.0 + step);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ChartMovePreviewing)->Unit(benchmark::kMicrosecond);

void BM_ChartMoveDragging(benchmark::State& state) {
    Bench b;
    const auto line = std::make_shared<drawing::TrendLine>(400.0, 400.0, 500.0, 500.0);
    b.scene.add(line);
    b.objects.select_item(line);
    b.drag.chart_pressed(450.0, 450.0, "left");
    if (!b.drag.dragging) {
        state.SkipWithError("the drag did not start");
        return;
    }
    double step = 0.0;
    for (auto _ : state) {
        step = step > 100.0 ? -100.0 : step + 0.5;
        b.drag.chart_moved(450.0 + step, 450.0 + step);
    }
    b.drag.chart_released();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ChartMoveDragging)->Unit(benchmark::kMicrosecond);

}  // namespace
