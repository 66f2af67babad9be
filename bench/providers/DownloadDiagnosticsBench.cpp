// Staging spill rate against a plain write and read of the same bytes in the
// same temporary folder, and the run summary over many hour records.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "providers/dukascopy_downloader/BenchmarkSummary.hpp"
#include "providers/dukascopy_downloader/StreamingTickStore.hpp"

namespace {

using namespace tav::providers::dukascopy;

constexpr int HOURS = 64;
constexpr int TICKS_PER_HOUR = 5000;
constexpr std::size_t BYTES_PER_ROW = 7 * 8;

HourTickTable hour_table(int hour) {
    HourTickTable t;
    t.frame.volume.emplace();
    t.frame.bid_volume.emplace();
    t.frame.ask_volume.emplace();
    t.reserve(TICKS_PER_HOUR);
    for (int i = 0; i < TICKS_PER_HOUR; ++i) {
        t.frame.time.push_back(tav::core::UtcTimeNs{std::chrono::hours(hour) + std::chrono::milliseconds(i * 700)});
        t.frame.bid.push_back(1.08 + i * 1e-6);
        t.frame.ask.push_back(1.08002 + i * 1e-6);
        t.mid.push_back(1.08001 + i * 1e-6);
        t.frame.bid_volume->push_back(1.5);
        t.frame.ask_volume->push_back(2.5);
        t.frame.volume->push_back(4.0);
    }
    return t;
}

void BM_StagingSpillWriteAndRead(benchmark::State& state) {
    std::vector<HourTickTable> hours;
    for (int h = 0; h < HOURS; ++h) {
        hours.push_back(hour_table(h));
    }
    std::size_t rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto copies = hours;  // a downloader hands over each parsed hour it no longer needs
        state.ResumeTiming();
        StreamingTickStore store;
        for (auto& h : copies) {
            store.append(std::move(h));
        }
        store.iter_dataframes([&](const HourTickTable& t) { rows += t.size(); });
        store.close();
    }
    benchmark::DoNotOptimize(rows);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * HOURS * TICKS_PER_HOUR * BYTES_PER_ROW * 2);
}
BENCHMARK(BM_StagingSpillWriteAndRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// The disk floor: the same bytes written and read back in one piece.
void BM_PlainWriteAndReadFloor(benchmark::State& state) {
    const std::size_t bytes = static_cast<std::size_t>(HOURS) * TICKS_PER_HOUR * BYTES_PER_ROW;
    std::vector<char> data(bytes, 'x');
    std::vector<char> back(bytes);
    const auto path = std::filesystem::temp_directory_path() / "dukascopy_ticks_floor.bin";
    for (auto _ : state) {
        std::FILE* out = std::fopen(path.c_str(), "wb");
        std::fwrite(data.data(), 1, bytes, out);
        std::fclose(out);
        std::FILE* in = std::fopen(path.c_str(), "rb");
        benchmark::DoNotOptimize(std::fread(back.data(), 1, bytes, in));
        std::fclose(in);
        std::filesystem::remove(path);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes * 2));
}
BENCHMARK(BM_PlainWriteAndReadFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BenchmarkSummary200kHours(benchmark::State& state) {
    BenchmarkSummaryInput in;
    in.worker_count = 4;
    in.elapsed_seconds = 3600.0;
    in.hours.resize(200'000);
    for (std::size_t i = 0; i < in.hours.size(); ++i) {
        auto& h = in.hours[i];
        h.hour_start = tav::core::UtcTime{std::chrono::hours(static_cast<long>(i))};
        h.status = i % 10 == 0 ? "missing" : "success";
        h.total_seconds = 0.1 + static_cast<double>((i * 7919) % 1000) / 1000.0;
        h.download_seconds = 0.05;
        h.connection_seconds = 0.01;
        h.first_byte_seconds = 0.02;
        h.tick_count = 3000;
        h.parse_seconds = 0.002;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(build_benchmark_summary(in));
    }
}
BENCHMARK(BM_BenchmarkSummary200kHours)->Unit(benchmark::kMillisecond);

}  // namespace
