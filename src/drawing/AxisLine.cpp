// drawing/AxisLine.cpp
#include "drawing/AxisLine.hpp"

#include <cmath>
#include <limits>

#include "drawing/DrawingErrors.hpp"
#include "drawing/HorizontalLine.hpp"
#include "drawing/VerticalLine.hpp"
#include "drawing/drawing_tool_values.hpp"

namespace tav::drawing {

namespace {

constexpr double AXIS_LINE_INF = std::numeric_limits<double>::infinity();

double required_value(std::optional<double> value, std::optional<double> alias, const AxisLineNames& names) {
    if (value) {
        return *value;
    }
    if (alias) {
        return *alias;
    }
    throw ValueError(std::string(names.class_name) + " " + std::string(names.value_key) + " is required");
}

std::optional<double> older_form_number(const core::Json& section, std::string_view key, const AxisLineNames& names) {
    return names.older_alias_forms ? drawing_values::form_number<TypeError>(section, key)
                                   : drawing_values::form_number(section, key);
}

}  // namespace

template <class Tool, class Geometry, class Appearance>
AxisLine<Tool, Geometry, Appearance>::AxisLine(std::optional<double> value, std::optional<double> alias,
                                               DrawingObjectOptions options, Appearance appearance)
    : DrawingTool<Tool, Geometry, Appearance>(std::move(options), std::move(appearance)) {
    this->restore_geometry(Geometry{required_value(value, alias, Tool::NAMES)});
}

template <class Tool, class Geometry, class Appearance>
void AxisLine<Tool, Geometry, Appearance>::validate(const Geometry& geometry) {
    const auto& [held] = geometry;
    if (!std::isfinite(held)) {
        throw ValueError(std::string(Tool::NAMES.display_name) + " " + std::string(Tool::NAMES.value_key) +
                         " must be finite");
    }
}

template <class Tool, class Geometry, class Appearance>
std::vector<std::string> AxisLine<Tool, Geometry, Appearance>::handle_ids() const {
    return {std::string(Tool::NAMES.handle_id)};
}

template <class Tool, class Geometry, class Appearance>
DrawingBounds AxisLine<Tool, Geometry, Appearance>::bounds() const {
    const double at = value();
    return Tool::NAMES.axis == LineAxis::PRICE ? DrawingBounds{0.0, 0.0, at, at} : DrawingBounds{at, at, 0.0, 0.0};
}

template <class Tool, class Geometry, class Appearance>
DrawingBounds AxisLine<Tool, Geometry, Appearance>::hit_bounds() const {
    const double at = value();
    return Tool::NAMES.axis == LineAxis::PRICE ? DrawingBounds{-AXIS_LINE_INF, AXIS_LINE_INF, at, at} : DrawingBounds{at, at, -AXIS_LINE_INF, AXIS_LINE_INF};
}

template <class Tool, class Geometry, class Appearance>
bool AxisLine<Tool, Geometry, Appearance>::move_by(double dx, double dy) {
    return set_value(value() + (Tool::NAMES.axis == LineAxis::PRICE ? dy : dx));
}

template <class Tool, class Geometry, class Appearance>
bool AxisLine<Tool, Geometry, Appearance>::resize(std::string_view handle_id, double x, double y) {
    const AxisLineNames& names = Tool::NAMES;
    if (handle_id != names.handle_id && handle_id != "line" && handle_id != names.line_alias) {
        throw ValueError("unknown " + std::string(names.display_name) + " handle: " + std::string(handle_id));
    }
    return set_value(names.axis == LineAxis::PRICE ? y : x);
}

template <class Tool, class Geometry, class Appearance>
std::vector<HitRegion> AxisLine<Tool, Geometry, Appearance>::hit_regions() const {
    const AxisLineNames& names = Tool::NAMES;
    const bool across = names.axis == LineAxis::PRICE;
    std::vector<HitRegion> regions(2);
    regions[0].id = names.handle_id;
    regions[0].kind = "handle";
    regions[0].priority = 1;
    regions[1].id = "line";
    regions[1].kind = names.kind;
    regions[1].priority = 5;
    for (HitRegion& region : regions) {
        region.shape = across ? HitRegion::Shape::HORIZONTAL_LINE : HitRegion::Shape::VERTICAL_LINE;
        region.point = across ? ChartPoint{0.0, value()} : ChartPoint{value(), 0.0};
    }
    return regions;
}

template <class Tool, class Geometry, class Appearance>
core::Json AxisLine<Tool, Geometry, Appearance>::render_model() const {
    core::Json model = core::Json::object();
    model["kind"] = Tool::NAMES.kind;
    model[std::string(Tool::NAMES.value_key)] = value();
    model["appearance"] = drawing_values::record_json(this->appearance(), Appearance::fields());
    return model;
}

template <class Tool, class Geometry, class Appearance>
std::shared_ptr<Tool> AxisLine<Tool, Geometry, Appearance>::from_dict(const core::Json& payload) {
    const AxisLineNames& names = Tool::NAMES;
    drawing_values::require_type(payload, names.type_id,
                                 "payload is not a " + std::string(names.display_name) + " V2 drawing");
    std::optional<double> value = older_form_number(drawing_form::section(payload, "geometry"), names.value_key, names);
    if (!value) {
        value = older_form_number(payload, names.value_key, names);
    }
    if (names.older_alias_forms) {
        if (!value) {
            value = older_form_number(payload, names.alias_key, names);
        }
        if (!value) {
            throw TypeError(std::string(names.class_name) + " payload has no " + std::string(names.value_key));
        }
    }
    auto appearance = drawing_values::read_record(drawing_form::section(payload, "appearance"), Appearance::fields(),
                                                  std::string(names.class_name) + "Appearance");
    return std::make_shared<Tool>(value, std::nullopt, drawing_form::read_options(payload, names.display_name),
                                  std::move(appearance));
}

template <class Tool, class Geometry, class Appearance>
DrawingObjectPtr AxisLine<Tool, Geometry, Appearance>::create(const core::Json& values) {
    const AxisLineNames& names = Tool::NAMES;
    drawing_values::refuse_unknown_names(values, {names.value_key, names.alias_key}, names.class_name);
    auto appearance = drawing_values::read_record(drawing_form::section(values, "appearance"), Appearance::fields(),
                                                  std::string(names.class_name) + "Appearance");
    return std::make_shared<Tool>(drawing_values::optional_number(values, names.value_key, names.class_name),
                                  drawing_values::optional_number(values, names.alias_key, names.class_name),
                                  drawing_values::options(values, names.display_name), std::move(appearance));
}

template <class Tool, class Geometry, class Appearance>
void AxisLine<Tool, Geometry, Appearance>::register_tool(DrawingToolRegistry& registry) {
    const AxisLineNames& names = Tool::NAMES;
    register_drawing_tool<Tool>(
        registry, {1, "Lines", std::string(names.icon),
                   {"stroke", "locking", "movable", "templates", "visibility", "serialization", "editable_geometry"},
                   {std::string(names.handle_id)}, Tool::property_schema(),
                   {{names.activation_id, std::string(names.interaction_mode), true}}});
}

template class AxisLine<HorizontalLine, HorizontalLineGeometry, HorizontalLineAppearance>;
template class AxisLine<VerticalLine, VerticalLineGeometry, VerticalLineAppearance>;

}  // namespace tav::drawing
