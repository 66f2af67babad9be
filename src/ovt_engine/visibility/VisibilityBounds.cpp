// ovt_engine/visibility/VisibilityBounds.cpp
#include "ovt_engine/visibility/VisibilityBounds.hpp"

#include <algorithm>

namespace tav::ovt_engine {

VisibilityResult VisibilityBounds::evaluate_span(double left, double right,
                                                 std::span<const HandlePosition> handles) const {
    const double span_left = std::min(left, right);
    const double span_right = std::max(left, right);
    VisibilityResult result;
    result.visible = span_right >= visible_left_boundary_ && span_left <= visible_right_boundary_;
    result.partially_visible =
        result.visible && (span_left < visible_left_boundary_ || span_right > visible_right_boundary_);
    result.interactable = result.visible;
    result.replay_boundary = replay_boundary_;
    result.viewport_left = viewport_left_;
    result.viewport_right = viewport_right_;
    result.visible_left_boundary = visible_left_boundary_;
    result.visible_right_boundary = visible_right_boundary_;
    for (const HandlePosition& position : handles) {
        (is_logical_x_visible(position.x) ? result.visible_handles : result.hidden_handles).push_back(position.handle);
    }
    return result;
}

}  // namespace tav::ovt_engine
