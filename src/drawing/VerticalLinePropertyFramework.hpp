// drawing/VerticalLinePropertyFramework.hpp
//
// The property framework of the vertical line, declared with those of the other
// built-in tools in tool_property_frameworks.
#pragma once

#include "drawing/tool_property_frameworks.hpp"
