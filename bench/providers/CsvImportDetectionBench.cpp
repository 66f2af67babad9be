// bench/providers/CsvImportDetectionBench.cpp
//
// Detection of a large tick CSV file beside a plain sequential read of the
// same mapped file (the floor). Detection reads the whole file once to decide
// the encoding and looks at a 65,536-character sample, so it should run close
// to the floor; both report bytes per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "core/CsvReader.hpp"
#include "providers/imports/CSVImportAdapter.hpp"

namespace {

using tav::providers::imports::CSVImportAdapter;
using tav::providers::imports::ImportSource;

constexpr std::size_t FILE_BYTES = 256u << 20;

//! A 256 MiB bid/ask tick file in the temporary folder, removed at exit.
class TickFile {
public:
    TickFile() {
        path_ = std::filesystem::temp_directory_path() /
                ("tav-import-detect-bench-" + std::to_string(::getpid()) + ".csv");
        std::ofstream out(path_, std::ios::binary);
        out << "timestamp,bid,ask,volume\n";
        std::size_t written = 0;
        char line[96];
        for (long i = 0; written < FILE_BYTES; ++i) {
            const int n = std::snprintf(line, sizeof line, "2024-01-02T%02ld:%02ld:%02ld.%03ld,1.%05ld,1.%05ld,%ld\n",
                                        (i / 3600000) % 24, (i / 60000) % 60, (i / 1000) % 60, i % 1000,
                                        10000 + i % 900, 10012 + i % 900, i % 7);
            out.write(line, n);
            written += static_cast<std::size_t>(n);
        }
    }
    ~TickFile() {
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

const TickFile& tick_file() {
    static const TickFile file;
    return file;
}

void BM_SequentialReadFloor(benchmark::State& state) {
    const auto& path = tick_file().path();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const tav::core::MappedFile file(path);
        unsigned long sum = 0;
        for (const char c : file.text()) {
            sum += static_cast<unsigned char>(c);
        }
        benchmark::DoNotOptimize(sum);
        bytes += file.size();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_SequentialReadFloor)->Unit(benchmark::kMillisecond);

void BM_CsvDetectSource(benchmark::State& state) {
    const auto source = ImportSource::from_path(tick_file().path());
    const auto size = std::filesystem::file_size(tick_file().path());
    const CSVImportAdapter adapter;
    std::size_t bytes = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(adapter.detect_source(source));
        bytes += size;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    // Detection time per GiB of file.
    state.counters["s_per_GiB"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(size) / static_cast<double>(1u << 30),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CsvDetectSource)->Unit(benchmark::kMillisecond);

}  // namespace
