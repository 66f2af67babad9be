// bench/providers/ImportSessionBench.cpp
//
// One million bid/ask tick rows imported end to end by an import session
// (detection, preview, the adapter and VAZA publication in a repository over
// a temporary workspace), beside the CSV adapter's import_data alone over
// the same file (the peer). The session should stay within 1.5 times the peer.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "providers/imports/CSVImportAdapter.hpp"
#include "providers/imports/ImportSession.hpp"
#include "storage/DataRepository.hpp"

namespace {

using namespace tav::providers::imports;
namespace fs = std::filesystem;

constexpr long ROWS = 1'000'000;

class BenchFolder {
public:
    BenchFolder() {
        root_ = fs::temp_directory_path() / ("tav-import-session-bench-" + std::to_string(::getpid()));
        fs::create_directories(root_);
        file_ = root_ / "EURUSD.csv";
        std::ofstream out(file_, std::ios::binary);
        out << "timestamp,bid,ask,volume\n";
        char line[96];
        for (long i = 0; i < ROWS; ++i) {
            const long s = i / 10;
            const int n = std::snprintf(line, sizeof line, "2024-01-%02ld %02ld:%02ld:%02ld.%03ld,1.%05ld,1.%05ld,%ld\n",
                                        2 + s / 86400, s / 3600 % 24, s / 60 % 60, s % 60, i % 10 * 100,
                                        10000 + i % 1000, 10020 + i % 1000, i % 97);
            out.write(line, n);
        }
    }
    ~BenchFolder() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    [[nodiscard]] const fs::path& root() const { return root_; }
    [[nodiscard]] const fs::path& file() const { return file_; }

private:
    fs::path root_;
    fs::path file_;
};

const BenchFolder& folder() {
    static const BenchFolder instance;
    return instance;
}

ImportOptions utc_options() {
    ImportOptions options;
    options.symbol_id = "EURUSD";
    options.market_id = tav::core::MarketId::FOREX;
    options.exchange_id = tav::core::ExchangeId::FOREX_VIRTUAL;
    options.timezone = {ImportTimezoneMode::UTC, "UTC", "", empty_metadata()};
    return options;
}

void BM_CsvImportDataPeer(benchmark::State& state) {
    const auto source = ImportSource::from_path(folder().file());
    const CSVImportAdapter adapter;
    for (auto _ : state) {
        auto result = adapter.import_data(source, utc_options(), {}, nullptr);
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * ROWS);
}
BENCHMARK(BM_CsvImportDataPeer)->Unit(benchmark::kMillisecond);

void BM_ImportSessionRun(benchmark::State& state) {
    const fs::path app = folder().root() / "app";
    fs::create_directories(app);
    tav::storage::DataRepository repository(tav::storage::StorageSettings(tav::storage::UserDataManager(
        tav::storage::ApplicationLayout::from_project_root(app), std::nullopt,
        [](const std::string&) { return std::optional<std::string>{}; })));
    bool completed = true;
    for (auto _ : state) {
        ImportSession session(ImportSource::from_path(folder().file()), repository);
        // Registration needs the instruments layer's context builder, which this
        // program lacks; it writes one small metadata file and is left out.
        const ImportResult result = session.run(utc_options(), {}, nullptr, false);
        completed = completed && result.success;
    }
    if (!completed) {
        state.SkipWithError("the import did not complete");
    }
    state.SetItemsProcessed(state.iterations() * ROWS);
}
BENCHMARK(BM_ImportSessionRun)->Unit(benchmark::kMillisecond);

}  // namespace
