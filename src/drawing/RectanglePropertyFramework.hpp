// drawing/RectanglePropertyFramework.hpp
//
// The property framework of the rectangle (colours are stored upper case): its descriptor list and
// the process-wide instance every caller uses. The protocol is that of
// ToolPropertyFramework.
#pragma once

#include "drawing/ToolPropertyFramework.hpp"

namespace tav::drawing {

extern const PropertyDescriptors RECTANGLE_PROPERTY_DESCRIPTORS;

class RectanglePropertyFramework final : public ToolPropertyFramework {
public:
    RectanglePropertyFramework();
};

[[nodiscard]] const RectanglePropertyFramework& rectangle_property_framework();

}  // namespace tav::drawing
