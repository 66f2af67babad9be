// drawing/HorizontalLinePropertyFramework.hpp
//
// The property framework of the horizontal line: its descriptor list and
// the process-wide instance every caller uses. The protocol is that of
// ToolPropertyFramework.
#pragma once

#include "drawing/ToolPropertyFramework.hpp"

namespace tav::drawing {

extern const PropertyDescriptors HORIZONTAL_LINE_PROPERTY_DESCRIPTORS;

class HorizontalLinePropertyFramework final : public ToolPropertyFramework {
public:
    HorizontalLinePropertyFramework();
};

[[nodiscard]] const HorizontalLinePropertyFramework& horizontal_line_property_framework();

}  // namespace tav::drawing
