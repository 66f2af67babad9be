// drawing/GuardedCallback.hpp
//
// The drawing tools' callbacks that may outlive what they call into; see
// core/GuardedCallback.hpp.
#pragma once

#include "core/GuardedCallback.hpp"

namespace tav::drawing {

template <class... Args>
using GuardedCallback = core::GuardedCallback<Args...>;

//! The `changed` callback of the scene and order commands.
using DrawingChangedCallback = GuardedCallback<>;

}  // namespace tav::drawing
