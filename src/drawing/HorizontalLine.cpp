// drawing/HorizontalLine.cpp
#include "drawing/HorizontalLine.hpp"

#include "drawing/drawing_tool_values.hpp"

namespace tav::drawing {

const AxisLineNames HorizontalLine::NAMES{HORIZONTAL_LINE_TYPE_ID, HORIZONTAL_LINE_OBJECT_VERSION, "HorizontalLine",
                                          "Horizontal Line", HORIZONTAL_LINE_ACTIVATION, LineAxis::PRICE, "price", "y",
                                          "price_handle", "hline", "horizontal_line", "H", "horizontal", false};

const property_fields::Fields<HorizontalLineGeometry>& HorizontalLineGeometry::fields() {
    static const property_fields::Fields<HorizontalLineGeometry> table = {{"price", &HorizontalLineGeometry::price}};
    return table;
}

const core::Json& horizontal_line_property_schema() { return HorizontalLine::property_schema(); }

void register_horizontal_line_tool(DrawingToolRegistry& registry) { HorizontalLine::register_tool(registry); }

}  // namespace tav::drawing
