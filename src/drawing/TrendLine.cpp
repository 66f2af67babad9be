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
    : DrawingTool(std::move(options), std::move(appearance)) {
    restore_geometry(geometry);
}

const property_fields::Fields<TrendlineGeometry>& TrendlineGeometry::fields() {
    static const property_fields::Fields<TrendlineGeometry> table = {{"start_time", &TrendlineGeometry::start_time},
                                                                     {"start_price", &TrendlineGeometry::start_price},
                                                                     {"end_time", &TrendlineGeometry::end_time},
                                                                     {"end_price", &TrendlineGeometry::end_price}};
    return table;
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


DrawingBounds TrendLine::bounds() const {
    return {std::min(x1(), x2()), std::max(x1(), x2()), std::min(y1(), y2()), std::max(y1(), y2())};
}

bool TrendLine::move_by(double dx, double dy) {
    return set_geometry({x1() + dx, y1() + dy, x2() + dx, y2() + dy});
}

bool TrendLine::resize(std::string_view handle_id, double x, double y) {
    using Handle = AnchorHandle<TrendlineGeometry>;
    return try_set_geometry(with_anchor_at(
        geometry(),
        {Handle{"start_anchor", "point_a", &TrendlineGeometry::start_time, &TrendlineGeometry::start_price},
         Handle{"end_anchor", "point_b", &TrendlineGeometry::end_time, &TrendlineGeometry::end_price}},
        handle_id, x, y, TRENDLINE_NAME));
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
