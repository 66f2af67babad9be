// providers/provider_sdk/ProviderDescriptor.cpp
#include "providers/provider_sdk/ProviderDescriptor.hpp"

namespace tav::providers {

ProviderDescriptor ProviderDescriptor::from_manifest(const ProviderManifest& manifest, ProviderStatusValue status) {
    return ProviderDescriptor{
        .provider_id = manifest.provider_id,
        .display_name = manifest.display_name,
        .kind = manifest.kind,
        .version = manifest.version,
        .capabilities = manifest.capabilities,
        .supported_markets = manifest.supported_markets,
        .supported_exchanges = manifest.supported_exchanges,
        .supported_instrument_types = manifest.supported_instrument_types,
        .supported_data_types = manifest.supported_data_types,
        .supported_timeframes = manifest.supported_timeframes,
        .status = std::move(status),
        .authentication_type = manifest.authentication_type,
        .manifest = manifest,
        .metadata = manifest.metadata,
    };
}

}  // namespace tav::providers
