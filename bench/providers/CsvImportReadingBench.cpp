// bench/providers/CsvImportReadingBench.cpp
//
// Importing one million ISO bid/ask tick rows, beside core::CsvReader alone
// over the same file (the reading floor). bench/reference/csv_import_python.py
// writes the same file and times Python's csv reader with
// datetime.fromisoformat as the reference. Rows per second for each; the
// import also reports its peak heap per row beyond the records it returns.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>

#include "../support/HeapInUse.hpp"
#include "core/CsvReader.hpp"
#include "providers/imports/CSVImportAdapter.hpp"
#include "storage/UniversalRecord.hpp"

namespace {

using tav::providers::imports::CSVImportAdapter;
using tav::providers::imports::ImportSource;

constexpr long CSV_IMPORT_READING_BENCH_ROWS = 1'000'000;

//! The file the Python reference writes too: one tick per 100 ms, five-digit prices.
class IsoTickFile {
public:
    IsoTickFile() {
        path_ = std::filesystem::temp_directory_path() /
                ("tav-import-read-bench-" + std::to_string(::getpid()) + ".csv");
        std::ofstream out(path_, std::ios::binary);
        out << "timestamp,bid,ask,volume\n";
        char line[96];
        for (long i = 0; i < CSV_IMPORT_READING_BENCH_ROWS; ++i) {
            const long tenths = i;
            const long s = tenths / 10;
            const int n = std::snprintf(line, sizeof line,
                                        "2024-01-%02ld %02ld:%02ld:%02ld.%03ld,1.%05ld,1.%05ld,%ld\n", 2 + s / 86400,
                                        s / 3600 % 24, s / 60 % 60, s % 60, tenths % 10 * 100, 10000 + i % 1000,
                                        10020 + i % 1000, i % 97);
            out.write(line, n);
        }
    }
    ~IsoTickFile() {
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

const IsoTickFile& csv_import_reading_bench_tick_file() {
    static const IsoTickFile file;
    return file;
}

void BM_CsvReaderFloor(benchmark::State& state) {
    const tav::core::MappedFile file(csv_import_reading_bench_tick_file().path());
    for (auto _ : state) {
        tav::core::CsvReader reader(file.text());
        std::size_t fields = 0;
        while (reader.next()) {
            fields += reader[0].size() + reader[3].size();
        }
        benchmark::DoNotOptimize(fields);
    }
    state.SetItemsProcessed(state.iterations() * CSV_IMPORT_READING_BENCH_ROWS);
}
BENCHMARK(BM_CsvReaderFloor)->Unit(benchmark::kMillisecond);

void BM_CsvImportIsoTicks(benchmark::State& state) {
    const auto source = ImportSource::from_path(csv_import_reading_bench_tick_file().path());
    const CSVImportAdapter adapter;
    double extra_per_row = 0.0;
    for (auto _ : state) {
        const std::size_t before = tav::bench::reset_heap_peak();
        auto result = adapter.import_data(source, {}, {}, nullptr);
        // The records are the output; everything else the import held at its peak is extra.
        const double records = static_cast<double>(result.dataset.record_count() * sizeof(tav::storage::TickRecord));
        extra_per_row = (static_cast<double>(tav::bench::heap_peak_bytes() - before) - records) / CSV_IMPORT_READING_BENCH_ROWS;
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * CSV_IMPORT_READING_BENCH_ROWS);
    state.counters["extra_B_per_row"] = extra_per_row;
    state.counters["record_B"] = static_cast<double>(sizeof(tav::storage::TickRecord));
}
BENCHMARK(BM_CsvImportIsoTicks)->Unit(benchmark::kMillisecond);

}  // namespace
