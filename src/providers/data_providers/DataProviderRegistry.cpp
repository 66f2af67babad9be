// providers/data_providers/DataProviderRegistry.cpp
#include "providers/data_providers/DataProviderRegistry.hpp"

#include <algorithm>

#include "core/AsciiText.hpp"
#include "core/Errors.hpp"
#include "core/IsoTime.hpp"

namespace tav::providers::data_providers {

std::string DataProviderRegistry::normalize(std::string_view provider_id) {
    return core::ascii_lower(core::trim_ascii(provider_id));
}

void DataProviderRegistry::file(std::string key, const std::shared_ptr<IDataProvider>& provider) {
    const auto found =
        std::find_if(entries_.begin(), entries_.end(), [&key](const auto& entry) { return entry.first == key; });
    if (found != entries_.end()) {
        found->second = provider;
    } else {
        entries_.emplace_back(std::move(key), provider);
    }
}

void DataProviderRegistry::register_provider(std::shared_ptr<IDataProvider> provider) {
    if (!provider) {
        return;
    }
    file(normalize(provider->provider_id()), provider);
    file(normalize(provider->display_name()), provider);
    file(normalize(core::enum_text(provider->metadata().provider_id)), provider);
}

std::shared_ptr<IDataProvider> DataProviderRegistry::get(std::string_view provider_id) const {
    const std::string key = normalize(provider_id);
    for (const auto& [filed, provider] : entries_) {
        if (filed == key) {
            return provider;
        }
    }
    throw core::ValueError("Unsupported data provider: " + std::string(provider_id));
}

std::shared_ptr<IDataProvider> DataProviderRegistry::get(ProviderId provider_id) const {
    return get(core::enum_text(provider_id));
}

std::vector<std::shared_ptr<IDataProvider>> DataProviderRegistry::all() const {
    std::vector<std::shared_ptr<IDataProvider>> providers;
    for (const auto& entry : entries_) {
        if (std::find(providers.begin(), providers.end(), entry.second) == providers.end()) {
            providers.push_back(entry.second);
        }
    }
    return providers;
}

const DataProviderRegistry& default_provider_registry() {
    static const DataProviderRegistry registry = [] {
        DataProviderRegistry made;
        made.register_provider(std::make_shared<BI5DataProvider>());
        return made;
    }();
    return registry;
}

std::shared_ptr<IDataProvider> get_data_provider(std::string_view provider_id) {
    return default_provider_registry().get(provider_id);
}

std::int64_t estimate_download_bytes(storage::RecordTimestamp start, storage::RecordTimestamp end) {
    return get_data_provider()->estimate_download_bytes(start, end);
}

std::int64_t estimate_download_minutes(storage::RecordTimestamp start, storage::RecordTimestamp end) {
    return get_data_provider()->estimate_download_minutes(start, end);
}

}  // namespace tav::providers::data_providers
