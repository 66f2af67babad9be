// ovt_engine/input/PanController.hpp
//
// The right-button pan as a controller of its own. The widget calls the
// viewport controller directly; this forwarder keeps the operation set for
// tools that drive a pan without a widget.
#pragma once

#include <cstdint>
#include <optional>

#include "ovt_engine/viewport/ViewportController.hpp"

namespace tav::ovt_engine {

class PanController {
public:
    //! Over the widget's viewport controller, which must outlive the forwarder.
    explicit PanController(ViewportController& controller) noexcept : controller_(&controller) {}

    void begin(double x, double y) noexcept { controller_->begin_pan(x, y); }
    void update(double x, double y) noexcept { controller_->update_pan(x, y); }
    void end(std::optional<std::int64_t> playback_index = std::nullopt) { controller_->end_pan(playback_index); }

private:
    ViewportController* controller_;
};

}  // namespace tav::ovt_engine
