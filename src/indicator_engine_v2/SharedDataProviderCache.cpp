// indicator_engine_v2/SharedDataProviderCache.cpp
#include "indicator_engine_v2/SharedDataProviderCache.hpp"

#include <algorithm>

#include "core/Errors.hpp"

namespace tav::indicator_engine_v2 {

SharedDataKey SharedDataKey::from_name(std::string name, std::vector<std::pair<std::string, core::Json>> parameters) {
    std::stable_sort(parameters.begin(), parameters.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return SharedDataKey{std::move(name), std::move(parameters)};
}

bool SharedDataKey::operator<(const SharedDataKey& other) const {
    if (name != other.name) return name < other.name;
    const std::size_t common = std::min(params.size(), other.params.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (params[i].first != other.params[i].first) return params[i].first < other.params[i].first;
        if (params[i].second != other.params[i].second) return params[i].second < other.params[i].second;
    }
    return params.size() < other.params.size();
}

const std::vector<std::pair<std::string, SharedDataKey>>& standard_shared_data_keys() {
    static const std::vector<std::pair<std::string, SharedDataKey>> keys = [] {
        std::vector<std::pair<std::string, SharedDataKey>> table;
        for (const char* name : {"OHLC", "VOLUME", "TYPICAL_PRICE", "HL2", "HLC3", "OHLC4", "TRUE_RANGE",
                                 "ROLLING_HIGH", "ROLLING_LOW", "ROLLING_MEAN", "STANDARD_DEVIATION",
                                 "DIRECTIONAL_MOVEMENT"}) {
            table.emplace_back(name, SharedDataKey::from_name(name));
        }
        return table;
    }();
    return keys;
}

const SharedDataKey& standard_shared_data_key(std::string_view name) {
    for (const auto& [key_name, key] : standard_shared_data_keys()) {
        if (key_name == name) return key;
    }
    throw core::KeyError("No standard shared data key: " + std::string(name));
}

bool SharedDataProviderCache::ValueKeyLess::operator()(const std::pair<SharedDataKey, SourceRevision>& a,
                                                       const std::pair<SharedDataKey, SourceRevision>& b) const {
    if (a.first < b.first) return true;
    if (b.first < a.first) return false;
    return a.second < b.second;
}

void SharedDataProviderCache::register_provider(const SharedDataKey& key, Provider provider) {
    providers_.insert_or_assign(key, std::move(provider));
    invalidate(key);
}

bool SharedDataProviderCache::has_provider(const SharedDataKey& key) const { return providers_.contains(key); }

const std::any& SharedDataProviderCache::get(const SharedDataKey& key, const IndicatorRuntimeContext& context,
                                             const SourceRevision& source_revision) {
    auto stored_key = std::make_pair(key, source_revision);
    if (auto found = values_.find(stored_key); found != values_.end()) return found->second;
    const auto provider = providers_.find(key);
    if (provider == providers_.end()) throw core::KeyError("No shared data provider: " + key.name);
    std::any value = provider->second(context);
    return values_.emplace(std::move(stored_key), std::move(value)).first->second;
}

void SharedDataProviderCache::invalidate(const std::optional<SharedDataKey>& key) {
    if (!key) {
        values_.clear();
        return;
    }
    std::erase_if(values_, [&](const auto& entry) { return entry.first.first == *key; });
}

}  // namespace tav::indicator_engine_v2
