// bench/providers/RepairDiscoveryBench.cpp
//
// The Repair and Statistics tabs' work without widgets, over a catalogue of
// 200 forex tick datasets (cross pairs that all need conversion coverage in a
// USD account) with real tick containers and an empty conversion-pack store:
// - repair discovery and the Repair table's row texts. Aim: < 500 ms;
// - the statistics rebuild (the manager's statistics and the twelve cards).
//   Aim: < 20 ms.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "core/IsoTime.hpp"
#include "instruments/FxcpPreparationService.hpp"
#include "providers/historical_data_manager/HistoricalDataManager.hpp"
#include "providers/market_data_library/ManagerRecordsModel.hpp"
#include "providers/market_data_library/RepairIssueTable.hpp"
#include "storage/ovt_binary_storage.hpp"

namespace {

using namespace tav;
namespace fs = std::filesystem;

constexpr int DATASET_COUNT = 200;
constexpr std::array<const char*, 10> CROSSES{"EURGBP", "EURJPY", "GBPJPY", "AUDNZD", "EURCHF",
                                              "GBPCHF", "AUDJPY", "NZDJPY", "CADJPY", "EURAUD"};
constexpr std::int64_t DAY_NS = 86'400'000'000'000LL;
constexpr std::int64_t FIRST_NS = 1'704'153'600'000'000'000LL;  // 2024-01-02T00:00:00Z

//! The benchmark's files, removed at exit.
class RepairDiscoveryBenchFolder {
public:
    RepairDiscoveryBenchFolder() : path_(fs::temp_directory_path() / ("tav-repair-bench-" + std::to_string(::getpid()))) {
        fs::create_directories(path_);
    }
    ~RepairDiscoveryBenchFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    RepairDiscoveryBenchFolder(const RepairDiscoveryBenchFolder&) = delete;
    RepairDiscoveryBenchFolder& operator=(const RepairDiscoveryBenchFolder&) = delete;
    [[nodiscard]] const fs::path& path() const noexcept { return path_; }

private:
    fs::path path_;
};

const fs::path& bench_root() {
    static const RepairDiscoveryBenchFolder folder;
    return folder.path();
}

std::string iso(std::int64_t ns) { return core::format_iso_utc(core::from_epoch_us(ns / 1000), core::IsoPrecision::AUTO); }

//! One day of hourly quotes of `symbol` starting `day` days after the first.
fs::path container(const std::string& symbol, int day) {
    const fs::path path = bench_root() / "Tick" / (symbol + "_" + std::to_string(day) + "_ticks.vaza");
    const std::int64_t start = FIRST_NS + day * DAY_NS;
    std::vector<storage::VAZATickRecord> records;
    for (int hour = 0; hour <= 24; ++hour) {
        records.push_back({start + hour * 3'600'000'000'000LL, 1.1, 1.1002, 1.0});
    }
    const core::Json metadata{{"symbol", symbol},
                              {"provider", "Dukascopy"},
                              {"timeframe", "Tick"},
                              {"data_type", "tick"},
                              {"total_tick_count", records.size()},
                              {"start_timestamp", iso(records.front().timestamp_ns)},
                              {"end_timestamp", iso(records.back().timestamp_ns)}};
    fs::create_directories(path.parent_path());
    storage::OVTBinaryWriter writer(path, metadata);
    writer.open();
    writer.write_records(records);
    writer.close();
    return path;
}

std::vector<providers::HistoricalDatasetMetadata> forex_catalogue() {
    std::vector<providers::HistoricalDatasetMetadata> entries;
    for (int i = 0; i < DATASET_COUNT; ++i) {
        const std::string symbol = CROSSES[static_cast<std::size_t>(i) % CROSSES.size()];
        const int day = i / static_cast<int>(CROSSES.size());
        providers::HistoricalDatasetMetadata entry;
        entry.dataset_id = "dataset-" + std::to_string(i);
        entry.dataset_name = symbol + " ticks " + std::to_string(day);
        entry.provider_id = "dukascopy";
        entry.market_id = "forex";
        entry.exchange_id = "forex_virtual";
        entry.symbol_id = symbol;
        entry.timeframe = "Tick";
        entry.data_type = storage::UniversalRecordType::TICK;
        entry.storage_location = container(symbol, day);
        entry.status = providers::DatasetStatus::AVAILABLE;
        entry.coverage.start_datetime = storage::RecordTimestamp::aware(core::from_epoch_us((FIRST_NS + day * DAY_NS) / 1000));
        entry.coverage.end_datetime =
            storage::RecordTimestamp::aware(core::from_epoch_us((FIRST_NS + (day + 1) * DAY_NS) / 1000));
        entry.coverage.health = providers::CoverageHealth::COMPLETE;
        entry.dataset_size_bytes = static_cast<std::int64_t>(fs::file_size(*entry.storage_location));
        entry.last_updated_at = entry.coverage.end_datetime;
        entry.metadata = {{"tick_count", 25}, {"compression_ratio", 3.0}};
        entries.push_back(std::move(entry));
    }
    return entries;
}

providers::HistoricalDataManager& bench_manager() {
    static providers::HistoricalDataManager manager = [] {
        providers::HistoricalDataManager::Collaborators parts;
        parts.catalog = providers::HistoricalDatasetCatalog(forex_catalogue());
        parts.conversion_pack_preparer = std::make_shared<instruments::FxcpPreparationService>(
            instruments::FxcpStore(bench_root() / "ForexConversion"), "dukascopy", instruments::FxcpAcquirer{},
            bench_root() / "Logs");
        return providers::HistoricalDataManager(std::move(parts));
    }();
    return manager;
}

void BM_RepairDiscoveryOver200ForexDatasets(benchmark::State& state) {
    providers::HistoricalDataManager& manager = bench_manager();
    std::size_t issues = 0;
    for (auto _ : state) {
        const std::vector<providers::RepairIssue> found = manager.discover_repair_issues("USD");
        for (const providers::RepairIssue& issue : found) {
            benchmark::DoNotOptimize(providers::repair_table_row(issue));
        }
        issues = found.size();
    }
    if (issues != DATASET_COUNT) {
        state.SkipWithError("every cross pair should need conversion coverage");
        return;
    }
    state.counters["issues"] = static_cast<double>(issues);
    state.counters["aim_ms"] = 500;
}
BENCHMARK(BM_RepairDiscoveryOver200ForexDatasets)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StatisticsRebuildOver200Datasets(benchmark::State& state) {
    providers::HistoricalDataManager& manager = bench_manager();
    const std::vector<providers::HistoricalDatasetMetadata> datasets = manager.datasets();
    for (auto _ : state) {
        providers::StatisticsSources sources;
        sources.statistics = manager.dataset_statistics();
        sources.datasets = datasets;
        sources.managed_symbols = manager.managed_symbols();
        sources.selected_coverage = manager.coverage_for("EURGBP").health;
        benchmark::DoNotOptimize(providers::statistics_cards(sources));
    }
    state.counters["aim_ms"] = 20;
}
BENCHMARK(BM_StatisticsRebuildOver200Datasets)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
