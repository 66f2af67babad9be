// bench/instruments/FxcpPreparationBench.cpp
//
// Ticks packed per second by conversion-pack preparation: one source
// container of fourteen days of USDJPY ticks (one every two seconds, chunks of
// 8192) packed for one day near its end, which the streamed read reaches
// without decoding the days before it, and for thirteen days. Each iteration
// is the whole packing of a gap: hashing the source, reading it, computing
// midpoints and publishing the pack with its index entry.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/Json.hpp"
#include "core/Uuid.hpp"
#include "instruments/FxcpPreparationService.hpp"
#include "storage/OVTBinaryWriter.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tav::instruments;

constexpr std::int64_t START_NS = 1'709'251'200'000'000'000LL;  // 2024-03-01T00:00:00Z
constexpr std::int64_t STEP_NS = 2'000'000'000;
constexpr std::int64_t DAY_NS = 86'400'000'000'000;
constexpr std::int64_t DAYS = 14;

struct SourceFolder {
    fs::path root = fs::temp_directory_path() / ("tav_fxcp_prep_bench_" + tav::core::random_uuid4());
    fs::path source = root / "USDJPY_ticks.vaza";

    SourceFolder() {
        std::vector<tav::storage::VAZATickRecord> records;
        for (std::int64_t at = START_NS; at < START_NS + DAYS * DAY_NS; at += STEP_NS) {
            const double mid = 150.0 + 0.001 * static_cast<double>((at / STEP_NS) % 997);
            records.push_back({at, mid - 0.005, mid + 0.005, 1.0});
        }
        tav::core::Json metadata = tav::core::Json::object();
        metadata["symbol"] = "USDJPY";
        metadata["provider"] = "Dukascopy";
        fs::create_directories(root);
        tav::storage::OVTBinaryWriter writer(source, metadata);
        writer.open();
        writer.write_records(records);
        writer.close();
    }
    ~SourceFolder() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

const SourceFolder& source_folder() {
    static const SourceFolder folder;
    return folder;
}

void pack(benchmark::State& state, std::int64_t first_day, std::int64_t last_day) {
    const SourceFolder& folder = source_folder();
    FxcpPreparationService service(FxcpStore(folder.root / "ForexConversion"), "dukascopy", {}, folder.root / "Logs");
    const FxcpAcquisition acquisition(folder.source, "dukascopy");
    const auto start = tav::core::to_utc_time(tav::core::from_epoch_ns(START_NS + first_day * DAY_NS));
    const auto end = tav::core::to_utc_time(tav::core::from_epoch_ns(START_NS + last_day * DAY_NS));
    std::int64_t packed = 0;
    for (auto _ : state) {
        const FxcpSegment segment = service.pack_source("USDJPY", acquisition, start, end);
        packed = segment.observation_count.value_or(0);
        benchmark::DoNotOptimize(packed);
    }
    state.SetItemsProcessed(state.iterations() * packed);
    state.counters["ticks_per_pack"] = static_cast<double>(packed);
}

void BM_FxcpPackOneDayOfFourteen(benchmark::State& state) { pack(state, 12, 13); }
void BM_FxcpPackThirteenDays(benchmark::State& state) { pack(state, 1, 14); }

}  // namespace

BENCHMARK(BM_FxcpPackOneDayOfFourteen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FxcpPackThirteenDays)->Unit(benchmark::kMillisecond);
