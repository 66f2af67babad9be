// drawing/VerticalLinePropertyFramework.cpp
#include "drawing/VerticalLinePropertyFramework.hpp"

#include "drawing/VerticalLine.hpp"
#include "drawing/tool_property_binding.hpp"

namespace tav::drawing {
namespace {

PropertyDescriptors vertical_line_descriptors() {
    using namespace property_blocks;
    return concat({line_appearance("#FFD700", 2.0), geometry_floats({"geometry.time"}),
                   closing_rows("Vertical Line", true)});
}

}  // namespace

const PropertyDescriptors VERTICAL_LINE_PROPERTY_DESCRIPTORS = vertical_line_descriptors();

VerticalLinePropertyFramework::VerticalLinePropertyFramework()
    : ToolPropertyFramework(property_blocks::bind_tool<VerticalLine, VerticalLineAppearance, VerticalLineGeometry>(
          "Vertical Line", "Edit Vertical Line Properties", vertical_line_descriptors(),
          property_blocks::line_fields<VerticalLineAppearance>(), {{"time", &VerticalLineGeometry::time}},
          [](const VerticalLine&, const VerticalLineGeometry& g) { VerticalLine::validate(g); })) {}

const VerticalLinePropertyFramework& vertical_line_property_framework() {
    static const VerticalLinePropertyFramework instance;
    return instance;
}

}  // namespace tav::drawing
