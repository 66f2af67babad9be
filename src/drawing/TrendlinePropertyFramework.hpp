// drawing/TrendlinePropertyFramework.hpp
//
// The property framework of the trend line: its descriptor list and
// the process-wide instance every caller uses. The protocol is that of
// ToolPropertyFramework.
#pragma once

#include "drawing/ToolPropertyFramework.hpp"

namespace tav::drawing {

extern const PropertyDescriptors TRENDLINE_PROPERTY_DESCRIPTORS;

class TrendlinePropertyFramework final : public ToolPropertyFramework {
public:
    TrendlinePropertyFramework();
};

[[nodiscard]] const TrendlinePropertyFramework& trendline_property_framework();

}  // namespace tav::drawing
