// drawing/FibonacciExtensionPropertyFramework.hpp
//
// The property framework of the Fibonacci extension: its descriptor list and
// the process-wide instance every caller uses: a ToolPropertyFramework bound
// to the tool.
#pragma once

#include "drawing/ToolPropertyFramework.hpp"
#include "drawing/fibonacci_level_text.hpp"

namespace tav::drawing {

extern const PropertyDescriptors FIBONACCI_EXTENSION_PROPERTY_DESCRIPTORS;

//! The engine bound to the tool; the name stays for the callers that spell it.
using FibonacciExtensionPropertyFramework = ToolPropertyFramework;
[[nodiscard]] const FibonacciExtensionPropertyFramework& fibonacci_extension_property_framework();

}  // namespace tav::drawing
