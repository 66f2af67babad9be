// The candle road at full HD, offscreen: whole frames with N visible candles,
// the frame after a scroll beside the repeated frame, a crosshair-only frame, the cost of one forming-candle publication, the geometry cache build and
// its memory per candle, autoscale rescans under forming updates, and the
// replay adapter's per-tick step.
//
// Each frame benchmark also draws the raster floor in the same iterations:
// plain QPainter calls drawing the same candles (a wick line and a filled body
// rectangle each, the same colours, no antialiasing) into the same image;
// `floor_ms` is its time and `frame_vs_floor` the ratio. After the timed
// frames, a few more run with the frame profiler on, and the milliseconds per
// layer renderer are reported as `<renderer>_ms`.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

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

using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

//! The raster floor: the candles the chart shows (those of its cache inside the plot), each
//! drawn as a wick line and a filled body rectangle with plain QPainter calls.
Clock::duration draw_floor(Chart& chart) {
    const CandleCache& cache = chart.widget.candle_cache;
    const Viewport& viewport = chart.widget.viewport_state;
    const auto started = Clock::now();
    QPainter painter(&chart.target);
    for (std::size_t i = 0; i < cache.size(); ++i) {
        const double x = cache.x_positions[i];
        if (x < viewport.plot_left() || x > viewport.plot_right()) {
            continue;
        }
        painter.setPen(cache.wick_colors[i]);
        painter.drawLine(cache.wick_geometry[i]);
        painter.fillRect(cache.body_geometry[i], cache.colors[i]);
    }
    painter.end();
    return Clock::now() - started;
}

//! Times `frame` against the floor in every iteration and reports both, then the
//! per-renderer milliseconds of a few profiled frames. With `peer`, run right after each frame
//! and answering the time of what it measured, that is reported as `peer_ms` and `frame_vs_peer`.
template <class Frame, class Peer = std::nullptr_t>
void frames_against_floor(benchmark::State& state, Chart& chart, Frame&& frame, Peer&& peer = nullptr) {
    constexpr bool HAS_PEER = !std::is_same_v<std::decay_t<Peer>, std::nullptr_t>;
    Clock::duration frames{};
    Clock::duration peers{};
    Clock::duration floors{};
    for (auto _ : state) {
        const auto started = Clock::now();
        frame();
        const auto took = Clock::now() - started;
        frames += took;
        if constexpr (HAS_PEER) {
            peers += peer();
        }
        floors += draw_floor(chart);
        state.SetIterationTime(std::chrono::duration<double>(took).count());
    }
    const double iterations = static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
    state.counters["floor_ms"] = milliseconds(floors) / iterations;
    state.counters["frame_vs_floor"] = milliseconds(frames) / std::max(1e-9, milliseconds(floors));
    if constexpr (HAS_PEER) {
        state.counters["peer_ms"] = milliseconds(peers) / iterations;
        state.counters["frame_vs_peer"] = milliseconds(frames) / std::max(1e-9, milliseconds(peers));
    }
    state.counters["painted"] = static_cast<double>(
        dynamic_cast<CandleRenderer&>(chart.widget.pipeline->renderer(RenderLayer::CANDLES))
            .last_rendered_candle_count);

    constexpr int PROFILED_FRAMES = 20;
    std::vector<std::pair<std::string, double>> phases;
    chart.widget.profiler.enabled = true;
    for (int i = 0; i < PROFILED_FRAMES; ++i) {
        frame();
        for (const auto& [name, ms] : chart.widget.profiler.renderer_timings_ms()) {
            auto found = std::find_if(phases.begin(), phases.end(), [&](const auto& p) { return p.first == name; });
            if (found == phases.end()) {
                phases.emplace_back(name, ms);
            } else {
                found->second += ms;
            }
        }
    }
    chart.widget.profiler.enabled = false;
    for (const auto& [name, ms] : phases) {
        state.counters[name + "_ms"] = ms / PROFILED_FRAMES;
    }
}

// A repeated frame: the geometry cache hits, every layer paints.
void BM_CandleFrame1920x1080(benchmark::State& state) {
    application();
    Chart chart(state.range(0));
    frames_against_floor(state, chart, [&] { chart.widget.render(&chart.target); });
}
BENCHMARK(BM_CandleFrame1920x1080)
    ->Arg(200)->Arg(ZOOM_LIMIT_VISIBLE)->Arg(1000)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond);

