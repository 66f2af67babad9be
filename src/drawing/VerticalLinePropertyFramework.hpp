// drawing/VerticalLinePropertyFramework.hpp
//
// The property framework of the vertical line: its descriptor list and
// the process-wide instance every caller uses: a ToolPropertyFramework bound
// to the tool.
#pragma once

#include "drawing/ToolPropertyFramework.hpp"

namespace tav::drawing {

extern const PropertyDescriptors VERTICAL_LINE_PROPERTY_DESCRIPTORS;

//! The engine bound to the tool; the name stays for the callers that spell it.
using VerticalLinePropertyFramework = ToolPropertyFramework;
[[nodiscard]] const VerticalLinePropertyFramework& vertical_line_property_framework();

}  // namespace tav::drawing
