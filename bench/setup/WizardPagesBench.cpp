// A refresh of the market, symbol and dataset steps with 1,000 datasets in
// the library: each refresh rescans the library, and the dataset step runs
// one health check per dataset and builds a row for each. The records-only
// case separates the pure record work from the widgets.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <memory>

#include "../support/BenchApplication.hpp"
#include "setup/DatasetBrowserRecord.hpp"
#include "setup/WizardLibrarySource.hpp"
#include "setup/ui/DatasetPage.hpp"
#include "setup/ui/MarketPage.hpp"
#include "setup/ui/SymbolPage.hpp"
#include "storage/ApplicationLayout.hpp"
#include "storage/DataRepository.hpp"
#include "storage/StorageSettings.hpp"
#include "storage/UserDataManager.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tav;

constexpr int DATASET_COUNT = 1000;

QApplication& application() { return tav::bench::application(); }

//! A library of DATASET_COUNT one-file candle datasets, one symbol each.
storage::DataRepository& library() {
    static std::unique_ptr<storage::DataRepository> repository = [] {
        const fs::path root = fs::temp_directory_path() / fmt::format("tav-wizard-bench-{}", DATASET_COUNT);
        fs::create_directories(root);
        storage::StorageSettings settings(storage::UserDataManager(
            storage::ApplicationLayout::from_project_root(root), std::nullopt,
            [](const std::string&) { return std::optional<std::string>{}; }));
        auto made = std::make_unique<storage::DataRepository>(std::move(settings));
        const fs::path candles = made->candle_folder();
        fs::create_directories(candles);
        for (int index = 0; index < DATASET_COUNT; ++index) {
            const fs::path file = candles / fmt::format("STK{:04}_2020-01-01_2024-01-31_M1.csv", index);
            if (!fs::exists(file)) {
                std::ofstream(file) << "time,open,high,low,close,volume\n"
                                       "2020-01-01 00:00:00,1.0,1.2,0.9,1.1,10\n"
                                       "2024-01-31 00:00:00,1.1,1.3,1.0,1.2,12\n";
            }
        }
        // The first scan writes the metadata files; later ones only read them.
        (void)made->downloaded_datasets();
        return made;
    }();
    return *repository;
}

void flush_deleted_rows() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

void BM_DatasetPageRefresh(benchmark::State& state) {
    application();
    setup::ReplaySetupContext context;
    context.selected_market = "Indian Stocks";
    setup_ui::DatasetPage page(context, setup::WizardLibrarySource::of(library()));
    for (auto _ : state) {
        page.refresh_datasets();
        flush_deleted_rows();
    }
    state.counters["datasets"] = static_cast<double>(page.records().size());
}
BENCHMARK(BM_DatasetPageRefresh)->Unit(benchmark::kMillisecond);

void BM_SymbolPageRefresh(benchmark::State& state) {
    application();
    setup::ReplaySetupContext context;
    context.selected_market = "Indian Stocks";
    const fs::path favorites = fs::temp_directory_path() / "tav-wizard-bench-favorites.ini";
    setup_ui::SymbolPage page(context, setup::WizardLibrarySource::of(library()),
                              setup_ui::SymbolBrowserPreferences(QString::fromStdString(favorites.string())));
    for (auto _ : state) {
        page.refresh_symbols();
        flush_deleted_rows();
    }
    state.counters["symbols"] = static_cast<double>(page.records().size());
}
BENCHMARK(BM_SymbolPageRefresh)->Unit(benchmark::kMillisecond);

void BM_MarketPageRefresh(benchmark::State& state) {
    application();
    setup::ReplaySetupContext context;
    setup_ui::MarketPage page(context, setup::WizardLibrarySource::of(library()));
    for (auto _ : state) {
        page.refresh_market_state();
    }
}
BENCHMARK(BM_MarketPageRefresh)->Unit(benchmark::kMillisecond);

//! The records, health checks, filter and order without a rescan or widgets.
void BM_DatasetRecordsOnly(benchmark::State& state) {
    const std::vector<storage::MarketDatasetInfo> datasets = library().downloaded_datasets();
    for (auto _ : state) {
        std::vector<setup::DatasetBrowserRecord> records;
        records.reserve(datasets.size());
        for (const storage::MarketDatasetInfo& dataset : datasets) {
            records.push_back(setup::build_dataset_record(dataset, setup::replay_dataset_health(dataset), true));
        }
        benchmark::DoNotOptimize(setup::filter_dataset_records(records, setup::DatasetFilter{}, "Newest First"));
    }
}
BENCHMARK(BM_DatasetRecordsOnly)->Unit(benchmark::kMillisecond);

}  // namespace
