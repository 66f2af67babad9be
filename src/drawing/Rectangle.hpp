// drawing/Rectangle.hpp
//
// The filled, axis-aligned box: two corners (logical x, price) in the order
// the caller gave. Edge names follow increasing values, not the screen:
// "left" is the smaller x, "top" the smaller price (the lower edge of the
// drawn box), "bottom" the larger.
//
// A committed rectangle is at least RECTANGLE_MIN_WIDTH wide and
// RECTANGLE_MIN_HEIGHT high; a creation preview takes any finite corners.
// Where an edit stops an edge at the minimum size (a resize against the
// opposite edge, a move of a minimum-size box, an older record widened to the
// minimum), subtracting the minimum can land a hair short of it in floating
// point, so the stopped edge is stepped one representable value at a time
// away from the opposite edge until the size passes the strict check.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/Json.hpp"
#include "drawing/DrawingTool.hpp"

namespace tav::drawing {

inline const std::string RECTANGLE_TYPE_ID = "annotation.rectangle";
inline const std::string RECTANGLE_ACTIVATION = "rectangle";
inline constexpr int RECTANGLE_OBJECT_VERSION = 2;
inline constexpr double RECTANGLE_MIN_WIDTH = 1e-9;
inline constexpr double RECTANGLE_MIN_HEIGHT = 1e-05;

struct RectangleGeometry {
    double x1 = 0.0;
    double y1 = 0.0;
    double x2 = 0.0;
    double y2 = 0.0;
    bool operator==(const RectangleGeometry&) const = default;
    [[nodiscard]] static const property_fields::Fields<RectangleGeometry>& fields();
};

struct RectangleAppearance {
    std::string border_color = "#4FC3F7";
    double border_width = 2.0;
    std::string border_style = "solid";
    std::string fill_color = "#4FC3F7";
    double fill_opacity = 0.18;
    double overall_opacity = 1.0;
    bool operator==(const RectangleAppearance&) const = default;
    [[nodiscard]] static const property_fields::Fields<RectangleAppearance>& fields();
};

class Rectangle final : public DrawingTool<Rectangle, RectangleGeometry, RectangleAppearance> {
public:
    static const DrawingToolNames NAMES;

    //! The geometry (x, y, x + width, y + height), validated strictly, or only
    //! for finiteness when `preview` is set. ValueError "Rectangle geometry
    //! values must be finite", "Rectangle width is too small", "Rectangle
    //! height is too small", "Rectangle preview geometry values must be finite".
    Rectangle(double x, double y, double width, double height, DrawingObjectOptions options = {},
              RectangleAppearance appearance = {}, bool preview = false);
    //! The corners as given.
    Rectangle(RectangleGeometry geometry, DrawingObjectOptions options = {}, RectangleAppearance appearance = {},
              bool preview = false);

    //! The strict (committed) or the preview rule.
    static void validate(const RectangleGeometry& geometry, bool preview);
    void check_geometry(const RectangleGeometry& geometry) const override { validate(geometry, preview_); }

    //! The registry factory: named values "x", "y", "width", "height" and the
    //! common options; TypeError for a missing one or an unknown name.
    [[nodiscard]] static DrawingObjectPtr create(const core::Json& values);
    //! The registry's preview factory: the same values, a preview rectangle.
    [[nodiscard]] static DrawingObjectPtr create_preview(const core::Json& values);
    //! ValueError "payload is not a Rectangle V2 drawing" for another type.
    //! Reads the geometry map or the older top-level x, y, width, height;
    //! the result is ordered and at least the minimum size.
    [[nodiscard]] static std::shared_ptr<Rectangle> from_dict(const core::Json& payload);

    //! "top_left", "top_right", "bottom_left", "bottom_right", "left", "right", "top", "bottom".
    [[nodiscard]] std::vector<std::string> handle_ids() const override;
    [[nodiscard]] bool is_preview() const override { return preview_; }

    // The legacy surface, derived from the geometry. Each setter rebuilds an
    // ordered geometry through `restore_geometry`.
    [[nodiscard]] double x() const noexcept;
    [[nodiscard]] double y() const noexcept;
    [[nodiscard]] double width() const noexcept;
    [[nodiscard]] double height() const noexcept;
    void set_x(double value);
    void set_y(double value);
    void set_width(double value);
    void set_height(double value);
    //! `restore_geometry` of (x, y, x + width, y + height), the creation preview's update.
    void setRect(double x, double y, double width, double height);
    void setVisible(bool flag) { visible = flag; }

    // Line aliases of the border fields.
    [[nodiscard]] const std::string& line_color() const noexcept { return appearance().border_color; }
    [[nodiscard]] double line_width() const noexcept { return appearance().border_width; }
    [[nodiscard]] const std::string& line_style() const noexcept { return appearance().border_style; }
    void set_line_color(std::string color);
    void set_line_width(double width);
    void set_line_style(std::string style);

    using DrawingObject::selected;
    //! True selects only this rectangle; false removes it from the selection.
    void set_selected(bool flag);

    // `set_geometry` and `restore_geometry` check by the preview flag and
    // store the corners as given.

    //! (min x, max x, min price, max price).
    [[nodiscard]] DrawingBounds bounds() const override;
    //! Edges included.
    [[nodiscard]] bool contains_point(double x, double y) const;
    bool move_by(double dx, double dy) override;
    //! The mode names one or two edges by the words "left", "right", "top",
    //! "bottom" it contains; each named edge follows the point but stops at the
    //! minimum size from the opposite edge. False when locked or unchanged.
    bool resize(std::string_view mode, double x, double y) override;
    [[nodiscard]] std::vector<HitRegion> hit_regions() const override;
    [[nodiscard]] core::Json render_model() const override;

private:
    bool preview_ = false;
};

//! The registry's property table: property key to its settings, every entry editable.
[[nodiscard]] const core::Json& rectangle_property_schema();

//! Registers the rectangle's definition and activation where missing.
void register_rectangle_tool(DrawingToolRegistry& registry);

}  // namespace tav::drawing
