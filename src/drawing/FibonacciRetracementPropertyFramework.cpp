// drawing/FibonacciRetracementPropertyFramework.cpp
#include "drawing/FibonacciRetracementPropertyFramework.hpp"

#include "drawing/FibonacciRetracement.hpp"
#include "drawing/tool_property_binding.hpp"

namespace tav::drawing {
namespace {

PropertyDescriptors fibonacci_retracement_property_framework_descriptors_of_tool() {
    using namespace property_blocks;
    return concat({line_appearance("#C9A227", 1.5), fibonacci_rows("0, 23.6, 38.2, 50, 61.8, 78.6, 100"),
                   geometry_floats({"geometry.start_time", "geometry.start_price", "geometry.end_time", "geometry.end_price"}),
                   closing_rows("Fibonacci Retracement", true)});
}

PropertyToolBinding fibonacci_retracement_property_framework_binding_of_tool() {
    using Appearance = FibonacciRetracementAppearance;
    return property_blocks::with_levels<FibonacciRetracement>(
        property_blocks::bind_tool<FibonacciRetracement, Appearance, FibonacciRetracementGeometry>(
            "Fibonacci Retracement", "Edit Fibonacci Properties", fibonacci_retracement_property_framework_descriptors_of_tool(),
            {{"line_color", &Appearance::line_color},
             {"line_width", &Appearance::line_width},
             {"line_style", &Appearance::line_style},
             {"overall_opacity", &Appearance::overall_opacity},
             {"label_visible", &Appearance::label_visible},
             {"label_position", &Appearance::label_position},
             {"fill_between_levels", &Appearance::fill_between_levels},
             {"fill_opacity", &Appearance::fill_opacity}},
            {{"start_time", &FibonacciRetracementGeometry::start_time},
             {"start_price", &FibonacciRetracementGeometry::start_price},
             {"end_time", &FibonacciRetracementGeometry::end_time},
             {"end_price", &FibonacciRetracementGeometry::end_price}},
            [](const FibonacciRetracement&, const FibonacciRetracementGeometry& g) { (void)FibonacciRetracement::validated_geometry(g); }),
        FibonacciLevelTool::RETRACEMENT);
}

}  // namespace

const PropertyDescriptors FIBONACCI_RETRACEMENT_PROPERTY_DESCRIPTORS = fibonacci_retracement_property_framework_descriptors_of_tool();

FibonacciRetracementPropertyFramework::FibonacciRetracementPropertyFramework() : ToolPropertyFramework(fibonacci_retracement_property_framework_binding_of_tool()) {}

const FibonacciRetracementPropertyFramework& fibonacci_retracement_property_framework() {
    static const FibonacciRetracementPropertyFramework instance;
    return instance;
}

}  // namespace tav::drawing
