// drawing/HorizontalLinePropertyFramework.cpp
#include "drawing/HorizontalLinePropertyFramework.hpp"

#include "drawing/HorizontalLine.hpp"
#include "drawing/tool_property_binding.hpp"

namespace tav::drawing {

const PropertyDescriptors HORIZONTAL_LINE_PROPERTY_DESCRIPTORS =
    property_blocks::line_tool_rows<HorizontalLine>("Horizontal Line");

const HorizontalLinePropertyFramework& horizontal_line_property_framework() {
    return property_blocks::line_tool_framework<HorizontalLine>("Horizontal Line", "Edit Horizontal Line Properties");
}

}  // namespace tav::drawing
