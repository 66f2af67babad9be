// setup/replay_setup_markets.hpp
//
// The five market families of the replay setup, the market a symbol or a
// dataset belongs to, and the per-market totals and texts of the market step.
// The market names are those the library gives every dataset, so a market's
// totals and the datasets later steps list for it always agree.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "storage/MarketDatasetInfo.hpp"

namespace tav::setup {

struct ReplayMarketOption {
    std::string_view market;
    std::string_view icon_text;
    std::string_view description;
    //! "#RRGGBB".
    std::string_view accent;
};

//! In the order of the market cards.
inline constexpr std::array<ReplayMarketOption, 5> REPLAY_MARKETS{{
    {"Forex", "FX", "Major, minor and exotic currency pairs.", "#2D8CFF"},
    {"Indian Stocks", "IN", "Stocks from NSE and BSE exchanges.", "#FF8B21"},
    {"Indian Indices", "IX", "Indices from NSE and BSE exchanges.", "#9B61FF"},
    {"Futures", "FU", "Futures contracts and commodities.", "#22C7D3"},
    {"US Stocks", "US", "Stocks, funds and indices from NYSE and Nasdaq.", "#2FBF71"},
}};

inline constexpr const char* MARKET_GUIDANCE_INITIAL =
    "You can download market data for any market from the Historical Data Manager.";

[[nodiscard]] std::string replay_market_for_symbol(std::string_view symbol, std::string_view provider = {},
                                                   std::string_view market_id = {});
[[nodiscard]] std::string replay_market_for_dataset(const storage::MarketDatasetInfo& dataset);

struct MarketTotals {
    int dataset_count = 0;
    std::int64_t storage_bytes = 0;

    bool operator==(const MarketTotals&) const = default;
};

//! The totals of each of REPLAY_MARKETS, in that order; a negative size counts 0.
[[nodiscard]] std::array<MarketTotals, REPLAY_MARKETS.size()> replay_market_totals(const std::vector<storage::MarketDatasetInfo>& datasets);

//! "0 Datasets", "1 Dataset", "2 Datasets".
[[nodiscard]] std::string dataset_count_text(int count);
//! The guidance under the cards once `market` is chosen.
[[nodiscard]] std::string market_guidance_text(std::string_view market, bool downloaded);

}  // namespace tav::setup
