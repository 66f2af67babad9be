// drawing/VerticalLine.cpp
#include "drawing/VerticalLine.hpp"

#include "drawing/drawing_tool_values.hpp"

namespace tav::drawing {

const AxisLineNames VerticalLine::NAMES{VERTICAL_LINE_TYPE_ID, VERTICAL_LINE_OBJECT_VERSION, "VerticalLine",
                                        "Vertical Line", VERTICAL_LINE_ACTIVATION, LineAxis::TIME, "time", "x",
                                        "time_handle", "vline", "vertical_line", "V", "vertical", true};

const property_fields::Fields<VerticalLineGeometry>& VerticalLineGeometry::fields() {
    static const property_fields::Fields<VerticalLineGeometry> table = {{"time", &VerticalLineGeometry::time}};
    return table;
}

const core::Json& vertical_line_property_schema() { return VerticalLine::property_schema(); }

void register_vertical_line_tool(DrawingToolRegistry& registry) { VerticalLine::register_tool(registry); }

}  // namespace tav::drawing
