// providers/provider_sdk/ProviderRegistry.cpp
#include "providers/provider_sdk/ProviderRegistry.hpp"

#include <algorithm>
#include <utility>

#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "providers/provider_sdk/ProviderNormalizers.hpp"

namespace tav::providers {
namespace {

template <class Value, class Normalize>
void normalize_each(std::vector<Value>& values, Normalize normalize) {
    for (auto& value : values) {
        value = normalize(value);
    }
}

}  // namespace

ProviderDescriptor normalize_descriptor(const ProviderDescriptor& descriptor) {
    if (core::trim_ascii(descriptor.provider_id).empty()) {
        throw core::ValueError("Provider ID is required.");
    }
    if (core::trim_ascii(descriptor.display_name).empty()) {
        throw core::ValueError("Provider display name is required.");
    }
    ProviderDescriptor normal = descriptor;
    normal.provider_id = normalize_provider_id(descriptor.provider_id);
    normal.display_name = std::string(core::trim_ascii(descriptor.display_name));
    normal.kind = normalize_enum(descriptor.kind, ProviderKind::UNKNOWN);
    normal.status = normalize_enum(descriptor.status, ProviderStatus::UNKNOWN);
    normal.authentication_type = normalize_enum(descriptor.authentication_type, AuthenticationType::UNKNOWN);
    normalize_each(normal.supported_markets, normalize_market_id);
    normalize_each(normal.supported_exchanges, normalize_exchange_id);
    normalize_each(normal.supported_instrument_types, normalize_instrument_type);
    normalize_each(normal.supported_data_types, normalize_record_type);
    normal.supported_timeframes.clear();
    for (const auto& timeframe : descriptor.supported_timeframes) {
        if (const auto trimmed = core::trim_ascii(timeframe); !trimmed.empty()) {
            normal.supported_timeframes.emplace_back(trimmed);
        }
    }
    return normal;
}

ProviderDescriptor descriptor_from_manifest(const ProviderManifest& manifest, ProviderStatusValue status) {
    return normalize_descriptor(ProviderDescriptor::from_manifest(manifest, std::move(status)));
}

ProviderRegistry::ProviderPtr ProviderRegistry::register_provider(ProviderPtr provider) {
    if (!provider) {
        throw core::ValueError("Provider ID is required.");
    }
    const ProviderDescriptor registered = register_descriptor(provider->descriptor());
    providers_.insert_or_assign(registered.provider_id, provider);
    return provider;
}

ProviderDescriptor ProviderRegistry::register_descriptor(const ProviderDescriptor& descriptor) {
    ProviderDescriptor normal = normalize_descriptor(descriptor);
    if (normal.provider_id.empty()) {
        throw core::ValueError("Provider ID is required.");
    }
    if (const auto held = descriptors_.find(normal.provider_id); held != descriptors_.end() && held->second != normal) {
        throw core::ValueError("Provider already registered: " + normal.provider_id);
    }
    display_index_.insert_or_assign(normalize_lookup_key(normal.display_name), normal.provider_id);
    descriptors_.insert_or_assign(normal.provider_id, normal);
    return normal;
}

std::optional<ProviderDescriptor> ProviderRegistry::unregister(std::string_view provider_id) {
    const std::string id = normalize_provider_id(provider_id);
    providers_.erase(id);
    std::erase_if(display_index_, [&id](const auto& entry) { return entry.second == id; });
    const auto held = descriptors_.find(id);
    if (held == descriptors_.end()) {
        return std::nullopt;
    }
    ProviderDescriptor removed = std::move(held->second);
    descriptors_.erase(held);
    return removed;
}

ProviderRegistry::ProviderPtr ProviderRegistry::get(std::string_view provider_id) const {
    const auto held = providers_.find(normalize_provider_id(provider_id));
    if (held == providers_.end()) {
        throw core::KeyError("Provider implementation is not registered: " + std::string(provider_id));
    }
    return held->second;
}

const ProviderDescriptor* ProviderRegistry::find_descriptor(std::string_view provider_id) const {
    if (const auto held = descriptors_.find(normalize_provider_id(provider_id)); held != descriptors_.end()) {
        return &held->second;
    }
    if (const auto named = display_index_.find(normalize_lookup_key(provider_id)); named != display_index_.end()) {
        if (const auto held = descriptors_.find(named->second); held != descriptors_.end()) {
            return &held->second;
        }
    }
    return nullptr;
}

const ProviderDescriptor& ProviderRegistry::get_descriptor(std::string_view provider_id) const {
    if (const ProviderDescriptor* descriptor = find_descriptor(provider_id)) {
        return *descriptor;
    }
    throw core::KeyError("Provider descriptor is not registered: " + std::string(provider_id));
}

template <class Keep>
std::vector<ProviderDescriptor> ProviderRegistry::select(Keep keep) const {
    // Descriptors are large (about 1 KB); one exact allocation keeps a filter from
    // growing the heap step by step on every call.
    std::vector<const ProviderDescriptor*> matches;
    matches.reserve(descriptors_.size());
    for (const auto& [id, descriptor] : descriptors_) {
        if (keep(descriptor)) {
            matches.push_back(&descriptor);
        }
    }
    std::vector<ProviderDescriptor> kept;
    kept.reserve(matches.size());
    for (const ProviderDescriptor* descriptor : matches) {
        kept.push_back(*descriptor);
    }
    return kept;
}

std::vector<ProviderDescriptor> ProviderRegistry::descriptors() const {
    return select([](const ProviderDescriptor&) { return true; });
}

std::vector<ProviderRegistry::ProviderPtr> ProviderRegistry::providers() const {
    std::vector<ProviderPtr> all;
    all.reserve(providers_.size());
    for (const auto& [id, provider] : providers_) {
        all.push_back(provider);
    }
    return all;
}

std::vector<ProviderDescriptor> ProviderRegistry::by_capability(const ProviderCapabilityValue& capability) const {
    return by_capabilities(std::span(&capability, 1), true);
}

std::vector<ProviderDescriptor> ProviderRegistry::by_capabilities(std::span<const ProviderCapabilityValue> capabilities,
                                                                  bool require_all) const {
    // Read the texts once; a text that is no capability is supported by nobody.
    std::vector<std::optional<ProviderCapability>> wanted;
    wanted.reserve(capabilities.size());
    for (const auto& capability : capabilities) {
        wanted.push_back(normalize_capability(capability));
    }
    return select([&](const ProviderDescriptor& d) {
        const auto has = [&d](const std::optional<ProviderCapability>& c) {
            return c && d.capabilities.supported.contains(*c);
        };
        return require_all ? std::all_of(wanted.begin(), wanted.end(), has)
                           : std::any_of(wanted.begin(), wanted.end(), has);
    });
}

std::vector<ProviderDescriptor> ProviderRegistry::by_market(const storage::MarketIdValue& market_id) const {
    const storage::MarketIdValue wanted = normalize_market_id(market_id);
    return select([&wanted](const ProviderDescriptor& d) {
        return std::find(d.supported_markets.begin(), d.supported_markets.end(), wanted) != d.supported_markets.end();
    });
}

std::vector<ProviderDescriptor> ProviderRegistry::by_exchange(const storage::ExchangeIdValue& exchange_id) const {
    const storage::ExchangeIdValue wanted = normalize_exchange_id(exchange_id);
    return select([&wanted](const ProviderDescriptor& d) {
        return std::find(d.supported_exchanges.begin(), d.supported_exchanges.end(), wanted) !=
               d.supported_exchanges.end();
    });
}

std::vector<ProviderDescriptor> ProviderRegistry::by_version(std::string_view version) const {
    const std::string_view wanted = core::trim_ascii(version);
    return select([wanted](const ProviderDescriptor& d) { return d.version == wanted; });
}

}  // namespace tav::providers
