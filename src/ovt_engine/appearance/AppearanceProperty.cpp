// ovt_engine/appearance/AppearanceProperty.cpp
#include "ovt_engine/appearance/AppearanceProperty.hpp"

namespace tav::ovt_engine {

std::vector<AppearanceProperty> properties_for(std::string_view category) {
    std::vector<AppearanceProperty> rows;
    for (const auto& row : APPEARANCE_PROPERTIES) {
        if (row.category == category) {
            rows.push_back(row);
        }
    }
    return rows;
}

std::vector<std::pair<std::string_view, std::vector<AppearanceProperty>>> categorized_properties() {
    std::vector<std::pair<std::string_view, std::vector<AppearanceProperty>>> groups;
    groups.reserve(APPEARANCE_CATEGORIES.size());
    for (const auto category : APPEARANCE_CATEGORIES) {
        groups.emplace_back(category, properties_for(category));
    }
    return groups;
}

const AppearanceProperty* find_appearance_property(std::string_view key) noexcept {
    for (const auto& row : APPEARANCE_PROPERTIES) {
        if (row.key == key) {
            return &row;
        }
    }
    return nullptr;
}

}  // namespace tav::ovt_engine
