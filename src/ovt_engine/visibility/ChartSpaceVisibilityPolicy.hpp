// ovt_engine/visibility/ChartSpaceVisibilityPolicy.hpp
//
// Visibility limited to the chart space's visible range and its chart bounds,
// reserved past and future space included. Drawings use it, so they stay
// visible and editable right of the replay cursor while they lie inside the
// chart space. A value built per frame or hit test; later moves are not seen.
#pragma once

#include <algorithm>

#include "ovt_engine/core/Camera.hpp"
#include "ovt_engine/core/ChartSpace.hpp"
#include "ovt_engine/visibility/VisibilityBounds.hpp"

namespace tav::ovt_engine {

class ChartSpaceVisibilityPolicy : public VisibilityBounds {
public:
    ChartSpaceVisibilityPolicy(const Camera& camera, const ChartSpace& chart_space) noexcept
        : VisibilityBounds(chart_space.logical_end, chart_space.visible_start, chart_space.visible_end,
                           std::max(chart_space.visible_start, chart_space.logical_start),
                           std::min(chart_space.visible_end, chart_space.logical_end)),
          camera_(camera),
          chart_space_(chart_space) {}

    [[nodiscard]] double chart_left() const noexcept { return chart_space_.logical_start; }
    [[nodiscard]] double chart_right() const noexcept { return chart_space_.logical_end; }
    [[nodiscard]] const Camera& camera() const noexcept { return camera_; }
    [[nodiscard]] const ChartSpace& chart_space() const noexcept { return chart_space_; }

private:
    Camera camera_;
    ChartSpace chart_space_;
};

}  // namespace tav::ovt_engine
