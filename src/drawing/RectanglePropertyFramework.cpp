// drawing/RectanglePropertyFramework.cpp
#include "drawing/RectanglePropertyFramework.hpp"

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
    return concat({appearance, geometry_floats({"geometry.x1", "geometry.y1", "geometry.x2", "geometry.y2"}),
                   closing_rows("Rectangle", true)});
}

PropertyToolBinding rectangle_binding() {
    PropertyToolBinding b = property_blocks::bind_tool<Rectangle, RectangleAppearance, RectangleGeometry>(
        "Rectangle", "Edit Rectangle Properties", rectangle_descriptors(),
        {{"border_color", &RectangleAppearance::border_color},
         {"border_width", &RectangleAppearance::border_width},
         {"border_style", &RectangleAppearance::border_style},
         {"fill_color", &RectangleAppearance::fill_color},
         {"fill_opacity", &RectangleAppearance::fill_opacity},
         {"overall_opacity", &RectangleAppearance::overall_opacity}},
        {{"x1", &RectangleGeometry::x1},
         {"y1", &RectangleGeometry::y1},
         {"x2", &RectangleGeometry::x2},
         {"y2", &RectangleGeometry::y2}},
        // A creation preview takes any finite corners.
        [](const Rectangle& r, const RectangleGeometry& g) { Rectangle::validate(g, r.is_preview()); });
    b.upper_case_colors = true;
    return b;
}

}  // namespace

const PropertyDescriptors RECTANGLE_PROPERTY_DESCRIPTORS = rectangle_descriptors();

RectanglePropertyFramework::RectanglePropertyFramework() : ToolPropertyFramework(rectangle_binding()) {}

const RectanglePropertyFramework& rectangle_property_framework() {
    static const RectanglePropertyFramework instance;
    return instance;
}

}  // namespace tav::drawing
