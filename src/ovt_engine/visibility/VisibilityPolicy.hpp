// ovt_engine/visibility/VisibilityPolicy.hpp
//
// Visibility limited to the camera's view and to the frame's replay history
// window: nothing after the replay cursor (the render range's history end)
// counts as visible. A value built per frame; later camera moves are not seen.
#pragma once

#include <algorithm>

#include "ovt_engine/core/Camera.hpp"
#include "ovt_engine/viewport/RenderRange.hpp"
#include "ovt_engine/visibility/VisibilityBounds.hpp"

namespace tav::ovt_engine {

class VisibilityPolicy : public VisibilityBounds {
public:
    VisibilityPolicy(const Camera& camera, const RenderRange& render_range) noexcept
        : VisibilityBounds(static_cast<double>(render_range.history_end), camera.visible_start, camera.visible_end,
                           std::max(camera.visible_start, static_cast<double>(render_range.history_start)),
                           std::min(camera.visible_end, static_cast<double>(render_range.history_end))),
          camera_(camera),
          render_range_(render_range) {}

    [[nodiscard]] const Camera& camera() const noexcept { return camera_; }
    [[nodiscard]] const RenderRange& render_range() const noexcept { return render_range_; }

private:
    Camera camera_;
    RenderRange render_range_;
};

}  // namespace tav::ovt_engine
