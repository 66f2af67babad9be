// The historical candle layer against the default candle layer at 100,000
// candles, offscreen at full HD: a repeated frame, a frame after the view
// scrolled by one candle (the chunked layer reuses its chunks, the default
// cache re-projects its window), and the memory of the chunk map once every
// chunk of the series is built (chunks are never evicted while the key
// holds), beside the default cache's geometry for its window.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <QImage>

#include "BenchApplication.hpp"
#include "../indicators/BenchTables.hpp"
#include "ovt_engine/history/CandleProjectionCache.hpp"
#include "ovt_engine/history/ChartModelHistoricalCandleStore.hpp"
#include "ovt_engine/renderers/CandleRenderer.hpp"
#include "ovt_engine/renderers/HistoricalCandleLayerRenderer.hpp"
#include "ovt_engine/widgets/OVTChartWidget.hpp"

namespace {

using namespace tav::ovt_engine;

using tav::ovt_engine::bench::application;

constexpr std::size_t HISTORY_ROWS = 100000;

//! While alive, the widget's frame preparation leaves the default candle cache alone,
//! as it does when the switch is set for the whole process.
class HistorySwitch {
public:
    explicit HistorySwitch(bool on) : on_(on) {
        if (on_) {
            qputenv(OVT_EXPERIMENTAL_HISTORY_LAYER.data(), "1");
        }
    }
    ~HistorySwitch() {
        if (on_) {
            qunsetenv(OVT_EXPERIMENTAL_HISTORY_LAYER.data());
        }
    }
    HistorySwitch(const HistorySwitch&) = delete;
    HistorySwitch& operator=(const HistorySwitch&) = delete;

private:
    bool on_;
};

struct HistoryLayerBenchChart {
    HistorySwitch history_switch;
    ChartAppearanceManager manager;
    OVTChartWidget widget;
    QImage target{1920, 1080, QImage::Format_ARGB32_Premultiplied};

    //! 100,000 candles with `visible` of them filling the plot, in the middle of the series;
    //! a fixed price window so scrolling keeps the projection key.
    HistoryLayerBenchChart(bool history_layer, std::int64_t visible)
        : history_switch(history_layer),
          widget(nullptr, false, ChartCallbacks{}, &manager, PipelineOptions{false, history_layer}) {
        widget.resize(1920, 1080);
        widget.load_dataset(tav::indicators::bench::random_table(HISTORY_ROWS), "EURUSD", "M1");
        const double plot_width = 1920.0 - widget.viewport_state.right_axis_width;
        widget.camera.candle_spacing = plot_width / static_cast<double>(visible);
        widget.camera.visible_start = static_cast<double>(HISTORY_ROWS / 2);
        widget.camera.visible_end = widget.camera.visible_start + static_cast<double>(visible);
        widget.sync_chart_space_from_camera();
        widget.render(&target);
        widget.camera.price_mode = PriceCameraMode::MANUAL_SCALE;
        widget.camera.auto_scale = false;
        widget.render(&target);
    }

    [[nodiscard]] std::int64_t painted() {
        Renderer& layer = widget.pipeline->renderer(RenderLayer::CANDLES);
        if (auto* history = dynamic_cast<HistoricalCandleLayerRenderer*>(&layer)) {
            return history->last_rendered_candle_count;
        }
        return dynamic_cast<CandleRenderer&>(layer).last_rendered_candle_count;
    }
};

void frame(benchmark::State& state, bool history_layer) {
    application();
    HistoryLayerBenchChart chart(history_layer, state.range(0));
    for (auto _ : state) {
        chart.widget.render(&chart.target);
    }
    state.counters["painted"] = static_cast<double>(chart.painted());
    state.counters["chunk_bytes"] = static_cast<double>(chart.widget.candle_projection_cache.memory_bytes());
}

void scroll_frame(benchmark::State& state, bool history_layer) {
    application();
    HistoryLayerBenchChart chart(history_layer, state.range(0));
    double direction = 1.0;
    std::int64_t steps = 0;
    for (auto _ : state) {
        if (++steps % 400 == 0) {
            direction = -direction;
        }
        chart.widget.camera.visible_start += direction;
        chart.widget.camera.visible_end += direction;
        chart.widget.sync_chart_space_from_camera();
        chart.widget.render(&chart.target);
    }
    state.counters["painted"] = static_cast<double>(chart.painted());
    state.counters["chunk_bytes"] = static_cast<double>(chart.widget.candle_projection_cache.memory_bytes());
}

void BM_HistoryLayerFrame100k(benchmark::State& state) { frame(state, true); }
void BM_DefaultCandleLayerFrame100k(benchmark::State& state) { frame(state, false); }
void BM_HistoryLayerScrollFrame100k(benchmark::State& state) { scroll_frame(state, true); }
void BM_DefaultCandleLayerScrollFrame100k(benchmark::State& state) { scroll_frame(state, false); }

BENCHMARK(BM_HistoryLayerFrame100k)->Arg(200)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DefaultCandleLayerFrame100k)->Arg(200)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryLayerScrollFrame100k)->Arg(200)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DefaultCandleLayerScrollFrame100k)->Arg(200)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

// Every chunk of 100,000 candles built, as after a scroll across the whole series.
void BM_HistoryChunkMemory100k(benchmark::State& state) {
    ChartModel model;
    {
        std::vector<Candle> candles;
        candles.reserve(HISTORY_ROWS);
        for (std::size_t i = 0; i < HISTORY_ROWS; ++i) {
            const double base = 1.1 + 0.001 * static_cast<double>(i % 97);
            candles.push_back(Candle{static_cast<std::int64_t>(i), {}, base, base + 0.002, base - 0.002,
                                     base + (i % 2 == 0 ? 0.001 : -0.001), std::nullopt});
        }
        model.set_candles(std::span<const Candle>(candles));
    }
    const ChartModelHistoricalCandleStore store(model);
    Camera camera;
    camera.price_center = 1.15;
    camera.price_scale = 5000.0;
    Viewport viewport;
    viewport.width = 1920;
    viewport.height = 1080;
    std::size_t bytes = 0;
    std::size_t chunks = 0;
    for (auto _ : state) {
        CandleProjectionCache cache;
        cache.ensure_range(store, camera, viewport, 0, 0.0, static_cast<double>(HISTORY_ROWS));
        bytes = cache.memory_bytes();
        chunks = cache.chunks.size();
        benchmark::DoNotOptimize(bytes);
    }
    CandleCache window;
    window.build(model.candles(), camera, viewport, 0);
    state.counters["chunk_map_bytes"] = static_cast<double>(bytes);
    state.counters["chunk_bytes_per_candle"] = static_cast<double>(bytes) / static_cast<double>(HISTORY_ROWS);
    state.counters["chunks"] = static_cast<double>(chunks);
    state.counters["default_cache_bytes"] = static_cast<double>(window.memory_bytes());
    state.counters["default_cache_candles"] = static_cast<double>(window.size());
}
BENCHMARK(BM_HistoryChunkMemory100k)->Unit(benchmark::kMillisecond);

}  // namespace
