// Benchmark: one hover over a scene of 5,000 trend lines, as the drag
// controller calls it on every pointer move. The pointer sweeps the chart, so
// hovers alternate between hits, region changes and empty chart; the chart has
// no hit tester of its own and the manager ranks the region protocol's hits.
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>

#include "drawing/DrawingCommandDispatcher.hpp"
#include "drawing/DrawingHitTester.hpp"
#include "drawing/DrawingObjectManager.hpp"
#include "drawing/DrawingScene.hpp"
#include "drawing/RegionHitTester.hpp"
#include "drawing/SelectionManager.hpp"
#include "drawing/TrendLine.hpp"

namespace {

using namespace tav::drawing;

constexpr int DRAWINGS = 5'000;

class BenchChart final : public DrawingChartPort {
public:
    std::shared_ptr<const DrawingHitTester> drawing_hit_tester() override { return tester; }
    std::optional<DrawingView> drawing_view() const override { return view; }
    void update() override { ++updates; }

    std::shared_ptr<const DrawingHitTester> tester;
    std::optional<DrawingView> view;
    long updates = 0;
};

void run_hovers(benchmark::State& state, bool chart_tester) {
    DrawingScene scene("bench");
    SelectionManager selection;
    DrawingCommandDispatcher dispatcher;
    for (int i = 0; i < DRAWINGS; ++i) {
        // Lines 2 bars long, spread over 1,000 bars and a 100-unit price band.
        const double x = (i % 1000) * 1.0;
        const double price = 10.0 + (i / 1000) * 20.0 + (i % 7);
        scene.add(std::make_shared<TrendLine>(x, price, x + 2.0, price + 3.0));
    }
    const DrawingView view{0.0, 1000.0, 0.0, 110.0, 1600.0, 900.0};
    auto chart = std::make_shared<BenchChart>();
    if (chart_tester) {
        chart->tester = std::make_shared<RegionHitTester>(view, &selection);
    } else {
        chart->view = view;
    }
    DrawingObjectManager manager(&selection, &dispatcher);
    manager.configure(chart, &scene);
    manager.select_item(scene.ordered().front());

    long hits = 0;
    std::size_t step = 0;
    for (auto _ : state) {
        const double x = static_cast<double>(step % 1000) + 0.37;
        const double price = 10.0 + static_cast<double>(step % 113);
        ++step;
        if (manager.hover_at(x, price)) {
            ++hits;
        }
    }
    state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
    state.SetLabel("one hover_at over 5,000 drawings");
}

void BM_HoverAt_5k_ChartHitTester(benchmark::State& state) { run_hovers(state, true); }
BENCHMARK(BM_HoverAt_5k_ChartHitTester)->Unit(benchmark::kMicrosecond);

void BM_HoverAt_5k_RegionFallback(benchmark::State& state) { run_hovers(state, false); }
BENCHMARK(BM_HoverAt_5k_RegionFallback)->Unit(benchmark::kMicrosecond);

}  // namespace
