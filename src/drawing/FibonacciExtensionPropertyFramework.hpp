// drawing/FibonacciExtensionPropertyFramework.hpp
//
// The property framework of the Fibonacci extension, declared with those of the
// other built-in tools in tool_property_frameworks. The levels text functions
// are in fibonacci_level_text.
#pragma once

#include "drawing/fibonacci_level_text.hpp"
#include "drawing/tool_property_frameworks.hpp"
