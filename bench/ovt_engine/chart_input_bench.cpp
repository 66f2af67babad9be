// Pointer input on a full-HD chart, offscreen: the cost of handling one
// mouse move (crosshair, time label, move callback) and of the crosshair-only
// frame it asks for, which skips frame preparation and repaints a band; and
// the timestamp projection upkeep of one replay step.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QRegion>

#include "BenchApplication.hpp"
#include "../indicators/BenchTables.hpp"
#include "ovt_engine/widgets/OVTChartWidget.hpp"

namespace {

using namespace tav::ovt_engine;

using tav::ovt_engine::bench::application;

struct InputChart {
    ChartAppearanceManager manager;
    std::int64_t moves_seen = 0;
    OVTChartWidget widget;
    QImage target{1920, 1080, QImage::Format_ARGB32_Premultiplied};

    InputChart() : widget(nullptr, false, callbacks(), &manager, PipelineOptions{false, false}) {
        widget.resize(1920, 1080);
        widget.load_dataset(tav::indicators::bench::random_table(20000), "EURUSD", "M1");
        widget.render(&target);
    }
    ChartCallbacks callbacks() {
        ChartCallbacks c;
        c.move_callback = [this](double, double) {
            ++moves_seen;
            return false;
        };
        return c;
    }
    void move(double x, double y) {
        QMouseEvent event(QEvent::MouseMove, QPointF(x, y), QPointF(x, y), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(&widget, &event);
    }
};

// One pointer move: the handler alone, no frame.
void BM_ChartMouseMove(benchmark::State& state) {
    application();
    InputChart chart;
    double x = 100.0;
    for (auto _ : state) {
        chart.move(x, 400.0);
        x = x > 1700.0 ? 100.0 : x + 3.0;
    }
    state.counters["moves"] = static_cast<double>(chart.moves_seen);
}
BENCHMARK(BM_ChartMouseMove)->Unit(benchmark::kMicrosecond);

// One pointer move and the crosshair-only frame it leads to. Argument 0 renders the
// whole widget; 1 the region the widget asked Qt to repaint, as Qt does on screen.
void BM_ChartMouseMoveWithCrosshairFrame(benchmark::State& state) {
    application();
    const bool bounded = state.range(0) == 1;
    InputChart chart;
    double x = 100.0;
    std::int64_t crosshair_frames = 0;
    for (auto _ : state) {
        chart.move(x, 400.0);
        chart.widget.render(&chart.target, QPoint(),
                            bounded ? chart.widget.last_requested_region() : QRegion(chart.widget.rect()));
        crosshair_frames += chart.widget.last_frame_flags() == DirtyFlag::CROSSHAIR ? 1 : 0;
        x = x > 1700.0 ? 100.0 : x + 3.0;
    }
    state.counters["crosshair_only_share"] =
        static_cast<double>(crosshair_frames) / static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
}
BENCHMARK(BM_ChartMouseMoveWithCrosshairFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One replay step's projection upkeep: an appended candle, then a forming-time change,
// each followed by the mapper a pointer event builds. Stays flat as the series grows.
void BM_ProjectionSyncPerReplayStep(benchmark::State& state) {
    application();
    InputChart chart;
    Candle next = *chart.widget.latest_candle();
    for (auto _ : state) {
        next.index += 1;
        next.timestamp += std::chrono::minutes(1);
        chart.widget.append_replay_candle(next);
        benchmark::DoNotOptimize(chart.widget.coordinate_mapper());
        next.timestamp += std::chrono::seconds(1);
        chart.widget.update_latest_replay_candle(next);
        benchmark::DoNotOptimize(chart.widget.coordinate_mapper());
    }
    state.counters["projection_size"] = static_cast<double>(chart.widget.timestamp_projection().size());
}
BENCHMARK(BM_ProjectionSyncPerReplayStep)->Unit(benchmark::kMicrosecond);

}  // namespace
