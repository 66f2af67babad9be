// drawing/tool_property_frameworks.cpp
//
// The frameworks whose descriptor lists are only the shared blocks; the
// rectangle's and the path's have lists of their own (RectanglePropertyFramework,
// PathPropertyFramework).
#include "drawing/tool_property_frameworks.hpp"

#include "drawing/FibonacciExtension.hpp"
#include "drawing/FibonacciRetracement.hpp"
#include "drawing/HorizontalLine.hpp"
#include "drawing/TrendLine.hpp"
#include "drawing/VerticalLine.hpp"
#include "drawing/tool_property_binding.hpp"

namespace tav::drawing {

using property_blocks::fibonacci_tool_framework;
using property_blocks::fibonacci_tool_rows;
using property_blocks::line_tool_framework;
using property_blocks::line_tool_rows;

namespace {

constexpr const char* RETRACEMENT_LEVELS_TEXT = "0, 23.6, 38.2, 50, 61.8, 78.6, 100";
constexpr const char* EXTENSION_LEVELS_TEXT = "100, 127.2, 161.8, 200, 261.8, 423.6";

}  // namespace

const PropertyDescriptors TRENDLINE_PROPERTY_DESCRIPTORS = line_tool_rows<TrendLine>("Trendline");
const PropertyDescriptors HORIZONTAL_LINE_PROPERTY_DESCRIPTORS = line_tool_rows<HorizontalLine>("Horizontal Line");
const PropertyDescriptors VERTICAL_LINE_PROPERTY_DESCRIPTORS = line_tool_rows<VerticalLine>("Vertical Line");
const PropertyDescriptors FIBONACCI_RETRACEMENT_PROPERTY_DESCRIPTORS =
    fibonacci_tool_rows<FibonacciRetracement>("Fibonacci Retracement", RETRACEMENT_LEVELS_TEXT);
const PropertyDescriptors FIBONACCI_EXTENSION_PROPERTY_DESCRIPTORS =
    fibonacci_tool_rows<FibonacciExtension>("Fibonacci Extension", EXTENSION_LEVELS_TEXT);

const TrendlinePropertyFramework& trendline_property_framework() {
    return line_tool_framework<TrendLine>("Trendline", "Edit Trendline Properties");
}

const HorizontalLinePropertyFramework& horizontal_line_property_framework() {
    return line_tool_framework<HorizontalLine>("Horizontal Line", "Edit Horizontal Line Properties");
}

const VerticalLinePropertyFramework& vertical_line_property_framework() {
    return line_tool_framework<VerticalLine>("Vertical Line", "Edit Vertical Line Properties");
}

const FibonacciRetracementPropertyFramework& fibonacci_retracement_property_framework() {
    return fibonacci_tool_framework<FibonacciRetracement>("Fibonacci Retracement", "Edit Fibonacci Properties",
                                                          RETRACEMENT_LEVELS_TEXT, FibonacciLevelTool::RETRACEMENT);
}

const FibonacciExtensionPropertyFramework& fibonacci_extension_property_framework() {
    return fibonacci_tool_framework<FibonacciExtension>("Fibonacci Extension", "Edit Fibonacci Extension Properties",
                                                        EXTENSION_LEVELS_TEXT, FibonacciLevelTool::EXTENSION);
}

}  // namespace tav::drawing
