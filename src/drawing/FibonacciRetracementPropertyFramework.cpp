// drawing/FibonacciRetracementPropertyFramework.cpp
#include "drawing/FibonacciRetracementPropertyFramework.hpp"

#include "drawing/FibonacciRetracement.hpp"
#include "drawing/tool_property_binding.hpp"

namespace tav::drawing {
namespace {

constexpr const char* RETRACEMENT_LEVELS_TEXT = "0, 23.6, 38.2, 50, 61.8, 78.6, 100";

}  // namespace

const PropertyDescriptors FIBONACCI_RETRACEMENT_PROPERTY_DESCRIPTORS =
    property_blocks::fibonacci_tool_rows<FibonacciRetracement>("Fibonacci Retracement", RETRACEMENT_LEVELS_TEXT);

const FibonacciRetracementPropertyFramework& fibonacci_retracement_property_framework() {
    return property_blocks::fibonacci_tool_framework<FibonacciRetracement>(
        "Fibonacci Retracement", "Edit Fibonacci Properties", RETRACEMENT_LEVELS_TEXT, FibonacciLevelTool::RETRACEMENT);
}

}  // namespace tav::drawing
