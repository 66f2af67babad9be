// drawing/PathPropertyFramework.hpp
//
// The property framework of the path (its anchors are shown, never edited here): its descriptor list and
// the process-wide instance every caller uses: a ToolPropertyFramework bound
// to the tool.
#pragma once

#include "drawing/ToolPropertyFramework.hpp"

namespace tav::drawing {

extern const PropertyDescriptors PATH_PROPERTY_DESCRIPTORS;

//! The engine bound to the tool; the name stays for the callers that spell it.
using PathPropertyFramework = ToolPropertyFramework;
[[nodiscard]] const PathPropertyFramework& path_property_framework();

}  // namespace tav::drawing
