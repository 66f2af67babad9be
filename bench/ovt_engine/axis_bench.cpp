// The axis layer's cache step: a whole rebuild of both scales and the day
// separators over 1,000 visible M1 candles, and how often a replay's frames
// find the labels current.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ovt_engine/renderers/AxisRenderer.hpp"

namespace {

using namespace std::chrono;
using tav::ovt_engine::AxisRenderer;
using tav::ovt_engine::Camera;
using tav::ovt_engine::Candle;
using tav::ovt_engine::ChartModel;
using tav::ovt_engine::FrameContext;
using tav::ovt_engine::OVTSettings;
using tav::ovt_engine::TextCache;
using tav::ovt_engine::Viewport;

std::vector<Candle> minute_candles(int count) {
    std::vector<Candle> candles;
    candles.reserve(static_cast<std::size_t>(count));
    // Starts late in the day so the view crosses midnight: separators and their labels too.
    const tav::core::UtcTime first = sys_days{year{2024} / March / 4} + hours{20};
    for (int i = 0; i < count; ++i) {
        const double price = 1.08 + 0.0001 * (i % 37);
        candles.push_back(Candle{i, first + minutes{i}, price, price + 0.0003, price - 0.0003, price + 0.0001, 1.0});
    }
    return candles;
}

struct AxisFrame {
    Camera camera;
    Viewport viewport;
    ChartModel model;
    OVTSettings settings;
    TextCache cache;
    AxisRenderer axis;
    FrameContext context;

    AxisFrame(int candles, double spacing, std::string zone) {
        const std::vector<Candle> data = minute_candles(candles);
        model.set_candles(std::span<const Candle>(data), "EURUSD", "M1", "bench");
        settings.replay_timezone = std::move(zone);
        viewport.width = 1920;
        viewport.height = 1080;
        camera.candle_spacing = spacing;
        camera.visible_end = static_cast<double>(candles);
        camera.visible_start = camera.visible_end - viewport.plot_width() / spacing;
        camera.price_min = 1.079;
        camera.price_max = 1.085;
        context.camera = &camera;
        context.viewport = &viewport;
        context.model = &model;
        context.settings = &settings;
        context.text_cache = &cache;
    }
};

// Both scales and the separator walk rebuilt from scratch with 1,000 M1 candles in view
// (1848-pixel plot at spacing 1.848). The argument picks the zone: 0 UTC, 1 New York.
void BM_AxisRebuild1000VisibleM1(benchmark::State& state) {
    AxisFrame frame(1000, 1.848, state.range(0) == 0 ? "UTC" : "America/New_York");
    for (auto _ : state) {
        frame.cache.invalidate();
        frame.axis.rebuild_cache(frame.context);
        benchmark::DoNotOptimize(frame.cache.time_labels().data());
    }
    state.counters["visible_candles"] = frame.camera.visible_end - frame.camera.visible_start;
    state.counters["time_labels"] = static_cast<double>(frame.cache.time_labels().size());
    state.counters["separators"] = static_cast<double>(frame.cache.time_separators().size());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AxisRebuild1000VisibleM1)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A replay at M1: each source step updates the forming candle (ticks in between) and every
// `ticks`-th step appends a candle that the following view scrolls to. One frame per step;
// the hit rate is the share of frames whose labels were current.
void BM_AxisReplayTextCacheHitRate(benchmark::State& state) {
    const auto ticks_per_candle = state.range(0);
    AxisFrame frame(1000, 8.0, "UTC");
    std::int64_t frames = 0;
    std::int64_t rebuilds = 0;
    std::int64_t step = 0;
    for (auto _ : state) {
        Candle latest = *frame.model.latest_candle();
        if (++step % ticks_per_candle == 0) {
            latest.index += 1;
            latest.timestamp += minutes{1};
            frame.model.append_candle(latest);
            frame.camera.visible_start += 1.0;
            frame.camera.visible_end += 1.0;
        } else {
            latest.close += (step % 2 == 0 ? 1e-5 : -1e-5);
            frame.model.update_latest_candle(latest);
        }
        const auto before = frame.cache.rebuild_count;
        frame.axis.rebuild_cache(frame.context);
        rebuilds += frame.cache.rebuild_count - before;
        ++frames;
    }
    state.counters["hit_rate"] = frames > 0 ? 1.0 - static_cast<double>(rebuilds) / static_cast<double>(frames) : 1.0;
    state.counters["frames"] = static_cast<double>(frames);
}
BENCHMARK(BM_AxisReplayTextCacheHitRate)->Arg(1)->Arg(10)->Arg(60)->Unit(benchmark::kMicrosecond);

}  // namespace
