// drawing/TrendLine.cpp
#include "drawing/TrendLine.hpp"

#include <algorithm>
#include <cmath>

#include "drawing/DrawingErrors.hpp"
#include "drawing/drawing_tool_values.hpp"

namespace tav::drawing {

namespace {

constexpr std::string_view TRENDLINE_NAME = "Trendline";

TrendlineAppearance trendline_appearance_from(const core::Json& section) {
    return drawing_values::read_record(section, TrendlineAppearance::fields(), "TrendlineAppearance");
}

core::Json point_json(double x, double price) { return core::Json::array({x, price}); }

}  // namespace

const DrawingToolNames TrendLine::NAMES{TRENDLINE_TYPE_ID, TRENDLINE_OBJECT_VERSION, "TrendLine", TRENDLINE_NAME};

const core::Json& trendline_property_schema() { return TrendLine::property_schema(); }

TrendLine::TrendLine(double x1, double y1, double x2, double y2, DrawingObjectOptions options,
                     TrendlineAppearance appearance)
    : TrendLine(TrendlineGeometry{x1, y1, x2, y2}, std::move(options), std::move(appearance)) {}

TrendLine::TrendLine(TrendlineGeometry geometry, DrawingObjectOptions options, TrendlineAppearance appearance)
    : DrawingTool(std::move(options), std::move(appearance)) {
    restore_geometry(geometry);
}

void TrendLine::validate(const TrendlineGeometry& geometry) { geometry.check(TRENDLINE_NAME); }

std::vector<std::string> TrendLine::handle_ids() const { return {"start_anchor", "end_anchor"}; }


DrawingBounds TrendLine::bounds() const {
    return {std::min(x1(), x2()), std::max(x1(), x2()), std::min(y1(), y2()), std::max(y1(), y2())};
}

bool TrendLine::move_by(double dx, double dy) { return set_geometry(geometry().moved(dx, dy)); }

bool TrendLine::resize(std::string_view handle_id, double x, double y) {
    return try_set_geometry(geometry().with_anchor(handle_id, x, y, TRENDLINE_NAME));
}

std::vector<HitRegion> TrendLine::hit_regions() const {
    return {handle_region("start_anchor", x1(), y1()), handle_region("end_anchor", x2(), y2()),
            segment_region("line", "segment", 5, {x1(), y1()}, {x2(), y2()})};
}

core::Json TrendLine::render_model() const {
    core::Json model = core::Json::object();
    model["kind"] = "line";
    model["start"] = point_json(x1(), y1());
    model["end"] = point_json(x2(), y2());
    model["appearance"] = drawing_values::record_json(appearance(), TrendlineAppearance::fields());
    return model;
}

std::shared_ptr<TrendLine> TrendLine::from_dict(const core::Json& payload) {
    drawing_values::require_stated_type(payload, TRENDLINE_TYPE_ID, "payload is not a Trendline V2 drawing");
    const TrendlineGeometry geometry =
        drawing_values::read_required_numbers(drawing_form::section(payload, "geometry"), TrendlineGeometry::fields());
    TrendlineAppearance appearance = trendline_appearance_from(drawing_form::section(payload, "appearance"));
    return std::make_shared<TrendLine>(geometry, drawing_form::read_options(payload, TRENDLINE_NAME),
                                       std::move(appearance));
}

DrawingObjectPtr TrendLine::create(const core::Json& values) {
    drawing_values::refuse_unknown_names(values, {"x1", "y1", "x2", "y2"}, "TrendLine");
    // A null anchor is a wrong value here, not a missing one.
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
    TrendlineAppearance appearance = trendline_appearance_from(drawing_form::section(values, "appearance"));
    return std::make_shared<TrendLine>(geometry, std::move(options), std::move(appearance));
}

void register_trendline_tool(DrawingToolRegistry& registry) {
    register_drawing_tool<TrendLine>(
        registry, {2, "Lines", "/",
                   {"stroke", "locking", "movable", "resizable", "templates", "visibility", "serialization",
                    "editable_geometry"},
                   {"start_anchor", "end_anchor"}, trendline_property_schema(), {{TRENDLINE_ACTIVATION, "trendline", true}}});
}

}  // namespace tav::drawing
