// Indicator publication and painting: the equality test an unchanged
// publication costs (10 indicators x 100,000 values, successive tuples sharing
// their 1024-value chunks, so the test is O(chunks)); the indicator layer for
// 1,000 visible candles with 5 price-pane overlays and 2 sub-panes; and, since
// the default mode repaints every layer, a crosshair-only chart frame with
// those indicators published.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>

#include "BenchApplication.hpp"
#include "../indicators/BenchTables.hpp"
#include "ovt_engine/renderers/IndicatorRenderer.hpp"
#include "ovt_engine/widgets/OVTChartWidget.hpp"

namespace {

using namespace tav::ovt_engine;
using tav::ovt_engine::bench::application;

IndicatorValues wave(std::size_t count, double centre, double amplitude, double period) {
    std::vector<double> values(count);
    for (std::size_t i = 0; i < count; ++i) {
        values[i] = centre + amplitude * std::sin(static_cast<double>(i) / period);
    }
    return IndicatorValues::from_doubles(values);
}

//! The same values over a new chunk list, as a later publication hands them over.
IndicatorValues republished(const IndicatorValues& values) { return IndicatorValues::from_chunks(values.chunks()); }

IndicatorData record(std::string id, std::string type, std::string pane, IndicatorValues values) {
    IndicatorData data;
    data.indicator_id = std::move(id);
    data.indicator_type = type;
    data.name = std::move(type);
    data.pane_type = std::move(pane);
    data.color = "#F59E0B";
    data.values = std::move(values);
    return data;
}

IndicatorBandData band(std::string key, IndicatorValues upper, IndicatorValues lower, int offset = 0) {
    IndicatorBandData out;
    out.output_key = std::move(key);
    out.upper = std::move(upper);
    out.lower = std::move(lower);
    out.logical_offset = offset;
    return out;
}

IndicatorSeriesData series(std::string key, std::string primitive, IndicatorValues values, std::string color) {
    IndicatorSeriesData out;
    out.output_key = std::move(key);
    out.primitive = std::move(primitive);
    out.values = std::move(values);
    out.color = std::move(color);
    return out;
}

//! 5 overlays (two with bands) and 2 sub-panes (one with a histogram) over `count` candles.
std::vector<IndicatorData> chart_indicators(std::size_t count, double price) {
    std::vector<IndicatorData> out;
    out.push_back(record("ema", "EMA", "overlay", wave(count, price, 0.002, 40.0)));
    out.push_back(record("sma", "SMA", "overlay", wave(count, price, 0.003, 60.0)));
    out.push_back(record("vwap", "VWAP", "overlay", wave(count, price, 0.001, 90.0)));
    IndicatorData bollinger = record("bb", "BOLLINGER_BANDS", "overlay", wave(count, price, 0.002, 50.0));
    bollinger.bands.push_back(
        band("upper_lower_cloud", wave(count, price + 0.004, 0.001, 30.0), wave(count, price - 0.004, 0.001, 30.0)));
    out.push_back(std::move(bollinger));
    IndicatorData ichimoku = record("ichi", "ICHIMOKU", "overlay", wave(count, price, 0.002, 20.0));
    ichimoku.bands.push_back(band("span_a_span_b_cloud", wave(count, price + 0.001, 0.003, 25.0),
                                  wave(count, price - 0.001, 0.003, 35.0), 26));
    out.push_back(std::move(ichimoku));
    IndicatorData rsi = record("rsi", "RSI", "pane", wave(count, 50.0, 20.0, 15.0));
    rsi.reference_levels = {70.0, 50.0, 30.0};
    out.push_back(std::move(rsi));
    IndicatorData macd = record("macd", "MACD", "pane", wave(count, 0.0, 0.001, 12.0));
    IndicatorSeriesData main = series("main", "line", macd.values, "#60A5FA");
    IndicatorSeriesData histogram = series("histogram", "histogram", wave(count, 0.0, 0.0005, 7.0), "#22C55E");
    histogram.negative_color = "#EF4444";
    macd.series = {main, histogram};
    out.push_back(std::move(macd));
    return out;
}

// An unchanged publication: two equal tuples over shared chunks published in turn.
void BM_SetIndicatorDataEquality(benchmark::State& state) {
    application();
    ChartAppearanceManager manager;
    OVTChartWidget widget(nullptr, false, {}, &manager, PipelineOptions{false, false});
    widget.resize(1920, 1080);
    constexpr std::size_t VALUES = 100000;
    std::vector<IndicatorData> first;
    for (int i = 0; i < 10; ++i) {
        first.push_back(record("ind-" + std::to_string(i), "EMA", i < 8 ? "overlay" : "pane",
                               wave(VALUES, 1.1, 0.01, 30.0 + i)));
    }
    std::vector<IndicatorData> second = first;
    for (IndicatorData& data : second) {
        data.values = republished(data.values);
    }
    const auto a = std::make_shared<const std::vector<IndicatorData>>(first);
    const auto b = std::make_shared<const std::vector<IndicatorData>>(second);
    widget.set_indicator_data(a);
    bool flip = false;
    for (auto _ : state) {
        widget.set_indicator_data(flip ? a : b);
        flip = !flip;
    }
    state.counters["chunks_per_indicator"] = static_cast<double>(first.front().values.chunks().size());
    state.counters["dirty_after"] = static_cast<double>(static_cast<std::uint32_t>(widget.scheduler().dirty_flags()));
}
BENCHMARK(BM_SetIndicatorDataEquality)->Unit(benchmark::kMicrosecond);

// The indicator layer alone for 1,000 visible candles on a full-HD plot.
void BM_IndicatorLayerRender(benchmark::State& state) {
    application();
    constexpr std::size_t COUNT = 5000;
    const std::vector<IndicatorData> indicators = chart_indicators(COUNT, 1.1);
    Viewport viewport;
    viewport.width = 1920;
    viewport.height = 1080;
    IndicatorPaneLayout layout;
    layout.sync({"rsi", "macd"}, viewport.workspace_height());
    viewport.indicator_reserved_height = layout.reserved_height();
    const std::vector<IndicatorPaneRect> rects =
        layout.pane_rects(viewport.plot_left(), viewport.plot_top(), viewport.plot_width());
    Camera camera;
    camera.visible_start = COUNT - 1000.0;
    camera.visible_end = static_cast<double>(COUNT);
    camera.candle_spacing = viewport.plot_width() / 1000.0;
    camera.price_center = 1.1;
    camera.price_scale = viewport.plot_height() / 0.02;
    const CoordinateMapper mapper(camera, viewport);
    const RenderRange range{static_cast<std::int64_t>(COUNT) - 1000, static_cast<std::int64_t>(COUNT) - 1,
                            static_cast<std::int64_t>(COUNT) - 1001, static_cast<std::int64_t>(COUNT),
                            static_cast<std::int64_t>(COUNT) - 1, 0, 0};
    const SessionOverlayValue session =
        SessionOverlayData{"London", "#3B82F6", 40, {{4100, 4300}, {4500, 4700}, {4900, 5000}}, true, true, true};
    PerformanceProfiler profiler;
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    IndicatorRenderer renderer;
    for (auto _ : state) {
        QPainter painter(&image);
        FrameContext context;
        context.painter = &painter;
        context.camera = &camera;
        context.viewport = &viewport;
        context.mapper = &mapper;
        context.profiler = &profiler;
        context.render_range = &range;
        context.current_playback_index = static_cast<std::int64_t>(COUNT) - 1;
        context.appearance = std::make_shared<const ChartAppearance>();
        context.indicator_data = indicators;
        context.indicator_pane_rects = rects;
        context.session_overlay = &session;
        renderer.render(context);
    }
}
BENCHMARK(BM_IndicatorLayerRender)->Unit(benchmark::kMillisecond);

// A pointer move and the crosshair-only frame after it, with the indicators published.
// Argument 0 renders the whole widget; 1 the region the widget asked Qt to repaint,
// as Qt does on screen.
void BM_CrosshairFrameWithIndicators(benchmark::State& state) {
    const bool bounded = state.range(0) == 1;
    application();
    ChartAppearanceManager manager;
    OVTChartWidget widget(nullptr, false, {}, &manager, PipelineOptions{false, false});
    widget.resize(1920, 1080);
    widget.load_dataset(tav::indicators::bench::random_table(20000), "EURUSD", "M1");
    const double price = widget.latest_candle()->close;
    widget.set_indicator_data(chart_indicators(20000, price));
    QImage target(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    widget.render(&target);
    double x = 100.0;
    std::int64_t crosshair_frames = 0;
    for (auto _ : state) {
        QMouseEvent event(QEvent::MouseMove, QPointF(x, 300.0), QPointF(x, 300.0), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(&widget, &event);
        widget.render(&target, QPoint(), bounded ? widget.last_requested_region() : QRegion(widget.rect()));
        crosshair_frames += widget.last_frame_flags() == DirtyFlag::CROSSHAIR ? 1 : 0;
        x = x > 1700.0 ? 100.0 : x + 3.0;
    }
    state.counters["crosshair_only_share"] =
        static_cast<double>(crosshair_frames) / static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
    state.counters["reused_layers"] = static_cast<double>(widget.pipeline->last_reused_layers().size());
}
BENCHMARK(BM_CrosshairFrameWithIndicators)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
