// drawing/TrendlinePropertyFramework.cpp
#include "drawing/TrendlinePropertyFramework.hpp"

#include "drawing/TrendLine.hpp"
#include "drawing/tool_property_binding.hpp"

namespace tav::drawing {

const PropertyDescriptors TRENDLINE_PROPERTY_DESCRIPTORS = property_blocks::line_tool_rows<TrendLine>("Trendline");

const TrendlinePropertyFramework& trendline_property_framework() {
    return property_blocks::line_tool_framework<TrendLine>("Trendline", "Edit Trendline Properties");
}

}  // namespace tav::drawing
