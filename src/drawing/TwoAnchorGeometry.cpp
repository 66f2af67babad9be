// drawing/TwoAnchorGeometry.cpp
#include "drawing/TwoAnchorGeometry.hpp"

#include "drawing/DrawingErrors.hpp"
#include "drawing/DrawingTool.hpp"
#include "drawing/drawing_tool_values.hpp"

namespace tav::drawing {

const property_fields::Fields<TwoAnchorGeometry>& TwoAnchorGeometry::fields() {
    using G = TwoAnchorGeometry;
    static const property_fields::Fields<G> table = {{"start_time", &G::start_time},
                                                     {"start_price", &G::start_price},
                                                     {"end_time", &G::end_time},
                                                     {"end_price", &G::end_price}};
    return table;
}

void TwoAnchorGeometry::check(std::string_view tool_name) const {
    drawing_values::require_finite_geometry({start_time, start_price, end_time, end_price}, tool_name);
    if (start_time == end_time && start_price == end_price) {
        throw ValueError(std::string(tool_name) + " anchors must not be identical");
    }
}

TwoAnchorGeometry TwoAnchorGeometry::moved(double dx, double dy) const {
    return {start_time + dx, start_price + dy, end_time + dx, end_price + dy};
}

TwoAnchorGeometry TwoAnchorGeometry::with_anchor(std::string_view handle_id, double x, double y,
                                                 std::string_view tool_name) const {
    using Handle = AnchorHandle<TwoAnchorGeometry>;
    return with_anchor_at(*this,
                          {Handle{"start_anchor", "point_a", &TwoAnchorGeometry::start_time, &TwoAnchorGeometry::start_price},
                           Handle{"end_anchor", "point_b", &TwoAnchorGeometry::end_time, &TwoAnchorGeometry::end_price}},
                          handle_id, x, y, tool_name);
}

}  // namespace tav::drawing
