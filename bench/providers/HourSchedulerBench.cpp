// The hour scheduler fetching scripted hours from the loopback datafeed with
// four workers: hours per second (the request pacing allows about 60) and the
// growth of the peak resident memory, which stays flat in the hour count because finished
// hours are handed over in plan order and released.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <filesystem>

#include <fmt/format.h>

#include "providers/dukascopy_downloader/DukascopyDownloader.hpp"
#include "providers/support/Bi5Encoder.hpp"
#include "providers/support/TlsTestServer.hpp"

namespace {

using namespace tav;
using namespace tav::providers;

double peak_rss_megabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_SchedulerScriptedHours(benchmark::State& state) {
    const auto hours = static_cast<int>(state.range(0));
    testing::DatafeedTestServer server;
    std::vector<testing::Bi5Record> records;
    for (std::uint32_t i = 0; i < 3000; ++i) {
        records.push_back({i * 1000, 110005 + i % 7, 110000 + i % 5, 1.0F, 1.0F});
    }
    const auto body = testing::lzma_alone(testing::encode_records(records));
    const auto first = core::UtcTime{std::chrono::sys_days{std::chrono::year{2024} / 1 / 1}.time_since_epoch()};
    std::vector<core::UtcTime> plan;
    for (int i = 0; i < hours; ++i) {
        const auto hour = first + std::chrono::hours{i};
        const auto day = std::chrono::floor<std::chrono::days>(hour);
        const std::chrono::year_month_day date{day};
        server.script("EURUSD",
                      fmt::format("{:04d}/{:02d}/{:02d}/{:02d}", static_cast<int>(date.year()),
                                  static_cast<unsigned>(date.month()) - 1, static_cast<unsigned>(date.day()),
                                  std::chrono::duration_cast<std::chrono::hours>(hour - day).count()),
                      {{200, body, 0, false}});
        plan.push_back(hour);
    }
    server.start();
    const auto folder = std::filesystem::temp_directory_path() / "tav_hour_scheduler_bench";
    dukascopy::DukascopyDownloaderSettings settings;
    settings.tick_folder = folder / "Tick";
    settings.candle_folder = folder / "Candle";
    settings.logs_folder = folder / "Logs";
    settings.worker_count = 4;
    settings.base_url = server.base_url() + "/datafeed";
    settings.ca_file = server.ca_file();
    settings.print = [](std::string_view) {};
    dukascopy::DukascopyDownloader downloader(settings);
    long long fetched = 0;
    // The loopback server's scripted bodies live in this process too; only the growth counts.
    const double rss_before = peak_rss_megabytes();
    for (auto _ : state) {
        downloader.reset_benchmark();
        const auto results = downloader.download_hours_with_scheduler(
            "EURUSD", plan, hours, downloader.now(), {}, hours * 12288LL, nullptr,
            [&](dukascopy::SchedulerResult& r) { fetched += r.download ? 1 : 0; });
        benchmark::DoNotOptimize(results.data());
    }
    state.counters["hours_per_second"] = benchmark::Counter(static_cast<double>(fetched), benchmark::Counter::kIsRate);
    state.counters["peak_rss_growth_mb"] = peak_rss_megabytes() - rss_before;
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_SchedulerScriptedHours)->Arg(500)->Arg(2000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
