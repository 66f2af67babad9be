// indicator_engine_v2/IndicatorRegistry.cpp
#include "indicator_engine_v2/IndicatorRegistry.hpp"

#include <algorithm>

#include "core/Errors.hpp"

namespace tav::indicator_engine_v2 {

void IndicatorRegistry::register_definition(IndicatorDefinition definition) {
    std::string key = definition.qualified_type();
    if (maybe_get(key) != nullptr) throw core::ValueError("Indicator already registered: " + key);
    entries_.emplace_back(std::move(key), std::move(definition));
}

void IndicatorRegistry::replace(IndicatorDefinition definition) {
    std::string key = definition.qualified_type();
    for (auto& entry : entries_) {
        if (entry.first == key) {
            entry.second = std::move(definition);
            return;
        }
    }
    entries_.emplace_back(std::move(key), std::move(definition));
}

const IndicatorDefinition* IndicatorRegistry::maybe_get(std::string_view indicator_type,
                                                        std::string_view namespace_name) const noexcept {
    const std::string key = registry_key(indicator_type, namespace_name);
    for (const auto& entry : entries_) {
        if (entry.first == key) return &entry.second;
    }
    return nullptr;
}

const IndicatorDefinition& IndicatorRegistry::get(std::string_view indicator_type,
                                                  std::string_view namespace_name) const {
    if (const IndicatorDefinition* found = maybe_get(indicator_type, namespace_name)) return *found;
    throw core::KeyError("Indicator not registered: " + registry_key(indicator_type, namespace_name));
}

std::vector<IndicatorDefinition> IndicatorRegistry::catalogue() const {
    std::vector<const std::pair<std::string, IndicatorDefinition>*> sorted;
    for (const auto& entry : entries_) sorted.push_back(&entry);
    std::sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    std::vector<IndicatorDefinition> definitions;
    for (const auto* entry : sorted) definitions.push_back(entry->second);
    return definitions;
}

std::vector<std::string> IndicatorRegistry::types() const {
    std::vector<std::string> types;
    for (const auto& entry : entries_) types.push_back(entry.second.indicator_type);
    std::sort(types.begin(), types.end());
    return types;
}

std::vector<std::string> IndicatorRegistry::qualified_types() const {
    std::vector<std::string> keys;
    for (const auto& entry : entries_) keys.push_back(entry.first);
    std::sort(keys.begin(), keys.end());
    return keys;
}

void IndicatorRegistry::register_many(std::vector<IndicatorDefinition> definitions) {
    for (auto& definition : definitions) register_definition(std::move(definition));
}

}  // namespace tav::indicator_engine_v2
