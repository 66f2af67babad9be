// drawing/HorizontalLinePropertyFramework.hpp
//
// The property framework of the horizontal line, declared with those of the
// other built-in tools in tool_property_frameworks.
#pragma once

#include "drawing/tool_property_frameworks.hpp"
