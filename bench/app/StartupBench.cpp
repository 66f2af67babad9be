// Start-up to the launcher's first show, on an empty workspace and on one
// holding 200 datasets. Each run builds the whole shell on a fresh temporary
// application root and drives the real sequence (splash, workspace,
// storage check, launcher on the first loop turn); the figure is the time
// from the sequence's start to the launcher's showEvent.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "../support/BenchApplication.hpp"
#include "app/TavrelloApplication.hpp"
#include "storage/DataRepository.hpp"
#include "storage/DatasetSourceCoordinator.hpp"
#include "storage/StorageSettings.hpp"

namespace {

namespace fs = std::filesystem;

QApplication& application() { return tav::bench::application(); }

const char* const SYMBOLS[] = {"EURUSD", "GBPUSD", "USDJPY", "AUDUSD", "NIFTY50", "BANKNIFTY", "CRUDEFUT", "RELIANCE"};

//! `count` one-month candle files with a few rows each; the first listing
//! (metadata repair) is done here, so runs measure a start-up like the second.
void populate(const fs::path& root, int count) {
    const auto layout = tav::storage::ApplicationLayout::from_project_root(root);
    tav::storage::UserDataManager manager(layout);
    manager.initialize();
    for (int i = 0; i < count; ++i) {
        const std::string symbol = std::string(SYMBOLS[i % 8]) + (i >= 8 ? std::to_string(i) : "");
        const int month = 1 + i % 12;
        char dates[64];
        std::snprintf(dates, sizeof dates, "_2024-%02d-01_2024-%02d-28_M1.csv", month, month);
        std::ofstream out(manager.get_candle_directory() / (symbol + dates));
        out << "time,open,high,low,close,volume\n";
        for (int row = 0; row < 5; ++row) {
            out << "2024-01-01 00:0" << row << ":00,1.1,1.2,1.0,1.15,10\n";
        }
    }
    if (count > 0) {
        tav::storage::DataRepository repository{tav::storage::StorageSettings(manager)};
        benchmark::DoNotOptimize(repository.downloaded_datasets());
    }
}

void run_startup(benchmark::State& state, int datasets) {
    application();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        populate(fs::path(dir.path().toStdString()), datasets);
        tav::app::StartupOptions options;
        options.shell.layout = tav::storage::ApplicationLayout::from_project_root(dir.path().toStdString());
        options.shell.sources = std::make_shared<tav::storage::DatasetSourceCoordinator>();
        options.shell.warning_presenter = [](const QString&, const QString&) {};
        double shown_ms = -1.0;
        state.ResumeTiming();

        options.process_start = std::chrono::steady_clock::now();
        options.on_launcher_shown = [&](double ms) { shown_ms = ms; };
        tav::app::TavrelloApplication app(std::move(options));
        int argc = 0;
        app.start(argc, nullptr);
        while (shown_ms < 0.0) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        state.SetIterationTime(shown_ms / 1000.0);

        state.PauseTiming();
        app.shell().run_quit_hooks();
        if (app.shell().startup_window) {
            app.shell().startup_window->close();
        }
        state.ResumeTiming();
    }
    state.counters["datasets"] = datasets;
}

void BM_StartupToLauncherEmptyWorkspace(benchmark::State& state) { run_startup(state, 0); }
void BM_StartupToLauncher200Datasets(benchmark::State& state) { run_startup(state, 200); }

BENCHMARK(BM_StartupToLauncherEmptyWorkspace)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StartupToLauncher200Datasets)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
