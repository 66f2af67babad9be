// Memory of a candle replay while it plays, as the program runs it: five
// million one-minute candles (some nine and a half years) in the data
// manager, the simulation started at the first hours through the shell's
// simulation start, then played at MAX through the playback coordinator to
// the end of the data with the workspace window's chart on the offscreen
// platform. Reported: the resident set at the start, at the end, its peak
// (with the set-up, which holds the candles twice while it hands them to the
// data manager) and its peak while playing, against the candles' own columns.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "../support/BenchApplication.hpp"
#include "../support/PeakResidentMemory.hpp"
#include "../support/PolledReplayTimer.hpp"
#include "../support/PolledShellOptions.hpp"
#include "app/ShellReplayRuntime.hpp"
#include "app/ShellState.hpp"
#include "core/CandleSeries.hpp"
#include "replay/CandleReplayStep.hpp"
#include "replay/ReplayPlaybackCoordinator.hpp"
#include "storage/DataManager.hpp"
#include "storage/DatasetSourceCoordinator.hpp"

namespace {

using namespace std::chrono;

constexpr int CANDLES = 5'000'000;
const tav::core::UtcTime CANDLE_MEMORY_FIRST{sys_days{year{2015} / 1 / 5}};

void BM_CandleReplayMemoryToTheEnd(benchmark::State& state) {
    tav::bench::application();
    QTemporaryDir dir;
    tav::bench::PolledReplayTimer* timer = nullptr;
    tav::app::ShellState shell(
        tav::bench::polled_shell_options(tav::storage::ApplicationLayout::from_project_root(dir.path().toStdString()), timer));
    shell.initialize_user_data_at_startup();
    tav::app::ShellReplayRuntime& runtime = *shell.replay_runtime;
    {
        tav::core::CandleSeries series;
        series.reserve(CANDLES);
        for (int i = 0; i < CANDLES; ++i) {
            const double open = 1.10 + 0.00001 * (i % 997);
            series.append(CANDLE_MEMORY_FIRST + minutes{i}, open, open + 0.0002, open - 0.0002, open + 0.00001, 5.0);
        }
        shell.data_manager->set_dataframe(series, "EURUSD");
    }
    tav::setup::SimulationConfig config;
    config.symbol = "EURUSD";
    config.timeframe = "M1";
    config.mode = "Training Mode";
    config.account_currency = "USD";
    config.start_datetime = CANDLE_MEMORY_FIRST + hours{2};
    if (!shell.start_simulation(config)) {
        state.SkipWithError("the candle simulation did not start");
        return;
    }
    QApplication::processEvents();
    const double at_start = tav::bench::status_field_mib("VmRSS");
    const double set_up_peak = tav::bench::status_field_mib("VmHWM");
    tav::bench::reset_peak_resident();
    runtime.replay_application_controller().set_speed(std::string("MAX"));
    runtime.replay_application_controller().play();
    std::int64_t units = 0;
    for (auto _ : state) {
        while (runtime.replay_playback_coordinator->is_running()) {
            timer->armed = false;
            units += runtime.replay_playback_coordinator->process_scheduled_slice().units_executed;
        }
    }
    QApplication::processEvents();
    state.counters["units"] = static_cast<double>(units);
    state.counters["rss_at_start_MiB"] = at_start;
    state.counters["rss_at_end_MiB"] = tav::bench::status_field_mib("VmRSS");
    const double playing_peak = tav::bench::status_field_mib("VmHWM");
    state.counters["peak_rss_MiB"] = std::max(set_up_peak, playing_peak);
    state.counters["peak_while_playing_MiB"] = playing_peak;
    state.counters["candle_columns_MiB"] = CANDLES * 48.0 / (1024.0 * 1024.0);
}
BENCHMARK(BM_CandleReplayMemoryToTheEnd)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
