// drawing/FibonacciExtensionPropertyFramework.hpp
//
// The property framework of the Fibonacci extension: its descriptor list and
// the process-wide instance every caller uses. The protocol is that of
// ToolPropertyFramework.
#pragma once

#include "drawing/ToolPropertyFramework.hpp"
#include "drawing/fibonacci_level_text.hpp"

namespace tav::drawing {

extern const PropertyDescriptors FIBONACCI_EXTENSION_PROPERTY_DESCRIPTORS;

class FibonacciExtensionPropertyFramework final : public ToolPropertyFramework {
public:
    FibonacciExtensionPropertyFramework();
};

[[nodiscard]] const FibonacciExtensionPropertyFramework& fibonacci_extension_property_framework();

}  // namespace tav::drawing
