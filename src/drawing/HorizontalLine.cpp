// drawing/HorizontalLine.cpp
#include "drawing/HorizontalLine.hpp"

#include <cmath>
#include <limits>

#include "drawing/DrawingErrors.hpp"
#include "drawing/DrawingToolRegistry.hpp"
#include "drawing/drawing_tool_values.hpp"

namespace tav::drawing {

namespace {

constexpr std::string_view HORIZONTAL_LINE_NAME = "Horizontal Line";

double required_price(std::optional<double> price, std::optional<double> y) {
    if (price) {
        return *price;
    }
    if (y) {
        return *y;
    }
    throw ValueError("HorizontalLine price is required");
}

std::optional<double> payload_number(const core::Json& section, std::string_view key) {
    const core::Json* value = core::find_key(section, key);
    if (value == nullptr || value->is_null()) {
        return std::nullopt;
    }
    if (!value->is_number()) {
        throw ValueError(std::string(key) + " must be a number");
    }
    return value->get<double>();
}

}  // namespace

const core::Json& horizontal_line_property_schema() {
    static const core::Json schema = drawing_values::editable_schema({{"geometry.price", "Geometry"},
                                                                      {"appearance.line_color", "Appearance"},
                                                                      {"appearance.line_width", "Appearance"},
                                                                      {"appearance.line_style", "Appearance"},
                                                                      {"appearance.overall_opacity", "Appearance"}});
    return schema;
}

HorizontalLine::HorizontalLine(std::optional<double> price, std::optional<double> y, DrawingObjectOptions options,
                               HorizontalLineAppearance appearance)
    : DrawingObject(std::move(options), HORIZONTAL_LINE_NAME),
      geometry_{required_price(price, y)},
      appearance_(std::move(appearance)) {
    validate(geometry_);
}

void HorizontalLine::validate(const HorizontalLineGeometry& geometry) {
    if (!std::isfinite(geometry.price)) {
        throw ValueError("Horizontal Line price must be finite");
    }
}

std::string HorizontalLine::debug_repr() const { return "HorizontalLine(object_id='" + object_id() + "')"; }

void HorizontalLine::set_y(double price) { restore_geometry({price}); }

bool HorizontalLine::set_price(double price) { return set_geometry({price}); }

bool HorizontalLine::set_geometry(const HorizontalLineGeometry& geometry) {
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

void HorizontalLine::restore_geometry(const HorizontalLineGeometry& geometry) {
    validate(geometry);
    geometry_ = geometry;
}

DrawingBounds HorizontalLine::bounds() const { return {0.0, 0.0, price(), price()}; }

DrawingBounds HorizontalLine::hit_bounds() const {
    constexpr double INF = std::numeric_limits<double>::infinity();
    return {-INF, INF, price(), price()};
}

bool HorizontalLine::move_by(double /*dx*/, double dy) { return set_price(price() + dy); }

bool HorizontalLine::resize(std::string_view handle_id, double /*x*/, double y) {
    if (handle_id != "price_handle" && handle_id != "line" && handle_id != "hline") {
        throw ValueError("unknown Horizontal Line handle: " + std::string(handle_id));
    }
    return set_price(y);
}

std::vector<HitRegion> HorizontalLine::hit_regions() const {
    std::vector<HitRegion> regions(2);
    regions[0].id = "price_handle";
    regions[0].kind = "handle";
    regions[0].priority = 1;
    regions[1].id = "line";
    regions[1].kind = "horizontal_line";
    regions[1].priority = 5;
    for (HitRegion& region : regions) {
        region.shape = HitRegion::Shape::HORIZONTAL_LINE;
        region.point = {0.0, price()};
    }
    return regions;
}

core::Json HorizontalLine::render_model() const {
    core::Json model = core::Json::object();
    model["kind"] = "horizontal_line";
    model["price"] = price();
    model["appearance"] = drawing_values::line_appearance_json(appearance_);
    return model;
}

core::Json HorizontalLine::to_dict() const {
    return envelope(core::Json{{"price", price()}}, drawing_values::line_appearance_json(appearance_));
}

std::shared_ptr<HorizontalLine> HorizontalLine::from_dict(const core::Json& payload) {
    drawing_values::require_type(payload, HORIZONTAL_LINE_TYPE_ID, "payload is not a Horizontal Line V2 drawing");
    std::optional<double> price = payload_number(drawing_form::section(payload, "geometry"), "price");
    if (!price) {
        price = payload_number(payload, "price");
    }
    auto appearance = drawing_values::read_line_appearance<HorizontalLineAppearance>(
        drawing_form::section(payload, "appearance"), "HorizontalLineAppearance");
    return std::make_shared<HorizontalLine>(price, std::nullopt, drawing_form::read_options(payload, HORIZONTAL_LINE_NAME),
                                            std::move(appearance));
}

void HorizontalLine::restore_from_dict(const core::Json& payload) {
    std::shared_ptr<HorizontalLine> source = from_dict(payload);
    geometry_ = source->geometry_;
    appearance_ = source->appearance_;
    copy_common_from(*source);
}

DrawingObjectPtr HorizontalLine::create(const core::Json& values) {
    drawing_values::refuse_unknown_names(values, {"price", "y"}, "HorizontalLine");
    auto appearance = drawing_values::read_line_appearance<HorizontalLineAppearance>(
        drawing_form::section(values, "appearance"), "HorizontalLineAppearance");
    return std::make_shared<HorizontalLine>(drawing_values::optional_number(values, "price", "HorizontalLine"),
                                            drawing_values::optional_number(values, "y", "HorizontalLine"),
                                            drawing_values::options(values, HORIZONTAL_LINE_NAME), std::move(appearance));
}

void register_horizontal_line_tool(DrawingToolRegistry& registry) {
    if (registry.find_definition(HORIZONTAL_LINE_TYPE_ID) == nullptr) {
        DrawingToolDefinitionFields d;
        d.type_id = HORIZONTAL_LINE_TYPE_ID;
        d.display_name = "Horizontal Line";
        d.factory = &HorizontalLine::create;
        d.creation = DrawingCreationDescriptor{1, true, true};
        d.capabilities = {"stroke", "locking", "movable", "templates", "visibility", "serialization",
                          "editable_geometry"};
        d.handle_ids = {"price_handle"};
        d.property_schema = horizontal_line_property_schema();
        d.geometry_behavior = [](const DrawingObject& item) {
            return core::Json{{"price", dynamic_cast<const HorizontalLine&>(item).price()}};
        };
        set_object_services(d);
        d.category = "Lines";
        d.icon = "H";
        registry.register_definition(DrawingToolDefinition(std::move(d)));
    }
    if (registry.find_activation(HORIZONTAL_LINE_ACTIVATION) == nullptr) {
        DrawingToolActivationFields a;
        a.activation_id = HORIZONTAL_LINE_ACTIVATION;
        a.display_name = "Horizontal Line";
        a.type_id = HORIZONTAL_LINE_TYPE_ID;
        a.category = "Lines";
        a.icon = "H";
        a.default_favorite = true;
        a.interaction_mode = "horizontal";
        registry.register_activation(DrawingToolActivation(std::move(a)));
    }
}

}  // namespace tav::drawing