// A scroll by 100 candles as the user makes it, a right-button drag let go, and the frame
// after it: the window moves, the prices refit to the candles now in view and the geometry is
// projected again. Its peer is the repeated frame at the same place, painted right after (and
// after one more frame, so what the layers keep between frames has settled, as in
// BM_CandleFrame1920x1080).
// The drag goes left and right in turn, so the view stays over the same candles; the pointer
// then leaves, so neither frame shows a crosshair.
void BM_CandleFrameAfterScroll1920x1080(benchmark::State& state) {
    application();
    Chart chart(state.range(0));
    constexpr double SCROLLED_CANDLES = 100.0;
    const double distance = SCROLLED_CANDLES * chart.widget.camera.candle_spacing;
    const double y = 500.0;
    double direction = -1.0;
    const auto send = [&](QEvent::Type type, double x, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(x, y), QPointF(x, y), Qt::RightButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(&chart.widget, &event);
    };
    frames_against_floor(
        state, chart,
        [&] {
            direction = -direction;  // right first: earlier candles come into view
            const double from = 900.0 - direction * distance / 2.0;
            const double to = from + direction * distance;
            send(QEvent::MouseButtonPress, from, Qt::RightButton);
            send(QEvent::MouseMove, to, Qt::RightButton);
            send(QEvent::MouseButtonRelease, to, Qt::NoButton);
            QEvent leave(QEvent::Leave);  // no crosshair, as in the repeated frame
            QApplication::sendEvent(&chart.widget, &leave);
            chart.widget.render(&chart.target);
        },
        [&] {
            chart.widget.render(&chart.target);  // settles whatever the layers keep between frames
            const auto started = Clock::now();
            chart.widget.render(&chart.target);
            return Clock::now() - started;
        });
    state.counters["scrolled_candles"] = SCROLLED_CANDLES;
}
BENCHMARK(BM_CandleFrameAfterScroll1920x1080)->Arg(1000)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond);

// A frame after a forming update and a publication, as during replay: one candle patched.
void BM_ReplayFrameAfterFormingUpdate1920x1080(benchmark::State& state) {
    application();
    Chart chart(state.range(0));
    Candle latest = *chart.widget.latest_candle();
    const double base = latest.close;
    std::int64_t step = 0;
    std::int64_t damage_frames = 0;
    frames_against_floor(state, chart, [&] {
        latest.close = base + 0.01 * static_cast<double>(step++ % 7);
        chart.widget.update_latest_replay_candle(latest);
        chart.widget.publish_replay_frame(true);
        chart.widget.render(&chart.target);
        damage_frames += chart.widget.pipeline->last_frame_repainted_damage() ? 1 : 0;
    });
    // The share of frames that repainted only the forming candle's damage into the kept base.
    state.counters["damage_only_share"] =
        static_cast<double>(damage_frames) / static_cast<double>(std::max<std::int64_t>(1, step));
}
BENCHMARK(BM_ReplayFrameAfterFormingUpdate1920x1080)
    ->Arg(1000)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond);

// A pointer move and the crosshair-only frame after it, the whole widget rendered.
void BM_CrosshairFrame1920x1080(benchmark::State& state) {
    application();
    Chart chart(state.range(0));
    double x = 100.0;
    frames_against_floor(state, chart, [&] {
        QMouseEvent event(QEvent::MouseMove, QPointF(x, 400.0), QPointF(x, 400.0), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(&chart.widget, &event);
        chart.widget.render(&chart.target);
        x = x > 1700.0 ? 100.0 : x + 3.0;
    });
}
BENCHMARK(BM_CrosshairFrame1920x1080)->Arg(1000)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond);

// A frame whose geometry must be rebuilt (an append, a zoom): the worst case.
void BM_CandleFrameWithRebuild1920x1080(benchmark::State& state) {
    application();
    Chart chart(state.range(0));
    frames_against_floor(state, chart, [&] {
        chart.widget.candle_cache.invalidate();
        chart.widget.render(&chart.target);
    });
}
BENCHMARK(BM_CandleFrameWithRebuild1920x1080)
    ->Arg(1000)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond);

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
