// A whole 200-hour Dukascopy download from the loopback datafeed (4 workers,
// keep-alive connections, decoding and staging while hours arrive, then the
// published tick file and candles) beside a plain sequential client that
// fetches the same hour files one after the other, each over a fresh
// connection as curl in a loop does. Aim: at least 3x the plain client's hours
// per second, and a peak resident growth of the download within 2x one hour's
// decoded ticks per worker (plus the TLS and staging buffers it reports).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <filesystem>

#include <curl/curl.h>
#include <fmt/format.h>

#include "providers/dukascopy_downloader/DukascopyDownloader.hpp"
#include "providers/support/Bi5Encoder.hpp"
#include "providers/support/TlsTestServer.hpp"
#include "storage/DatasetSourceCoordinator.hpp"

namespace {

using namespace tav;
using namespace tav::providers;
using namespace std::chrono;

constexpr int BENCH_HOURS = 200;
constexpr std::uint32_t TICKS_PER_HOUR = 3600;

double download_bench_peak_rss_megabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

//! The loopback datafeed serving every hour from Monday 8 January 2024 00:00
//! for two weeks; the download asks only for the open ones.
struct DownloadBenchFeed {
    DownloadBenchFeed() {
        std::vector<testing::Bi5Record> records;
        for (std::uint32_t i = 0; i < TICKS_PER_HOUR; ++i) {
            records.push_back({i * 1000U, 108503U + i % 7U, 108500U + i % 5U, 1.5F, 0.75F});
        }
        body = testing::lzma_alone(testing::encode_records(records));
        const sys_days first{year{2024} / 1 / 8};
        for (int i = 0; i < 14 * 24; ++i) {
            const auto hour = first + hours{i};
            const auto day = floor<days>(hour);
            const year_month_day date{day};
            server.script("EURUSD",
                          fmt::format("{:04d}/{:02d}/{:02d}/{:02d}", static_cast<int>(date.year()),
                                      static_cast<unsigned>(date.month()) - 1, static_cast<unsigned>(date.day()),
                                      duration_cast<hours>(hour - day).count()),
                          {{200, body, 0, false}});
        }
        server.start();
    }
    ~DownloadBenchFeed() { server.stop(); }

    testing::DatafeedTestServer server;
    std::string body;
};

//! The range holding the first 200 open forex hours from Monday 8 January 00:00 (the weekend skipped).
std::pair<core::UtcTimeNs, core::UtcTimeNs> download_bench_range() {
    const auto start = core::UtcTimeNs{sys_days{year{2024} / 1 / 8}.time_since_epoch()};
    // Monday 00:00 to Friday 21:59 UTC is 118 open hours; the next 82 run from
    // Sunday 22:00 to Thursday 07:59.
    const auto end = core::UtcTimeNs{sys_days{year{2024} / 1 / 18}.time_since_epoch() + hours{8}} - nanoseconds{1};
    return {start, end};
}

void BM_DukascopyDownload200Hours(benchmark::State& state) {
    DownloadBenchFeed feed;
    const auto folder = std::filesystem::temp_directory_path() / "tav_dukascopy_download_bench";
    std::filesystem::remove_all(folder);
    storage::DatasetSourceCoordinator coordinator;
    dukascopy::DukascopyDownloaderSettings settings;
    settings.tick_folder = folder / "Tick";
    settings.candle_folder = folder / "Candle";
    settings.logs_folder = folder / "Logs";
    settings.worker_count = 4;
    settings.base_url = feed.server.base_url() + "/datafeed";
    settings.ca_file = feed.server.ca_file();
    settings.print = [](std::string_view) {};
    settings.environment = [](const std::string& name) -> std::optional<std::string> {
        if (name == "TAVRELLO_DISABLE_LEGACY_DOWNLOAD_TRACE") return "1";
        return std::nullopt;
    };
    settings.utc_now = [] { return core::UtcTimeNs{sys_days{year{2024} / 2 / 1}.time_since_epoch()}; };
    settings.coordinator = &coordinator;
    const auto [start, end] = download_bench_range();
    long long hours_fetched = 0;
    const double rss_before = download_bench_peak_rss_megabytes();
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(folder);
        const std::size_t asked_before = feed.server.requests().size();
        state.ResumeTiming();
        dukascopy::DukascopyDownloader downloader(settings);
        const auto candles = downloader.download("EURUSD", "M1", start, end, false);
        benchmark::DoNotOptimize(candles.size());
        hours_fetched += static_cast<long long>(feed.server.requests().size() - asked_before);
    }
    state.counters["hours"] = static_cast<double>(hours_fetched) / static_cast<double>(state.iterations());
    state.counters["hours_per_second"] = benchmark::Counter(static_cast<double>(hours_fetched), benchmark::Counter::kIsRate);
    state.counters["peak_rss_growth_mb"] = download_bench_peak_rss_megabytes() - rss_before;
    // Seven 8-byte columns per decoded tick.
    state.counters["one_hour_decoded_mb"] = TICKS_PER_HOUR * 7.0 * 8.0 / (1024.0 * 1024.0);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_DukascopyDownload200Hours)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

std::size_t download_bench_discard(char*, std::size_t size, std::size_t count, void* received) {
    *static_cast<long long*>(received) += static_cast<long long>(size * count);
    return size * count;
}

void BM_PlainSequentialClient200Hours(benchmark::State& state) {
    DownloadBenchFeed feed;
    // The same 200 hour files the download asks for.
    std::vector<std::string> urls;
    {
        const auto folder = std::filesystem::temp_directory_path() / "tav_dukascopy_plain_bench";
        storage::DatasetSourceCoordinator coordinator;
        dukascopy::DukascopyDownloaderSettings settings;
        settings.tick_folder = folder / "Tick";
        settings.candle_folder = folder / "Candle";
        settings.logs_folder = folder / "Logs";
        settings.base_url = feed.server.base_url() + "/datafeed";
        settings.ca_file = feed.server.ca_file();
        settings.print = [](std::string_view) {};
        settings.coordinator = &coordinator;
        dukascopy::DukascopyDownloader downloader(settings);
        const auto [start, end] = download_bench_range();
        for (const auto hour : dukascopy::hour_range(start, end)) {
            const auto at = core::to_utc_time(hour);
            if (!downloader.instrument_registry().is_expected_market_closed_hour("EURUSD", at)) {
                urls.push_back(downloader.url("EURUSD", at));
            }
        }
        std::filesystem::remove_all(folder);
    }
    long long received = 0;
    long long fetched = 0;
    for (auto _ : state) {
        for (const std::string& url : urls) {
            CURL* handle = curl_easy_init();
            curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
            curl_easy_setopt(handle, CURLOPT_CAINFO, feed.server.ca_file().c_str());
            curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, download_bench_discard);
            curl_easy_setopt(handle, CURLOPT_WRITEDATA, &received);
            if (curl_easy_perform(handle) == CURLE_OK) {
                ++fetched;
            }
            curl_easy_cleanup(handle);
        }
    }
    state.counters["hours"] = static_cast<double>(urls.size());
    state.counters["hours_per_second"] = benchmark::Counter(static_cast<double>(fetched), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(received);
}
BENCHMARK(BM_PlainSequentialClient200Hours)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
