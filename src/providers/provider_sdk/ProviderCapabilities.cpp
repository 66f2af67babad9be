// providers/provider_sdk/ProviderCapabilities.cpp
#include "providers/provider_sdk/ProviderCapabilities.hpp"

#include <algorithm>

#include "providers/provider_sdk/ProviderNormalizers.hpp"

namespace tav::providers {

bool ProviderCapabilities::supports(const ProviderCapabilityValue& capability) const noexcept {
    const auto member = normalize_capability(capability);
    return member && supported.contains(*member);
}

bool ProviderCapabilities::supports_all(std::span<const ProviderCapabilityValue> capabilities) const noexcept {
    return std::all_of(capabilities.begin(), capabilities.end(),
                       [this](const ProviderCapabilityValue& c) { return supports(c); });
}

bool ProviderCapabilities::supports_any(std::span<const ProviderCapabilityValue> capabilities) const noexcept {
    return std::any_of(capabilities.begin(), capabilities.end(),
                       [this](const ProviderCapabilityValue& c) { return supports(c); });
}

ProviderCapabilities ProviderCapabilities::with_capabilities(
    std::span<const ProviderCapabilityValue> capabilities) const {
    ProviderCapabilities copy = *this;
    for (const auto& capability : capabilities) {
        if (const auto member = normalize_capability(capability)) {
            copy.supported.insert(*member);
        }
    }
    return copy;
}

}  // namespace tav::providers
