// ovt_engine/core/Camera.hpp
//
// The retained view state: which logical range and which prices are on
// screen, and how the view follows replay and fits prices. The mapping reads
// `price_center` and `price_scale`; `price_min`/`price_max` are the range the
// viewport controller last set. Every component that moves the camera records
// itself in `last_movement_owner` and advances `revision` by one.
#pragma once

#include <algorithm>
#include <cstdint>

#include "ovt_engine/core/CameraModes.hpp"

namespace tav::ovt_engine {

struct Camera {
    double visible_start = 0.0;
    double visible_end = 200.0;
    double pixel_offset_x = 0.0;  //!< drag offset; zero outside a pan
    double pixel_offset_y = 0.0;
    double candle_spacing = 8.0;  //!< pixels per logical unit
    double zoom_level = 1.0;      //!< of the last wheel zoom; saved with the view, unused by the mapping
    double price_scale = 1.0;     //!< pixels per price unit
    double price_center = 1.0;    //!< price at the plot's vertical middle
    double price_min = 0.5;
    double price_max = 1.5;
    bool auto_scale = true;  //!< mirrors price_mode == AUTO_SCALE
    ViewportPolicy viewport_policy = ViewportPolicy::BROWSING;
    PriceCameraMode price_mode = PriceCameraMode::AUTO_SCALE;
    double follow_right_margin = 0.18;
    double follow_smoothing = 0.35;
    double right_safety_margin_candles = 2.0;
    double vertical_safety_margin = 0.15;
    double vertical_follow_smoothing = 0.35;
    double auto_scale_padding_ratio = 0.08;
    double auto_scale_min_padding = 0.0001;
    double auto_scale_absolute_padding_ratio = 0.0002;
    bool is_price_scaling = false;
    bool is_panning = false;
    CameraMovementOwner last_movement_owner = CameraMovementOwner::INITIALIZATION;
    std::uint64_t revision = 0;

    [[nodiscard]] double logical_span() const noexcept { return std::max(1.0, visible_end - visible_start); }

    friend bool operator==(const Camera&, const Camera&) = default;
};

}  // namespace tav::ovt_engine
