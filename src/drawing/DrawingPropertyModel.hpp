// drawing/DrawingPropertyModel.hpp
//
// How the properties bar and the properties dialog reach any drawing tool
// without knowing it: the drawing's property framework, the descriptors the
// compact bar edits, the descriptors of each dialog page, the name
// descriptor, and values and edits through the framework. The model holds no
// state; every answer depends only on the drawing passed in.
#pragma once

#include <array>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "drawing/DrawingObject.hpp"
#include "drawing/PropertyFramework.hpp"

namespace tav::drawing {

inline const std::set<std::string> TOOLBAR_ROLES = {"opacity",    "line_color", "line_style",
                                                     "line_width", "stop_color", "target_color"};
inline const std::array<std::string, 3> DIALOG_CATEGORY_ORDER = {"Appearance", "Coordinates", "General"};

//! The dialog's pages in DIALOG_CATEGORY_ORDER, each with its descriptors.
using DialogDescriptors = std::vector<std::pair<std::string, PropertyDescriptors>>;

class DrawingPropertyModel {
public:
    //! The framework of the drawing's type id; a `Rectangle` (found by its
    //! class) when no type id matches; nullptr otherwise or without a drawing.
    [[nodiscard]] const PropertyFramework* framework_for(const DrawingObject* item) const;
    //! The descriptors the properties bar edits: not read-only, with a role
    //! in TOOLBAR_ROLES, in schema order. Empty without a framework.
    [[nodiscard]] PropertyDescriptors editable_descriptors(const DrawingObject* item) const;
    //! Always the three pages in order; empty lists without a framework.
    [[nodiscard]] DialogDescriptors dialog_descriptors(const DrawingObject* item) const;
    //! The descriptor of "metadata.name", or nullopt.
    [[nodiscard]] std::optional<PropertyDescriptor> name_descriptor(const DrawingObject* item) const;
    //! The framework's values; empty without a framework.
    [[nodiscard]] PropertyValues values(const DrawingObject& item) const;
    //! The framework's `apply` with its default label and an undo record;
    //! false without a framework. PropertyValidationError passes through.
    bool apply(DrawingObject& item, const PropertyValues& draft) const;
};

//! The one instance every caller uses.
[[nodiscard]] const DrawingPropertyModel& drawing_property_model();

}  // namespace tav::drawing
