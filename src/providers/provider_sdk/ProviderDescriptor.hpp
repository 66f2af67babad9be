// providers/provider_sdk/ProviderDescriptor.hpp
//
// What identifies a provider and what it says it supports: the manifest a
// provider package declares and the descriptor the registry, the planner and
// the manager window work with. Value records compared field by field; nothing
// is checked or normalised when they are built (the registry normalises a
// descriptor when it registers it).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "providers/provider_sdk/ProviderCapabilities.hpp"
#include "providers/provider_sdk/ProviderEnums.hpp"
#include "providers/provider_sdk/ProviderNormalizers.hpp"
#include "storage/MetadataMap.hpp"
#include "storage/RecordSchema.hpp"
#include "storage/UniversalDataset.hpp"

namespace tav::providers {

//! The static metadata one provider package declares.
struct ProviderManifest {
    std::string provider_id{};
    std::string display_name{};
    std::string version{};
    std::string author{};
    std::string website{};
    std::string documentation_url{};
    std::string description{};
    ProviderKindValue kind = ProviderKind::UNKNOWN;
    std::vector<storage::MarketIdValue> supported_markets{};
    std::vector<storage::ExchangeIdValue> supported_exchanges{};
    std::vector<InstrumentTypeValue> supported_instrument_types{};
    std::vector<storage::RecordTypeValue> supported_data_types{};
    //! Timeframe codes as the provider spells them.
    std::vector<std::string> supported_timeframes{};
    ProviderCapabilities capabilities{};
    AuthenticationTypeValue authentication_type = AuthenticationType::UNKNOWN;
    storage::MetadataMap metadata{};

    bool operator==(const ProviderManifest&) const = default;
};

//! The identity and support statement of a registered provider.
struct ProviderDescriptor {
    //! After registration: trimmed, lower case, spaces turned into "_".
    std::string provider_id{};
    //! After registration: trimmed.
    std::string display_name{};
    ProviderKindValue kind = ProviderKind::UNKNOWN;
    //! Never normalised.
    std::string version{};
    ProviderCapabilities capabilities{};
    std::vector<storage::MarketIdValue> supported_markets{};
    std::vector<storage::ExchangeIdValue> supported_exchanges{};
    std::vector<InstrumentTypeValue> supported_instrument_types{};
    std::vector<storage::RecordTypeValue> supported_data_types{};
    std::vector<std::string> supported_timeframes{};
    ProviderStatusValue status = ProviderStatus::UNKNOWN;
    AuthenticationTypeValue authentication_type = AuthenticationType::UNKNOWN;
    //! The manifest it was built from, if any.
    std::optional<ProviderManifest> manifest{};
    storage::MetadataMap metadata{};

    //! The manifest's identity and support statement with the given status; not normalised.
    [[nodiscard]] static ProviderDescriptor from_manifest(const ProviderManifest& manifest,
                                                          ProviderStatusValue status = ProviderStatus::AVAILABLE);

    bool operator==(const ProviderDescriptor&) const = default;
};

}  // namespace tav::providers
