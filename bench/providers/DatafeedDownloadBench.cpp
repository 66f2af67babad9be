// A whole datafeed download of 200 trading hours from the loopback HTTPS copy
// of the datafeed (plan, four workers, decode, staging, the published tick
// file and candles) beside the same hour files fetched one after another by a
// plain client that opens a new connection for each file, as a shell loop of
// curl calls does. Counters: hours per second of each, their ratio (aim: at
// least 3), and the peak resident memory the download adds, against one
// hour's decoded ticks per worker (aim: at most 2).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <httplib.h>

#include "providers/dukascopy_downloader/DukascopyDownloader.hpp"
#include "providers/support/Bi5Encoder.hpp"
#include "providers/support/TlsTestServer.hpp"

namespace {

using namespace tav;
using namespace tav::providers;

constexpr int DATAFEED_BENCH_HOURS = 200;
constexpr std::uint32_t DATAFEED_BENCH_TICKS_PER_HOUR = 3600;
constexpr int DATAFEED_BENCH_WORKERS = 4;

double datafeed_bench_peak_rss_bytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) * 1024.0;
}

//! The hour paths of 200 weekday hours from Tuesday 2 January 2024, months counted from 00.
std::vector<std::string> datafeed_bench_hour_paths() {
    std::vector<std::string> paths;
    for (int day = 2; paths.size() < DATAFEED_BENCH_HOURS; ++day) {
        const std::chrono::year_month_day date{std::chrono::year{2024} / 1 / day};
        const auto weekday = std::chrono::weekday{std::chrono::sys_days{date}};
        if (weekday == std::chrono::Saturday || weekday == std::chrono::Sunday) {
            continue;
        }
        for (int hour = 0; hour < 24 && paths.size() < DATAFEED_BENCH_HOURS; ++hour) {
            paths.push_back(fmt::format("2024/00/{:02d}/{:02d}", day, hour));
        }
    }
    return paths;
}

void BM_DatafeedDownloadBesidePlainClient(benchmark::State& state) {
    providers::testing::DatafeedTestServer server;
    std::vector<providers::testing::Bi5Record> records;
    for (std::uint32_t i = 0; i < DATAFEED_BENCH_TICKS_PER_HOUR; ++i) {
        records.push_back({i * 1000, 108505 + i % 7, 108500 + i % 5, 1.0F, 1.0F});
    }
    const std::string body = providers::testing::lzma_alone(providers::testing::encode_records(records));
    const std::vector<std::string> paths = datafeed_bench_hour_paths();
    for (const std::string& path : paths) {
        server.script("EURUSD", path, {{200, body, 0, false}});
    }
    server.start();

    const auto folder = std::filesystem::temp_directory_path() / "tav_datafeed_download_bench";
    std::filesystem::remove_all(folder);
    dukascopy::DukascopyDownloaderSettings settings;
    settings.tick_folder = folder / "Tick";
    settings.candle_folder = folder / "Candle";
    settings.logs_folder = folder / "Logs";
    settings.worker_count = DATAFEED_BENCH_WORKERS;
    settings.base_url = server.base_url() + "/datafeed";
    settings.ca_file = server.ca_file();
    settings.print = [](std::string_view) {};
    settings.environment = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };

    const auto start = core::UtcTimeNs{std::chrono::sys_days{std::chrono::year{2024} / 1 / 2}.time_since_epoch()};
    const auto last_day = std::chrono::year{2024} / 1 / std::stoi(paths.back().substr(8, 2));
    const auto end = core::UtcTimeNs{std::chrono::sys_days{last_day}.time_since_epoch()} +
                     std::chrono::hours{std::stoi(paths.back().substr(11, 2)) + 1} - std::chrono::microseconds{1};

    double download_seconds = 0.0;
    double plain_seconds = 0.0;
    long long plain_hours = 0;
    const double rss_before = datafeed_bench_peak_rss_bytes();
    for (auto _ : state) {
        std::filesystem::remove_all(folder);
        dukascopy::DukascopyDownloader downloader(settings);
        const auto began = std::chrono::steady_clock::now();
        const core::CandleSeries candles = downloader.download("EURUSD", "M1", start, end, false, {}, nullptr);
        download_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        benchmark::DoNotOptimize(candles.size());

        const auto plain_began = std::chrono::steady_clock::now();
        for (const std::string& path : paths) {
            httplib::SSLClient client("127.0.0.1", server.port());
            client.set_ca_cert_path(server.ca_file());
            client.enable_server_certificate_verification(true);
            const auto answer = client.Get("/datafeed/EURUSD/" + path + "h_ticks.bi5");
            plain_hours += answer && answer->status == 200 ? 1 : 0;
        }
        plain_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - plain_began).count();
    }
    const double iterations = static_cast<double>(state.iterations());
    const double download_rate = DATAFEED_BENCH_HOURS * iterations / download_seconds;
    const double plain_rate = static_cast<double>(plain_hours) / plain_seconds;
    // One decoded hour: time, bid, ask and two volumes per tick.
    const double hour_bytes = DATAFEED_BENCH_TICKS_PER_HOUR * (8.0 + 8.0 + 8.0 + 8.0 + 8.0);
    state.counters["download_hours_per_second"] = download_rate;
    state.counters["plain_client_hours_per_second"] = plain_rate;
    state.counters["speed_ratio"] = download_rate / plain_rate;
    state.counters["held_memory_per_worker_hour"] =
        (datafeed_bench_peak_rss_bytes() - rss_before) / (hour_bytes * DATAFEED_BENCH_WORKERS);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_DatafeedDownloadBesidePlainClient)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
