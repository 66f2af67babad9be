// A whole 200-hour Dukascopy download from the loopback datafeed (4 workers,
// keep-alive connections, decoding and staging while hours arrive, then the
// published tick file and candles) beside a plain sequential client that
// fetches the same hour files one after the other, each over a fresh
// connection as curl in a loop does. Aims: at least 3x the plain client's
// hours per second, and a download holding at most 2x one hour's decoded
// ticks per worker.
//
// The downloader paces its requests (at least 15 ms plus up to 25 ms of
// jitter between request starts, whatever the number of workers), so against
// a loopback server that answers at once a plain client, which never waits,
// is faster. A real datafeed answers each hour after the round trip and its
// own serving time, 100 to 200 ms from a desk far from its servers; the
// delayed variants serve every hour that much later, and there the workers'
// overlapping requests are what count. Both clients run against the same
// server and delay in the same benchmark.
//
// What a download holds is measured on the heap bytes held through operator
// new (every thread, the loopback server's included) beyond those held
// before it, and set per worker beside one hour's decoded ticks: the tick
// count of an hour times the decoded record, the seven 8-byte columns of
// HourTickTable (time, bid, ask, mid, volume, bid and ask volume).
// - peak_held_bytes_per_worker: the whole download's peak, the candles it
//   returns left out. It includes the run's own records, which grow with the
//   hours and not with their ticks: the hour benchmarks, the request log, the
//   runtime timeline of its first 300 s and the benchmark summary built from
//   them at the end (run_record_bytes_per_hour).
// - ticks_held_per_worker_in_decoded_hours: what the ticks cost, the aim's
//   figure. The peak is read and reset at every progress report; while hours
//   arrive, the records of the hours done by the report before are taken off
//   (they only grow), and during the publication those of all hours. In
//   flight are the hour files being fetched, decompressed hours waiting for
//   an earlier one, the hour being decoded and the staging and chunk buffers.
#include <benchmark/benchmark.h>

#include <chrono>
#include <algorithm>
#include <filesystem>
#include <mutex>

#include <curl/curl.h>
#include <fmt/format.h>

#include "../support/HeapInUse.hpp"
#include "../support/PeakResidentMemory.hpp"
#include "providers/dukascopy_downloader/DukascopyDownloader.hpp"
#include "providers/support/Bi5Encoder.hpp"
#include "providers/support/TlsTestServer.hpp"
#include "storage/DatasetSourceCoordinator.hpp"

namespace {

using namespace tav;
using namespace tav::providers;
using namespace std::chrono;

constexpr int WORKERS = 4;
//! Bytes of one decoded tick: seven 8-byte columns.
constexpr double DECODED_TICK_BYTES = 7.0 * 8.0;
//! Bytes of one returned candle: time, open, high, low, close and volume.
constexpr double CANDLE_BYTES = 6.0 * 8.0;

//! The loopback datafeed serving every hour from Monday 8 January 2024 00:00
//! for two weeks, `ticks` ticks an hour spread over it, each answer sent
//! `delay_ms` after the request; the download asks only for the open ones.
struct DownloadBenchFeed {
    DownloadBenchFeed(std::uint32_t ticks, int delay_ms) : ticks_per_hour(ticks) {
        std::vector<testing::Bi5Record> records;
        for (std::uint32_t i = 0; i < ticks; ++i) {
            const auto offset = static_cast<std::uint32_t>(std::uint64_t{i} * 3'600'000U / ticks);
            records.push_back({offset, 108503U + i % 7U, 108500U + i % 5U, 1.5F, 0.75F});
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
                          {{200, body, delay_ms, false}});
        }
        server.start();
    }
    ~DownloadBenchFeed() { server.stop(); }

