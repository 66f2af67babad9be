// drawing/TwoAnchorGeometry.hpp
//
// The geometry of a tool drawn from a start anchor to an end anchor (logical
// x, price each), which never coincide: the trend line and the Fibonacci
// retracement. A vertical or horizontal pair is valid.
#pragma once

#include <string_view>

#include "drawing/property_record_fields.hpp"

namespace tav::drawing {

struct TwoAnchorGeometry {
    double start_time = 0.0;
    double start_price = 0.0;
    double end_time = 0.0;
    double end_price = 0.0;
    bool operator==(const TwoAnchorGeometry&) const = default;
    [[nodiscard]] static const property_fields::Fields<TwoAnchorGeometry>& fields();

    //! ValueError "<tool_name> geometry values must be finite" or
    //! "<tool_name> anchors must not be identical".
    void check(std::string_view tool_name) const;
    //! Both anchors shifted by (dx, dy).
    [[nodiscard]] TwoAnchorGeometry moved(double dx, double dy) const;
    //! The anchor of "start_anchor"/"point_a" or "end_anchor"/"point_b" at
    //! (x, y); ValueError "unknown <tool_name> handle: <id>" for another id.
    [[nodiscard]] TwoAnchorGeometry with_anchor(std::string_view handle_id, double x, double y,
                                                std::string_view tool_name) const;
};

}  // namespace tav::drawing
