// drawing/DrawingErrors.hpp
//
// The two failure kinds of the drawing model. A bad argument, geometry or
// state is a `core::ValueError`; an unknown id, type, activation or key is a
// lookup error, which is the kernel's `KeyError` so callers that only ask
// whether an entry exists catch one kind everywhere.
#pragma once

#include "core/Errors.hpp"

namespace tav::drawing {

using ValueError = core::ValueError;
using LookupError = core::KeyError;
using TypeError = core::TypeError;

}  // namespace tav::drawing