    testing::DatafeedTestServer server;
    std::uint32_t ticks_per_hour;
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

dukascopy::DukascopyDownloaderSettings download_bench_settings(const DownloadBenchFeed& feed,
                                                               const std::filesystem::path& folder,
                                                               storage::DatasetSourceCoordinator& coordinator) {
    dukascopy::DukascopyDownloaderSettings settings;
    settings.tick_folder = folder / "Tick";
    settings.candle_folder = folder / "Candle";
    settings.logs_folder = folder / "Logs";
    settings.worker_count = WORKERS;
    settings.base_url = feed.server.base_url() + "/datafeed";
    settings.ca_file = feed.server.ca_file();
    settings.print = [](std::string_view) {};
    settings.environment = [](const std::string& name) -> std::optional<std::string> {
        if (name == "TAVRELLO_DISABLE_LEGACY_DOWNLOAD_TRACE") return "1";
        return std::nullopt;
    };
    settings.utc_now = [] { return core::UtcTimeNs{sys_days{year{2024} / 2 / 1}.time_since_epoch()}; };
    settings.coordinator = &coordinator;
    return settings;
}

//! What one download took and held.
struct DownloadRun {
    double seconds = 0.0;
    long long hours = 0;
    double held_bytes = 0.0;        //!< the whole peak, the returned candles left out
    double tick_held_bytes = 0.0;   //!< the peak of what the ticks hold
    double record_bytes_per_hour = 0.0;
    double resident_growth_bytes = 0.0;
};

//! Reads the heap peak at each progress report of one download (see the top).
class HeldBytesProbe {
public:
    HeldBytesProbe(std::size_t before, double spare_table_bytes)
        : before_(static_cast<double>(before)), spare_(spare_table_bytes) {}

    void report(const core::Json& payload) {
        std::lock_guard lock(mutex_);
        const std::string stage = payload.value("stage", std::string());
        const double peak = static_cast<double>(bench::heap_peak_bytes()) - before_;
        whole_ = std::max(whole_, peak);
        const double in_use = static_cast<double>(bench::reset_heap_peak()) - before_;
        if (published_) {
            return;  // the summary of the run's records comes next
        }
        if (publishing_) {
            publication_peak_ = std::max(publication_peak_, peak);
            published_ = stage == "writing_vaza";
            return;
        }
        fetch_samples_.emplace_back(peak, hours_done_);
        if (stage == "finalizing") {
            // Every hour is in: what is held now is the records, and the table kept for decoding.
            publishing_ = true;
            records_ = std::max(0.0, in_use - spare_);
            hours_at_end_ = std::max(1.0, payload.value("completed", 1.0));
        }
        hours_done_ = std::max(hours_done_, payload.value("completed", 0.0));
    }

