// core/MarketIdentifiers.cpp
#include "core/MarketIdentifiers.hpp"

namespace tav::core {

bool MarketCapabilities::supports(MarketCapability capability) const noexcept {
    return supported.contains(capability);
}

bool MarketCapabilities::supports(std::string_view capability) const noexcept {
    const auto member = try_parse_enum<MarketCapability>(capability);
    return member.has_value() && supports(*member);
}

}  // namespace tav::core
