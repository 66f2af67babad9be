// ovt_engine/visibility/VisibilityBounds.hpp
//
// The interval judgement both visibility policies share: a policy fixes its
// view edges, its replay boundary and its visible interval when it is built,
// and every span and handle is judged against that interval alone. When the
// view lies wholly outside the allowed window the left boundary exceeds the
// right one and nothing is visible.
#pragma once

#include <span>

#include "ovt_engine/visibility/VisibilityResult.hpp"

namespace tav::ovt_engine {

class VisibilityBounds {
public:
    //! Judges the span `left` .. `right` (either order) and each handle by its own x.
    [[nodiscard]] VisibilityResult evaluate_span(double left, double right,
                                                 std::span<const HandlePosition> handles = {}) const;
    [[nodiscard]] bool is_logical_x_visible(double x) const noexcept {
        return visible_left_boundary_ <= x && x <= visible_right_boundary_;
    }

    [[nodiscard]] double replay_boundary() const noexcept { return replay_boundary_; }
    [[nodiscard]] double viewport_left() const noexcept { return viewport_left_; }
    [[nodiscard]] double viewport_right() const noexcept { return viewport_right_; }
    [[nodiscard]] double visible_left_boundary() const noexcept { return visible_left_boundary_; }
    [[nodiscard]] double visible_right_boundary() const noexcept { return visible_right_boundary_; }

protected:
    VisibilityBounds(double replay_boundary, double viewport_left, double viewport_right, double visible_left_boundary,
                     double visible_right_boundary) noexcept
        : replay_boundary_(replay_boundary),
          viewport_left_(viewport_left),
          viewport_right_(viewport_right),
          visible_left_boundary_(visible_left_boundary),
          visible_right_boundary_(visible_right_boundary) {}

private:
    double replay_boundary_;
    double viewport_left_;
    double viewport_right_;
    double visible_left_boundary_;
    double visible_right_boundary_;
};

}  // namespace tav::ovt_engine
