// providers/zerodha/ZerodhaProviderRegistration.hpp
//
// Puts the Indian market provider over a Kite Connect adapter into a
// provider registry, under "zerodha" with the Zerodha credential fields and
// descriptor. Registering again with the same descriptor replaces the
// provider; a different descriptor under the id is refused by the registry.
#pragma once

#include <memory>

#include "providers/indian_market_provider/IndianMarketHistoricalDataProvider.hpp"
#include "providers/zerodha/ZerodhaKiteBrokerAdapter.hpp"

namespace tav::providers::zerodha {

inline constexpr std::string_view ZERODHA_PROVIDER_ID = "zerodha";
inline constexpr std::string_view ZERODHA_DISPLAY_NAME = "Zerodha Kite Connect";

//! Without an adapter, one with default settings (network transport, the
//! workspace's instrument master file), so the checkpoints go to disk.
//! Of `extras` only the exchange registry, calendar, translator and
//! checkpoint store are used. Throws the registry's refusal.
std::shared_ptr<indian::IndianMarketHistoricalDataProvider> register_zerodha_provider(
    ProviderRegistry& registry, std::shared_ptr<ZerodhaKiteBrokerAdapter> adapter = nullptr,
    indian::IndianMarketProviderOptions extras = {});

}  // namespace tav::providers::zerodha
