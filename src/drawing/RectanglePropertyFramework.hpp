// drawing/RectanglePropertyFramework.hpp
//
// The property framework of the rectangle (colours are stored upper case): its descriptor list and
// the process-wide instance every caller uses: a ToolPropertyFramework bound
// to the tool.
#pragma once

#include "drawing/ToolPropertyFramework.hpp"

namespace tav::drawing {

extern const PropertyDescriptors RECTANGLE_PROPERTY_DESCRIPTORS;

//! The engine bound to the tool; the name stays for the callers that spell it.
using RectanglePropertyFramework = ToolPropertyFramework;
[[nodiscard]] const RectanglePropertyFramework& rectangle_property_framework();

}  // namespace tav::drawing
