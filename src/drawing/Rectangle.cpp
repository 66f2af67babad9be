// drawing/Rectangle.cpp
#include "drawing/Rectangle.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "drawing/DrawingErrors.hpp"
#include "drawing/drawing_tool_values.hpp"

namespace tav::drawing {

namespace {

constexpr std::string_view RECTANGLE_NAME = "Rectangle";
constexpr double RECTANGLE_INF = std::numeric_limits<double>::infinity();

// `edge` stepped away from `fixed` (towards `direction`, -1 or +1) one
// representable value at a time until the two are at least `minimum` apart.
// Ends for every finite input: the distance grows by at least one unit in the
// last place per step, and an infinite edge is apart from everything.
double clear_of(double fixed, double edge, double minimum, double direction) {
    while (std::abs(edge - fixed) < minimum) {
        edge = std::nextafter(edge, direction * RECTANGLE_INF);
    }
    return edge;
}

RectangleAppearance rectangle_appearance_from(const core::Json& section) {
    return drawing_values::read_record(section, RectangleAppearance::fields(), "RectangleAppearance");
}

DrawingObjectPtr build_rectangle(const core::Json& values, bool preview) {
    constexpr std::string_view CALLABLE = "Rectangle";
    drawing_values::refuse_unknown_names(values, {"x", "y", "width", "height"}, CALLABLE);
    const double x = drawing_values::required_number(values, "x", CALLABLE);
    const double y = drawing_values::required_number(values, "y", CALLABLE);
    const double width = drawing_values::required_number(values, "width", CALLABLE);
    const double height = drawing_values::required_number(values, "height", CALLABLE);
    return std::make_shared<Rectangle>(x, y, width, height, drawing_values::options(values, RECTANGLE_NAME),
                                       rectangle_appearance_from(drawing_form::section(values, "appearance")), preview);
}

}  // namespace

const DrawingToolNames Rectangle::NAMES{RECTANGLE_TYPE_ID, RECTANGLE_OBJECT_VERSION, "Rectangle", RECTANGLE_NAME};

const core::Json& rectangle_property_schema() { return Rectangle::property_schema(); }

Rectangle::Rectangle(double x, double y, double width, double height, DrawingObjectOptions options,
                     RectangleAppearance appearance, bool preview)
    : Rectangle(RectangleGeometry{x, y, x + width, y + height}, std::move(options), std::move(appearance), preview) {}

Rectangle::Rectangle(RectangleGeometry geometry, DrawingObjectOptions options, RectangleAppearance appearance,
                     bool preview)
    : DrawingTool(std::move(options), std::move(appearance)), preview_(preview) {
    restore_geometry(geometry);
}

const property_fields::Fields<RectangleGeometry>& RectangleGeometry::fields() {
    static const property_fields::Fields<RectangleGeometry> table = {
        {"x1", &RectangleGeometry::x1}, {"y1", &RectangleGeometry::y1}, {"x2", &RectangleGeometry::x2}, {"y2", &RectangleGeometry::y2}};
    return table;
}

const property_fields::Fields<RectangleAppearance>& RectangleAppearance::fields() {
    static const property_fields::Fields<RectangleAppearance> table = {
        {"border_color", &RectangleAppearance::border_color},
        {"border_width", &RectangleAppearance::border_width, DRAWING_MIN_LINE_WIDTH, DRAWING_MAX_LINE_WIDTH},
        {"border_style", &RectangleAppearance::border_style},
        {"fill_color", &RectangleAppearance::fill_color},
        {"fill_opacity", &RectangleAppearance::fill_opacity, 0.0, 1.0},
        {"overall_opacity", &RectangleAppearance::overall_opacity, 0.0, 1.0}};
    return table;
}

void Rectangle::validate(const RectangleGeometry& g, bool preview) {
    drawing_values::require_finite_geometry({g.x1, g.y1, g.x2, g.y2}, RECTANGLE_NAME, preview);
    if (preview) {
        return;
    }
    if (std::abs(g.x2 - g.x1) < RECTANGLE_MIN_WIDTH) {
        throw ValueError("Rectangle width is too small");
    }
    if (std::abs(g.y2 - g.y1) < RECTANGLE_MIN_HEIGHT) {
        throw ValueError("Rectangle height is too small");
    }
}

std::vector<std::string> Rectangle::handle_ids() const {
    return {"top_left", "top_right", "bottom_left", "bottom_right", "left", "right", "top", "bottom"};
}


double Rectangle::x() const noexcept { return std::min(geometry().x1, geometry().x2); }
double Rectangle::y() const noexcept { return std::min(geometry().y1, geometry().y2); }
double Rectangle::width() const noexcept { return std::abs(geometry().x2 - geometry().x1); }
double Rectangle::height() const noexcept { return std::abs(geometry().y2 - geometry().y1); }

void Rectangle::set_x(double value) { restore_geometry({value, y(), value + width(), y() + height()}); }
void Rectangle::set_y(double value) { restore_geometry({x(), value, x() + width(), value + height()}); }
void Rectangle::set_width(double value) { restore_geometry({x(), y(), x() + value, y() + height()}); }
void Rectangle::set_height(double value) { restore_geometry({x(), y(), x() + width(), y() + value}); }

void Rectangle::setRect(double x, double y, double width, double height) {
    restore_geometry({x, y, x + width, y + height});
}

void Rectangle::set_selected(bool flag) {
    if (flag) {
        select();
    } else if (selected()) {
        deselect();
    }
}

void Rectangle::set_line_color(std::string color) {
    RectangleAppearance changed = appearance();
    changed.border_color = std::move(color);
    set_appearance(std::move(changed));
}

void Rectangle::set_line_width(double width) {
    RectangleAppearance changed = appearance();
    changed.border_width = width;
    set_appearance(std::move(changed));
}

void Rectangle::set_line_style(std::string style) {
    RectangleAppearance changed = appearance();
    changed.border_style = std::move(style);
    set_appearance(std::move(changed));
}

DrawingBounds Rectangle::bounds() const {
    return {x(), std::max(geometry().x1, geometry().x2), y(), std::max(geometry().y1, geometry().y2)};
}

bool Rectangle::contains_point(double px, double py) const {
    const DrawingBounds b = bounds();
    return b.left <= px && px <= b.right && b.bottom <= py && py <= b.top;
}

bool Rectangle::move_by(double dx, double dy) {
    const RectangleGeometry& g = geometry();
    RectangleGeometry moved{g.x1 + dx, g.y1 + dy, g.x2 + dx, g.y2 + dy};
    if (!preview_) {
        // A box at its minimum size can shrink below it by the rounding of
        // the shift; the second corner gives way.
        moved.x2 = clear_of(moved.x1, moved.x2, RECTANGLE_MIN_WIDTH, g.x2 >= g.x1 ? 1.0 : -1.0);
        moved.y2 = clear_of(moved.y1, moved.y2, RECTANGLE_MIN_HEIGHT, g.y2 >= g.y1 ? 1.0 : -1.0);
    }
    return set_geometry(moved);
}

bool Rectangle::resize(std::string_view mode, double x, double y) {
    if (locked) {
        return false;
    }
    const DrawingBounds before = bounds();
    double left = before.left;
    double right = before.right;
    double top = before.bottom;     // the smaller price
    double bottom = before.top;     // the larger price
    const auto has = [mode](std::string_view word) { return mode.find(word) != std::string_view::npos; };
    if (has("left")) {
        left = clear_of(before.right, std::min(x, before.right - RECTANGLE_MIN_WIDTH), RECTANGLE_MIN_WIDTH, -1.0);
    }
    if (has("right")) {
        right = clear_of(before.left, std::max(x, before.left + RECTANGLE_MIN_WIDTH), RECTANGLE_MIN_WIDTH, 1.0);
    }
    if (has("top")) {
        top = clear_of(before.top, std::min(y, before.top - RECTANGLE_MIN_HEIGHT), RECTANGLE_MIN_HEIGHT, -1.0);
    }
    if (has("bottom")) {
        bottom = clear_of(before.bottom, std::max(y, before.bottom + RECTANGLE_MIN_HEIGHT), RECTANGLE_MIN_HEIGHT, 1.0);
    }
    return set_geometry({left, top, right, bottom});
}

std::vector<HitRegion> Rectangle::hit_regions() const {
    const DrawingBounds b = bounds();
    std::vector<HitRegion> regions;
    regions.reserve(9);
    regions.push_back(handle_region("top_left", b.left, b.bottom));
    regions.push_back(handle_region("top_right", b.right, b.bottom));
    regions.push_back(handle_region("bottom_left", b.left, b.top));
    regions.push_back(handle_region("bottom_right", b.right, b.top));
    regions.push_back(segment_region("left", "edge", 2, {b.left, b.bottom}, {b.left, b.top}));
    regions.push_back(segment_region("right", "edge", 2, {b.right, b.bottom}, {b.right, b.top}));
    regions.push_back(segment_region("top", "edge", 2, {b.left, b.bottom}, {b.right, b.bottom}));
    regions.push_back(segment_region("bottom", "edge", 2, {b.left, b.top}, {b.right, b.top}));
    regions.push_back(area_region("rectangle", "body", 5, HitRegion::Shape::AREA, b));
    return regions;
}

core::Json Rectangle::render_model() const {
    const DrawingBounds b = bounds();
    core::Json model = core::Json::object();
    model["kind"] = "rectangle";
    model["left"] = b.left;
    model["right"] = b.right;
    model["top"] = b.bottom;
    model["bottom"] = b.top;
    model["appearance"] = drawing_values::record_json(appearance(), RectangleAppearance::fields());
    return model;
}

std::shared_ptr<Rectangle> Rectangle::from_dict(const core::Json& payload) {
    drawing_values::require_type(payload, RECTANGLE_TYPE_ID, "payload is not a Rectangle V2 drawing");
    using drawing_values::form_number;
    const core::Json& g = drawing_form::section(payload, "geometry");
    const double x1 = form_number(g, "x1").value_or(form_number(payload, "x").value_or(0.0));
    const double y1 = form_number(g, "y1").value_or(form_number(payload, "y").value_or(0.0));
    const double x2 = form_number(g, "x2").value_or(x1 + form_number(payload, "width").value_or(RECTANGLE_MIN_WIDTH));
    const double y2 =
        form_number(g, "y2").value_or(y1 + form_number(payload, "height").value_or(RECTANGLE_MIN_HEIGHT));

    // Restored rectangles are ordered and never below the minimum size.
    const double x = std::min(x1, x2);
    const double y = std::min(y1, y2);
    const double right = clear_of(x, x + std::max(RECTANGLE_MIN_WIDTH, std::abs(x2 - x1)), RECTANGLE_MIN_WIDTH, 1.0);
    const double top = clear_of(y, y + std::max(RECTANGLE_MIN_HEIGHT, std::abs(y2 - y1)), RECTANGLE_MIN_HEIGHT, 1.0);
    return std::make_shared<Rectangle>(RectangleGeometry{x, y, right, top}, drawing_form::read_options(payload, RECTANGLE_NAME),
                                       rectangle_appearance_from(drawing_form::section(payload, "appearance")));
}

DrawingObjectPtr Rectangle::create(const core::Json& values) { return build_rectangle(values, false); }

DrawingObjectPtr Rectangle::create_preview(const core::Json& values) { return build_rectangle(values, true); }

void register_rectangle_tool(DrawingToolRegistry& registry) {
    register_drawing_tool<Rectangle>(
        registry, {2, "Shapes", "[]",
                   {"fill", "stroke", "locking", "movable", "resizable", "templates", "visibility", "serialization"},
                   {"top_left", "top_right", "bottom_left", "bottom_right", "left", "right", "top", "bottom"},
                   rectangle_property_schema(), {{RECTANGLE_ACTIVATION, "rectangle", true}}, &Rectangle::create_preview});
}

}  // namespace tav::drawing
