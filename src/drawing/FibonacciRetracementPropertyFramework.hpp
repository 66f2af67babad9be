// drawing/FibonacciRetracementPropertyFramework.hpp
//
// The property framework of the Fibonacci retracement: its descriptor list and
// the process-wide instance every caller uses: a ToolPropertyFramework bound
// to the tool. The levels text functions are in fibonacci_level_text.
#pragma once

#include "drawing/ToolPropertyFramework.hpp"
#include "drawing/fibonacci_level_text.hpp"

namespace tav::drawing {

extern const PropertyDescriptors FIBONACCI_RETRACEMENT_PROPERTY_DESCRIPTORS;

//! The engine bound to the tool; the name stays for the callers that spell it.
using FibonacciRetracementPropertyFramework = ToolPropertyFramework;
[[nodiscard]] const FibonacciRetracementPropertyFramework& fibonacci_retracement_property_framework();

}  // namespace tav::drawing
