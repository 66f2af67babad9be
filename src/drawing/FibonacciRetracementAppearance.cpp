// drawing/FibonacciRetracementAppearance.cpp
#include "drawing/FibonacciRetracementAppearance.hpp"

#include "drawing/DrawingErrors.hpp"
#include "drawing/DrawingObject.hpp"
#include "drawing/drawing_tool_values.hpp"

namespace tav::drawing {

core::Json FibonacciRetracementAppearance::to_json() const {
    core::Json json = core::Json::object();
    json["line_color"] = line_color;
    json["line_width"] = line_width;
    json["line_style"] = line_style;
    json["overall_opacity"] = overall_opacity;
    json["label_visible"] = label_visible;
    json["label_position"] = label_position;
    json["fill_between_levels"] = fill_between_levels;
    json["fill_opacity"] = fill_opacity;
    return json;
}

namespace {

bool flag(const core::Json& section, std::string_view key, bool fallback) {
    const core::Json* value = core::find_key(section, key);
    if (value == nullptr || value->is_null()) {
        return fallback;
    }
    if (!value->is_boolean()) {
        throw ValueError(std::string(key) + " must be true or false");
    }
    return value->get<bool>();
}

}  // namespace

FibonacciRetracementAppearance FibonacciRetracementAppearance::from_json(const core::Json& section) {
    drawing_form::refuse_unknown_fields(section,
                                        {"line_color", "line_width", "line_style", "overall_opacity", "label_visible",
                                         "label_position", "fill_between_levels", "fill_opacity"},
                                        "FibonacciRetracementAppearance");
    const FibonacciRetracementAppearance defaults;
    FibonacciRetracementAppearance a;
    a.line_color = drawing_form::text_field(section, "line_color", defaults.line_color);
    a.line_width = drawing_form::clamped_number(section, "line_width", defaults.line_width, DRAWING_MIN_LINE_WIDTH,
                                                DRAWING_MAX_LINE_WIDTH);
    a.line_style = drawing_form::text_field(section, "line_style", defaults.line_style);
    a.overall_opacity = drawing_form::clamped_number(section, "overall_opacity", defaults.overall_opacity, 0.0, 1.0);
    a.label_visible = flag(section, "label_visible", defaults.label_visible);
    a.label_position = drawing_form::text_field(section, "label_position", defaults.label_position);
    a.fill_between_levels = flag(section, "fill_between_levels", defaults.fill_between_levels);
    a.fill_opacity = drawing_form::clamped_number(section, "fill_opacity", defaults.fill_opacity, 0.0, 1.0);
    return a;
}

}  // namespace tav::drawing
