// drawing/DrawingPropertyModel.cpp
#include "drawing/DrawingPropertyModel.hpp"

#include "drawing/FibonacciExtensionPropertyFramework.hpp"
#include "drawing/FibonacciRetracementPropertyFramework.hpp"
#include "drawing/HorizontalLinePropertyFramework.hpp"
#include "drawing/PathPropertyFramework.hpp"
#include "drawing/RRPropertyFramework.hpp"
#include "drawing/Rectangle.hpp"
#include "drawing/RectanglePropertyFramework.hpp"
#include "drawing/TrendlinePropertyFramework.hpp"
#include "drawing/VerticalLinePropertyFramework.hpp"
#include "drawing/drawing_v1_policy.hpp"

namespace tav::drawing {
namespace {

bool starts_with(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

const PropertyFramework* DrawingPropertyModel::framework_for(const DrawingObject* item) const {
    if (item == nullptr) {
        return nullptr;
    }
    const std::string& type = item->type_id();
    if (type == "annotation.risk_reward") {
        return &rr_property_framework();
    }
    if (type == "annotation.horizontal_line") {
        return &horizontal_line_property_framework();
    }
    if (type == "annotation.vertical_line") {
        return &vertical_line_property_framework();
    }
    if (type == "annotation.trend_line") {
        return &trendline_property_framework();
    }
    if (type == "annotation.path") {
        return &path_property_framework();
    }
    if (type == "annotation.fibonacci_retracement") {
        return &fibonacci_retracement_property_framework();
    }
    if (type == "annotation.fibonacci_extension") {
        return &fibonacci_extension_property_framework();
    }
    if (dynamic_cast<const Rectangle*>(item) != nullptr) {
        return &rectangle_property_framework();
    }
    return nullptr;
}

PropertyDescriptors DrawingPropertyModel::editable_descriptors(const DrawingObject* item) const {
    PropertyDescriptors out;
    if (const PropertyFramework* framework = framework_for(item)) {
        for (const auto& d : framework->schema()) {
            if (!d.read_only && TOOLBAR_ROLES.count(d.toolbar_role) != 0) {
                out.push_back(d);
            }
        }
    }
    return out;
}

DialogDescriptors DrawingPropertyModel::dialog_descriptors(const DrawingObject* item) const {
    DialogDescriptors pages;
    for (const auto& name : DIALOG_CATEGORY_ORDER) {
        pages.emplace_back(name, PropertyDescriptors{});
    }
    const PropertyFramework* framework = framework_for(item);
    if (framework == nullptr) {
        return pages;
    }
    auto& appearance = pages[0].second;
    auto& coordinates = pages[1].second;
    auto& general = pages[2].second;
    for (const auto& d : framework->schema()) {
        if (is_disabled_scope_key(d.key) || starts_with(d.key, "metadata.") || d.category == "Measurements") {
            continue;
        }
        if (d.category == "Geometry") {
            coordinates.push_back(d);
        } else if (d.category == "Visibility") {
            if (d.key == "visibility.locked" || d.key == "visibility.visible") {
                general.push_back(d);
            }
        } else if (d.category == "Labels" || d.category == "Levels" || d.category == "Appearance") {
            appearance.push_back(d);
        }
    }
    return pages;
}

std::optional<PropertyDescriptor> DrawingPropertyModel::name_descriptor(const DrawingObject* item) const {
    if (const PropertyFramework* framework = framework_for(item)) {
        if (const PropertyDescriptor* d = framework->descriptor("metadata.name")) {
            return *d;
        }
    }
    return std::nullopt;
}

PropertyValues DrawingPropertyModel::values(const DrawingObject& item) const {
    const PropertyFramework* framework = framework_for(&item);
    return framework ? framework->values(item) : PropertyValues{};
}

bool DrawingPropertyModel::apply(DrawingObject& item, const PropertyValues& draft) const {
    const PropertyFramework* framework = framework_for(&item);
    return framework != nullptr && framework->apply(item, draft);
}

const DrawingPropertyModel& drawing_property_model() {
    static const DrawingPropertyModel instance;
    return instance;
}

}  // namespace tav::drawing
