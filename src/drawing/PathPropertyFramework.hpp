// drawing/PathPropertyFramework.hpp
//
// The property framework of the path (its anchors are shown, never edited
// here), declared with those of the other built-in tools in
// tool_property_frameworks.
#pragma once

#include "drawing/tool_property_frameworks.hpp"
