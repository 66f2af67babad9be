// drawing/FibonacciExtension.cpp
#include "drawing/FibonacciExtension.hpp"

#include <algorithm>
#include <cmath>

#include "drawing/DrawingErrors.hpp"
#include "drawing/DrawingToolRegistry.hpp"
#include "drawing/drawing_tool_values.hpp"
#include "drawing/fibonacci_levels.hpp"

namespace tav::drawing {

namespace {

constexpr std::string_view NAME = "Fibonacci Extension";

core::Json point_json(double x, double price) { return core::Json::array({x, price}); }

HitRegion handle(const char* id, double x, double price) {
    HitRegion region;
    region.id = id;
    region.kind = "handle";
    region.priority = 1;
    region.point = {x, price};
    return region;
}

}  // namespace

const core::Json& fibonacci_extension_property_schema() {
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

FibonacciExtension::FibonacciExtension(double x1, double y1, double x2, double y2, double x3, double y3,
                                       const std::vector<double>& enabled_levels, DrawingObjectOptions options,
                                       FibonacciRetracementAppearance appearance)
    : DrawingObject(std::move(options), NAME),
      enabled_levels_(validated_levels(enabled_levels)),
      geometry_(validated_geometry({x1, y1, x2, y2, x3, y3})),
      appearance_(std::move(appearance)) {}

FibonacciExtensionGeometry FibonacciExtension::validated_geometry(const FibonacciExtensionGeometry& g) {
    for (double value : {g.anchor_a_time, g.anchor_a_price, g.anchor_b_time, g.anchor_b_price, g.anchor_c_time,
                         g.anchor_c_price}) {
        if (!std::isfinite(value)) {
            throw ValueError("Fibonacci Extension geometry values must be finite");
        }
    }
    if (g.anchor_a_time == g.anchor_b_time && g.anchor_a_price == g.anchor_b_price) {
        throw ValueError("Fibonacci Extension anchor A and B must not be identical");
    }
    return g;
}

std::vector<double> FibonacciExtension::validated_levels(const std::vector<double>& values) {
    return fibonacci_levels::validated(values, NAME);
}

std::vector<std::string> FibonacciExtension::handle_ids() const { return {"anchor_a", "anchor_b", "anchor_c"}; }

std::string FibonacciExtension::debug_repr() const { return "FibonacciExtension(object_id='" + object_id() + "')"; }

bool FibonacciExtension::set_geometry(const FibonacciExtensionGeometry& geometry) {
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

void FibonacciExtension::restore_geometry(const FibonacciExtensionGeometry& geometry) {
    geometry_ = validated_geometry(geometry);
}

bool FibonacciExtension::set_enabled_levels(const std::vector<double>& levels) {
    std::vector<double> checked = validated_levels(levels);
    if (checked == enabled_levels_) {
        return false;
    }
    enabled_levels_ = std::move(checked);
    touch_metadata();
    return true;
}

std::vector<DerivedLevel> FibonacciExtension::derived_levels() const {
    const double swing = y2() - y1();
    std::vector<DerivedLevel> levels;
    levels.reserve(enabled_levels_.size());
    for (double ratio : enabled_levels_) {
        levels.push_back({fibonacci_levels::level_key(ratio), ratio, fibonacci_levels::level_label(ratio),
                          y3() + swing * ratio, true});
    }
    return levels;
}

DrawingBounds FibonacciExtension::bounds() const {
    const double swing = y2() - y1();
    double bottom = y3() + swing * enabled_levels_.front();
    double top = bottom;
    for (double ratio : enabled_levels_) {
        const double price = y3() + swing * ratio;
        bottom = std::min(bottom, price);
        top = std::max(top, price);
    }
    return {std::min({x1(), x2(), x3()}), std::max({x1(), x2(), x3()}), bottom, top};
}

bool FibonacciExtension::move_by(double dx, double dy) {
    return set_geometry({x1() + dx, y1() + dy, x2() + dx, y2() + dy, x3() + dx, y3() + dy});
}

bool FibonacciExtension::resize(std::string_view handle_id, double x, double y) {
    FibonacciExtensionGeometry candidate = geometry_;
    if (handle_id == "anchor_a" || handle_id == "point_a") {
        candidate.anchor_a_time = x;
        candidate.anchor_a_price = y;
    } else if (handle_id == "anchor_b" || handle_id == "point_b") {
        candidate.anchor_b_time = x;
        candidate.anchor_b_price = y;
    } else if (handle_id == "anchor_c" || handle_id == "point_c") {
        candidate.anchor_c_time = x;
        candidate.anchor_c_price = y;
    } else {
        throw ValueError("unknown Fibonacci Extension handle: " + std::string(handle_id));
    }
    try {
        return set_geometry(candidate);
    } catch (const ValueError&) {
        return false;
    }
}

std::vector<HitRegion> FibonacciExtension::hit_regions() const {
    std::vector<HitRegion> regions;
    regions.reserve(3 + enabled_levels_.size());
    regions.push_back(handle("anchor_a", x1(), y1()));
    regions.push_back(handle("anchor_b", x2(), y2()));
    regions.push_back(handle("anchor_c", x3(), y3()));
    const double left = std::min({x1(), x2(), x3()});
    const double right = std::max({x1(), x2(), x3()});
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

core::Json FibonacciExtension::render_model() const {
    core::Json model = core::Json::object();
    model["kind"] = "fibonacci_extension";
    model["anchors"] = core::Json::array({point_json(x1(), y1()), point_json(x2(), y2()), point_json(x3(), y3())});
    core::Json levels = core::Json::array();
    for (const DerivedLevel& level : derived_levels()) {
        levels.push_back(core::Json{{"key", level.key},
                                    {"ratio", level.ratio},
                                    {"label", level.label},
                                    {"price", level.price},
                                    {"visible", level.visible}});
    }
    model["levels"] = std::move(levels);
    model["appearance"] = appearance_.to_json();
    return model;
}

core::Json FibonacciExtension::to_dict() const {
    core::Json geometry = core::Json::object();
    geometry["anchor_a_time"] = geometry_.anchor_a_time;
    geometry["anchor_a_price"] = geometry_.anchor_a_price;
    geometry["anchor_b_time"] = geometry_.anchor_b_time;
    geometry["anchor_b_price"] = geometry_.anchor_b_price;
    geometry["anchor_c_time"] = geometry_.anchor_c_time;
    geometry["anchor_c_price"] = geometry_.anchor_c_price;
    const core::Json base = envelope(std::move(geometry), appearance_.to_json());
    return fibonacci_levels::with_enabled_levels(base, enabled_levels_);
}

std::shared_ptr<FibonacciExtension> FibonacciExtension::from_dict(const core::Json& payload) {
    const core::Json* type = payload.is_object() ? core::find_key(payload, "type_id") : nullptr;
    if (type == nullptr || !type->is_string() || type->get<std::string>() != FIBONACCI_EXTENSION_TYPE_ID) {
        throw ValueError("payload is not a Fibonacci Extension V2 drawing");
    }
    const core::Json& g = drawing_form::section(payload, "geometry");
    const double ax = drawing_form::required_number(g, "anchor_a_time");
    const double ay = drawing_form::required_number(g, "anchor_a_price");
    const double bx = drawing_form::required_number(g, "anchor_b_time");
    const double by = drawing_form::required_number(g, "anchor_b_price");
    const double cx = drawing_form::required_number(g, "anchor_c_time");
    const double cy = drawing_form::required_number(g, "anchor_c_price");
    std::vector<double> levels = fibonacci_levels::read_list(core::find_key(payload, "enabled_levels"))
                                     .value_or(DEFAULT_FIBONACCI_EXTENSION_LEVELS);
    FibonacciRetracementAppearance appearance =
        FibonacciRetracementAppearance::from_json(drawing_form::section(payload, "appearance"));
    return std::make_shared<FibonacciExtension>(ax, ay, bx, by, cx, cy, levels,
                                                drawing_form::read_options(payload, NAME), std::move(appearance));
}

void FibonacciExtension::restore_from_dict(const core::Json& payload) {
    std::shared_ptr<FibonacciExtension> source = from_dict(payload);
    geometry_ = source->geometry_;
    enabled_levels_ = source->enabled_levels_;
    appearance_ = source->appearance_;
    copy_common_from(*source);
}

DrawingObjectPtr FibonacciExtension::create(const core::Json& values) {
    constexpr std::string_view CALLABLE = "FibonacciExtension";
    drawing_values::refuse_unknown_names(values, {"x1", "y1", "x2", "y2", "x3", "y3", "enabled_levels"}, CALLABLE);
    const double x1 = drawing_values::required_number(values, "x1", CALLABLE);
    const double y1 = drawing_values::required_number(values, "y1", CALLABLE);
    const double x2 = drawing_values::required_number(values, "x2", CALLABLE);
    const double y2 = drawing_values::required_number(values, "y2", CALLABLE);
    const double x3 = drawing_values::required_number(values, "x3", CALLABLE);
    const double y3 = drawing_values::required_number(values, "y3", CALLABLE);
    const core::Json* given = core::find_key(values, "enabled_levels");
    std::vector<double> levels = DEFAULT_FIBONACCI_EXTENSION_LEVELS;
    if (given != nullptr && !given->is_null()) {
        levels = fibonacci_levels::read_list(given).value_or(std::vector<double>{});
    }
    return std::make_shared<FibonacciExtension>(
        x1, y1, x2, y2, x3, y3, levels, drawing_values::options(values, NAME),
        FibonacciRetracementAppearance::from_json(drawing_form::section(values, "appearance")));
}

void register_fibonacci_extension_tool(DrawingToolRegistry& registry) {
    if (registry.find_definition(FIBONACCI_EXTENSION_TYPE_ID) == nullptr) {
        DrawingToolDefinitionFields d;
        d.type_id = FIBONACCI_EXTENSION_TYPE_ID;
        d.display_name = "Fibonacci Extension";
        d.factory = &FibonacciExtension::create;
        d.creation = DrawingCreationDescriptor{3, true, true};
        d.capabilities = {"labels",     "stroke",        "locking",          "movable",          "resizable",
                          "templates",  "visibility",    "serialization",    "derived_geometry", "editable_geometry"};
        d.handle_ids = {"anchor_a", "anchor_b", "anchor_c"};
        d.property_schema = fibonacci_extension_property_schema();
        d.geometry_behavior = [](const DrawingObject& item) {
            const auto& g = dynamic_cast<const FibonacciExtension&>(item).geometry();
            return core::Json{{"anchor_a_time", g.anchor_a_time}, {"anchor_a_price", g.anchor_a_price},
                              {"anchor_b_time", g.anchor_b_time}, {"anchor_b_price", g.anchor_b_price},
                              {"anchor_c_time", g.anchor_c_time}, {"anchor_c_price", g.anchor_c_price}};
        };
        set_object_services(d);
        d.category = "Fibonacci";
        d.icon = "E";
        registry.register_definition(DrawingToolDefinition(std::move(d)));
    }
    if (registry.find_activation(FIBONACCI_EXTENSION_ACTIVATION) == nullptr) {
        DrawingToolActivationFields a;
        a.activation_id = FIBONACCI_EXTENSION_ACTIVATION;
        a.display_name = "Fibonacci Extension";
        a.type_id = FIBONACCI_EXTENSION_TYPE_ID;
        a.category = "Fibonacci";
        a.icon = "E";
        a.default_favorite = false;
        a.interaction_mode = "fibonacci_extension";
        registry.register_activation(DrawingToolActivation(std::move(a)));
    }
}

}  // namespace tav::drawing
