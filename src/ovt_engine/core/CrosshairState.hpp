// ovt_engine/core/CrosshairState.hpp
#pragma once

#include <string>

namespace tav::ovt_engine {

//! The crosshair in widget pixels and in chart terms.
struct CrosshairState {
    bool visible = false;
    double mouse_x = 0.0;
    double mouse_y = 0.0;
    double logical_index = 0.0;  //!< logical x under the mouse
    double price = 0.0;
    std::string time_label;
};

}  // namespace tav::ovt_engine
