// The properties bar's rebuild on a selection change, offscreen, on a chart:
// editors, buttons, preferred size and the suggested position. Goal: under
// 5 ms per selection change.
#include <benchmark/benchmark.h>

#include <memory>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include "../support/BenchApplication.hpp"
#include "drawing/RRTool.hpp"
#include "drawing/TrendLine.hpp"
#include "drawing/ui/DrawingPropertiesBar.hpp"
#include "ovt_engine/widgets/OVTChartWidget.hpp"
#include "ovt_engine/widgets/QtAppearanceSettingsStore.hpp"

namespace {

void drawing_properties_bar_bench_ensure_application() { (void)tav::bench::application(); }

void BM_DrawingPropertiesBarSelectionRebuild(benchmark::State& state) {
    drawing_properties_bar_bench_ensure_application();
    QTemporaryDir directory;
    tav::ovt_engine::QtAppearanceSettingsStore store(
        std::make_unique<QSettings>(directory.filePath("appearance.ini"), QSettings::IniFormat));
    tav::ovt_engine::ChartAppearanceManager manager(&store);
    tav::ovt_engine::OVTChartWidget chart(nullptr, false, {}, &manager, tav::ovt_engine::PipelineOptions{false, false});
    chart.load_synthetic_candles(500);
    chart.resize(1200, 700);
    chart.show();
    QApplication::processEvents();
    tav::drawing::DrawingPropertiesBar bar(&chart, [] {});
    const tav::drawing::DrawingObjectPtr drawings[] = {
        std::make_shared<tav::drawing::TrendLine>(420, 1.10, 460, 1.11),
        std::make_shared<tav::drawing::LongPositionTool>(1.10000, 1.09500, 1.11000, 430, 470)};
    std::size_t next = 0;
    for (auto _ : state) {
        bar.selection_changed(drawings[next]);
        next = 1 - next;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["editors"] = static_cast<double>(bar.editors().size());
}
BENCHMARK(BM_DrawingPropertiesBarSelectionRebuild)->Unit(benchmark::kMillisecond);

}  // namespace
