// drawing/FibonacciRetracement.cpp
#include "drawing/FibonacciRetracement.hpp"

#include <algorithm>
#include <cmath>

#include "drawing/DrawingErrors.hpp"
#include "drawing/drawing_tool_values.hpp"
#include "drawing/fibonacci_levels.hpp"

namespace tav::drawing {

namespace {

constexpr std::string_view FIBONACCI_RETRACEMENT_NAME = "Fibonacci Retracement";

core::Json fibonacci_retracement_point_json(double x, double price) { return core::Json::array({x, price}); }

}  // namespace

const DrawingToolNames FibonacciRetracement::NAMES{FIBONACCI_RETRACEMENT_TYPE_ID, FIBONACCI_RETRACEMENT_OBJECT_VERSION, "FibonacciRetracement", FIBONACCI_RETRACEMENT_NAME};

const core::Json& fibonacci_retracement_property_schema() { return FibonacciRetracement::property_schema(); }

FibonacciRetracement::FibonacciRetracement(double x1, double y1, double x2, double y2,
                                           const std::vector<double>& enabled_levels, DrawingObjectOptions options,
                                           FibonacciRetracementAppearance appearance)
    : FibonacciTool(std::move(options), enabled_levels, std::move(appearance)) {
    restore_geometry({x1, y1, x2, y2});
}

FibonacciRetracementGeometry FibonacciRetracement::validated_geometry(const FibonacciRetracementGeometry& geometry) {
    geometry.check(FIBONACCI_RETRACEMENT_NAME);
    return geometry;
}

std::vector<double> FibonacciRetracement::validated_levels(const std::vector<double>& values) {
    return fibonacci_levels::validated(values, FIBONACCI_RETRACEMENT_NAME);
}

std::vector<std::string> FibonacciRetracement::handle_ids() const { return {"start_anchor", "end_anchor"}; }


std::pair<double, double> FibonacciRetracement::time_span() const { return {std::min(x1(), x2()), std::max(x1(), x2())}; }

bool FibonacciRetracement::move_by(double dx, double dy) { return set_geometry(geometry().moved(dx, dy)); }

bool FibonacciRetracement::resize(std::string_view handle_id, double x, double y) {
    return try_set_geometry(geometry().with_anchor(handle_id, x, y, FIBONACCI_RETRACEMENT_NAME));
}

std::vector<HitRegion> FibonacciRetracement::hit_regions() const {
    std::vector<HitRegion> regions;
    regions.reserve(2 + enabled_levels().size());
    regions.push_back(handle_region("start_anchor", x1(), y1()));
    regions.push_back(handle_region("end_anchor", x2(), y2()));
    append_level_regions(regions);
    return regions;
}

core::Json FibonacciRetracement::render_model() const {
    core::Json model = core::Json::object();
    model["kind"] = "fibonacci_retracement";
    model["start"] = fibonacci_retracement_point_json(x1(), y1());
    model["end"] = fibonacci_retracement_point_json(x2(), y2());
    model["levels"] = levels_json();
    model["appearance"] = appearance().to_json();
    return model;
}

std::shared_ptr<FibonacciRetracement> FibonacciRetracement::from_dict(const core::Json& payload) {
    drawing_values::require_stated_type(payload, FIBONACCI_RETRACEMENT_TYPE_ID,
                                        "payload is not a Fibonacci Retracement V2 drawing");
    const auto g = drawing_values::read_required_numbers(drawing_form::section(payload, "geometry"),
                                                         FibonacciRetracementGeometry::fields());
    std::vector<double> levels =
        fibonacci_levels::read_list(core::find_key(payload, "enabled_levels")).value_or(DEFAULT_FIBONACCI_LEVELS);
    FibonacciRetracementAppearance appearance =
        FibonacciRetracementAppearance::from_json(drawing_form::section(payload, "appearance"));
    return std::make_shared<FibonacciRetracement>(g.start_time, g.start_price, g.end_time, g.end_price, levels,
                                                  drawing_form::read_options(payload, FIBONACCI_RETRACEMENT_NAME),
                                                  std::move(appearance));
}

DrawingObjectPtr FibonacciRetracement::create(const core::Json& values) {
    constexpr std::string_view CALLABLE = "FibonacciRetracement";
    drawing_values::refuse_unknown_names(values, {"x1", "y1", "x2", "y2", "enabled_levels"}, CALLABLE);
    const double x1 = drawing_values::required_number(values, "x1", CALLABLE);
    const double y1 = drawing_values::required_number(values, "y1", CALLABLE);
    const double x2 = drawing_values::required_number(values, "x2", CALLABLE);
    const double y2 = drawing_values::required_number(values, "y2", CALLABLE);
    const std::vector<double> levels = fibonacci_levels::named_list(values, DEFAULT_FIBONACCI_LEVELS);
    return std::make_shared<FibonacciRetracement>(
        x1, y1, x2, y2, levels, drawing_values::options(values, FIBONACCI_RETRACEMENT_NAME),
        FibonacciRetracementAppearance::from_json(drawing_form::section(values, "appearance")));
}

void register_fibonacci_retracement_tool(DrawingToolRegistry& registry) {
    register_drawing_tool<FibonacciRetracement>(
        registry, {2, "Fibonacci", "F",
                   {"labels", "stroke", "locking", "movable", "resizable", "templates", "visibility", "serialization",
                    "derived_geometry", "editable_geometry"},
                   {"start_anchor", "end_anchor"}, fibonacci_retracement_property_schema(),
                   {{FIBONACCI_RETRACEMENT_ACTIVATION, "fibonacci_retracement", false}}});
}

}  // namespace tav::drawing
