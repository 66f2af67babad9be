// ovt_engine/core/CoordinateMapper.cpp
#include "ovt_engine/core/CoordinateMapper.hpp"

#include <algorithm>

namespace tav::ovt_engine {

namespace {
constexpr double MIN_DIVISOR = 0.0001;
}

double CoordinateMapper::logical_to_screen_x(double logical) const noexcept {
    return viewport_->plot_left() + (logical - visible_start()) * camera_->candle_spacing + camera_->pixel_offset_x;
}

double CoordinateMapper::screen_to_logical_x(double x) const noexcept {
    return (x - viewport_->plot_left() - camera_->pixel_offset_x) / std::max(MIN_DIVISOR, camera_->candle_spacing) +
           visible_start();
}

double CoordinateMapper::price_to_screen_y(double price) const noexcept {
    return viewport_->plot_top() + viewport_->plot_height() / 2.0 - (price - camera_->price_center) * camera_->price_scale +
           camera_->pixel_offset_y;
}

double CoordinateMapper::screen_to_price_y(double y) const noexcept {
    return (viewport_->plot_top() + viewport_->plot_height() / 2.0 + camera_->pixel_offset_y - y) /
               std::max(MIN_DIVISOR, camera_->price_scale) +
           camera_->price_center;
}

double CoordinateMapper::drawing_time_to_logical(const storage::TimeValue& value) const {
    if (projection_ != nullptr) {
        return projection_->timestamp_to_logical(value, true);
    }
    // Without a projection every drawing time is a logical position already.
    return logical_position_of(value);
}

storage::TimeValue CoordinateMapper::logical_to_drawing_time(double logical) const {
    if (projection_ != nullptr) {
        return storage::TimeValue(projection_->logical_to_timestamp(logical));
    }
    return storage::TimeValue(logical);
}

}  // namespace tav::ovt_engine
