// Building the replay workspace window with the stand-in panels and a plain
// chart, and the status header refresh with an unchanged snapshot (what runs
// after every published replay step).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <memory>

#include "../support/BenchApplication.hpp"
#include "app/ReplayWorkspaceWindow.hpp"

namespace {

QApplication& workspace_application() { return tav::bench::application(); }

tav::setup::SimulationConfig bench_config() {
    tav::setup::SimulationConfig config;
    config.symbol = "EURUSD";
    config.timeframe = "H1";
    config.mode = "Training Mode";
    return config;
}

void BM_WorkspaceWindowConstruction(benchmark::State& state) {
    workspace_application();
    tav::app::ShellContext context;
    for (auto _ : state) {
        auto* window = new tav::app::ReplayWorkspaceWindow(context, bench_config());
        benchmark::DoNotOptimize(window);
        state.PauseTiming();
        window->close();
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WorkspaceWindowConstruction)->Unit(benchmark::kMillisecond);

void BM_WorkspaceStatusUnchanged(benchmark::State& state) {
    workspace_application();
    tav::app::ShellContext context;
    auto* window = new tav::app::ReplayWorkspaceWindow(context, bench_config());
    window->update_workspace_status();
    for (auto _ : state) {
        window->update_workspace_status();
    }
    state.counters["widget_writes"] = static_cast<double>(window->status_widget_writes());
    window->close();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
BENCHMARK(BM_WorkspaceStatusUnchanged);

}  // namespace
