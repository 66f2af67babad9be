// drawing/TrendlinePropertyFramework.hpp
//
// The property framework of the trend line, declared with those of the other
// built-in tools in tool_property_frameworks.
#pragma once

#include "drawing/tool_property_frameworks.hpp"
