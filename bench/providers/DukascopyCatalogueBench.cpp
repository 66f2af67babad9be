// The Dukascopy provider's symbol work and its catalogue's start: translating
// and searching a symbol (goal under 1 ms each), printed beside
// SymbolRegistry::search alone over the same registry; and building a
// catalogue from a refreshed cache (goal under 5 ms), printed beside
// core::read_json_file of the same file.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "core/Json.hpp"
#include "providers/dukascopy_forex_catalog/DukascopyForexCatalog.hpp"
#include "providers/dukascopy_provider/DukascopyHistoricalDataProvider.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tav::providers::dukascopy;

fs::path bench_folder() {
    static const fs::path folder = [] {
        const fs::path made = fs::temp_directory_path() / "tav_dukascopy_catalogue_bench";
        fs::create_directories(made);
        return made;
    }();
    return folder;
}

DukascopyHistoricalDataProvider& provider() {
    static DukascopyHistoricalDataProvider made([] {
        DukascopyProviderOptions options;
        options.data_folder = bench_folder();
        return options;
    }());
    return made;
}

//! A cache as a refresh writes it, with about 300 pairs (more than Dukascopy lists).
fs::path cache_file() {
    static const fs::path path = [] {
        std::vector<std::string> pairs;
        for (const auto base : FOREX_CURRENCY_CODES) {
            for (const auto quote : FOREX_CURRENCY_CODES) {
                if (base != quote && pairs.size() < 300) {
                    pairs.push_back(std::string(base) + std::string(quote));
                }
            }
        }
        const fs::path file = bench_folder() / "cache" / "dukascopy_forex_catalog.json";
        fs::create_directories(file.parent_path());
        tav::core::JsonStyle style = tav::core::JsonStyle::python_default();
        style.sort_keys = true;
        std::ofstream(file) << tav::core::dump_json(
            tav::core::Json{{"refreshed_at", "2026-01-02T03:04:05.123456+00:00"},
                            {"source", "https://freeserv.dukascopy.com/2.0/"},
                            {"symbols", pairs}},
            style);
        return file;
    }();
    return path;
}

void BM_TranslateSymbol(benchmark::State& state) {
    auto& p = provider();
    for (auto _ : state) {
        benchmark::DoNotOptimize(p.translate_symbol("eur/usd"));
        benchmark::DoNotOptimize(p.translate_symbol("Nasdaq 100"));
    }
}
BENCHMARK(BM_TranslateSymbol)->Unit(benchmark::kMicrosecond);

void BM_SearchSymbols(benchmark::State& state) {
    auto& p = provider();
    const tav::providers::ProviderSymbolSearchRequest request{.query = "USD"};
    for (auto _ : state) {
        benchmark::DoNotOptimize(p.search_symbols(request));
    }
}
BENCHMARK(BM_SearchSymbols)->Unit(benchmark::kMicrosecond);

void BM_RegistrySearchAlone(benchmark::State& state) {
    const auto registry = provider().symbol_registry();
    tav::instruments::SymbolQuery query("USD");
    query.provider_id = "dukascopy";
    for (auto _ : state) {
        benchmark::DoNotOptimize(registry->search(query));
    }
}
BENCHMARK(BM_RegistrySearchAlone)->Unit(benchmark::kMicrosecond);

void BM_CatalogueFromCache(benchmark::State& state) {
    const fs::path file = cache_file();
    for (auto _ : state) {
        const DukascopyForexCatalog catalog(file);
        benchmark::DoNotOptimize(catalog.state());
    }
}
BENCHMARK(BM_CatalogueFromCache)->Unit(benchmark::kMicrosecond);

void BM_ReadJsonFileOfCache(benchmark::State& state) {
    const fs::path file = cache_file();
    for (auto _ : state) {
        benchmark::DoNotOptimize(tav::core::read_json_file(file));
    }
}
BENCHMARK(BM_ReadJsonFileOfCache)->Unit(benchmark::kMicrosecond);

}  // namespace
