// The candle road at full HD, offscreen: whole frames with N visible candles,
// the cost of one forming-candle publication, the geometry cache build and
// its memory per candle, autoscale rescans under forming updates, and the
// replay adapter's per-tick step.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include <QApplication>
#include <QImage>

#include "BenchApplication.hpp"
#include "../indicators/BenchTables.hpp"
#include "ovt_engine/adapters/replay_candles.hpp"
#include "ovt_engine/renderers/cache/CandleCache.hpp"
#include "ovt_engine/renderers/CandleRenderer.hpp"
#include "ovt_engine/widgets/OVTChartWidget.hpp"

namespace {

using namespace tav::ovt_engine;

using tav::ovt_engine::bench::application;

constexpr std::size_t SERIES_ROWS = 20000;

struct Chart {
    ChartAppearanceManager manager;
    OVTChartWidget widget;
    QImage target{1920, 1080, QImage::Format_ARGB32_Premultiplied};

    //! The series with its last `visible` candles filling the plot width.
    explicit Chart(std::int64_t visible)
        : widget(nullptr, false, ChartCallbacks{}, &manager, PipelineOptions{false, false}) {
        widget.resize(1920, 1080);
        widget.load_dataset(tav::indicators::bench::random_table(SERIES_ROWS), "EURUSD", "M1");
        const auto count = static_cast<double>(widget.candle_count());
        const double plot_width = 1920.0 - widget.viewport_state.right_axis_width;
        widget.camera.candle_spacing = plot_width / static_cast<double>(visible);
        widget.camera.visible_end = count;
        widget.camera.visible_start = count - static_cast<double>(visible);
        widget.sync_chart_space_from_camera();
        widget.render(&target);
    }
};

//! The most candles a 1920-pixel chart shows at the wheel zoom's smallest spacing (2 px).
constexpr std::int64_t ZOOM_LIMIT_VISIBLE = (1920 - 72) / 2;

// A repeated frame: the geometry cache hits, every layer paints.
void BM_CandleFrame1920x1080(benchmark::State& state) {
    application();
    Chart chart(state.range(0));
    for (auto _ : state) {
        chart.widget.render(&chart.target);
    }
    state.counters["painted"] = static_cast<double>(
        dynamic_cast<CandleRenderer&>(chart.widget.pipeline->renderer(RenderLayer::CANDLES))
            .last_rendered_candle_count);
}
BENCHMARK(BM_CandleFrame1920x1080)
    ->Arg(200)->Arg(ZOOM_LIMIT_VISIBLE)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

// A frame after a forming update and a publication, as during replay: one candle patched.
void BM_ReplayFrameAfterFormingUpdate1920x1080(benchmark::State& state) {
    application();
    Chart chart(state.range(0));
    Candle latest = *chart.widget.latest_candle();
    const double base = latest.close;
    std::int64_t step = 0;
    for (auto _ : state) {
        latest.close = base + 0.01 * static_cast<double>(step++ % 7);
        chart.widget.update_latest_replay_candle(latest);
        chart.widget.publish_replay_frame(true);
        chart.widget.render(&chart.target);
    }
}
BENCHMARK(BM_ReplayFrameAfterFormingUpdate1920x1080)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

// A frame whose geometry must be rebuilt (an append, a zoom): the worst case.
void BM_CandleFrameWithRebuild1920x1080(benchmark::State& state) {
    application();
    Chart chart(state.range(0));
    for (auto _ : state) {
        chart.widget.candle_cache.invalidate();
        chart.widget.render(&chart.target);
    }
}
BENCHMARK(BM_CandleFrameWithRebuild1920x1080)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

// One forming update published, before painting. Also: full autoscale rescans per
// 1000 forming updates, which should stay near zero.
void BM_PublishFormingUpdate(benchmark::State& state) {
    application();
    Chart chart(1000);
    Candle latest = *chart.widget.latest_candle();
    const double base = latest.close;
    const auto scans_before = chart.widget.cache_metrics()["autoscale_scans"].get<std::int64_t>();
    std::int64_t step = 0;
    for (auto _ : state) {
        latest.close = base + 1e-4 * static_cast<double>(step++ % 5);
        chart.widget.update_latest_replay_candle(latest);
        benchmark::DoNotOptimize(chart.widget.publish_replay_frame(false));
        if (step % 1000 == 0) {
            chart.widget.render(&chart.target);  // the frames a replay would paint in between
        }
    }
    const auto scans = chart.widget.cache_metrics()["autoscale_scans"].get<std::int64_t>() - scans_before;
    state.counters["autoscale_scans_per_1000"] = 1000.0 * static_cast<double>(scans) / static_cast<double>(step);
}
BENCHMARK(BM_PublishFormingUpdate)->Unit(benchmark::kMicrosecond);

void BM_CandleCacheBuild(benchmark::State& state) {
    const auto table = tav::indicators::bench::random_table(SERIES_ROWS);
    const std::vector<Candle> candles = candles_from_dataframe(&table);
    ChartModel model;
    model.set_candles(std::span<const Candle>(candles));
    Camera camera;
    camera.visible_start = 10000.0;
    camera.visible_end = 10000.0 + static_cast<double>(state.range(0));
    camera.candle_spacing = 1848.0 / static_cast<double>(state.range(0));
    camera.price_center = 1000.0;
    camera.price_scale = 2.0;
    const Viewport viewport{1920, 1080};
    CandleCache cache;
    for (auto _ : state) {
        cache.build(model.candles(), camera, viewport, 0);
        benchmark::DoNotOptimize(cache.body_geometry.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(cache.size()));
    state.counters["bytes_per_cached_candle"] =
        static_cast<double>(cache.memory_bytes()) / static_cast<double>(cache.size());
}
BENCHMARK(BM_CandleCacheBuild)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

// The tick replay's per-tick step: all builder records, no operation list.
void BM_ApplyCandleRecordsPerTick(benchmark::State& state) {
    struct Record {
        tav::core::UtcTime timestamp;
        double open, high, low, close, volume;
    };
    std::vector<Record> records;
    for (int k = 0; k < 5000; ++k) {
        records.push_back(Record{tav::core::UtcTime{std::chrono::minutes(k)}, 1.0, 1.2, 0.9, 1.1, 1.0});
    }
    ChartModel model;
    apply_candle_records(model, std::span<const Record>(records.data(), 1), nullptr);
    for (std::size_t k = 1; k < records.size(); ++k) {
        model.append_candle(candle_from_record(records[k], static_cast<std::int64_t>(k)));
    }
    std::int64_t tick = 0;
    for (auto _ : state) {
        records.back().close = 1.1 + 1e-5 * static_cast<double>(tick++ % 9);
        apply_candle_records(model, std::span<const Record>(records), nullptr);
    }
}
BENCHMARK(BM_ApplyCandleRecordsPerTick);

}  // namespace
