// providers/zerodha/ZerodhaProviderRegistration.cpp
#include "providers/zerodha/ZerodhaProviderRegistration.hpp"

#include <utility>

#include "providers/zerodha/ZerodhaProviderDescription.hpp"

namespace tav::providers::zerodha {

std::shared_ptr<indian::IndianMarketHistoricalDataProvider> register_zerodha_provider(
    ProviderRegistry& registry, std::shared_ptr<ZerodhaKiteBrokerAdapter> adapter,
    indian::IndianMarketProviderOptions extras) {
    extras.adapter = adapter ? std::move(adapter) : std::make_shared<ZerodhaKiteBrokerAdapter>();
    extras.provider_id = std::string(ZERODHA_PROVIDER_ID);
    extras.display_name = std::string(ZERODHA_DISPLAY_NAME);
    extras.version = "1.0";
    extras.authentication_type = AuthenticationType::API_KEY_SECRET;
    auto provider = std::make_shared<indian::IndianMarketHistoricalDataProvider>(std::move(extras));
    provider->set_credential_spec(zerodha_credential_spec());
    provider->set_descriptor(zerodha_descriptor());
    registry.register_provider(provider);
    return provider;
}

}  // namespace tav::providers::zerodha
