// ovt_engine/adapters/MarketDataAdapter.cpp
#include "ovt_engine/adapters/MarketDataAdapter.hpp"

#include <algorithm>
#include <cctype>
#include <utility>

#include "core/Errors.hpp"
#include "storage/DataManager.hpp"

namespace tav::ovt_engine {
namespace {

std::string upper(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return result;
}

bool same_without_case(std::string_view a, std::string_view b) { return upper(a) == upper(b); }

TickCandleAggregation& registered_aggregation() {
    static TickCandleAggregation aggregation;
    return aggregation;
}

//! Latest end date first, then the largest file; the first listed wins a full tie.
bool better(const storage::MarketDatasetInfo& a, const storage::MarketDatasetInfo& b) {
    if (a.end_date != b.end_date) {
        return a.end_date > b.end_date;
    }
    return a.storage_bytes > b.storage_bytes;
}

}  // namespace

void MarketDataAdapter::set_tick_candle_aggregation(TickCandleAggregation aggregation) {
    registered_aggregation() = std::move(aggregation);
}

const TickCandleAggregation& MarketDataAdapter::tick_candle_aggregation() { return registered_aggregation(); }

MarketDataSnapshot MarketDataAdapter::from_dataframe(const core::CandleSeries& table, std::string symbol,
                                                     std::string timeframe, std::string source,
                                                     std::string dataset_type) {
    if (table.empty()) {
        throw core::ValueError("No candles were found in the source data.");
    }
    const auto times = table.times();
    const auto opens = table.opens();
    const auto highs = table.highs();
    const auto lows = table.lows();
    const auto closes = table.closes();
    const bool has_volume = table.has_volume();
    const auto volumes = table.volumes();
    MarketDataSnapshot snapshot;
    snapshot.candles.reserve(times.size());
    for (std::size_t i = 0; i < times.size(); ++i) {
        snapshot.candles.push_back(Candle{static_cast<std::int64_t>(i), times[i], opens[i], highs[i], lows[i],
                                          closes[i],
                                          has_volume ? std::optional<double>(volumes[i]) : std::nullopt});
    }
    snapshot.symbol = std::move(symbol);
    snapshot.timeframe = std::move(timeframe);
    snapshot.source = std::move(source);
    snapshot.dataset_type = std::move(dataset_type);
    return snapshot;
}

MarketDataSnapshot MarketDataAdapter::from_candle_csv(const std::filesystem::path& path) {
    storage::DataManager loader;
    const core::CandleSeries& table = loader.load_csv(path);
    return from_dataframe(table, loader.symbol, loader.source_timeframe, path.string(), "candle");
}

MarketDataSnapshot MarketDataAdapter::from_tick_csv(const std::filesystem::path& path, std::string timeframe,
                                                    std::optional<std::string> symbol,
                                                    const TickCandleAggregation* aggregation) {
    const TickCandleAggregation& aggregate = aggregation != nullptr ? *aggregation : registered_aggregation();
    if (!aggregate) {
        throw core::RuntimeError("No tick candle aggregation is available to build candles from " + path.string() +
                                 ".");
    }
    storage::TickStore store;
    store.load_csv(path);
    const core::CandleSeries candles = aggregate(store, timeframe);
    std::string name = symbol && !symbol->empty() ? *symbol : symbol_from_path(path);
    return from_dataframe(candles, std::move(name), std::move(timeframe), path.string(), "tick");
}

MarketDataSnapshot MarketDataAdapter::from_dataset(const storage::MarketDatasetInfo& dataset,
                                                   const TickCandleAggregation* aggregation) {
    if (dataset.dataset_type == "tick") {
        const std::string timeframe = dataset.timeframe == "Tick" ? "M1" : dataset.timeframe;
        return from_tick_csv(dataset.path, timeframe, dataset.symbol, aggregation);
    }
    MarketDataSnapshot loaded = from_candle_csv(dataset.path);
    if (!dataset.symbol.empty()) {
        loaded.symbol = dataset.symbol;
    }
    if (!dataset.timeframe.empty()) {
        loaded.timeframe = dataset.timeframe;
    }
    loaded.source = dataset.path;
    loaded.dataset_type = dataset.dataset_type;
    return loaded;
}

MarketDataSnapshot MarketDataAdapter::load_default(std::string_view symbol, std::string_view timeframe,
                                                   storage::DataRepository* repository,
                                                   const TickCandleAggregation* aggregation) {
    std::optional<storage::DataRepository> own;
    if (repository == nullptr) {
        repository = &own.emplace();
    }
    const std::vector<storage::MarketDatasetInfo> datasets = repository->downloaded_datasets();
    const auto choice = select_dataset(datasets, symbol, timeframe);
    if (!choice) {
        throw core::FileNotFoundError("No downloaded " + std::string(symbol) + " " + std::string(timeframe) +
                                      " market dataset was found.");
    }
    return from_dataset(*choice, aggregation);
}

std::optional<storage::MarketDatasetInfo> MarketDataAdapter::select_dataset(
    std::span<const storage::MarketDatasetInfo> datasets, std::string_view symbol, std::string_view timeframe) {
    const std::string wanted = upper(symbol);
    const auto best = [&](auto&& in_tier, auto&& before) -> const storage::MarketDatasetInfo* {
        const storage::MarketDatasetInfo* chosen = nullptr;
        for (const auto& dataset : datasets) {
            if (in_tier(dataset) && (chosen == nullptr || before(dataset, *chosen))) {
                chosen = &dataset;
            }
        }
        return chosen;
    };
    const auto by_date_and_size = [](const auto& a, const auto& b) { return better(a, b); };
    // Tiers 3 and 4 rank the exact upper-case symbol ahead of any later or larger dataset.
    const auto symbol_first = [&](const auto& a, const auto& b) {
        const bool a_exact = a.symbol == wanted;
        const bool b_exact = b.symbol == wanted;
        if (a_exact != b_exact) {
            return a_exact;
        }
        return better(a, b);
    };
    const auto is_candle = [](const auto& d) { return d.dataset_type == "candle"; };
    const auto is_tick = [](const auto& d) { return d.dataset_type == "tick"; };

    const storage::MarketDatasetInfo* chosen = best(
        [&](const auto& d) {
            return is_candle(d) && same_without_case(d.symbol, wanted) && same_without_case(d.timeframe, timeframe);
        },
        by_date_and_size);
    if (chosen == nullptr) {
        chosen = best([&](const auto& d) { return is_tick(d) && same_without_case(d.symbol, wanted); },
                      by_date_and_size);
    }
    if (chosen == nullptr) {
        chosen = best(is_candle, symbol_first);
    }
    if (chosen == nullptr) {
        chosen = best(is_tick, symbol_first);
    }
    if (chosen == nullptr) {
        return std::nullopt;
    }
    return *chosen;
}

std::string MarketDataAdapter::symbol_from_path(const std::filesystem::path& path) {
    return storage::DataManager::symbol_from_path(path);
}

}  // namespace tav::ovt_engine
