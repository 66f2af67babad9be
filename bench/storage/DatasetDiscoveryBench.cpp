// bench/storage/DatasetDiscoveryBench.cpp
//
// Discovery of a library of 1,000 small VAZA containers (10 symbols x 100
// days, 2,000 ticks each in chunks of 256, with coverage segments in the
// metadata), spread over ten symbol folders: containers inspected per second
// through a whole discover() (listing, sorting, header, metadata and index of
// every file) and through inspect_vaza alone. Files are in the page cache.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/IsoTime.hpp"
#include "core/Uuid.hpp"
#include "storage/dataset_catalog.hpp"
#include "storage/ovt_binary_storage.hpp"

namespace {

using namespace tav::storage;

constexpr int SYMBOLS = 10;
constexpr int DAYS = 100;
constexpr std::size_t TICKS = 2'000;

class Library {
public:
    Library() : root_(std::filesystem::temp_directory_path() / ("tav_catalogue_bench_" + tav::core::random_uuid4())) {
        const auto first_day = std::chrono::sys_days{std::chrono::year{2024} / 1 / 1};
        std::vector<VAZATickRecord> records(TICKS);
        for (int s = 0; s < SYMBOLS; ++s) {
            const std::string symbol = "SYM" + std::to_string(s) + "USD";
            for (int d = 0; d < DAYS; ++d) {
                const auto day = first_day + std::chrono::days{d};
                const std::string date = tav::core::format_iso_naive(tav::core::LocalTime{day.time_since_epoch()})
                                             .substr(0, 10);
                const std::int64_t day_ns =
                    std::chrono::duration_cast<std::chrono::nanoseconds>(day.time_since_epoch()).count();
                for (std::size_t i = 0; i < TICKS; ++i) {
                    const auto n = static_cast<std::int64_t>(i);
                    records[i] = {day_ns + n * 40'000'000'000LL, 1.1, 1.1002, 1.0};
                }
                tav::core::Json metadata = tav::core::Json::object();
                metadata["symbol"] = symbol;
                metadata["provider"] = "Dukascopy";
                metadata["data_type"] = "tick";
                metadata["semantic_resolution"] = "Tick";
                metadata["total_tick_count"] = TICKS;
                metadata["start_timestamp"] = date + "T00:00:00";
                metadata["end_timestamp"] = date + "T23:59:59.999999999";
                tav::core::Json segment = tav::core::Json::object();
                segment["start"] = date + "T00:00:00";
                segment["end"] = date + "T23:59:59.999999999";
                metadata["coverage_segments"] = tav::core::Json::array({segment});
                const auto path = root_ / symbol / (symbol + "_" + date + "_" + date + "_ticks.vaza");
                OVTBinaryWriter writer(path, metadata, 256);
                writer.open();
                writer.write_records(records);
                writer.close();
                paths_.push_back(path);
            }
        }
    }
    ~Library() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    [[nodiscard]] const std::filesystem::path& root() const { return root_; }
    [[nodiscard]] const std::vector<std::filesystem::path>& paths() const { return paths_; }

private:
    std::filesystem::path root_;
    std::vector<std::filesystem::path> paths_;
};

const Library& library() {
    static const Library instance;
    return instance;
}

void BM_DiscoverLibrary(benchmark::State& state) {
    const DatasetDiscovery discovery(library().root());
    std::size_t inspected = 0;
    for (auto _ : state) {
        auto catalogue = discovery.discover();
        inspected += catalogue.records().size();
        benchmark::DoNotOptimize(catalogue);
    }
    state.counters["containers_per_second"] =
        benchmark::Counter(static_cast<double>(inspected), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DiscoverLibrary)->Unit(benchmark::kMillisecond);

void BM_InspectContainer(benchmark::State& state) {
    const auto& paths = library().paths();
    std::size_t next = 0;
    for (auto _ : state) {
        auto record = DatasetDiscovery::inspect_vaza(paths[next]);
        benchmark::DoNotOptimize(record);
        next = (next + 1) % paths.size();
    }
    state.counters["containers_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_InspectContainer)->Unit(benchmark::kMicrosecond);

}  // namespace
