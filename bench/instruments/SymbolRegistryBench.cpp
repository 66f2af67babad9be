#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <vector>

#include "instruments/symbol_library.hpp"

namespace {

using namespace tav::instruments;
using tav::core::ExchangeId;
using tav::core::InstrumentType;
using tav::core::MarketId;

constexpr std::array<const char*, 8> CURRENCIES{"USD", "EUR", "JPY", "GBP", "INR", "CHF", "AUD", "CAD"};

// 10,000 symbols shaped like a provider's catalogue: pairs, equities and
// indices, each with keywords, a description and one or two mappings.
SymbolRegistry catalogue(int count) {
    SymbolRegistry registry;
    for (int i = 0; i < count; ++i) {
        CanonicalSymbol s;
        const std::string n = std::to_string(i);
        const std::string currency = CURRENCIES[static_cast<std::size_t>(i) % CURRENCIES.size()];
        switch (i % 3) {
            case 0:
                s.symbol_id = std::string(CURRENCIES[static_cast<std::size_t>(i / 8) % 8]) + currency + "." + n;
                s.metadata.market_id = MarketId::FOREX;
                s.metadata.exchange_id = ExchangeId::FOREX_VIRTUAL;
                s.metadata.instrument_type = InstrumentType::CURRENCY_PAIR;
                break;
            case 1:
                s.symbol_id = "EQ" + n;
                s.metadata.market_id = MarketId::NSE;
                s.metadata.exchange_id = ExchangeId::NSE;
                s.metadata.instrument_type = InstrumentType::EQUITY;
                break;
            default:
                s.symbol_id = "IDX" + n;
                s.metadata.market_id = MarketId::US_STOCKS;
                s.metadata.exchange_id = ExchangeId::NASDAQ;
                s.metadata.instrument_type = InstrumentType::INDEX;
                break;
        }
        s.metadata.display_name = "Instrument " + n;
        s.metadata.description = "Synthetic catalogue entry number " + n;
        s.metadata.currency = currency;
        s.metadata.search_keywords = {s.symbol_id, currency, std::string(tav::core::enum_text(s.metadata.market_id))};
        SymbolProviderMapping primary;
        primary.provider_id = "dukascopy";
        primary.provider_symbol = s.symbol_id;
        primary.aliases = {s.symbol_id + "-CFD"};
        primary.provider_specific_id = "id-" + n;
        s.provider_mappings.push_back(primary);
        if (i % 2 == 0) {
            SymbolProviderMapping second;
            second.provider_id = "kite";
            second.provider_symbol = "NSE:" + s.symbol_id;
            s.provider_mappings.push_back(second);
        }
        registry.register_symbol(std::move(s));
    }
    return registry;
}

const SymbolRegistry& registry() {
    static const SymbolRegistry r = catalogue(10'000);
    return r;
}

// Text queries of a symbol browser: common, rare and absent texts.
void BM_SymbolSearchText(benchmark::State& state) {
    const SymbolRegistry& r = registry();
    const std::array<SymbolQuery, 4> queries{SymbolQuery("usd"), SymbolQuery("instrument 9999"),
                                             SymbolQuery("nse:eq12"), SymbolQuery("no such thing")};
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(r.search(queries[i++ % queries.size()]));
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["symbols"] = static_cast<double>(r.size());
}
BENCHMARK(BM_SymbolSearchText);

// A provider's filtered query: text, market, currency and its own provider id.
void BM_SymbolSearchFiltered(benchmark::State& state) {
    const SymbolRegistry& r = registry();
    SymbolQuery query("eur");
    query.market_id = MarketId::FOREX;
    query.currency = "jpy";
    query.provider_id = "dukascopy";
    query.status = SymbolStatus::ACTIVE;
    for (auto _ : state) {
        benchmark::DoNotOptimize(r.search(query));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SymbolSearchFiltered);

void BM_SymbolFindByAlias(benchmark::State& state) {
    const SymbolRegistry& r = registry();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(r.find_by_alias("EQ" + std::to_string((i++ * 3 + 1) % 10'000) + "-cfd"));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SymbolFindByAlias);

// Registering a whole catalogue; linear in its size.
void BM_SymbolRegistryBuild(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(catalogue(count));
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_SymbolRegistryBuild)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

}  // namespace
