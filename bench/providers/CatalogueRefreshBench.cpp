// Refreshing the manager's catalogue from a library of 500 tick datasets
// (each container inspected by header, metadata and edge chunks only), beside
// the repository scan of the same files it stands on. Aim: < 1 s.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "providers/historical_data_manager/HistoricalDataManager.hpp"
#include "storage/DataRepository.hpp"
#include "storage/ovt_binary_storage.hpp"

namespace {

using namespace tav;
namespace fs = std::filesystem;

constexpr int DATASETS = 500;

class Library {
public:
    Library()
        : root_(fs::temp_directory_path() / ("tav-catalogue-bench-" + std::to_string(::getpid()))),
          repository_(settings()) {
        std::vector<storage::VAZATickRecord> records;
        for (std::int64_t i = 0; i < 20'000; ++i) {
            records.push_back({1'704'153'600'000'000'000LL + i * 100'000'000LL, 1.1, 1.1002, 1.0});
        }
        for (int n = 0; n < DATASETS; ++n) {
            const std::string symbol = "SYM" + std::to_string(n);
            const core::Json metadata{{"symbol", symbol},
                                      {"provider", "Dukascopy"},
                                      {"timeframe", "Tick"},
                                      {"total_tick_count", records.size()},
                                      {"start_timestamp", "2024-01-02T00:00:00"},
                                      {"end_timestamp", "2024-01-02T00:33:19.900000"}};
            storage::OVTBinaryWriter writer(repository_.tick_folder() / (symbol + "_2024-01-02_2024-01-03_ticks.vaza"),
                                            metadata);
            writer.open();
            writer.write_records(records);
            writer.close();
        }
        (void)repository_.scan_datasets();  // writes the metadata files once
    }
    ~Library() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    storage::DataRepository& repository() { return repository_; }

private:
    storage::StorageSettings settings() const {
        fs::create_directories(root_);
        return storage::StorageSettings(
            storage::UserDataManager(storage::ApplicationLayout::from_project_root(root_), std::nullopt,
                                     [](const std::string&) { return std::optional<std::string>{}; }));
    }

    fs::path root_;
    storage::DataRepository repository_;
};

Library& library() {
    static Library made;
    return made;
}

void BM_RefreshCatalogueOf500Datasets(benchmark::State& state) {
    providers::HistoricalDataManager::Collaborators parts;
    parts.repository = &library().repository();
    providers::HistoricalDataManager manager(std::move(parts));
    for (auto _ : state) {
        benchmark::DoNotOptimize(manager.refresh_catalog_from_repository().size());
    }
    state.counters["datasets"] = static_cast<double>(manager.catalog().size());
}
BENCHMARK(BM_RefreshCatalogueOf500Datasets)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RepositoryScanOf500Datasets(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(library().repository().scan_datasets().size());
    }
}
BENCHMARK(BM_RepositoryScanOf500Datasets)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
