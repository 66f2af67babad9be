// drawing/TrendLine.cpp
#include "drawing/TrendLine.hpp"

#include <algorithm>
#include <cmath>

#include "drawing/DrawingErrors.hpp"
#include "drawing/DrawingToolRegistry.hpp"
#include "drawing/drawing_tool_values.hpp"

namespace tav::drawing {

namespace {

constexpr std::string_view TRENDLINE_NAME = "Trendline";

core::Json appearance_json(const TrendlineAppearance& a) {
    core::Json json = core::Json::object();
    json["line_color"] = a.line_color;
    json["line_width"] = a.line_width;
    json["line_style"] = a.line_style;
    json["overall_opacity"] = a.overall_opacity;
    return json;
}

TrendlineAppearance trend_line_read_appearance(const core::Json& section) {
    return drawing_values::read_line_appearance<TrendlineAppearance>(section, "TrendlineAppearance");
}

core::Json point_json(double x, double price) { return core::Json::array({x, price}); }

}  // namespace

const core::Json& trendline_property_schema() {
    static const core::Json schema = [] {
        core::Json s = core::Json::object();
        for (const char* key : {"geometry.start_time", "geometry.start_price", "geometry.end_time",
                                "geometry.end_price"}) {
            s[key] = core::Json{{"category", "Geometry"}, {"editable", true}};
        }
        for (const char* key : {"appearance.line_color", "appearance.line_width", "appearance.line_style",
                                "appearance.overall_opacity"}) {
            s[key] = core::Json{{"category", "Appearance"}, {"editable", true}};
        }
        return s;
    }();
    return schema;
}

TrendLine::TrendLine(double x1, double y1, double x2, double y2, DrawingObjectOptions options,
                     TrendlineAppearance appearance)
    : TrendLine(TrendlineGeometry{x1, y1, x2, y2}, std::move(options), std::move(appearance)) {}

TrendLine::TrendLine(TrendlineGeometry geometry, DrawingObjectOptions options, TrendlineAppearance appearance)
    : DrawingObject(std::move(options), TRENDLINE_NAME), geometry_(geometry), appearance_(std::move(appearance)) {
    validate(geometry_);
}

void TrendLine::validate(const TrendlineGeometry& g) {
    if (!std::isfinite(g.start_time) || !std::isfinite(g.start_price) || !std::isfinite(g.end_time) ||
        !std::isfinite(g.end_price)) {
        throw ValueError("Trendline geometry values must be finite");
    }
    if (g.start_time == g.end_time && g.start_price == g.end_price) {
        throw ValueError("Trendline anchors must not be identical");
    }
}

std::vector<std::string> TrendLine::handle_ids() const { return {"start_anchor", "end_anchor"}; }

std::string TrendLine::debug_repr() const { return "TrendLine(object_id='" + object_id() + "')"; }

void TrendLine::set_x1(double value) {
    TrendlineGeometry g = geometry_;
    g.start_time = value;
    restore_geometry(g);
}

void TrendLine::set_y1(double value) {
    TrendlineGeometry g = geometry_;
    g.start_price = value;
    restore_geometry(g);
}

void TrendLine::set_x2(double value) {
    TrendlineGeometry g = geometry_;
    g.end_time = value;
    restore_geometry(g);
}

void TrendLine::set_y2(double value) {
    TrendlineGeometry g = geometry_;
    g.end_price = value;
    restore_geometry(g);
}

bool TrendLine::set_geometry(const TrendlineGeometry& geometry) {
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

void TrendLine::restore_geometry(const TrendlineGeometry& geometry) {
    validate(geometry);
    geometry_ = geometry;
}

DrawingBounds TrendLine::bounds() const {
    return {std::min(x1(), x2()), std::max(x1(), x2()), std::min(y1(), y2()), std::max(y1(), y2())};
}

bool TrendLine::move_by(double dx, double dy) {
    return set_geometry({x1() + dx, y1() + dy, x2() + dx, y2() + dy});
}

bool TrendLine::resize(std::string_view handle_id, double x, double y) {
    TrendlineGeometry candidate = geometry_;
    if (handle_id == "start_anchor" || handle_id == "point_a") {
        candidate.start_time = x;
        candidate.start_price = y;
    } else if (handle_id == "end_anchor" || handle_id == "point_b") {
        candidate.end_time = x;
        candidate.end_price = y;
    } else {
        throw ValueError("unknown Trendline handle: " + std::string(handle_id));
    }
    try {
        return set_geometry(candidate);
    } catch (const ValueError&) {
        return false;
    }
}

std::vector<HitRegion> TrendLine::hit_regions() const {
    std::vector<HitRegion> regions(3);
    regions[0].id = "start_anchor";
    regions[0].kind = "handle";
    regions[0].priority = 1;
    regions[0].point = {x1(), y1()};
    regions[1].id = "end_anchor";
    regions[1].kind = "handle";
    regions[1].priority = 1;
    regions[1].point = {x2(), y2()};
    regions[2].id = "line";
    regions[2].kind = "segment";
    regions[2].priority = 5;
    regions[2].shape = HitRegion::Shape::SEGMENT;
    regions[2].start = {x1(), y1()};
    regions[2].end = {x2(), y2()};
    return regions;
}

core::Json TrendLine::render_model() const {
    core::Json model = core::Json::object();
    model["kind"] = "line";
    model["start"] = point_json(x1(), y1());
    model["end"] = point_json(x2(), y2());
    model["appearance"] = appearance_json(appearance_);
    return model;
}

core::Json TrendLine::to_dict() const {
    core::Json geometry = core::Json::object();
    geometry["start_time"] = geometry_.start_time;
    geometry["start_price"] = geometry_.start_price;
    geometry["end_time"] = geometry_.end_time;
    geometry["end_price"] = geometry_.end_price;
    return envelope(std::move(geometry), appearance_json(appearance_));
}

std::shared_ptr<TrendLine> TrendLine::from_dict(const core::Json& payload) {
    const core::Json* type = core::find_key(payload, "type_id");
    if (type == nullptr || !type->is_string() || type->get<std::string>() != TRENDLINE_TYPE_ID) {
        throw ValueError("payload is not a Trendline V2 drawing");
    }
    const core::Json& g = drawing_form::section(payload, "geometry");
    TrendlineGeometry geometry{drawing_form::required_number(g, "start_time"),
                               drawing_form::required_number(g, "start_price"),
                               drawing_form::required_number(g, "end_time"),
                               drawing_form::required_number(g, "end_price")};
    TrendlineAppearance appearance = trend_line_read_appearance(drawing_form::section(payload, "appearance"));
    return std::make_shared<TrendLine>(geometry, drawing_form::read_options(payload, TRENDLINE_NAME),
                                       std::move(appearance));
}

void TrendLine::restore_from_dict(const core::Json& payload) {
    std::shared_ptr<TrendLine> source = from_dict(payload);
    geometry_ = source->geometry_;
    appearance_ = source->appearance_;
    copy_common_from(*source);
}

DrawingObjectPtr TrendLine::create(const core::Json& values) {
    if (!values.is_object()) {
        throw TypeError("TrendLine() takes named values");
    }
    static constexpr std::string_view KNOWN[] = {
        "x1", "y1", "x2", "y2", "object_id", "appearance", "metadata", "visible", "locked",
        "timeframe_visibility", "symbol_scope", "extension_data", "property_overrides"};
    for (const auto& [key, value] : values.items()) {
        if (std::find(std::begin(KNOWN), std::end(KNOWN), key) == std::end(KNOWN)) {
            throw TypeError("TrendLine() got an unexpected keyword argument '" + key + "'");
        }
    }
    auto anchor = [&values](const char* key) {
        const core::Json* value = core::find_key(values, key);
        if (value == nullptr) {
            throw TypeError(std::string("TrendLine() missing required argument: '") + key + "'");
        }
        if (!value->is_number()) {
            throw TypeError(std::string("TrendLine() argument '") + key + "' must be a number");
        }
        return value->get<double>();
    };
    TrendlineGeometry geometry{anchor("x1"), anchor("y1"), anchor("x2"), anchor("y2")};

    DrawingObjectOptions options = drawing_values::options(values, TRENDLINE_NAME);
    TrendlineAppearance appearance = trend_line_read_appearance(drawing_form::section(values, "appearance"));
    return std::make_shared<TrendLine>(geometry, std::move(options), std::move(appearance));
}

void register_trendline_tool(DrawingToolRegistry& registry) {
    if (registry.find_definition(TRENDLINE_TYPE_ID) == nullptr) {
        DrawingToolDefinitionFields d;
        d.type_id = TRENDLINE_TYPE_ID;
        d.display_name = "Trendline";
        d.factory = &TrendLine::create;
        d.creation = DrawingCreationDescriptor{2, true, true};
        d.capabilities = {"stroke", "locking", "movable", "resizable", "templates",
                          "visibility", "serialization", "editable_geometry"};
        d.handle_ids = {"start_anchor", "end_anchor"};
        d.property_schema = trendline_property_schema();
        d.geometry_behavior = [](const DrawingObject& item) {
            const auto& g = dynamic_cast<const TrendLine&>(item).geometry();
            return core::Json{{"start_time", g.start_time}, {"start_price", g.start_price},
                              {"end_time", g.end_time}, {"end_price", g.end_price}};
        };
        set_object_services(d);
        d.category = "Lines";
        d.icon = "/";
        registry.register_definition(DrawingToolDefinition(std::move(d)));
    }
    if (registry.find_activation(TRENDLINE_ACTIVATION) == nullptr) {
        DrawingToolActivationFields a;
        a.activation_id = TRENDLINE_ACTIVATION;
        a.display_name = "Trendline";
        a.type_id = TRENDLINE_TYPE_ID;
        a.category = "Lines";
        a.icon = "/";
        a.default_favorite = true;
        a.interaction_mode = "trendline";
        registry.register_activation(DrawingToolActivation(std::move(a)));
    }
}

}  // namespace tav::drawing
