// providers/provider_sdk/ProviderCapabilities.hpp
//
// The capability set of a provider: the flags it has and free metadata with
// its limits and estimates (request spacing, window lengths, record sizes...).
// Code that needs to know whether a provider delivers ticks or pages by time
// windows asks this set, never the provider's name. Unlike the instruments'
// capability sets, equality compares the metadata too (a changed limit is a
// changed provider), and asking about any text never fails.
#pragma once

#include <set>
#include <span>
#include <string_view>

#include "providers/provider_sdk/ProviderEnums.hpp"
#include "storage/MetadataMap.hpp"

namespace tav::providers {

//! Capability metadata keys the runtime and the planner read.
inline constexpr std::string_view REQUEST_DELAY_SECONDS_KEY = "request_delay_seconds";
inline constexpr std::string_view BURST_LIMIT_KEY = "burst_limit";
inline constexpr std::string_view BURST_WINDOW_SECONDS_KEY = "burst_window_seconds";
inline constexpr std::string_view DAILY_QUOTA_KEY = "daily_quota";
inline constexpr std::string_view COOLDOWN_SECONDS_KEY = "cooldown_seconds";

struct ProviderCapabilities {
    std::set<ProviderCapability> supported{};
    storage::MetadataMap metadata{};

    //! True when the member or exact value text is in the set; other text gives false.
    [[nodiscard]] bool supports(const ProviderCapabilityValue& capability) const noexcept;
    //! True when every one is supported (true for none).
    [[nodiscard]] bool supports_all(std::span<const ProviderCapabilityValue> capabilities) const noexcept;
    //! True when at least one is supported (false for none).
    [[nodiscard]] bool supports_any(std::span<const ProviderCapabilityValue> capabilities) const noexcept;
    //! A copy with every recognised capability added; unrecognised entries are dropped.
    [[nodiscard]] ProviderCapabilities with_capabilities(std::span<const ProviderCapabilityValue> capabilities) const;

    bool operator==(const ProviderCapabilities&) const = default;
};

}  // namespace tav::providers
