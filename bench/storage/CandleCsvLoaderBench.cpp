// Candle rows loaded per second by DataManager::load_csv from M1 files in the
// time shapes exports use most: ISO date-time text and epoch seconds (one
// million rows each), ISO text with a "+00:00" offset (200k rows) and compact
// "YYYYMMDD HHMMSS" text (one million rows). bench/reference/candle_csv_pandas.py
// writes the same text shapes and times pandas read_csv with date parsing as
// the reference. The peak resident memory of the first load (into an empty
// loader) is reported beside the file's size: in total and above what the
// process held before it.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "../support/PeakResidentMemory.hpp"
#include "core/IsoTime.hpp"
#include "storage/DataManager.hpp"

namespace {

namespace fs = std::filesystem;

constexpr long long ROWS = 1'000'000;
constexpr long long OFFSET_ROWS = 200'000;
constexpr long long FIRST_MINUTE = 28'401'120;  // 2024-01-01T00:00:00 in minutes since 1970

enum class TimeShape { ISO, EPOCH, ISO_OFFSET, COMPACT };

long long rows_of(TimeShape shape) { return shape == TimeShape::ISO_OFFSET ? OFFSET_ROWS : ROWS; }

const char* suffix_of(TimeShape shape) {
    switch (shape) {
        case TimeShape::ISO: return "-iso.csv";
        case TimeShape::EPOCH: return "-epoch.csv";
        case TimeShape::ISO_OFFSET: return "-offset.csv";
        case TimeShape::COMPACT: return "-compact.csv";
    }
    return ".csv";
}

//! The file the pandas reference writes too: one line per minute, five-digit prices.
fs::path candle_file(TimeShape shape) {
    const fs::path path = fs::temp_directory_path() / ("tav-candle-bench-" + std::to_string(::getpid()) +
                                                     suffix_of(shape));
    if (fs::exists(path)) {
        return path;
    }
    std::ofstream out(path, std::ios::binary);
    out << "time,open,high,low,close,volume\n";
    char line[128];
    const long long rows = rows_of(shape);
    for (long long i = 0; i < rows; ++i) {
        const long long seconds = (FIRST_MINUTE + i) * 60;
        const double open = 1.1 + static_cast<double>(i % 1000) * 1e-5;
        const int volume = static_cast<int>(i % 97);
        if (shape == TimeShape::EPOCH) {
            std::snprintf(line, sizeof line, "%lld,%.5f,%.5f,%.5f,%.5f,%d\n", seconds, open, open + 2e-4, open - 2e-4,
                          open + 1e-4, volume);
        } else {
            char time[tav::core::ISO_TEXT_CAPACITY + 8];
            std::size_t n = tav::core::write_iso_naive(time, tav::core::LocalTime{std::chrono::seconds{seconds}},
                                                       tav::core::IsoPrecision::SECONDS, ' ');
            if (shape == TimeShape::ISO_OFFSET) {
                std::memcpy(time + n, "+00:00", 6);
                n += 6;
            } else if (shape == TimeShape::COMPACT) {
                // "2024-01-01 00:00:00" -> "20240101 000000"
                std::size_t k = 0;
                for (std::size_t j = 0; j < n; ++j) {
                    if (time[j] != '-' && time[j] != ':') {
                        time[k++] = time[j];
                    }
                }
                n = k;
            }
            std::snprintf(line, sizeof line, "%.*s,%.5f,%.5f,%.5f,%.5f,%d\n", static_cast<int>(n), time, open,
                          open + 2e-4, open - 2e-4, open + 1e-4, volume);
        }
        out << line;
    }
    return path;
}

void load_rows(benchmark::State& state, TimeShape shape) {
    const fs::path path = candle_file(shape);
    const long long rows = rows_of(shape);
    tav::storage::DataManager manager;
    const auto file_bytes = static_cast<double>(fs::file_size(path));
    ::malloc_trim(0);
    tav::bench::reset_peak_resident();
    const double before = tav::bench::peak_resident_bytes();
    double first_peak = 0.0;
    for (auto _ : state) {
        const auto& series = manager.load_csv(path);
        benchmark::DoNotOptimize(series.size());
        if (first_peak == 0.0) {
            first_peak = tav::bench::peak_resident_bytes();
        }
    }
    state.counters["first_load_peak_per_file_size"] = first_peak / file_bytes;
    state.counters["first_load_added_per_file_size"] = (first_peak - before) / file_bytes;
    if (manager.source_df().size() != static_cast<std::size_t>(rows) || manager.source_timeframe != "M1") {
        state.SkipWithError("the benchmark file did not load whole");
    }
    state.SetItemsProcessed(state.iterations() * rows);
    std::error_code ec;
    fs::remove(path, ec);
}

void BM_CandleCsvLoadIsoText(benchmark::State& state) { load_rows(state, TimeShape::ISO); }
void BM_CandleCsvLoadEpochSeconds(benchmark::State& state) { load_rows(state, TimeShape::EPOCH); }
void BM_CandleCsvLoadIsoOffsetText(benchmark::State& state) { load_rows(state, TimeShape::ISO_OFFSET); }
void BM_CandleCsvLoadCompactText(benchmark::State& state) { load_rows(state, TimeShape::COMPACT); }

BENCHMARK(BM_CandleCsvLoadIsoText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CandleCsvLoadEpochSeconds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CandleCsvLoadIsoOffsetText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CandleCsvLoadCompactText)->Unit(benchmark::kMillisecond);

}  // namespace
