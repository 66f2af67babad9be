// drawing/FibonacciExtensionPropertyFramework.cpp
#include "drawing/FibonacciExtensionPropertyFramework.hpp"

#include "drawing/FibonacciExtension.hpp"
#include "drawing/tool_property_binding.hpp"

namespace tav::drawing {
namespace {

constexpr const char* EXTENSION_LEVELS_TEXT = "100, 127.2, 161.8, 200, 261.8, 423.6";

}  // namespace

const PropertyDescriptors FIBONACCI_EXTENSION_PROPERTY_DESCRIPTORS =
    property_blocks::fibonacci_tool_rows<FibonacciExtension>("Fibonacci Extension", EXTENSION_LEVELS_TEXT);

const FibonacciExtensionPropertyFramework& fibonacci_extension_property_framework() {
    return property_blocks::fibonacci_tool_framework<FibonacciExtension>(
        "Fibonacci Extension", "Edit Fibonacci Extension Properties", EXTENSION_LEVELS_TEXT, FibonacciLevelTool::EXTENSION);
}

}  // namespace tav::drawing
