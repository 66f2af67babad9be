// ovt_engine/input/ZoomController.hpp
//
// The wheel zoom as a controller of its own; a forwarder to the viewport
// controller like PanController.
#pragma once

#include <cstdint>

#include "ovt_engine/viewport/ViewportController.hpp"

namespace tav::ovt_engine {

class ZoomController {
public:
    //! Over the widget's viewport controller, which must outlive the forwarder.
    explicit ZoomController(ViewportController& controller) noexcept : controller_(&controller) {}

    void wheel(double anchor_x, double viewport_width, double wheel_delta, std::int64_t playback_index) {
        controller_->zoom_at(anchor_x, viewport_width, wheel_delta, playback_index);
    }

private:
    ViewportController* controller_;
};

}  // namespace tav::ovt_engine
