// Candle rows loaded per second by DataManager::load_csv from a one-million-row
// M1 file, in the two time shapes exports use most: ISO date-time text and
// epoch seconds. bench/reference/candle_csv_pandas.py writes the same file and
// times pandas read_csv with date parsing as the reference.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/IsoTime.hpp"
#include "storage/DataManager.hpp"

namespace {

namespace fs = std::filesystem;

constexpr long long ROWS = 1'000'000;
constexpr long long FIRST_MINUTE = 28'401'120;  // 2024-01-01T00:00:00 in minutes since 1970

//! The file the pandas reference writes too: one line per minute, five-digit prices.
fs::path candle_file(bool epoch_seconds) {
    const fs::path path = fs::temp_directory_path() / ("tav-candle-bench-" + std::to_string(::getpid()) +
                                                     (epoch_seconds ? "-epoch.csv" : "-iso.csv"));
    if (fs::exists(path)) {
        return path;
    }
    std::ofstream out(path, std::ios::binary);
    out << "time,open,high,low,close,volume\n";
    char line[128];
    for (long long i = 0; i < ROWS; ++i) {
        const long long seconds = (FIRST_MINUTE + i) * 60;
        const double open = 1.1 + static_cast<double>(i % 1000) * 1e-5;
        const int volume = static_cast<int>(i % 97);
        if (epoch_seconds) {
            std::snprintf(line, sizeof line, "%lld,%.5f,%.5f,%.5f,%.5f,%d\n", seconds, open, open + 2e-4, open - 2e-4,
                          open + 1e-4, volume);
        } else {
            char time[tav::core::ISO_TEXT_CAPACITY];
            const std::size_t n = tav::core::write_iso_naive(
                time, tav::core::LocalTime{std::chrono::seconds{seconds}}, tav::core::IsoPrecision::SECONDS, ' ');
            std::snprintf(line, sizeof line, "%.*s,%.5f,%.5f,%.5f,%.5f,%d\n", static_cast<int>(n), time, open,
                          open + 2e-4, open - 2e-4, open + 1e-4, volume);
        }
        out << line;
    }
    return path;
}

void load_rows(benchmark::State& state, bool epoch_seconds) {
    const fs::path path = candle_file(epoch_seconds);
    tav::storage::DataManager manager;
    for (auto _ : state) {
        const auto& series = manager.load_csv(path);
        benchmark::DoNotOptimize(series.size());
    }
    if (manager.source_df.size() != static_cast<std::size_t>(ROWS) || manager.source_timeframe != "M1") {
        state.SkipWithError("the benchmark file did not load whole");
    }
    state.SetItemsProcessed(state.iterations() * ROWS);
    std::error_code ec;
    fs::remove(path, ec);
}

void BM_CandleCsvLoadIsoText(benchmark::State& state) { load_rows(state, false); }
void BM_CandleCsvLoadEpochSeconds(benchmark::State& state) { load_rows(state, true); }

BENCHMARK(BM_CandleCsvLoadIsoText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CandleCsvLoadEpochSeconds)->Unit(benchmark::kMillisecond);

}  // namespace
