// bench/providers/DatasetVerificationBench.cpp
//
// The two whole-file checks of the historical data manager:
// - the dataset hash check (SHA-256 of the whole file, streamed in 1 MiB
//   blocks) over a 512 MiB file, beside GNU sha256sum over the same file in
//   the same run (bench/reference/sha256sum_reference.sh when TAV_SOURCE_DIR
//   is set, else sha256sum timed here). Aim: >= 400 MB/s.
// - validate_vaza_publication, which streams a container chunk by chunk: its
//   peak memory growth (counter "peak_growth_mb") stays the same for a 32 MB
//   and a 256 MB container.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../support/PeakResidentMemory.hpp"
#include "core/IsoTime.hpp"
#include "providers/historical_data_manager/HistoricalDataManager.hpp"
#include "storage/ovt_binary_storage.hpp"

namespace {

using namespace tav;
namespace fs = std::filesystem;

constexpr std::size_t HASHED_BYTES = std::size_t{512} << 20;

//! The benchmark's files, removed at exit.
class BenchFolder {
public:
    BenchFolder() : path_(fs::temp_directory_path() / ("tav-verification-bench-" + std::to_string(::getpid()))) {
        fs::create_directories(path_);
    }
    ~BenchFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;
    [[nodiscard]] const fs::path& path() const noexcept { return path_; }

private:
    fs::path path_;
};

const fs::path& bench_root() {
    static const BenchFolder folder;
    return folder.path();
}

const fs::path& hashed_file() {
    static const fs::path path = [] {
        const fs::path made = bench_root() / "dataset.bin";
        std::ofstream out(made, std::ios::binary);
        std::vector<std::uint64_t> block((std::size_t{1} << 20) / sizeof(std::uint64_t));
        std::uint64_t state = 0x9E3779B97F4A7C15ULL;
        for (std::size_t written = 0; written < HASHED_BYTES; written += block.size() * sizeof(std::uint64_t)) {
            for (auto& word : block) {
                state ^= state << 13;
                state ^= state >> 7;
                state ^= state << 17;
                word = state;
            }
            out.write(reinterpret_cast<const char*>(block.data()),
                      static_cast<std::streamsize>(block.size() * sizeof(std::uint64_t)));
        }
        return made;
    }();
    return path;
}

//! sha256sum's throughput over `file` in MB/s; 0 when it cannot be run.
double sha256sum_mb_per_s(const fs::path& file) {
    if (const char* source = std::getenv("TAV_SOURCE_DIR")) {
        const std::string command =
            "sh '" + (fs::path(source) / "bench/reference/sha256sum_reference.sh").string() + "' '" + file.string() + "'";
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            double figure = 0.0;
            const int read = std::fscanf(pipe, "%lf", &figure);
            ::pclose(pipe);
            if (read == 1) {
                return figure;
            }
        }
    }
    const auto start = std::chrono::steady_clock::now();
    if (std::system(("sha256sum '" + file.string() + "' > /dev/null").c_str()) != 0) {
        return 0.0;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return static_cast<double>(fs::file_size(file)) / seconds / 1e6;
}

void BM_DatasetHashCheck(benchmark::State& state) {
    providers::HistoricalDatasetMetadata entry;
    entry.dataset_id = "dataset-bench";
    entry.symbol_id = "EURUSD";
    entry.provider_id = "dukascopy";
    entry.storage_location = hashed_file();
    providers::HistoricalDataManager::Collaborators parts;
    parts.catalog = providers::HistoricalDatasetCatalog({entry});
    providers::HistoricalDataManager manager(std::move(parts));
    for (auto _ : state) {
        const providers::VerificationResult result =
            manager.verify_dataset(entry.dataset_id, {providers::VerificationCheck::HASH});
        if (result.hash_sha256.empty()) {
            state.SkipWithError("hash check failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * HASHED_BYTES));
    state.counters["hash_mb_per_s"] = benchmark::Counter(static_cast<double>(state.iterations() * HASHED_BYTES) / 1e6,
                                                         benchmark::Counter::kIsRate);
    state.counters["sha256sum_mb_per_s"] = sha256sum_mb_per_s(hashed_file());
}
BENCHMARK(BM_DatasetHashCheck)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

//! A Dukascopy tick container of `ticks` quotes, 100 ms apart.
fs::path container_of(std::int64_t ticks) {
    const fs::path path = bench_root() / ("EURUSD_" + std::to_string(ticks) + "_ticks.vaza");
    if (fs::exists(path)) {
        return path;
    }
    constexpr std::int64_t first = 1'704'153'600'000'000'000LL;
    constexpr std::int64_t step = 100'000'000LL;
    const auto iso = [](std::int64_t ns) {
        return core::format_iso_utc(core::from_epoch_us(ns / 1000), core::IsoPrecision::AUTO);
    };
    const core::Json metadata{{"symbol", "EURUSD"},
                              {"provider", "Dukascopy"},
                              {"timeframe", "Tick"},
                              {"total_tick_count", ticks},
                              {"start_timestamp", iso(first)},
                              {"end_timestamp", iso(first + (ticks - 1) * step)}};
    storage::OVTBinaryWriter writer(path, metadata);
    writer.open();
    std::vector<storage::VAZATickRecord> block;
    for (std::int64_t i = 0; i < ticks; ++i) {
        block.push_back({first + i * step, 1.1, 1.1002, 1.0});
        if (block.size() == 1'000'000 || i + 1 == ticks) {
            writer.write_records(block);
            block.clear();
        }
    }
    writer.close();
    return path;
}

void BM_ValidateVazaPublicationMemory(benchmark::State& state) {
    const fs::path path = container_of(state.range(0));
    double growth = 0.0;
    for (auto _ : state) {
        bench::reset_peak_resident();
        const double before = bench::peak_resident_bytes();
        const storage::VAZAPublicationSummary summary = storage::validate_vaza_publication(path, "EURUSD", "Dukascopy");
        benchmark::DoNotOptimize(summary.actual_tick_count);
        growth = std::max(growth, bench::peak_resident_bytes() - before);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(fs::file_size(path)));
    state.counters["file_mb"] = static_cast<double>(fs::file_size(path)) / 1e6;
    state.counters["peak_growth_mb"] = growth / 1e6;
}
BENCHMARK(BM_ValidateVazaPublicationMemory)
    ->Arg(1'000'000)
    ->Arg(8'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

}  // namespace
