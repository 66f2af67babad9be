// drawing/VerticalLine.cpp
#include "drawing/VerticalLine.hpp"

#include "drawing/drawing_tool_values.hpp"

namespace tav::drawing {

const AxisLineNames VerticalLine::NAMES{
    VERTICAL_LINE_TYPE_ID, VERTICAL_LINE_ACTIVATION, VERTICAL_LINE_OBJECT_VERSION, LineAxis::TIME,
    "VerticalLine", "Vertical Line", "time", "x", "time_handle", "vline", "vertical_line", "V", "vertical", true};

const property_fields::Fields<VerticalLineGeometry>& VerticalLineGeometry::fields() {
    static const property_fields::Fields<VerticalLineGeometry> table = {{"time", &VerticalLineGeometry::time}};
    return table;
}

const property_fields::Fields<VerticalLineAppearance>& VerticalLineAppearance::fields() {
    static const auto table = drawing_values::line_appearance_fields<VerticalLineAppearance>();
    return table;
}

const core::Json& vertical_line_property_schema() { return VerticalLine::property_schema(); }

void register_vertical_line_tool(DrawingToolRegistry& registry) { VerticalLine::register_tool(registry); }

}  // namespace tav::drawing
