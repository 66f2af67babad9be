// drawing/FibonacciRetracement.cpp
#include "drawing/FibonacciRetracement.hpp"

#include <algorithm>
#include <cmath>

#include "drawing/DrawingErrors.hpp"
#include "drawing/DrawingToolRegistry.hpp"
#include "drawing/drawing_tool_values.hpp"
#include "drawing/fibonacci_levels.hpp"

namespace tav::drawing {

namespace {

constexpr std::string_view FIBONACCI_RETRACEMENT_NAME = "Fibonacci Retracement";

core::Json fibonacci_retracement_point_json(double x, double price) { return core::Json::array({x, price}); }

HitRegion fibonacci_retracement_handle(const char* id, double x, double price) {
    HitRegion region;
    region.id = id;
    region.kind = "handle";
    region.priority = 1;
    region.point = {x, price};
    return region;
}

core::Json level_json(const DerivedLevel& level) {
    core::Json json = core::Json::object();
    json["key"] = level.key;
    json["ratio"] = level.ratio;
    json["label"] = level.label;
    json["price"] = level.price;
    json["visible"] = level.visible;
    return json;
}

}  // namespace

const core::Json& fibonacci_retracement_property_schema() {
    static const core::Json schema = drawing_values::editable_schema({{"appearance.line_color", "Appearance"},
                                                                      {"appearance.line_width", "Appearance"},
                                                                      {"appearance.line_style", "Appearance"},
                                                                      {"appearance.overall_opacity", "Appearance"},
                                                                      {"appearance.label_visible", "Labels"},
                                                                      {"appearance.label_position", "Labels"},
                                                                      {"enabled_levels", "Levels"},
                                                                      {"visibility.visible", "Visibility"},
                                                                      {"visibility.locked", "Visibility"}});
    return schema;
}

FibonacciRetracement::FibonacciRetracement(double x1, double y1, double x2, double y2,
                                           const std::vector<double>& enabled_levels, DrawingObjectOptions options,
                                           FibonacciRetracementAppearance appearance)
    : DrawingObject(std::move(options), FIBONACCI_RETRACEMENT_NAME),
      enabled_levels_(validated_levels(enabled_levels)),
      geometry_(validated_geometry({x1, y1, x2, y2})),
      appearance_(std::move(appearance)) {}

FibonacciRetracementGeometry FibonacciRetracement::validated_geometry(const FibonacciRetracementGeometry& g) {
    if (!std::isfinite(g.start_time) || !std::isfinite(g.start_price) || !std::isfinite(g.end_time) ||
        !std::isfinite(g.end_price)) {
        throw ValueError("Fibonacci Retracement geometry values must be finite");
    }
    if (g.start_time == g.end_time && g.start_price == g.end_price) {
        throw ValueError("Fibonacci Retracement anchors must not be identical");
    }
    return g;
}

std::vector<double> FibonacciRetracement::validated_levels(const std::vector<double>& values) {
    return fibonacci_levels::validated(values, FIBONACCI_RETRACEMENT_NAME);
}

std::vector<std::string> FibonacciRetracement::handle_ids() const { return {"start_anchor", "end_anchor"}; }

std::string FibonacciRetracement::debug_repr() const {
    return "FibonacciRetracement(object_id='" + object_id() + "')";
}

bool FibonacciRetracement::set_geometry(const FibonacciRetracementGeometry& geometry) {
    if (locked) {
        return false;
    }
    (void)validated_geometry(geometry);
    if (geometry == geometry_) {
        return false;
    }
    geometry_ = geometry;
    touch_metadata();
    return true;
}

void FibonacciRetracement::restore_geometry(const FibonacciRetracementGeometry& geometry) {
    geometry_ = validated_geometry(geometry);
}

bool FibonacciRetracement::set_enabled_levels(const std::vector<double>& levels) {
    std::vector<double> checked = validated_levels(levels);
    if (checked == enabled_levels_) {
        return false;
    }
    enabled_levels_ = std::move(checked);
    touch_metadata();
    return true;
}

std::vector<DerivedLevel> FibonacciRetracement::derived_levels() const {
    const double delta = geometry_.end_price - geometry_.start_price;
    std::vector<DerivedLevel> levels;
    levels.reserve(enabled_levels_.size());
    for (double ratio : enabled_levels_) {
        levels.push_back({fibonacci_levels::level_key(ratio), ratio, fibonacci_levels::level_label(ratio),
                          geometry_.start_price + delta * ratio, true});
    }
    return levels;
}

DrawingBounds FibonacciRetracement::bounds() const {
    // The anchors' own prices count only through the levels.
    const double delta = geometry_.end_price - geometry_.start_price;
    double bottom = geometry_.start_price + delta * enabled_levels_.front();
    double top = bottom;
    for (double ratio : enabled_levels_) {
        const double price = geometry_.start_price + delta * ratio;
        bottom = std::min(bottom, price);
        top = std::max(top, price);
    }
    return {std::min(x1(), x2()), std::max(x1(), x2()), bottom, top};
}

bool FibonacciRetracement::move_by(double dx, double dy) {
    return set_geometry({x1() + dx, y1() + dy, x2() + dx, y2() + dy});
}

bool FibonacciRetracement::resize(std::string_view handle_id, double x, double y) {
    FibonacciRetracementGeometry candidate = geometry_;
    if (handle_id == "start_anchor" || handle_id == "point_a") {
        candidate.start_time = x;
        candidate.start_price = y;
    } else if (handle_id == "end_anchor" || handle_id == "point_b") {
        candidate.end_time = x;
        candidate.end_price = y;
    } else {
        throw ValueError("unknown Fibonacci Retracement handle: " + std::string(handle_id));
    }
    try {
        return set_geometry(candidate);
    } catch (const ValueError&) {
        return false;
    }
}

std::vector<HitRegion> FibonacciRetracement::hit_regions() const {
    std::vector<HitRegion> regions;
    regions.reserve(2 + enabled_levels_.size());
    regions.push_back(fibonacci_retracement_handle("start_anchor", x1(), y1()));
    regions.push_back(fibonacci_retracement_handle("end_anchor", x2(), y2()));
    const double left = std::min(x1(), x2());
    const double right = std::max(x1(), x2());
    for (const DerivedLevel& level : derived_levels()) {
        HitRegion region;
        region.id = "level_" + level.key;
        region.kind = "derived_level";
        region.priority = 5;
        region.shape = HitRegion::Shape::SEGMENT;
        region.start = {left, level.price};
        region.end = {right, level.price};
        regions.push_back(std::move(region));
    }
    return regions;
}

core::Json FibonacciRetracement::render_model() const {
    core::Json model = core::Json::object();
    model["kind"] = "fibonacci_retracement";
    model["start"] = fibonacci_retracement_point_json(x1(), y1());
    model["end"] = fibonacci_retracement_point_json(x2(), y2());
    core::Json levels = core::Json::array();
    for (const DerivedLevel& level : derived_levels()) {
        levels.push_back(level_json(level));
    }
    model["levels"] = std::move(levels);
    model["appearance"] = appearance_.to_json();
    return model;
}

core::Json FibonacciRetracement::to_dict() const {
    core::Json geometry = core::Json::object();
    geometry["start_time"] = geometry_.start_time;
    geometry["start_price"] = geometry_.start_price;
    geometry["end_time"] = geometry_.end_time;
    geometry["end_price"] = geometry_.end_price;
    const core::Json base = envelope(std::move(geometry), appearance_.to_json());
    return fibonacci_levels::with_enabled_levels(base, enabled_levels_);
}

std::shared_ptr<FibonacciRetracement> FibonacciRetracement::from_dict(const core::Json& payload) {
    const core::Json* type = payload.is_object() ? core::find_key(payload, "type_id") : nullptr;
    if (type == nullptr || !type->is_string() || type->get<std::string>() != FIBONACCI_RETRACEMENT_TYPE_ID) {
        throw ValueError("payload is not a Fibonacci Retracement V2 drawing");
    }
    const core::Json& g = drawing_form::section(payload, "geometry");
    const double start_time = drawing_form::required_number(g, "start_time");
    const double start_price = drawing_form::required_number(g, "start_price");
    const double end_time = drawing_form::required_number(g, "end_time");
    const double end_price = drawing_form::required_number(g, "end_price");
    std::vector<double> levels =
        fibonacci_levels::read_list(core::find_key(payload, "enabled_levels")).value_or(DEFAULT_FIBONACCI_LEVELS);
    FibonacciRetracementAppearance appearance =
        FibonacciRetracementAppearance::from_json(drawing_form::section(payload, "appearance"));
    return std::make_shared<FibonacciRetracement>(start_time, start_price, end_time, end_price, levels,
                                                  drawing_form::read_options(payload, FIBONACCI_RETRACEMENT_NAME), std::move(appearance));
}

void FibonacciRetracement::restore_from_dict(const core::Json& payload) {
    std::shared_ptr<FibonacciRetracement> source = from_dict(payload);
    geometry_ = source->geometry_;
    enabled_levels_ = source->enabled_levels_;
    appearance_ = source->appearance_;
    copy_common_from(*source);
}

DrawingObjectPtr FibonacciRetracement::create(const core::Json& values) {
    constexpr std::string_view CALLABLE = "FibonacciRetracement";
    drawing_values::refuse_unknown_names(values, {"x1", "y1", "x2", "y2", "enabled_levels"}, CALLABLE);
    const double x1 = drawing_values::required_number(values, "x1", CALLABLE);
    const double y1 = drawing_values::required_number(values, "y1", CALLABLE);
    const double x2 = drawing_values::required_number(values, "x2", CALLABLE);
    const double y2 = drawing_values::required_number(values, "y2", CALLABLE);
    const core::Json* given = core::find_key(values, "enabled_levels");
    std::vector<double> levels = DEFAULT_FIBONACCI_LEVELS;
    if (given != nullptr && !given->is_null()) {
        // An explicit empty list is refused by validation, not replaced.
        levels = fibonacci_levels::read_list(given).value_or(std::vector<double>{});
    }
    return std::make_shared<FibonacciRetracement>(
        x1, y1, x2, y2, levels, drawing_values::options(values, FIBONACCI_RETRACEMENT_NAME),
        FibonacciRetracementAppearance::from_json(drawing_form::section(values, "appearance")));
}

void register_fibonacci_retracement_tool(DrawingToolRegistry& registry) {
    if (registry.find_definition(FIBONACCI_RETRACEMENT_TYPE_ID) == nullptr) {
        DrawingToolDefinitionFields d;
        d.type_id = FIBONACCI_RETRACEMENT_TYPE_ID;
        d.display_name = "Fibonacci Retracement";
        d.factory = &FibonacciRetracement::create;
        d.creation = DrawingCreationDescriptor{2, true, true};
        d.capabilities = {"labels",     "stroke",        "locking",          "movable",          "resizable",
                          "templates",  "visibility",    "serialization",    "derived_geometry", "editable_geometry"};
        d.handle_ids = {"start_anchor", "end_anchor"};
        d.property_schema = fibonacci_retracement_property_schema();
        d.geometry_behavior = [](const DrawingObject& item) {
            const auto& g = dynamic_cast<const FibonacciRetracement&>(item).geometry();
            return core::Json{{"start_time", g.start_time}, {"start_price", g.start_price},
                              {"end_time", g.end_time}, {"end_price", g.end_price}};
        };
        set_object_services(d);
        d.category = "Fibonacci";
        d.icon = "F";
        registry.register_definition(DrawingToolDefinition(std::move(d)));
    }
    if (registry.find_activation(FIBONACCI_RETRACEMENT_ACTIVATION) == nullptr) {
        DrawingToolActivationFields a;
        a.activation_id = FIBONACCI_RETRACEMENT_ACTIVATION;
        a.display_name = "Fibonacci Retracement";
        a.type_id = FIBONACCI_RETRACEMENT_TYPE_ID;
        a.category = "Fibonacci";
        a.icon = "F";
        a.default_favorite = false;
        a.interaction_mode = "fibonacci_retracement";
        registry.register_activation(DrawingToolActivation(std::move(a)));
    }
}

}  // namespace tav::drawing
