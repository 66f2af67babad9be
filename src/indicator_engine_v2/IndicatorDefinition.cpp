// indicator_engine_v2/IndicatorDefinition.cpp
#include "indicator_engine_v2/IndicatorDefinition.hpp"

namespace tav::indicator_engine_v2 {

std::string_view to_text(IndicatorPlacement placement) noexcept {
    switch (placement) {
        case IndicatorPlacement::OVERLAY: return "overlay";
        case IndicatorPlacement::PANE: return "pane";
        case IndicatorPlacement::SESSION: return "session";
    }
    return "overlay";
}

std::string_view to_text(IndicatorOrigin origin) noexcept {
    switch (origin) {
        case IndicatorOrigin::BUILT_IN: return "built_in";
        case IndicatorOrigin::CUSTOM: return "custom";
        case IndicatorOrigin::IMPORTED: return "imported";
        case IndicatorOrigin::GENERATED: return "generated";
    }
    return "built_in";
}

std::set<std::string> IndicatorDefinition::dependency_keys() const {
    std::set<std::string> keys;
    for (const auto& input : inputs) keys.insert(input.key);
    for (const auto& dependency : dependencies) keys.insert(dependency.key);
    return keys;
}

std::string IndicatorDefinition::qualified_type() const { return namespace_name + ":" + indicator_type; }

bool IndicatorDefinition::operator==(const IndicatorDefinition& other) const {
    return indicator_type == other.indicator_type && display_name == other.display_name &&
           placement == other.placement && inputs == other.inputs && outputs == other.outputs &&
           properties == other.properties && dependencies == other.dependencies && tags == other.tags &&
           supports_incremental == other.supports_incremental && origin == other.origin &&
           namespace_name == other.namespace_name && version == other.version &&
           style_defaults == other.style_defaults && execution_requirements == other.execution_requirements;
}

std::string registry_key(std::string_view indicator_type, std::string_view namespace_name) {
    if (indicator_type.find(':') != std::string_view::npos) return std::string(indicator_type);
    std::string key(namespace_name);
    key += ':';
    key += indicator_type;
    return key;
}

}  // namespace tav::indicator_engine_v2
