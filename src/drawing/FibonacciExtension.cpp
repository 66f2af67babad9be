// drawing/FibonacciExtension.cpp
#include "drawing/FibonacciExtension.hpp"

#include <algorithm>
#include <cmath>

#include "drawing/DrawingErrors.hpp"
#include "drawing/drawing_tool_values.hpp"
#include "drawing/fibonacci_levels.hpp"

namespace tav::drawing {

namespace {

constexpr std::string_view FIBONACCI_EXTENSION_NAME = "Fibonacci Extension";

}  // namespace

const FibonacciToolNames FibonacciExtension::NAMES{
    FIBONACCI_EXTENSION_TYPE_ID,        FIBONACCI_EXTENSION_OBJECT_VERSION, "FibonacciExtension", FIBONACCI_EXTENSION_NAME,
    DEFAULT_FIBONACCI_EXTENSION_LEVELS, "fibonacci_extension",              3,                    "E"};

const core::Json& fibonacci_extension_property_schema() { return FibonacciExtension::property_schema(); }

FibonacciExtension::FibonacciExtension(double x1, double y1, double x2, double y2, double x3, double y3,
                                       const std::vector<double>& enabled_levels, DrawingObjectOptions options,
                                       FibonacciRetracementAppearance appearance)
    : FibonacciExtension({x1, y1, x2, y2, x3, y3}, enabled_levels, std::move(options), std::move(appearance)) {}

FibonacciExtension::FibonacciExtension(const FibonacciExtensionGeometry& geometry,
                                       const std::vector<double>& enabled_levels, DrawingObjectOptions options,
                                       FibonacciRetracementAppearance appearance)
    : FibonacciTool(std::move(options), enabled_levels, std::move(appearance)) {
    restore_geometry(geometry);
}

const property_fields::Fields<FibonacciExtensionGeometry>& FibonacciExtensionGeometry::fields() {
    using G = FibonacciExtensionGeometry;
    static const property_fields::Fields<G> table = {
        {"anchor_a_time", &G::anchor_a_time}, {"anchor_a_price", &G::anchor_a_price},
        {"anchor_b_time", &G::anchor_b_time}, {"anchor_b_price", &G::anchor_b_price},
        {"anchor_c_time", &G::anchor_c_time}, {"anchor_c_price", &G::anchor_c_price}};
    return table;
}

FibonacciExtensionGeometry FibonacciExtension::validated_geometry(const FibonacciExtensionGeometry& g) {
    drawing_values::require_finite_geometry({g.anchor_a_time, g.anchor_a_price, g.anchor_b_time, g.anchor_b_price,
                                             g.anchor_c_time, g.anchor_c_price},
                                            FIBONACCI_EXTENSION_NAME);
    if (g.anchor_a_time == g.anchor_b_time && g.anchor_a_price == g.anchor_b_price) {
        throw ValueError("Fibonacci Extension anchor A and B must not be identical");
    }
    return g;
}

std::vector<std::string> FibonacciExtension::handle_ids() const { return {"anchor_a", "anchor_b", "anchor_c"}; }


std::pair<double, double> FibonacciExtension::time_span() const {
    return {std::min({x1(), x2(), x3()}), std::max({x1(), x2(), x3()})};
}

bool FibonacciExtension::move_by(double dx, double dy) {
    return set_geometry({x1() + dx, y1() + dy, x2() + dx, y2() + dy, x3() + dx, y3() + dy});
}

bool FibonacciExtension::resize(std::string_view handle_id, double x, double y) {
    using G = FibonacciExtensionGeometry;
    return try_set_geometry(with_anchor_at(geometry(),
                                           {AnchorHandle<G>{"anchor_a", "point_a", &G::anchor_a_time, &G::anchor_a_price},
                                            AnchorHandle<G>{"anchor_b", "point_b", &G::anchor_b_time, &G::anchor_b_price},
                                            AnchorHandle<G>{"anchor_c", "point_c", &G::anchor_c_time, &G::anchor_c_price}},
                                           handle_id, x, y, FIBONACCI_EXTENSION_NAME));
}

std::vector<HitRegion> FibonacciExtension::hit_regions() const {
    std::vector<HitRegion> regions;
    regions.reserve(3 + enabled_levels().size());
    regions.push_back(handle_region("anchor_a", x1(), y1()));
    regions.push_back(handle_region("anchor_b", x2(), y2()));
    regions.push_back(handle_region("anchor_c", x3(), y3()));
    append_level_regions(regions);
    return regions;
}

void FibonacciExtension::add_render_anchors(core::Json& model) const {
    model["anchors"] = core::Json::array({point_json(x1(), y1()), point_json(x2(), y2()), point_json(x3(), y3())});
}

void register_fibonacci_extension_tool(DrawingToolRegistry& registry) {
    FibonacciExtension::register_tool(registry, {"anchor_a", "anchor_b", "anchor_c"}, FIBONACCI_EXTENSION_ACTIVATION);
}

}  // namespace tav::drawing
