// Guards that the per-frame viewport work stays constant-time: the render range and the
// camera validation must cost the same at a thousand and at a million candles.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "ovt_engine/viewport/ViewportController.hpp"

namespace {

using namespace tav::ovt_engine;

Viewport plot_viewport() {
    Viewport viewport;
    viewport.width = 1600;
    viewport.height = 900;
    return viewport;
}

// A replay in full flow: the view follows the cursor near the end of the data.
void BM_BuildRenderRangeAndValidate(benchmark::State& state) {
    const auto count = static_cast<std::int64_t>(state.range(0));
    Camera camera;
    ChartSpace space;
    ViewportController controller(camera, space);
    const Viewport viewport = plot_viewport();
    controller.set_dataset(count, viewport);
    controller.initialize_replay_camera(count - 100, &viewport, true);
    std::int64_t cursor = count - 100;
    for (auto _ : state) {
        const CameraRange range = controller.validate_camera();
        const RenderRange render = controller.build_render_range(cursor, viewport, 0, cursor);
        benchmark::DoNotOptimize(range);
        benchmark::DoNotOptimize(render);
        cursor = cursor + 1 < count ? cursor + 1 : count - 100;
    }
    state.counters["ns_per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BuildRenderRangeAndValidate)->Arg(1'000)->Arg(1'000'000);

// One continuous-playback step: the follow band moves the camera one candle.
void BM_ReplayFollowStep(benchmark::State& state) {
    const auto count = static_cast<std::int64_t>(state.range(0));
    Camera camera;
    ChartSpace space;
    ViewportController controller(camera, space);
    const Viewport viewport = plot_viewport();
    controller.set_dataset(count, viewport);
    controller.initialize_replay_camera(0, &viewport, true);
    std::int64_t cursor = 0;
    for (auto _ : state) {
        const bool moved = controller.advance_progressive_replay_cursor(cursor, cursor + 1);
        benchmark::DoNotOptimize(moved);
        cursor = cursor + 2 < count ? cursor + 1 : 0;
    }
}
BENCHMARK(BM_ReplayFollowStep)->Arg(1'000'000);

}  // namespace