    //! Closes the run, once the download has returned `candle_bytes` of candles.
    void finish(DownloadRun& run, double candle_bytes) {
        std::lock_guard lock(mutex_);
        const double peak = static_cast<double>(bench::heap_peak_bytes()) - before_;
        whole_ = std::max(whole_, peak);
        run.held_bytes = whole_ - candle_bytes;
        const double per_hour = records_ / hours_at_end_;
        double ticks = 0.0;
        for (const auto& [sample_peak, done] : fetch_samples_) {
            ticks = std::max(ticks, sample_peak - per_hour * done);
        }
        // The publication ends with the candles read back from their file.
        ticks = std::max(ticks, publication_peak_ - records_ - candle_bytes);
        run.tick_held_bytes = ticks;
        run.record_bytes_per_hour = per_hour;
    }

private:
    std::mutex mutex_;
    double before_;
    double spare_;
    double whole_ = 0.0;
    bool publishing_ = false;
    bool published_ = false;
    double hours_done_ = 0.0;
    std::vector<std::pair<double, double>> fetch_samples_;
    double records_ = 0.0;
    double hours_at_end_ = 1.0;
    double publication_peak_ = 0.0;
};

DownloadRun download_200_hours(const DownloadBenchFeed& feed, const dukascopy::DukascopyDownloaderSettings& settings,
                               const std::filesystem::path& folder) {
    std::filesystem::remove_all(folder);
    const auto [start, end] = download_bench_range();
    const std::size_t asked_before = feed.server.requests().size();
    DownloadRun run;
    {
        dukascopy::DukascopyDownloader downloader(settings);
        bench::reset_peak_resident();
        const double resident_floor = bench::peak_resident_bytes();
        HeldBytesProbe probe(bench::reset_heap_peak(), feed.ticks_per_hour * DECODED_TICK_BYTES);
        const auto started = steady_clock::now();
        const auto candles = downloader.download("EURUSD", "M1", start, end, false,
                                                 [&](const core::Json& payload) { probe.report(payload); });
        run.seconds = duration<double>(steady_clock::now() - started).count();
        probe.finish(run, static_cast<double>(candles.size()) * CANDLE_BYTES);
        run.resident_growth_bytes = bench::peak_resident_bytes() - resident_floor;
        benchmark::DoNotOptimize(candles.size());
    }
    run.hours = static_cast<long long>(feed.server.requests().size() - asked_before);
    std::filesystem::remove_all(folder);
    return run;
}

void report_memory(benchmark::State& state, const DownloadBenchFeed& feed, const DownloadRun& most) {
    const double one_hour = feed.ticks_per_hour * DECODED_TICK_BYTES;
    state.counters["one_hour_decoded_bytes"] = one_hour;
    state.counters["peak_held_bytes_per_worker"] = most.held_bytes / WORKERS;
    state.counters["held_per_worker_in_decoded_hours"] = most.held_bytes / WORKERS / one_hour;
    // The aim: at most 2.
    state.counters["ticks_held_per_worker_in_decoded_hours"] = most.tick_held_bytes / WORKERS / one_hour;
    state.counters["run_record_bytes_per_hour"] = most.record_bytes_per_hour;
    state.counters["peak_rss_growth_mb"] = most.resident_growth_bytes / (1024.0 * 1024.0);
    state.counters["hour_file_bytes"] = static_cast<double>(feed.body.size());
}

//! The largest of each memory figure over the runs.
void keep_most(DownloadRun& most, const DownloadRun& run) {
    most.held_bytes = std::max(most.held_bytes, run.held_bytes);
    most.tick_held_bytes = std::max(most.tick_held_bytes, run.tick_held_bytes);
    most.record_bytes_per_hour = std::max(most.record_bytes_per_hour, run.record_bytes_per_hour);
    most.resident_growth_bytes = std::max(most.resident_growth_bytes, run.resident_growth_bytes);
}

//! The planned hours' addresses, as the download forms them.
std::vector<std::string> download_bench_urls(const DownloadBenchFeed& feed) {
    std::vector<std::string> urls;
    const auto folder = std::filesystem::temp_directory_path() / "tav_dukascopy_plain_bench";
    storage::DatasetSourceCoordinator coordinator;
    dukascopy::DukascopyDownloader downloader(download_bench_settings(feed, folder, coordinator));
    const auto [start, end] = download_bench_range();
    for (const auto hour : dukascopy::hour_range(start, end)) {
        const auto at = core::to_utc_time(hour);
        if (!downloader.instrument_registry().is_expected_market_closed_hour("EURUSD", at)) {
            urls.push_back(downloader.url("EURUSD", at));
        }
    }
    std::filesystem::remove_all(folder);
    return urls;
}

std::size_t download_bench_discard(char*, std::size_t size, std::size_t count, void* received) {
    *static_cast<long long*>(received) += static_cast<long long>(size * count);
    return size * count;
}

//! Fetches every address in turn, each over a fresh connection; returns the hours fetched.
long long plain_sequential_fetch(const std::vector<std::string>& urls, const std::string& ca_file, long long& received) {
    long long fetched = 0;
    for (const std::string& url : urls) {
        CURL* handle = curl_easy_init();
        curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
        curl_easy_setopt(handle, CURLOPT_CAINFO, ca_file.c_str());
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, download_bench_discard);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &received);
        if (curl_easy_perform(handle) == CURLE_OK) {
            ++fetched;
        }
        curl_easy_cleanup(handle);
    }
    return fetched;
}

