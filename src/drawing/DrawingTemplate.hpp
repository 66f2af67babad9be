// drawing/DrawingTemplate.hpp
//
// A named set of property values for one drawing tool (colours, widths,
// styles, level settings), saved by the user and applied to other drawings of
// that tool; one template per tool may be its default, which new drawings of
// the tool receive. Values only: geometry, identity, the visible and locked
// flags, the scope keys and metadata never reach a template.
#pragma once

#include <string>

#include "drawing/PropertyValue.hpp"

namespace tav::drawing {

struct DrawingTemplate {
    //! A random UUID (version 4), 36 characters.
    std::string template_id;
    //! Trimmed; never empty.
    std::string name;
    //! The tool's type id, such as "annotation.rectangle".
    std::string tool_type_id;
    //! Property key ("appearance.border_color") to value.
    PropertyValues values;
    //! ISO 8601 UTC with "+00:00"; microseconds shown unless zero.
    std::string created_at;
    std::string updated_at;
    bool is_default = false;

    bool operator==(const DrawingTemplate&) const = default;
};

}  // namespace tav::drawing
