// bench/providers/CanonicalMergeBench.cpp
//
// The canonical merge of a symbol's tick history: 10 M ticks in two disjoint
// containers (a history and a newer stretch) streamed into one, in MB/s of
// input, beside a plain copy of the same two files (the disk floor); and the
// k-way merge of two overlapping containers of 1 M ticks each. "peak_rss_growth_mb"
// is how far the process's peak resident memory rose during one merge above
// what it held before (the peak is reset first); the streaming merge holds one
// chunk of 8,192 x 32 B at a time. Files are in the page cache.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/Uuid.hpp"
#include "providers/data_source_manager/CanonicalTickMerge.hpp"
#include "storage/DatasetDiscovery.hpp"
#include "storage/ovt_binary_storage.hpp"

namespace {

using namespace tav;
namespace fs = std::filesystem;

constexpr std::int64_t HALF = 5'000'000;
constexpr std::int64_t OVERLAP_TICKS = 1'000'000;
const std::int64_t FIRST_NS = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                  std::chrono::sys_days{std::chrono::year{2024} / 1 / 1}.time_since_epoch())
                                  .count();

long rss_kb(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0) {
            return std::stol(line.substr(std::string(key).size()));
        }
    }
    return 0;
}
void reset_peak_rss() { std::ofstream("/proc/self/clear_refs") << "5"; }

//! Ticks every `step_ns` from `first_ns`; coverage from the first to the last tick.
void write_container(const fs::path& path, std::int64_t first_ns, std::int64_t count, std::int64_t step_ns) {
    const std::string start = storage::catalogue_timestamp_text(core::from_epoch_ns(first_ns));
    const std::string end = storage::catalogue_timestamp_text(core::from_epoch_ns(first_ns + (count - 1) * step_ns));
    core::Json metadata{{"symbol", "EURUSD"},
                        {"provider", "Dukascopy"},
                        {"timeframe", "Tick"},
                        {"data_type", "tick"},
                        {"total_tick_count", count},
                        {"start_timestamp", start},
                        {"end_timestamp", end},
                        {"backend", "LEGACY"},
                        {"coverage_segments", core::Json::array({{{"start", start}, {"end", end}}})}};
    storage::publish_vaza(path, metadata, [&](storage::OVTBinaryWriter& writer) {
        std::vector<storage::VAZATickRecord> chunk;
        for (std::int64_t i = 0; i < count; i += 8192) {
            chunk.clear();
            for (std::int64_t j = i; j < std::min(count, i + 8192); ++j) {
                chunk.push_back({first_ns + j * step_ns, 1.1 + (j % 100) * 1e-5, 1.1002, 1.0});
            }
            writer.write_records(chunk);
        }
    });
}

class Inputs {
public:
    explicit Inputs(bool overlapping) : root_(fs::temp_directory_path() / ("tav_merge_bench_" + core::random_uuid4())) {
        fs::create_directories(root_ / "pristine");
        if (overlapping) {
            write_container(root_ / "pristine" / "EURUSD_a_ticks.vaza", FIRST_NS, OVERLAP_TICKS, 1'000'000'000);
            write_container(root_ / "pristine" / "EURUSD_b_ticks.vaza", FIRST_NS + 500'000'000'000, OVERLAP_TICKS,
                            1'000'000'000);
        } else {
            write_container(root_ / "pristine" / "EURUSD_a_ticks.vaza", FIRST_NS, HALF, 100'000'000);
            write_container(root_ / "pristine" / "EURUSD_b_ticks.vaza", FIRST_NS + HALF * 100'000'000, HALF,
                            100'000'000);
        }
        for (const auto& entry : fs::directory_iterator(root_ / "pristine")) {
            bytes_ += static_cast<std::int64_t>(fs::file_size(entry.path()));
        }
    }
    ~Inputs() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    //! A fresh copy of the inputs in a work folder.
    fs::path stage() const {
        const auto work = root_ / "work";
        fs::remove_all(work);
        fs::create_directories(work);
        for (const auto& entry : fs::directory_iterator(root_ / "pristine")) {
            fs::copy_file(entry.path(), work / entry.path().filename());
        }
        return work;
    }
    [[nodiscard]] const fs::path& root() const { return root_; }
    [[nodiscard]] std::int64_t bytes() const { return bytes_; }

private:
    fs::path root_;
    std::int64_t bytes_ = 0;
};

void run_merge(benchmark::State& state, bool overlapping) {
    const Inputs inputs(overlapping);
    long growth_kb = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto work = inputs.stage();
        providers::dukascopy::CanonicalMergeRequest request;
        request.tick_folder = work;
        request.symbol = "EURUSD";
        request.provider = "Dukascopy";
        request.preferred_records = storage::DatasetDiscovery(work).discover().records();
        const long before = rss_kb("VmRSS:");
        reset_peak_rss();
        state.ResumeTiming();
        const auto result = providers::dukascopy::canonicalize_tick_history(request);
        benchmark::DoNotOptimize(result);
        state.PauseTiming();
        growth_kb = std::max(growth_kb, rss_kb("VmHWM:") - before);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * inputs.bytes());
    state.counters["peak_rss_growth_mb"] = static_cast<double>(growth_kb) / 1024.0;
    state.counters["input_mb"] = static_cast<double>(inputs.bytes()) / 1e6;
}

void BM_StreamingMerge10MTicks(benchmark::State& state) { run_merge(state, false); }
void BM_FullMergeOverlapping2x1MTicks(benchmark::State& state) { run_merge(state, true); }

void BM_PlainCopyOfTheSameInputs(benchmark::State& state) {
    const Inputs inputs(false);
    const auto target = inputs.root() / "copy";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(target);
        fs::create_directories(target);
        state.ResumeTiming();
        for (const auto& entry : fs::directory_iterator(inputs.root() / "pristine")) {
            fs::copy_file(entry.path(), target / entry.path().filename());
        }
    }
    state.SetBytesProcessed(state.iterations() * inputs.bytes());
}

BENCHMARK(BM_StreamingMerge10MTicks)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainCopyOfTheSameInputs)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FullMergeOverlapping2x1MTicks)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
