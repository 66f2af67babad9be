// providers/provider_sdk/ProviderRegistry.hpp
//
// The providers of one Historical Data Manager: each provider's normalised
// descriptor beside the provider object, found by provider id (a descriptor
// also by display name), listed in id order and filtered by capability,
// market, exchange and version.
//
// Invariants: every provider object has a descriptor under the same id; a
// descriptor may exist alone; the display index maps the lookup key of a
// display name to the id last registered under it, and only to ids that have
// a descriptor. The registry has no lock: all registrations happen on the
// thread that builds the manager, before any download starts, and worker
// threads only read it.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "providers/provider_sdk/HistoricalDataProvider.hpp"
#include "providers/provider_sdk/ProviderDescriptor.hpp"

namespace tav::providers {

//! The copy registration stores. Throws core::ValueError "Provider ID is required." or
//! "Provider display name is required.".
[[nodiscard]] ProviderDescriptor normalize_descriptor(const ProviderDescriptor& descriptor);
//! `ProviderDescriptor::from_manifest` followed by `normalize_descriptor`.
[[nodiscard]] ProviderDescriptor descriptor_from_manifest(const ProviderManifest& manifest,
                                                          ProviderStatusValue status = ProviderStatus::AVAILABLE);

class ProviderRegistry {
public:
    using ProviderPtr = std::shared_ptr<HistoricalDataProvider>;

    //! Registers the provider's descriptor, then stores the provider (replacing any held
    //! under the id). Fails as `register_descriptor`, changing nothing.
    ProviderPtr register_provider(ProviderPtr provider);
    //! Throws core::ValueError "Provider already registered: {id}" when another descriptor
    //! holds the id; an equal one registers again.
    ProviderDescriptor register_descriptor(const ProviderDescriptor& descriptor);
    //! The removed descriptor; an unknown id is no failure.
    std::optional<ProviderDescriptor> unregister(std::string_view provider_id);

    //! By id only. Throws core::KeyError "Provider implementation is not registered: {provider_id}".
    [[nodiscard]] ProviderPtr get(std::string_view provider_id) const;
    //! By id, else by display name. Throws core::KeyError
    //! "Provider descriptor is not registered: {provider_id}".
    [[nodiscard]] const ProviderDescriptor& get_descriptor(std::string_view provider_id) const;
    [[nodiscard]] const ProviderDescriptor* find_descriptor(std::string_view provider_id) const;

    //! Ordered by normalised id, as every filter below.
    [[nodiscard]] std::vector<ProviderDescriptor> descriptors() const;
    [[nodiscard]] std::vector<ProviderPtr> providers() const;

    [[nodiscard]] std::vector<ProviderDescriptor> by_capability(const ProviderCapabilityValue& capability) const;
    //! None given: every descriptor when all are required, none otherwise.
    [[nodiscard]] std::vector<ProviderDescriptor> by_capabilities(std::span<const ProviderCapabilityValue> capabilities,
                                                                  bool require_all = true) const;
    [[nodiscard]] std::vector<ProviderDescriptor> by_market(const storage::MarketIdValue& market_id) const;
    [[nodiscard]] std::vector<ProviderDescriptor> by_exchange(const storage::ExchangeIdValue& exchange_id) const;
    //! Exact match of the trimmed text with the registered version.
    [[nodiscard]] std::vector<ProviderDescriptor> by_version(std::string_view version) const;

private:
    template <class Keep>
    [[nodiscard]] std::vector<ProviderDescriptor> select(Keep keep) const;

    std::map<std::string, ProviderPtr, std::less<>> providers_;
    std::map<std::string, ProviderDescriptor, std::less<>> descriptors_;
    std::map<std::string, std::string, std::less<>> display_index_;
};

}  // namespace tav::providers
