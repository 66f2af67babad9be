// ovt_engine/scheduling/PaintSignatures.hpp
//
// What the repaint scheduler compares between the frame on screen and the
// state about to be painted. Both signatures are compared for exact
// equality: any change of the camera or the crosshair is a change of frame.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "ovt_engine/core/Camera.hpp"
#include "ovt_engine/core/CrosshairState.hpp"

namespace tav::ovt_engine {

struct CameraSignature {
    int width = 1;  //!< width and height form the "size" of the signature
    int height = 1;
    double visible_start = 0.0;
    double visible_end = 0.0;
    double pixel_offset_x = 0.0;
    double pixel_offset_y = 0.0;
    double candle_spacing = 0.0;
    double zoom_level = 0.0;
    double price_scale = 0.0;
    double price_center = 0.0;
    double price_min = 0.0;
    double price_max = 0.0;
    PriceCameraMode price_mode = PriceCameraMode::AUTO_SCALE;
    std::uint64_t pane_layout_revision = 0;

    [[nodiscard]] bool same_size(const CameraSignature& other) const noexcept {
        return width == other.width && height == other.height;
    }
    friend bool operator==(const CameraSignature&, const CameraSignature&) = default;
};

[[nodiscard]] inline CameraSignature camera_signature(const Camera& camera, int width, int height,
                                                      std::uint64_t pane_layout_revision = 0) noexcept {
    return CameraSignature{std::max(1, width),    std::max(1, height),    camera.visible_start,
                           camera.visible_end,    camera.pixel_offset_x,  camera.pixel_offset_y,
                           camera.candle_spacing, camera.zoom_level,      camera.price_scale,
                           camera.price_center,   camera.price_min,       camera.price_max,
                           camera.price_mode,     pane_layout_revision};
}

struct CrosshairSignature {
    bool visible = false;
    double mouse_x = 0.0;
    double mouse_y = 0.0;
    double price = 0.0;
    std::string time_label;

    friend bool operator==(const CrosshairSignature&, const CrosshairSignature&) = default;
};

[[nodiscard]] inline CrosshairSignature crosshair_signature(const CrosshairState& state) {
    return CrosshairSignature{state.visible, state.mouse_x, state.mouse_y, state.price, state.time_label};
}

}  // namespace tav::ovt_engine
