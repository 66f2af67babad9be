// drawing/RectanglePropertyFramework.hpp
//
// The property framework of the rectangle (colours are stored upper case),
// declared with those of the other built-in tools in tool_property_frameworks.
#pragma once

#include "drawing/tool_property_frameworks.hpp"
