// drawing/PropertyDescriptor.hpp
//
// One editable or displayed property of a drawing tool: its key, the group it
// is shown in, its kind, the tool's default and how templates, toolbars and
// editors treat it. Descriptors are built once per tool, when the tool's
// property framework is made, with the builder `_d` and its chained setters:
//
//     _d("appearance.line_width", "Appearance", "float", 1.5).templated().role("line_width").range(0.5, 8)
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "drawing/PropertyValue.hpp"

namespace tav::drawing {

struct PropertyDescriptor {
    std::string key;
    std::string category;    //!< "Appearance", "Geometry", "Labels", "Levels", "Visibility", "Metadata", "Measurements"
    std::string value_type;  //!< "color", "float", "int", "bool", "text" or "choice"
    PropertyValue default_value{};  //!< none when the tool has no default
    bool template_eligible = false;
    bool read_only = false;
    std::string toolbar_role{};  //!< "line_color", "target_color", "stop_color", "line_width", "line_style", "opacity" or ""
    std::vector<std::string> choices{};
    std::optional<double> minimum{};
    std::optional<double> maximum{};

    bool operator==(const PropertyDescriptor&) const = default;

    // Chained setters of the builder; each returns the changed copy.
    [[nodiscard]] PropertyDescriptor templated() const;
    [[nodiscard]] PropertyDescriptor read_only_field() const;
    [[nodiscard]] PropertyDescriptor role(std::string toolbar_role) const;
    [[nodiscard]] PropertyDescriptor one_of(std::vector<std::string> choices) const;
    [[nodiscard]] PropertyDescriptor range(double minimum, double maximum) const;
};

using PropertyDescriptors = std::vector<PropertyDescriptor>;

//! The descriptor builder every framework's list is made with: key, category,
//! kind and default in that order; the other fields through the chained setters.
[[nodiscard]] PropertyDescriptor _d(std::string key, std::string category, std::string value_type,
                                    PropertyValue default_value = {});

}  // namespace tav::drawing
