// drawing/PathPropertyFramework.hpp
//
// The property framework of the path (its anchors are shown, never edited here): its descriptor list and
// the process-wide instance every caller uses. The protocol is that of
// ToolPropertyFramework.
#pragma once

#include "drawing/ToolPropertyFramework.hpp"

namespace tav::drawing {

extern const PropertyDescriptors PATH_PROPERTY_DESCRIPTORS;

class PathPropertyFramework final : public ToolPropertyFramework {
public:
    PathPropertyFramework();
};

[[nodiscard]] const PathPropertyFramework& path_property_framework();

}  // namespace tav::drawing
