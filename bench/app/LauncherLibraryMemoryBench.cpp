// Memory of the launcher and the replay setup with one large candle file in
// the library, as the program runs them: five million one-minute EURUSD
// candles (about 300 MB of text in the repository's own candle layout) in the
// workspace's candle folder, the whole application started on it (splash,
// workspace, library listing, launcher), then New Replay opening the setup
// window, whose wizard lists the dataset with its health, and the dataset
// picked in the setup's form. Nothing is loaded for a replay.
//
// Two cases: the file just copied in (the first listing repairs its dates and
// classifies its volume once) and the file listed before (that repair kept in
// its metadata). Reported: the resident set and its peak when the launcher
// shows and after the setup window's dataset steps, against the file's size;
// the peak is also taken per stage (opening the setup window, picking the
// dataset), each from the resident set the stage starts with.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fmt/format.h>
#include <memory>
#include <string>

#include "../support/BenchApplication.hpp"
#include "../support/PeakResidentMemory.hpp"
#include "app/StartupWindow.hpp"
#include "app/TavrelloApplication.hpp"
#include "setup/ui/SimulationSetupWindow.hpp"
#include "storage/DataRepository.hpp"
#include "storage/DatasetSourceCoordinator.hpp"
#include "storage/StorageSettings.hpp"
#include "storage/UserDataManager.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

constexpr int LIBRARY_FILE_CANDLES = 5'000'000;

//! The rows as the repository's candle writer lays them out ("time,open,high,low,close,volume", CRLF).
void write_candle_file(const fs::path& path) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return;
    std::string chunk = "time,open,high,low,close,volume\r\n";
    const sys_seconds first = sys_days{year{2015} / 1 / 5};
    for (int i = 0; i < LIBRARY_FILE_CANDLES; ++i) {
        const sys_seconds time = first + minutes{i};
        const auto day = floor<days>(time);
        const year_month_day date{day};
        const hh_mm_ss clock{time - day};
        const double open = 1.10 + 0.00001 * (i % 997);
        fmt::format_to(std::back_inserter(chunk), "{:04}-{:02}-{:02} {:02}:{:02}:00,{:.5f},{:.5f},{:.5f},{:.5f},{:.1f}\r\n",
                       static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                       static_cast<unsigned>(date.day()), clock.hours().count(), clock.minutes().count(), open,
                       open + 0.0002, open - 0.0002, open + 0.00001, 1000.0 + (i % 9000) / 10.0);
        if (chunk.size() > (std::size_t{1} << 20)) {
            std::fwrite(chunk.data(), 1, chunk.size(), out);
            chunk.clear();
        }
    }
    std::fwrite(chunk.data(), 1, chunk.size(), out);
    std::fclose(out);
}

void BM_LauncherAndSetupWithALargeCandleFile(benchmark::State& state) {
    const bool listed_before = state.range(0) != 0;
    tav::bench::application();
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    const auto layout = tav::storage::ApplicationLayout::from_project_root(root);
    tav::storage::UserDataManager workspace(layout);
    workspace.initialize();
    const fs::path file = workspace.get_candle_directory() / "EURUSD_2015-01-05_2024-07-22_M1.csv";
    write_candle_file(file);
    if (listed_before) {
        tav::storage::DataRepository repository{tav::storage::StorageSettings(workspace)};
        benchmark::DoNotOptimize(repository.downloaded_datasets());
    }
    const double before = tav::bench::status_field_mib("VmRSS");
    tav::bench::reset_peak_resident();

    double launcher_rss = 0;
    double launcher_peak = 0;
    double setup_rss = 0;
    double setup_peak = 0;
    double setup_open_peak = 0;
    double pick_peak = 0;
    for (auto _ : state) {
        tav::app::StartupOptions options;
        options.shell.layout = layout;
        options.shell.sources = std::make_shared<tav::storage::DatasetSourceCoordinator>();
        options.shell.warning_presenter = [](const QString&, const QString&) {};
        bool shown = false;
        options.on_launcher_shown = [&](double) { shown = true; };
        tav::app::TavrelloApplication app(std::move(options));
        int argc = 0;
        app.start(argc, nullptr);
        while (!shown) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        QApplication::processEvents();
        launcher_rss = tav::bench::status_field_mib("VmRSS");
        launcher_peak = tav::bench::status_field_mib("VmHWM");
        tav::bench::reset_peak_resident();

        app.shell().startup_window->btn_new_simulation->click();
        tav::setup_ui::SimulationSetupWindow* setup = app.shell().manager_window();
        if (setup == nullptr) {
            state.SkipWithError("the setup window did not open");
            return;
        }
        QApplication::processEvents();
        setup_open_peak = tav::bench::status_field_mib("VmHWM");
        tav::bench::reset_peak_resident();
        const int index = setup->library_dataset_combo->findText("EURUSD", Qt::MatchContains);
        if (index <= 0) {
            state.SkipWithError("the candle file is not listed");
            return;
        }
        setup->library_dataset_combo->setCurrentIndex(index);
        QApplication::processEvents();
        setup_rss = tav::bench::status_field_mib("VmRSS");
        pick_peak = tav::bench::status_field_mib("VmHWM");
        setup_peak = std::max({launcher_peak, setup_open_peak, pick_peak});

        app.shell().run_quit_hooks();
        setup->close();
        QApplication::processEvents();
    }
    state.counters["file_MiB"] = static_cast<double>(fs::file_size(file)) / (1024.0 * 1024.0);
    state.counters["rss_before_start_MiB"] = before;
    state.counters["launcher_rss_MiB"] = launcher_rss;
    state.counters["launcher_peak_MiB"] = launcher_peak;
    state.counters["setup_rss_MiB"] = setup_rss;
    state.counters["setup_peak_MiB"] = setup_peak;
    state.counters["setup_open_peak_MiB"] = setup_open_peak;
    state.counters["dataset_pick_peak_MiB"] = pick_peak;
    state.SetLabel(listed_before ? "file listed before" : "file just copied in");
}
BENCHMARK(BM_LauncherAndSetupWithALargeCandleFile)
    ->ArgName("listed_before")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
