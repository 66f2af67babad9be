// providers/indian_market_provider/IndianMarketDescriptor.hpp
//
// The descriptor of an Indian market provider: NSE and BSE candles and ticks
// through a broker adapter. The public provider made from it is abstract and
// a fallback, so provider choice takes it only when no concrete broker serves
// a market (Indian indices and futures are listed by it alone).
#pragma once

#include <string>

#include "providers/provider_sdk/ProviderDescriptor.hpp"

namespace tav::providers::indian {

inline constexpr std::string_view INDIAN_MARKET_PROVIDER_ID = "indian_market";
inline constexpr std::string_view INDIAN_MARKET_DISPLAY_NAME = "Indian Market Provider";

[[nodiscard]] ProviderDescriptor indian_market_descriptor(
    std::string provider_id = std::string(INDIAN_MARKET_PROVIDER_ID),
    std::string display_name = std::string(INDIAN_MARKET_DISPLAY_NAME), std::string version = "1.0",
    AuthenticationTypeValue authentication_type = AuthenticationType::API_KEY);

}  // namespace tav::providers::indian
