// drawing/PropertyFramework.cpp
#include "drawing/PropertyFramework.hpp"

namespace tav::drawing {

PropertyDescriptors PropertyFramework::descriptors(std::optional<std::string_view> category) const {
    if (!category) {
        return schema();
    }
    PropertyDescriptors out;
    for (const auto& d : schema()) {
        if (d.category == *category) {
            out.push_back(d);
        }
    }
    return out;
}

const PropertyDescriptor* PropertyFramework::descriptor(std::string_view key) const {
    for (const auto& d : schema()) {
        if (d.key == key) {
            return &d;
        }
    }
    return nullptr;
}

PropertyValues PropertyFramework::template_values(const DrawingObject& item) const {
    const PropertyValues current = values(item);
    PropertyValues out;
    for (const auto& d : schema()) {
        if (d.template_eligible) {
            if (const PropertyValue* value = current.find(d.key)) {
                out.set(d.key, *value);
            }
        }
    }
    return out;
}

}  // namespace tav::drawing
