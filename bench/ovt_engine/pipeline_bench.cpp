// Frame painting and publication coalescing of the chart widget, offscreen.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "BenchApplication.hpp"
#include "ovt_engine/widgets/OVTChartWidget.hpp"

namespace {

using tav::ovt_engine::ChartAppearanceManager;
using tav::ovt_engine::ChartCallbacks;
using tav::ovt_engine::DirtyFlag;
using tav::ovt_engine::OVTChartWidget;
using tav::ovt_engine::PipelineOptions;

using tav::ovt_engine::bench::application;

struct PipelineBenchChart {
    ChartAppearanceManager manager;  // no settings store: nothing is written
    OVTChartWidget widget;
    PipelineBenchChart(int width, int height) : widget(nullptr, false, ChartCallbacks{}, &manager, PipelineOptions{false, false}) {
        widget.resize(width, height);
        widget.show();
        QApplication::processEvents();
    }
};

// One whole frame of the twelve layers at full HD; the layers still paint nothing,
// so this is the fixed cost of the paint handler, context and pipeline.
void BM_EmptyFrame1920x1080(benchmark::State& state) {
    application();
    PipelineBenchChart chart(1920, 1080);
    QImage target(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        chart.widget.render(&target);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EmptyFrame1920x1080)->Unit(benchmark::kMicrosecond);

// The pipeline alone into a full-HD image, without the widget.
void BM_PipelineFrameImage1920x1080(benchmark::State& state) {
    application();
    tav::ovt_engine::RenderPipeline pipeline(PipelineOptions{false, false});
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    tav::ovt_engine::Viewport viewport{1920, 1080, 0, 72, 32, 0};
    tav::ovt_engine::FrameContext context;
    context.viewport = &viewport;
    for (auto _ : state) {
        QPainter painter(&image);
        context.painter = &painter;
        pipeline.render(context);
    }
}
BENCHMARK(BM_PipelineFrameImage1920x1080)->Unit(benchmark::kMicrosecond);

// A replay publishing 1,000 frames while the event loop gets a turn every
// `range(0)` publications: how many paints reach the widget.
void BM_PaintsPer1000Publications(benchmark::State& state) {
    application();
    PipelineBenchChart chart(1280, 720);
    const auto loop_every = state.range(0);
    double delivered = 0.0;
    double accepted = 0.0;
    for (auto _ : state) {
        chart.widget.reset_publication_metrics();
        int accepted_now = 0;
        for (int publication = 0; publication < 1000; ++publication) {
            chart.widget.begin_publication_batch();
            chart.widget.mark_dirty(DirtyFlag::CANDLES | DirtyFlag::FORMING_CANDLE);
            chart.widget.update();
            chart.widget.end_publication_batch();
            accepted_now += chart.widget.publish_replay_frame() ? 1 : 0;
            if ((publication + 1) % loop_every == 0) {
                QApplication::processEvents();
            }
        }
        QApplication::processEvents();
        delivered = static_cast<double>(chart.widget.publication_metrics().delivered_paints);
        accepted = accepted_now;
    }
    state.counters["delivered_paints"] = delivered;
    state.counters["accepted_publications"] = accepted;
}
BENCHMARK(BM_PaintsPer1000Publications)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

// Share of the widget a forming-only and a crosshair-only request repaint.
void BM_RequestedRegionRatio(benchmark::State& state) {
    application();
    PipelineBenchChart chart(1920, 1080);
    chart.widget.camera.price_mode = tav::ovt_engine::PriceCameraMode::MANUAL_SCALE;
    chart.widget.camera.price_scale = 2000.0;
    for (std::int64_t index = 0; index < 120; ++index) {
        tav::ovt_engine::Candle candle;
        candle.index = index;
        candle.timestamp = tav::core::UtcTime{} + std::chrono::minutes(index);
        candle.open = 1.0;
        candle.high = 1.01;
        candle.low = 0.99;
        candle.close = 1.0 + 0.0001 * static_cast<double>(index % 7);
        chart.widget.model.append_candle(candle);
    }
    QImage target(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    chart.widget.render(&target);
    chart.widget.crosshair_state.visible = true;
    chart.widget.crosshair_state.mouse_x = 600.0;
    chart.widget.crosshair_state.mouse_y = 400.0;
    chart.widget.crosshair_state.time_label = "2024-01-02 10:00";
    double forming = 0.0;
    double crosshair = 0.0;
    for (auto _ : state) {
        chart.widget.mark_dirty(DirtyFlag::FORMING_CANDLE | DirtyFlag::CANDLES);
        chart.widget.update();
        forming = chart.widget.scheduler().last_requested_region_ratio();
        chart.widget.mark_dirty(DirtyFlag::CROSSHAIR);
        chart.widget.update();
        crosshair = chart.widget.scheduler().last_requested_region_ratio();
    }
    state.counters["forming_ratio"] = forming;
    state.counters["crosshair_ratio"] = crosshair;
}
BENCHMARK(BM_RequestedRegionRatio);

}  // namespace
