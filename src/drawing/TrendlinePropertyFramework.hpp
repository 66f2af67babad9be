// drawing/TrendlinePropertyFramework.hpp
//
// The property framework of the trend line: its descriptor list and
// the process-wide instance every caller uses: a ToolPropertyFramework bound
// to the tool.
#pragma once

#include "drawing/ToolPropertyFramework.hpp"

namespace tav::drawing {

extern const PropertyDescriptors TRENDLINE_PROPERTY_DESCRIPTORS;

//! The engine bound to the tool; the name stays for the callers that spell it.
using TrendlinePropertyFramework = ToolPropertyFramework;
[[nodiscard]] const TrendlinePropertyFramework& trendline_property_framework();

}  // namespace tav::drawing
