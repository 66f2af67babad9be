// Finalising a staged download into its published outputs, beside the bare
// container writer and validator writing the same ticks straight from memory.
//
// The named case is 30 M ticks (about a year of EURUSD: 6000 hours of 5000
// ticks); the tick count is the benchmark's argument, so a smaller run is one
// --benchmark_filter away. Needs about 3 GB of free space in the temporary
// folder for the 30 M case (staging files, the tick file and the candles).
//
// Counters: ticks_per_second, and the growth of the peak resident memory
// during the measured part as a multiple of one staging batch in memory
// (64 hours of the decoded table, 7 columns of 8 bytes); the aim is <= 1.1.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/Cancellation.hpp"
#include "providers/dukascopy_downloader/DownloadRange.hpp"
#include "providers/dukascopy_downloader/MarketClosedHours.hpp"
#include "providers/dukascopy_downloader/StreamingTickStore.hpp"
#include "providers/dukascopy_downloader/TickFinalization.hpp"
#include "storage/DatasetSourceCoordinator.hpp"
#include "storage/ovt_binary_storage.hpp"

namespace {

using namespace tav;
using namespace tav::providers::dukascopy;
using namespace std::chrono;

constexpr long long TICKS_PER_HOUR = 5000;
constexpr double BYTES_PER_ROW = 7 * 8;
const core::UtcTimeNs START{sys_days{year{2024} / 1 / 1}.time_since_epoch()};

HourTickTable hour_table(long long hour, long long ticks) {
    HourTickTable t;
    t.frame.volume.emplace();
    t.frame.bid_volume.emplace();
    t.frame.ask_volume.emplace();
    t.reserve(static_cast<std::size_t>(ticks));
    const auto hour_start = START + hours{hour};
    const auto step = nanoseconds{3'600'000'000'000LL / ticks};
    for (long long i = 0; i < ticks; ++i) {
        const double bid = 1.08 + 0.001 * std::sin(static_cast<double>(hour * ticks + i) * 1e-4);
        t.frame.time.push_back(hour_start + step * i);
        t.frame.bid.push_back(bid);
        t.frame.ask.push_back(bid + 0.00002);
        t.mid.push_back(bid + 0.00001);
        t.frame.bid_volume->push_back(1.5);
        t.frame.ask_volume->push_back(2.5);
        t.frame.volume->push_back(4.0);
    }
    return t;
}

long long proc_status_kb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0) {
            return std::stoll(line.substr(std::string(key).size()));
        }
    }
    return 0;
}

//! Makes the kernel's peak-resident figure start again from the current size.
void reset_peak_rss() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct Folder {
    std::filesystem::path path;
    explicit Folder(const std::string& name) : path(std::filesystem::temp_directory_path() / name) {
        std::filesystem::remove_all(path);
    }
    ~Folder() { std::filesystem::remove_all(path); }
};