//! Argument: ticks per hour (3,600 is a quiet hour, 10,000 a busy one); the server answers at once.
void BM_DukascopyDownload200Hours(benchmark::State& state) {
    DownloadBenchFeed feed(static_cast<std::uint32_t>(state.range(0)), 0);
    const auto folder = std::filesystem::temp_directory_path() / "tav_dukascopy_download_bench";
    storage::DatasetSourceCoordinator coordinator;
    const auto settings = download_bench_settings(feed, folder, coordinator);
    long long hours_fetched = 0;
    DownloadRun most;
    for (auto _ : state) {
        const auto run = download_200_hours(feed, settings, folder);
        state.SetIterationTime(run.seconds);
        hours_fetched += run.hours;
        keep_most(most, run);
    }
    state.counters["hours"] = static_cast<double>(hours_fetched) / static_cast<double>(state.iterations());
    state.counters["hours_per_second"] = benchmark::Counter(static_cast<double>(hours_fetched), benchmark::Counter::kIsRate);
    report_memory(state, feed, most);
}
BENCHMARK(BM_DukascopyDownload200Hours)
    ->Arg(3600)
    ->Arg(10000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

void BM_PlainSequentialClient200Hours(benchmark::State& state) {
    DownloadBenchFeed feed(3600, 0);
    const auto urls = download_bench_urls(feed);
    long long received = 0;
    long long fetched = 0;
    for (auto _ : state) {
        fetched += plain_sequential_fetch(urls, feed.server.ca_file(), received);
    }
    state.counters["hours"] = static_cast<double>(urls.size());
    state.counters["hours_per_second"] = benchmark::Counter(static_cast<double>(fetched), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(received);
}
BENCHMARK(BM_PlainSequentialClient200Hours)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

//! Argument: the server's delay before each answer, in milliseconds. Each
//! iteration fetches the 200 hours with the plain client, then downloads
//! them (3,600 ticks an hour); the time is the download's.
void BM_DownloadBesidePlainClient200Hours(benchmark::State& state) {
    DownloadBenchFeed feed(3600, static_cast<int>(state.range(0)));
    const auto urls = download_bench_urls(feed);
    const auto folder = std::filesystem::temp_directory_path() / "tav_dukascopy_download_bench";
    storage::DatasetSourceCoordinator coordinator;
    const auto settings = download_bench_settings(feed, folder, coordinator);
    long long received = 0;
    long long plain_hours = 0;
    double plain_seconds = 0.0;
    long long download_hours = 0;
    double download_seconds = 0.0;
    DownloadRun most;
    for (auto _ : state) {
        const auto started = steady_clock::now();
        plain_hours += plain_sequential_fetch(urls, feed.server.ca_file(), received);
        plain_seconds += duration<double>(steady_clock::now() - started).count();
        const auto run = download_200_hours(feed, settings, folder);
        state.SetIterationTime(run.seconds);
        download_hours += run.hours;
        download_seconds += run.seconds;
        keep_most(most, run);
    }
    const double download_rate = static_cast<double>(download_hours) / download_seconds;
    const double plain_rate = static_cast<double>(plain_hours) / plain_seconds;
    state.counters["hours_per_second"] = download_rate;
    state.counters["plain_hours_per_second"] = plain_rate;
    // The aim: at least 3.
    state.counters["speed_ratio"] = download_rate / plain_rate;
    report_memory(state, feed, most);
}
BENCHMARK(BM_DownloadBesidePlainClient200Hours)
    ->Arg(0)
    ->Arg(100)
    ->Arg(200)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace
