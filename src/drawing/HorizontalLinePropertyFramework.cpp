// drawing/HorizontalLinePropertyFramework.cpp
#include "drawing/HorizontalLinePropertyFramework.hpp"

#include "drawing/HorizontalLine.hpp"
#include "drawing/tool_property_binding.hpp"

namespace tav::drawing {
namespace {

PropertyDescriptors horizontal_line_descriptors() {
    using namespace property_blocks;
    return concat({line_appearance("#FFD700", 2.0), geometry_floats({"geometry.price"}),
                   closing_rows("Horizontal Line", true)});
}

}  // namespace

const PropertyDescriptors HORIZONTAL_LINE_PROPERTY_DESCRIPTORS = horizontal_line_descriptors();

HorizontalLinePropertyFramework::HorizontalLinePropertyFramework()
    : ToolPropertyFramework(
          property_blocks::bind_tool<HorizontalLine, HorizontalLineAppearance, HorizontalLineGeometry>(
              "Horizontal Line", "Edit Horizontal Line Properties", horizontal_line_descriptors(),
              property_blocks::line_fields<HorizontalLineAppearance>(), {{"price", &HorizontalLineGeometry::price}},
              [](const HorizontalLine&, const HorizontalLineGeometry& g) { HorizontalLine::validate(g); })) {}

const HorizontalLinePropertyFramework& horizontal_line_property_framework() {
    static const HorizontalLinePropertyFramework instance;
    return instance;
}

}  // namespace tav::drawing