//! The two cases, each run once: 3 M ticks for a quick look and the named 30 M.
void tick_counts(benchmark::internal::Benchmark* b) {
    b->ArgName("ticks")->Arg(3'000'000)->Arg(30'000'000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
}

void report(benchmark::State& state, long long ticks, long long published, double seconds, long long rss_before_kb) {
    if (published != ticks) {
        state.SkipWithError("the published tick count differs");
    }
    const double batch_bytes = static_cast<double>(StreamingTickStore::BATCH_SIZE * TICKS_PER_HOUR) * BYTES_PER_ROW;
    const double growth = static_cast<double>(proc_status_kb("VmHWM:") - rss_before_kb) * 1024.0;
    state.counters["ticks_per_second"] = static_cast<double>(ticks) / seconds;
    state.counters["peak_rss_growth_MB"] = growth / 1e6;
    state.counters["batch_MB"] = batch_bytes / 1e6;
    state.counters["peak_growth_per_batch"] = growth / batch_bytes;
}

void BM_FinalizeStagedTicks(benchmark::State& state) {
    const long long ticks = state.range(0);
    const long long hour_count = ticks / TICKS_PER_HOUR;
    const Folder folder("tav_finalization_bench");
    DatafeedInstruments instruments;
    storage::DatasetSourceCoordinator coordinator;
    for (auto _ : state) {
        state.PauseTiming();
        StreamingTickStore store;
        for (long long h = 0; h < hour_count; ++h) {
            store.append(hour_table(h, TICKS_PER_HOUR));
        }
        FinalizationRequest request;
        request.symbol = "EURUSD";
        request.input_symbol = "EURUSD";
        request.timeframe = "M1";
        request.start = START;
        request.end = START + hours{hour_count} - nanoseconds{1};
        request.coverage_segments = {{request.start, request.end}};
        request.tick_folder = folder.path / "Tick";
        request.candle_folder = folder.path / "Candle";
        request.instrument_metadata = instruments.instrument_specification("EURUSD").vaza_metadata();
        request.price_precision = 4;
        request.coordinator = &coordinator;
        const core::NeverCancelled never;
        reset_peak_rss();
        const long long rss_before = proc_status_kb("VmRSS:");
        state.ResumeTiming();

        const auto started = steady_clock::now();
        const auto result = finalize_staged_ticks(store, request, never);
        const double seconds = duration<double>(steady_clock::now() - started).count();

        state.PauseTiming();
        report(state, ticks, result.validation ? result.validation->actual_tick_count : 0, seconds, rss_before);
        store.close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FinalizeStagedTicks)->Apply(tick_counts);

// The floor: the same ticks, one staging batch at a time from memory, through
// the container's own publication (writer, full validation, commit).
void BM_PublishVazaFromMemory(benchmark::State& state) {
    const long long ticks = state.range(0);
    const long long hour_count = ticks / TICKS_PER_HOUR;
    const long long batch_hours = static_cast<long long>(StreamingTickStore::BATCH_SIZE);
    const Folder folder("tav_publish_vaza_bench");
    storage::DatasetSourceCoordinator coordinator;
    for (auto _ : state) {
        state.PauseTiming();
        HourTickTable batch;
        for (long long h = 0; h < batch_hours; ++h) {
            batch.append(hour_table(h, TICKS_PER_HOUR));
        }
        core::Json metadata{{"symbol", "EURUSD"},
                            {"provider", "Dukascopy"},
                            {"timeframe", "Tick"},
                            {"start_timestamp", iso_text_ns(START, false)},
                            {"end_timestamp", iso_text_ns(START + hours{hour_count} - nanoseconds{1}, false)},
                            {"total_tick_count", ticks}};
        storage::VAZAPublishOptions options;
        options.expected_symbol = "EURUSD";
        options.expected_provider = "Dukascopy";
        options.coordinator = &coordinator;
        reset_peak_rss();
        const long long rss_before = proc_status_kb("VmRSS:");
        state.ResumeTiming();

        const auto started = steady_clock::now();
        const auto publication = storage::publish_vaza(
            folder.path / "EURUSD_ticks.vaza", metadata,
            [&](storage::OVTBinaryWriter& writer) {
                for (long long first = 0; first < hour_count; first += batch_hours) {
                    const auto shift = hours{first};
                    for (auto& t : batch.frame.time) {
                        t += shift;
                    }
                    if (hour_count - first >= batch_hours) {
                        writer.write_dataframe(batch.frame);
                    } else {
                        auto last = batch.frame;  // the last, shorter batch
                        const auto rows = static_cast<std::size_t>((hour_count - first) * TICKS_PER_HOUR);
                        last.time.resize(rows);
                        last.bid.resize(rows);
                        last.ask.resize(rows);
                        last.volume->resize(rows);
                        last.bid_volume->resize(rows);
                        last.ask_volume->resize(rows);
                        writer.write_dataframe(last);
                    }
                    for (auto& t : batch.frame.time) {
                        t -= shift;
                    }
                }
            },
            options);
        const double seconds = duration<double>(steady_clock::now() - started).count();

        state.PauseTiming();
        report(state, ticks, publication.summary.actual_tick_count, seconds, rss_before);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PublishVazaFromMemory)->Apply(tick_counts);

}  // namespace
