// The hover cursor resolves the drawing scene on every mouse move, so one
// `resolve_scene` over a full scene must stay well under a millisecond.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "../../tests/ovt_engine/DrawingTestItems.hpp"
#include "ovt_engine/interaction/DrawingHitTester.hpp"

namespace {

using namespace tav::ovt_engine;

// A mixed scene of the built-in tools spread over the visible range, every
// fifth drawing selected.
DrawingItemsSnapshot mixed_scene(int count) {
    DrawingItemsSnapshot snapshot;
    snapshot.scene_id = "workspace-drawings";
    for (int i = 0; i < count; ++i) {
        const double x = static_cast<double>(i % 200);
        const double price = 1.10 + static_cast<double>(i % 97) * 0.0005;
        const std::string id = "d" + std::to_string(i);
        std::shared_ptr<testing::TestDrawing> item;
        switch (i % 6) {
            case 0: item = testing::trend_line(id, x, price, x + 25.0, price + 0.004); break;
            case 1: item = testing::horizontal_line(id, price); break;
            case 2: item = testing::rectangle(id, x, price, 12.0, 0.003); break;
            case 3: item = testing::fib_retracement(id, x, price, x + 30.0, price + 0.01); break;
            case 4: item = testing::path(id, {{x, price}, {x + 5.0, price + 0.002}, {x + 10.0, price}}); break;
            default: item = testing::risk_reward(id, price, price - 0.002, price + 0.004, x, x + 20.0); break;
        }
        item->is_selected = i % 5 == 0;
        snapshot.objects.push_back(std::move(item));
    }
    return snapshot;
}

void BM_ResolveScene(benchmark::State& state) {
    const DrawingItemsSnapshot snapshot = mixed_scene(static_cast<int>(state.range(0)));
    Camera camera;
    camera.visible_start = 0.0;
    camera.visible_end = 200.0;
    camera.price_min = 1.09;
    camera.price_max = 1.16;
    ChartSpace space;
    space.market_end = 200.0;
    space.logical_end = 240.0;
    space.visible_start = 0.0;
    space.visible_end = 200.0;
    double pointer = 0.0;
    for (auto _ : state) {
        // Built per query, as the chart widget does.
        const DrawingHitTestManager tester(ChartSpaceVisibilityPolicy(camera, space), 1600, 900, {0.0, 200.0},
                                           {1.09, 1.16});
        pointer = pointer >= 199.0 ? 0.0 : pointer + 0.37;
        benchmark::DoNotOptimize(tester.resolve_scene(snapshot, pointer, 1.12 + pointer * 0.0001));
    }
}
BENCHMARK(BM_ResolveScene)->Arg(500)->Unit(benchmark::kMicrosecond);

}  // namespace

#include <QImage>
#include <QPainter>

#include "BenchApplication.hpp"
#include "ovt_engine/renderers/DrawingRenderer.hpp"

namespace {

// The drawing layer over a scene of 200 drawings into an offscreen image.
void BM_DrawingLayerRender(benchmark::State& state) {
    tav::ovt_engine::bench::application();
    auto snapshot = std::make_shared<DrawingItemsSnapshot>(mixed_scene(static_cast<int>(state.range(0))));
    Camera camera;
    camera.visible_start = 0.0;
    camera.visible_end = 200.0;
    camera.candle_spacing = 8.0;
    camera.price_center = 1.125;
    camera.price_scale = 9000.0;
    camera.price_min = 1.09;
    camera.price_max = 1.16;
    ChartSpace space;
    space.market_end = 200.0;
    space.logical_end = 240.0;
    space.visible_start = 0.0;
    space.visible_end = 200.0;
    Viewport viewport;
    viewport.width = 1672;
    viewport.height = 932;
    const CoordinateMapper mapper(camera, viewport, &space);
    const ChartSpaceVisibilityPolicy policy(camera, space);
    QImage image(1672, 932, QImage::Format_ARGB32_Premultiplied);
    DrawingRenderer renderer;
    for (auto _ : state) {
        QPainter painter(&image);
        FrameContext context;
        context.painter = &painter;
        context.camera = &camera;
        context.viewport = &viewport;
        context.mapper = &mapper;
        context.drawing_visibility_policy = &policy;
        context.drawing_items = snapshot;
        context.appearance = std::make_shared<const ChartAppearance>();
        renderer.render(context);
    }
}
BENCHMARK(BM_DrawingLayerRender)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace
