// drawing/HorizontalLinePropertyFramework.hpp
//
// The property framework of the horizontal line: its descriptor list and
// the process-wide instance every caller uses: a ToolPropertyFramework bound
// to the tool.
#pragma once

#include "drawing/ToolPropertyFramework.hpp"

namespace tav::drawing {

extern const PropertyDescriptors HORIZONTAL_LINE_PROPERTY_DESCRIPTORS;

//! The engine bound to the tool; the name stays for the callers that spell it.
using HorizontalLinePropertyFramework = ToolPropertyFramework;
[[nodiscard]] const HorizontalLinePropertyFramework& horizontal_line_property_framework();

}  // namespace tav::drawing
