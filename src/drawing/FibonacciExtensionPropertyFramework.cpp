// drawing/FibonacciExtensionPropertyFramework.cpp
#include "drawing/FibonacciExtensionPropertyFramework.hpp"

#include "drawing/FibonacciExtension.hpp"
#include "drawing/tool_property_binding.hpp"

namespace tav::drawing {
namespace {

PropertyDescriptors descriptors_of_tool() {
    using namespace property_blocks;
    return concat({line_appearance("#C9A227", 1.5), fibonacci_rows("100, 127.2, 161.8, 200, 261.8, 423.6"),
                   geometry_floats({"geometry.anchor_a_time", "geometry.anchor_a_price", "geometry.anchor_b_time", "geometry.anchor_b_price", "geometry.anchor_c_time", "geometry.anchor_c_price"}),
                   closing_rows("Fibonacci Extension", true)});
}

PropertyToolBinding binding_of_tool() {
    using Appearance = FibonacciRetracementAppearance;
    return property_blocks::with_levels<FibonacciExtension>(
        property_blocks::bind_tool<FibonacciExtension, Appearance, FibonacciExtensionGeometry>(
            "Fibonacci Extension", "Edit Fibonacci Extension Properties", descriptors_of_tool(),
            {{"line_color", &Appearance::line_color},
             {"line_width", &Appearance::line_width},
             {"line_style", &Appearance::line_style},
             {"overall_opacity", &Appearance::overall_opacity},
             {"label_visible", &Appearance::label_visible},
             {"label_position", &Appearance::label_position},
             {"fill_between_levels", &Appearance::fill_between_levels},
             {"fill_opacity", &Appearance::fill_opacity}},
            {{"anchor_a_time", &FibonacciExtensionGeometry::anchor_a_time},
             {"anchor_a_price", &FibonacciExtensionGeometry::anchor_a_price},
             {"anchor_b_time", &FibonacciExtensionGeometry::anchor_b_time},
             {"anchor_b_price", &FibonacciExtensionGeometry::anchor_b_price},
             {"anchor_c_time", &FibonacciExtensionGeometry::anchor_c_time},
             {"anchor_c_price", &FibonacciExtensionGeometry::anchor_c_price}},
            [](const FibonacciExtension&, const FibonacciExtensionGeometry& g) { (void)FibonacciExtension::validated_geometry(g); }),
        FibonacciLevelTool::EXTENSION);
}

}  // namespace

const PropertyDescriptors FIBONACCI_EXTENSION_PROPERTY_DESCRIPTORS = descriptors_of_tool();

FibonacciExtensionPropertyFramework::FibonacciExtensionPropertyFramework() : ToolPropertyFramework(binding_of_tool()) {}

const FibonacciExtensionPropertyFramework& fibonacci_extension_property_framework() {
    static const FibonacciExtensionPropertyFramework instance;
    return instance;
}

}  // namespace tav::drawing
