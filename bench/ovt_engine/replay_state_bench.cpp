// The replay engine's state arriving after every publication, on a full-HD
// chart, offscreen: one `set_replay_state` whose chart space is unchanged
// (the same cursor, playing and following), and one that steps the cursor
// by a bar inside the follow band.
#include <benchmark/benchmark.h>

#include <cstdint>

#include <QImage>

#include "BenchApplication.hpp"
#include "../indicators/BenchTables.hpp"
#include "ovt_engine/widgets/OVTChartWidget.hpp"

namespace {

using namespace tav::ovt_engine;

using tav::ovt_engine::bench::application;

constexpr std::int64_t BARS = 20000;

struct ReplayChart {
    ChartAppearanceManager manager;
    OVTChartWidget widget{nullptr, false, ChartCallbacks{}, &manager, PipelineOptions{false, false}};
    QImage target{1920, 1080, QImage::Format_ARGB32_Premultiplied};

    ReplayChart() {
        widget.resize(1920, 1080);
        widget.load_dataset(tav::indicators::bench::random_table(BARS), "EURUSD", "M1");
        widget.set_replay_state(BARS / 2, BARS, true, false, std::nullopt, false, true);
        widget.render(&target);
    }
};

void BM_ChartSetReplayStateUnchangedSpace(benchmark::State& state) {
    application();
    ReplayChart chart;
    const ChartReplaySpeed speed{std::int64_t{5}};
    for (auto _ : state) {
        chart.widget.set_replay_state(BARS / 2, BARS, true, true, speed, true, false);
    }
    state.counters["cursor"] = static_cast<double>(chart.widget.playback_controller.current_index());
}
BENCHMARK(BM_ChartSetReplayStateUnchangedSpace)->Unit(benchmark::kMicrosecond);

void BM_ChartSetReplayStateStepping(benchmark::State& state) {
    application();
    ReplayChart chart;
    std::int64_t bar = BARS / 2;
    for (auto _ : state) {
        bar = bar >= BARS ? BARS / 2 : bar + 1;
        chart.widget.set_replay_state(bar, BARS, true, true, std::nullopt, false, false);
    }
    state.counters["cursor"] = static_cast<double>(chart.widget.playback_controller.current_index());
}
BENCHMARK(BM_ChartSetReplayStateStepping)->Unit(benchmark::kMicrosecond);

}  // namespace
