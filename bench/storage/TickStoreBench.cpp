// Tick CSV rows loaded per second by TickStore::load_csv (memory-mapped,
// column subset, no allocation per row), and rows per second through the
// day-chunk import, over one million generated EURUSD ticks.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "storage/TickStore.hpp"

namespace {

namespace fs = std::filesystem;
using tav::storage::TickStore;

constexpr long long TICK_STORE_BENCH_ROWS = 1'000'000;

//! A tick CSV with an extra column the loader must skip; written once per process.
const fs::path& sample_csv() {
    static const fs::path path = [] {
        const fs::path folder = fs::temp_directory_path() / ("tav-tick-bench-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        static const fs::path to_remove = folder;
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(to_remove, ignored);
        });
        const fs::path file = folder / "eurusd_ticks.csv";
        std::ofstream out(file, std::ios::binary);
        out << "time,bid,ask,flags,bid_volume,ask_volume\n";
        char line[128];
        for (long long i = 0; i < TICK_STORE_BENCH_ROWS; ++i) {
            const long long ms = i * 250;  // four ticks a second: about three days
            const long long seconds = ms / 1000;
            const double bid = 1.08 + static_cast<double>(i % 500) * 1e-5;
            const int day = 1 + static_cast<int>(seconds / 86400);
            std::snprintf(line, sizeof(line), "2024-01-%02d %02lld:%02lld:%02lld.%03lld,%.5f,%.5f,0,%.2f,%.2f\n", day,
                          (seconds / 3600) % 24, (seconds / 60) % 60, seconds % 60, ms % 1000, bid, bid + 0.00012,
                          1.5, 2.25);
            out << line;
        }
        return file;
    }();
    return path;
}

void BM_TickCsvLoad(benchmark::State& state) {
    const fs::path& csv = sample_csv();
    for (auto _ : state) {
        TickStore store;
        benchmark::DoNotOptimize(store.load_csv(csv).size());
    }
    state.counters["rows_per_s"] =
        benchmark::Counter(static_cast<double>(TICK_STORE_BENCH_ROWS) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    state.counters["bytes_per_s"] = benchmark::Counter(
        static_cast<double>(fs::file_size(csv)) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TickCsvLoad)->Unit(benchmark::kMillisecond);

void BM_TickCsvImportToChunks(benchmark::State& state) {
    const fs::path& csv = sample_csv();
    const fs::path root = csv.parent_path() / "Chunks";
    for (auto _ : state) {
        benchmark::DoNotOptimize(TickStore::import_csv_to_chunks(csv, "EURUSD", "local_csv", 500'000, root));
    }
    state.counters["rows_per_s"] =
        benchmark::Counter(static_cast<double>(TICK_STORE_BENCH_ROWS) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TickCsvImportToChunks)->Unit(benchmark::kMillisecond);

}  // namespace
