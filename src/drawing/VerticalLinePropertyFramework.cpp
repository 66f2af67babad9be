// drawing/VerticalLinePropertyFramework.cpp
#include "drawing/VerticalLinePropertyFramework.hpp"

#include "drawing/VerticalLine.hpp"
#include "drawing/tool_property_binding.hpp"

namespace tav::drawing {

const PropertyDescriptors VERTICAL_LINE_PROPERTY_DESCRIPTORS = property_blocks::line_tool_rows<VerticalLine>("Vertical Line");

const VerticalLinePropertyFramework& vertical_line_property_framework() {
    return property_blocks::line_tool_framework<VerticalLine>("Vertical Line", "Edit Vertical Line Properties");
}

}  // namespace tav::drawing
