// drawing/VerticalLinePropertyFramework.hpp
//
// The property framework of the vertical line: its descriptor list and
// the process-wide instance every caller uses. The protocol is that of
// ToolPropertyFramework.
#pragma once

#include "drawing/ToolPropertyFramework.hpp"

namespace tav::drawing {

extern const PropertyDescriptors VERTICAL_LINE_PROPERTY_DESCRIPTORS;

class VerticalLinePropertyFramework final : public ToolPropertyFramework {
public:
    VerticalLinePropertyFramework();
};

[[nodiscard]] const VerticalLinePropertyFramework& vertical_line_property_framework();

}  // namespace tav::drawing
