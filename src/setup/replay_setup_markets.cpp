// setup/replay_setup_markets.cpp
#include "setup/replay_setup_markets.hpp"

#include "storage/market_data_library.hpp"

namespace tav::setup {

std::string replay_market_for_symbol(std::string_view symbol, std::string_view provider, std::string_view market_id) {
    return storage::canonical_market_display_name(symbol, provider, market_id);
}

std::string replay_market_for_dataset(const storage::MarketDatasetInfo& dataset) {
    return storage::replay_dataset_market_name(dataset);
}

std::array<MarketTotals, REPLAY_MARKETS.size()> replay_market_totals(
    const std::vector<storage::MarketDatasetInfo>& datasets) {
    std::array<MarketTotals, REPLAY_MARKETS.size()> totals{};
    for (const storage::MarketDatasetInfo& dataset : datasets) {
        const std::string market = replay_market_for_dataset(dataset);
        for (std::size_t index = 0; index < REPLAY_MARKETS.size(); ++index) {
            if (REPLAY_MARKETS[index].market == market) {
                totals[index].dataset_count += 1;
                totals[index].storage_bytes += dataset.storage_bytes > 0 ? dataset.storage_bytes : 0;
                break;
            }
        }
    }
    return totals;
}

std::string dataset_count_text(int count) {
    return std::to_string(count) + (count == 1 ? " Dataset" : " Datasets");
}

std::string market_guidance_text(std::string_view market, bool downloaded) {
    const std::string name(market);
    if (downloaded) {
        return name + " data is available. Continue to choose a symbol in the next step.";
    }
    return name + " has no downloaded data yet. Open Historical Data Manager to download market data first.";
}

}  // namespace tav::setup
