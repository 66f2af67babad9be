// drawing/tool_property_frameworks.hpp
//
// The property frameworks of the built-in tools but the risk/reward tool
// (RRPropertyFramework): for each, its descriptor list and the process-wide
// instance every caller uses, a ToolPropertyFramework bound to the tool. The
// names of the framework types stay for the callers that spell them; each
// tool's own header (TrendlinePropertyFramework.hpp, ...) includes this one.
// The rectangle stores colours upper case; the path shows its anchor count
// and never edits its anchors here.
#pragma once

#include "drawing/ToolPropertyFramework.hpp"

namespace tav::drawing {

extern const PropertyDescriptors TRENDLINE_PROPERTY_DESCRIPTORS;
using TrendlinePropertyFramework = ToolPropertyFramework;
[[nodiscard]] const TrendlinePropertyFramework& trendline_property_framework();

extern const PropertyDescriptors HORIZONTAL_LINE_PROPERTY_DESCRIPTORS;
using HorizontalLinePropertyFramework = ToolPropertyFramework;
[[nodiscard]] const HorizontalLinePropertyFramework& horizontal_line_property_framework();

extern const PropertyDescriptors VERTICAL_LINE_PROPERTY_DESCRIPTORS;
using VerticalLinePropertyFramework = ToolPropertyFramework;
[[nodiscard]] const VerticalLinePropertyFramework& vertical_line_property_framework();

extern const PropertyDescriptors RECTANGLE_PROPERTY_DESCRIPTORS;
using RectanglePropertyFramework = ToolPropertyFramework;
[[nodiscard]] const RectanglePropertyFramework& rectangle_property_framework();

extern const PropertyDescriptors PATH_PROPERTY_DESCRIPTORS;
using PathPropertyFramework = ToolPropertyFramework;
[[nodiscard]] const PathPropertyFramework& path_property_framework();

extern const PropertyDescriptors FIBONACCI_RETRACEMENT_PROPERTY_DESCRIPTORS;
using FibonacciRetracementPropertyFramework = ToolPropertyFramework;
[[nodiscard]] const FibonacciRetracementPropertyFramework& fibonacci_retracement_property_framework();

extern const PropertyDescriptors FIBONACCI_EXTENSION_PROPERTY_DESCRIPTORS;
using FibonacciExtensionPropertyFramework = ToolPropertyFramework;
[[nodiscard]] const FibonacciExtensionPropertyFramework& fibonacci_extension_property_framework();

}  // namespace tav::drawing
