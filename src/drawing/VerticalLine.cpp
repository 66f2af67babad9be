// drawing/VerticalLine.cpp
#include "drawing/VerticalLine.hpp"

#include <cmath>
#include <limits>

#include "drawing/DrawingErrors.hpp"
#include "drawing/DrawingToolRegistry.hpp"
#include "drawing/drawing_tool_values.hpp"

namespace tav::drawing {

namespace {

constexpr std::string_view VERTICAL_LINE_NAME = "Vertical Line";

double required_time(std::optional<double> time, std::optional<double> x) {
    if (time) {
        return *time;
    }
    if (x) {
        return *x;
    }
    throw ValueError("VerticalLine time is required");
}

std::optional<double> payload_number(const core::Json& section, std::string_view key) {
    const core::Json* value = core::find_key(section, key);
    if (value == nullptr || value->is_null()) {
        return std::nullopt;
    }
    if (!value->is_number()) {
        throw TypeError(std::string(key) + " must be a number");
    }
    return value->get<double>();
}

}  // namespace

const core::Json& vertical_line_property_schema() {
    static const core::Json schema = drawing_values::editable_schema({{"geometry.time", "Geometry"},
                                                                      {"appearance.line_color", "Appearance"},
                                                                      {"appearance.line_width", "Appearance"},
                                                                      {"appearance.line_style", "Appearance"},
                                                                      {"appearance.overall_opacity", "Appearance"}});
    return schema;
}

VerticalLine::VerticalLine(std::optional<double> time, std::optional<double> x, DrawingObjectOptions options,
                           VerticalLineAppearance appearance)
    : DrawingObject(std::move(options), VERTICAL_LINE_NAME), geometry_{required_time(time, x)}, appearance_(std::move(appearance)) {
    validate(geometry_);
}

void VerticalLine::validate(const VerticalLineGeometry& geometry) {
    if (!std::isfinite(geometry.time)) {
        throw ValueError("Vertical Line time must be finite");
    }
}

std::string VerticalLine::debug_repr() const { return "VerticalLine(object_id='" + object_id() + "')"; }

void VerticalLine::set_x(double time) { restore_geometry({time}); }

bool VerticalLine::set_time(double time) { return set_geometry({time}); }

bool VerticalLine::set_geometry(const VerticalLineGeometry& geometry) {
    if (locked) {
        return false;
    }
    validate(geometry);
    if (geometry == geometry_) {
        return false;
    }
    geometry_ = geometry;
    touch_metadata();
    return true;
}

void VerticalLine::restore_geometry(const VerticalLineGeometry& geometry) {
    validate(geometry);
    geometry_ = geometry;
}

DrawingBounds VerticalLine::bounds() const { return {time(), time(), 0.0, 0.0}; }

DrawingBounds VerticalLine::hit_bounds() const {
    constexpr double INF = std::numeric_limits<double>::infinity();
    return {time(), time(), -INF, INF};
}

bool VerticalLine::move_by(double dx, double /*dy*/) { return set_time(time() + dx); }

bool VerticalLine::resize(std::string_view handle_id, double x, double /*y*/) {
    if (handle_id != "time_handle" && handle_id != "line" && handle_id != "vline") {
        throw ValueError("unknown Vertical Line handle: " + std::string(handle_id));
    }
    return set_time(x);
}

std::vector<HitRegion> VerticalLine::hit_regions() const {
    std::vector<HitRegion> regions(2);
    regions[0].id = "time_handle";
    regions[0].kind = "handle";
    regions[0].priority = 1;
    regions[1].id = "line";
    regions[1].kind = "vertical_line";
    regions[1].priority = 5;
    for (HitRegion& region : regions) {
        region.shape = HitRegion::Shape::VERTICAL_LINE;
        region.point = {time(), 0.0};
    }
    return regions;
}

core::Json VerticalLine::render_model() const {
    core::Json model = core::Json::object();
    model["kind"] = "vertical_line";
    model["time"] = time();
    model["appearance"] = drawing_values::line_appearance_json(appearance_);
    return model;
}

core::Json VerticalLine::to_dict() const {
    return envelope(core::Json{{"time", time()}}, drawing_values::line_appearance_json(appearance_));
}

std::shared_ptr<VerticalLine> VerticalLine::from_dict(const core::Json& payload) {
    drawing_values::require_type(payload, VERTICAL_LINE_TYPE_ID, "payload is not a Vertical Line V2 drawing");
    std::optional<double> time = payload_number(drawing_form::section(payload, "geometry"), "time");
    if (!time) {
        time = payload_number(payload, "time");
    }
    if (!time) {
        time = payload_number(payload, "x");
    }
    if (!time) {
        throw TypeError("VerticalLine payload has no time");
    }
    auto appearance = drawing_values::read_line_appearance<VerticalLineAppearance>(
        drawing_form::section(payload, "appearance"), "VerticalLineAppearance");
    return std::make_shared<VerticalLine>(time, std::nullopt, drawing_form::read_options(payload, VERTICAL_LINE_NAME),
                                          std::move(appearance));
}

void VerticalLine::restore_from_dict(const core::Json& payload) {
    std::shared_ptr<VerticalLine> source = from_dict(payload);
    geometry_ = source->geometry_;
    appearance_ = source->appearance_;
    copy_common_from(*source);
}

DrawingObjectPtr VerticalLine::create(const core::Json& values) {
    drawing_values::refuse_unknown_names(values, {"time", "x"}, "VerticalLine");
    auto appearance = drawing_values::read_line_appearance<VerticalLineAppearance>(
        drawing_form::section(values, "appearance"), "VerticalLineAppearance");
    return std::make_shared<VerticalLine>(drawing_values::optional_number(values, "time", "VerticalLine"),
                                          drawing_values::optional_number(values, "x", "VerticalLine"),
                                          drawing_values::options(values, VERTICAL_LINE_NAME), std::move(appearance));
}

void register_vertical_line_tool(DrawingToolRegistry& registry) {
    if (registry.find_definition(VERTICAL_LINE_TYPE_ID) == nullptr) {
        DrawingToolDefinitionFields d;
        d.type_id = VERTICAL_LINE_TYPE_ID;
        d.display_name = "Vertical Line";
        d.factory = &VerticalLine::create;
        d.creation = DrawingCreationDescriptor{1, true, true};
        d.capabilities = {"stroke", "locking", "movable", "templates", "visibility", "serialization",
                          "editable_geometry"};
        d.handle_ids = {"time_handle"};
        d.property_schema = vertical_line_property_schema();
        d.geometry_behavior = [](const DrawingObject& item) {
            return core::Json{{"time", dynamic_cast<const VerticalLine&>(item).time()}};
        };
        set_object_services(d);
        d.category = "Lines";
        d.icon = "V";
        registry.register_definition(DrawingToolDefinition(std::move(d)));
    }
    if (registry.find_activation(VERTICAL_LINE_ACTIVATION) == nullptr) {
        DrawingToolActivationFields a;
        a.activation_id = VERTICAL_LINE_ACTIVATION;
        a.display_name = "Vertical Line";
        a.type_id = VERTICAL_LINE_TYPE_ID;
        a.category = "Lines";
        a.icon = "V";
        a.default_favorite = true;
        a.interaction_mode = "vertical";
        registry.register_activation(DrawingToolActivation(std::move(a)));
    }
}

}  // namespace tav::drawing
