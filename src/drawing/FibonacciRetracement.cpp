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

}  // namespace

const FibonacciToolNames FibonacciRetracement::NAMES{
    FIBONACCI_RETRACEMENT_TYPE_ID, FIBONACCI_RETRACEMENT_OBJECT_VERSION, "FibonacciRetracement", FIBONACCI_RETRACEMENT_NAME,
    DEFAULT_FIBONACCI_LEVELS,      "fibonacci_retracement",              2,                      "F"};

const core::Json& fibonacci_retracement_property_schema() { return FibonacciRetracement::property_schema(); }

FibonacciRetracement::FibonacciRetracement(double x1, double y1, double x2, double y2,
                                           const std::vector<double>& enabled_levels, DrawingObjectOptions options,
                                           FibonacciRetracementAppearance appearance)
    : FibonacciRetracement({x1, y1, x2, y2}, enabled_levels, std::move(options), std::move(appearance)) {}

FibonacciRetracement::FibonacciRetracement(const FibonacciRetracementGeometry& geometry,
                                           const std::vector<double>& enabled_levels, DrawingObjectOptions options,
                                           FibonacciRetracementAppearance appearance)
    : FibonacciTool(std::move(options), enabled_levels, std::move(appearance)) {
    restore_geometry(geometry);
}

FibonacciRetracementGeometry FibonacciRetracement::validated_geometry(const FibonacciRetracementGeometry& geometry) {
    geometry.check(FIBONACCI_RETRACEMENT_NAME);
    return geometry;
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

void FibonacciRetracement::add_render_anchors(core::Json& model) const {
    model["start"] = point_json(x1(), y1());
    model["end"] = point_json(x2(), y2());
}

void register_fibonacci_retracement_tool(DrawingToolRegistry& registry) {
    FibonacciRetracement::register_tool(registry, {"start_anchor", "end_anchor"}, FIBONACCI_RETRACEMENT_ACTIVATION);
}

}  // namespace tav::drawing
