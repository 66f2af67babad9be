// drawing/RectanglePropertyFramework.cpp
#include "drawing/tool_property_frameworks.hpp"

#include "drawing/Rectangle.hpp"
#include "drawing/tool_property_binding.hpp"

namespace tav::drawing {
namespace {

PropertyDescriptors rectangle_descriptors() {
    using namespace property_blocks;
    const PropertyDescriptors appearance = {
        _d("appearance.border_color", "Appearance", "color", "#4FC3F7").templated().role("line_color"),
        _d("appearance.border_width", "Appearance", "float", 2.0).templated().role("line_width").range(0.5, 8),
        _d("appearance.border_style", "Appearance", "choice", "solid")
            .templated()
            .role("line_style")
            .one_of({"solid", "dash", "dot"}),
        _d("appearance.fill_color", "Appearance", "color", "#4FC3F7").templated(),
        _d("appearance.fill_opacity", "Appearance", "float", 0.18).templated().range(0, 1),
        _d("appearance.overall_opacity", "Appearance", "float", 1.0).templated().role("opacity").range(0, 1),
    };
    return concat({appearance, geometry_rows<RectangleGeometry>(), closing_rows("Rectangle", true)});
}

}  // namespace

const PropertyDescriptors RECTANGLE_PROPERTY_DESCRIPTORS = rectangle_descriptors();

const RectanglePropertyFramework& rectangle_property_framework() {
    static const ToolPropertyFramework instance([] {
        PropertyToolBinding b =
            property_blocks::bind_tool<Rectangle>("Rectangle", "Edit Rectangle Properties", rectangle_descriptors());
        b.upper_case_colors = true;
        return b;
    }());
    return instance;
}

}  // namespace tav::drawing
