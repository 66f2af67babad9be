// ovt_engine/input/CrosshairController.hpp
//
// Writes the widget's crosshair from pointer positions. The logical index and
// price are read through the mapper the caller built for the event, so the
// crosshair agrees with what the frame paints under the pointer.
#pragma once

#include "ovt_engine/core/CoordinateMapper.hpp"
#include "ovt_engine/core/CrosshairState.hpp"

namespace tav::ovt_engine {

class CrosshairController {
public:
    //! Over the widget's crosshair, which must outlive the controller.
    explicit CrosshairController(CrosshairState& state) noexcept : state_(&state) {}

    //! Shows the crosshair at the pointer (widget pixels) with the chart position under it.
    void move_to(double x, double y, const CoordinateMapper& mapper) noexcept {
        state_->visible = true;
        state_->mouse_x = x;
        state_->mouse_y = y;
        state_->logical_index = mapper.screen_to_logical_x(x);
        state_->price = mapper.screen_to_price_y(y);
    }
    //! Clears the visible flag only: a remap after a view change needs the stored pointer.
    void hide() noexcept { state_->visible = false; }

    [[nodiscard]] const CrosshairState& state() const noexcept { return *state_; }

private:
    CrosshairState* state_;
};

}  // namespace tav::ovt_engine
