// Click to workspace: the simulation start on a one-year one-minute dataset
// (about 370,000 rows) already loaded by the setup window, from the start
// button to a shown workspace window with the H1 projection on the chart.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <memory>

#include "../support/BenchApplication.hpp"
#include "app/ShellState.hpp"
#include "core/CandleSeries.hpp"
#include "storage/DataManager.hpp"
#include "storage/DatasetSourceCoordinator.hpp"

namespace {

using namespace std::chrono;

QApplication& start_application() { return tav::bench::application(); }

void BM_ClickToWorkspaceOneYearM1(benchmark::State& state) {
    start_application();
    QTemporaryDir dir;
    tav::app::ShellOptions options;
    options.layout = tav::storage::ApplicationLayout::from_project_root(dir.path().toStdString());
    options.sources = std::make_shared<tav::storage::DatasetSourceCoordinator>();
    options.environment = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
    options.warning_presenter = [](const QString&, const QString&) {};
    options.message_presenter = [](QWidget*, const QString&, const QString&, const QString&) {};
    tav::app::ShellState shell(std::move(options));
    shell.initialize_user_data_at_startup();

    const auto start = tav::core::UtcTime{sys_days{year{2023} / 1 / 2}};
    constexpr int ROWS = 370'000;
    tav::core::CandleSeries series;
    series.reserve(ROWS);
    for (int i = 0; i < ROWS; ++i) {
        const double open = 1.08 + 0.00001 * (i % 997);
        series.append(start + minutes{i}, open, open + 0.0004, open - 0.0003, open + 0.0001, 5.0);
    }
    shell.data_manager->set_dataframe(series, "EURUSD");

    tav::setup::SimulationConfig config;
    config.symbol = "EURUSD";
    config.timeframe = "H1";
    config.mode = "Training Mode";
    config.account_currency = "USD";
    config.start_datetime = start + days{300};
    for (auto _ : state) {
        const bool started = shell.start_simulation(config);
        benchmark::DoNotOptimize(started);
        state.PauseTiming();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["rows"] = ROWS;
}
BENCHMARK(BM_ClickToWorkspaceOneYearM1)->Unit(benchmark::kMillisecond)->Iterations(3);

//! The same click when the dataset is still a file: the CSV load, then the start.
void BM_ClickToWorkspaceOneYearM1FromCsv(benchmark::State& state) {
    start_application();
    QTemporaryDir dir;
    tav::app::ShellOptions options;
    options.layout = tav::storage::ApplicationLayout::from_project_root(dir.path().toStdString());
    options.sources = std::make_shared<tav::storage::DatasetSourceCoordinator>();
    options.environment = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
    options.warning_presenter = [](const QString&, const QString&) {};
    options.message_presenter = [](QWidget*, const QString&, const QString&, const QString&) {};
    tav::app::ShellState shell(std::move(options));
    shell.initialize_user_data_at_startup();

    const auto start = sys_days{year{2023} / 1 / 2};
    constexpr int ROWS = 370'000;
    const std::string path = (dir.path() + "/EURUSD_2023-01-02_2023-09-18_M1.csv").toStdString();
    {
        std::FILE* out = std::fopen(path.c_str(), "w");
        std::fputs("time,open,high,low,close,volume\n", out);
        for (int i = 0; i < ROWS; ++i) {
            const auto instant = sys_time<minutes>{start} + minutes{i};
            const auto day = floor<days>(instant);
            const year_month_day date{day};
            const hh_mm_ss clock{instant - day};
            const double open = 1.08 + 0.00001 * (i % 997);
            std::fprintf(out, "%04d-%02u-%02u %02ld:%02ld:00,%.5f,%.5f,%.5f,%.5f,5\n", static_cast<int>(date.year()),
                         static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                         static_cast<long>(clock.hours().count()), static_cast<long>(clock.minutes().count()), open,
                         open + 0.0004, open - 0.0003, open + 0.0001);
        }
        std::fclose(out);
    }
    tav::setup::SimulationConfig config;
    config.symbol = "EURUSD";
    config.timeframe = "H1";
    config.mode = "Training Mode";
    config.account_currency = "USD";
    config.start_datetime = tav::core::UtcTime{start + days{200}};
    for (auto _ : state) {
        shell.data_manager->load_csv(path);
        const bool started = shell.start_simulation(config);
        benchmark::DoNotOptimize(started);
        state.PauseTiming();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["rows"] = ROWS;
}
BENCHMARK(BM_ClickToWorkspaceOneYearM1FromCsv)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
