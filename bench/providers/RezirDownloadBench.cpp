// The Rezir backend: decoding delta-encoded tick answers (aim at least 5 M
// ticks/s) beside parsing the same bodies as JSON alone (the floor every
// answer pays first), and a whole 240-hour download from the loopback Rezir
// fake through the shared pipeline: wall time and peak resident memory, which
// stays near a few decoded hours plus the staging because at most four hours
// are in flight and each is staged as soon as its predecessors are in.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "core/Json.hpp"
#include "providers/rezir_downloader/RezirDownloader.hpp"
#include "providers/support/RezirTestServer.hpp"
#include "storage/DatasetSourceCoordinator.hpp"

namespace {

using namespace tav;
using namespace tav::providers;
using namespace std::chrono;

double rezir_download_peak_rss_megabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

//! One hour of `count` ticks from `start_ms`, as the service sends it.
std::string hour_body(long long start_ms, int count) {
    std::vector<testing::RezirTestTick> ticks;
    ticks.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double bid = 1.1 + 0.00001 * (i % 37);
        ticks.push_back({start_ms + static_cast<long long>(i) * 3'600'000 / count, bid, bid + 0.00002 * (1 + i % 3),
                         1500000.0 + i % 11, 750000.0});
    }
    return testing::encode_rezir_ticks(ticks);
}

constexpr long long FIRST_HOUR_MS = 1'704'700'800'000;  // Monday 2024-01-08 00:00 UTC

void BM_RezirDecodeTicks(benchmark::State& state) {
    const int ticks = static_cast<int>(state.range(0));
    const auto payload = core::parse_json(hour_body(FIRST_HOUR_MS, ticks));
    const rezir::ResponseDecoder decoder;
    for (auto _ : state) {
        auto table = decoder.decode_ticks(payload);
        benchmark::DoNotOptimize(table.bid.data());
    }
    state.SetItemsProcessed(state.iterations() * ticks);
}
BENCHMARK(BM_RezirDecodeTicks)->Arg(3600)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_RezirParseJsonFloor(benchmark::State& state) {
    const int ticks = static_cast<int>(state.range(0));
    const auto body = hour_body(FIRST_HOUR_MS, ticks);
    for (auto _ : state) {
        auto payload = core::parse_json(body);
        benchmark::DoNotOptimize(payload.size());
    }
    state.SetItemsProcessed(state.iterations() * ticks);
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(body.size()));
}
BENCHMARK(BM_RezirParseJsonFloor)->Arg(3600)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_RezirLoopbackDownload(benchmark::State& state) {
    testing::RezirTestServer server;
    const int ticks_per_hour = static_cast<int>(state.range(0));
    server.fallback([ticks_per_hour](const std::string& path) -> std::optional<testing::RezirScriptedAnswer> {
        // "/ticks/EUR-USD/y/m/d/h": every hour of the range has ticks.
        int y = 0;
        unsigned m = 0;
        unsigned d = 0;
        int h = 0;
        if (std::sscanf(path.c_str(), "/ticks/EUR-USD/%d/%u/%u/%d", &y, &m, &d, &h) != 4) {
            return std::nullopt;
        }
        const auto hour = sys_days{year{y} / month{m} / day{d}} + hours{h};
        return testing::RezirScriptedAnswer{
            200, hour_body(duration_cast<milliseconds>(hour.time_since_epoch()).count(), ticks_per_hour)};
    });
    server.start();
    const auto folder = std::filesystem::temp_directory_path() / "tav_rezir_download_bench";
    storage::DatasetSourceCoordinator coordinator;
    rezir::RezirDownloaderSettings settings;
    auto& d = settings.downloader;
    d.tick_folder = folder / "Tick";
    d.candle_folder = folder / "Candle";
    d.logs_folder = folder / "Logs";
    d.ca_file = server.ca_file();
    d.print = [](std::string_view) {};
    d.environment = [](const std::string&) { return std::optional<std::string>{}; };
    d.utc_now = [] { return core::UtcTimeNs{milliseconds{FIRST_HOUR_MS} + days{60}}; };
    d.coordinator = &coordinator;
    settings.base_url = server.base_url();
    settings.requests_per_second = 0.0;  // unpaced: the figure is the backend's own cost, not the 4 rps pacing
    const double rss_before = rezir_download_peak_rss_megabytes();
    long long hours_fetched = 0;
    for (auto _ : state) {
        rezir::RezirDownloader downloader(settings);
        // Sunday 22:00 to the Friday close twelve days later: two trading weeks, 240 open hours.
        const auto start = core::UtcTimeNs{milliseconds{FIRST_HOUR_MS}} - hours{2};
        const auto end = core::UtcTimeNs{milliseconds{FIRST_HOUR_MS}} + days{11} + hours{21} + minutes{59};
        auto candles = downloader.download("EURUSD", "H1", start, end, false);
        benchmark::DoNotOptimize(candles.size());
        hours_fetched = downloader.counters().stat("requests_completed");
    }
    state.counters["hours"] = static_cast<double>(hours_fetched);
    state.counters["peak_rss_growth_MB"] = rezir_download_peak_rss_megabytes() - rss_before;
    state.counters["peak_rss_MB"] = rezir_download_peak_rss_megabytes();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_RezirLoopbackDownload)->Arg(3600)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
