// drawing/HorizontalLine.hpp
//
// The horizontal line: one price across the whole chart. It has no time
// extent, so `bounds()` reports 0.0 for left and right (the chart reserves no
// space for it) while `hit_bounds()` spans the whole x axis.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Json.hpp"
#include "drawing/DrawingObject.hpp"

namespace tav::drawing {

class DrawingToolRegistry;

inline const std::string HORIZONTAL_LINE_TYPE_ID = "annotation.horizontal_line";
inline const std::string HORIZONTAL_LINE_ACTIVATION = "horizontal_line";
inline constexpr int HORIZONTAL_LINE_OBJECT_VERSION = 2;

struct HorizontalLineGeometry {
    double price = 0.0;
    bool operator==(const HorizontalLineGeometry&) const = default;
};

struct HorizontalLineAppearance {
    std::string line_color = "#FFD700";
    double line_width = 2.0;
    std::string line_style = "solid";
    double overall_opacity = 1.0;
    bool operator==(const HorizontalLineAppearance&) const = default;
};

//! Property key to its settings, every entry editable.
[[nodiscard]] const core::Json& horizontal_line_property_schema();

class HorizontalLine final : public DrawingObject {
public:
    //! The price, or `y` when the price is absent. ValueError "HorizontalLine
    //! price is required" without both, "Horizontal Line price must be
    //! finite" for a non-finite one.
    explicit HorizontalLine(std::optional<double> price, std::optional<double> y = std::nullopt,
                            DrawingObjectOptions options = {}, HorizontalLineAppearance appearance = {});

    //! The registry factory: named values "price" (or "y") and the common options.
    [[nodiscard]] static DrawingObjectPtr create(const core::Json& values);
    //! ValueError "payload is not a Horizontal Line V2 drawing" for another
    //! type. The price comes from the geometry map, else the top level.
    [[nodiscard]] static std::shared_ptr<HorizontalLine> from_dict(const core::Json& payload);

    [[nodiscard]] const std::string& type_id() const override { return HORIZONTAL_LINE_TYPE_ID; }
    [[nodiscard]] int object_version() const override { return HORIZONTAL_LINE_OBJECT_VERSION; }
    [[nodiscard]] std::vector<std::string> handle_ids() const override { return {"price_handle"}; }
    [[nodiscard]] std::string debug_repr() const override;

    [[nodiscard]] const HorizontalLineGeometry& geometry() const noexcept { return geometry_; }
    [[nodiscard]] double price() const noexcept { return geometry_.price; }
    [[nodiscard]] double y() const noexcept { return geometry_.price; }
    [[nodiscard]] double get_y() const noexcept { return geometry_.price; }
    [[nodiscard]] double value() const noexcept { return geometry_.price; }
    //! The programmatic write of `price` / `y`: validated, no lock check, no metadata change.
    void set_y(double price);

    //! The interactive path: false when locked or unchanged.
    bool set_price(double price);
    //! The creation preview's follow-the-pointer call; `set_price`.
    bool setValue(double value) { return set_price(value); }

    [[nodiscard]] const HorizontalLineAppearance& appearance() const noexcept { return appearance_; }
    void set_appearance(HorizontalLineAppearance appearance) { appearance_ = std::move(appearance); }

    bool set_geometry(const HorizontalLineGeometry& geometry);
    void restore_geometry(const HorizontalLineGeometry& geometry);

    //! (0.0, 0.0, price, price).
    [[nodiscard]] DrawingBounds bounds() const override;
    [[nodiscard]] DrawingBounds hit_bounds() const override;
    //! `set_price(price + dy)`; dx is ignored.
    bool move_by(double dx, double dy) override;
    //! "price_handle", "line" or "hline": `set_price(y)`; ValueError
    //! "unknown Horizontal Line handle: <id>" otherwise. A non-finite y fails.
    bool resize(std::string_view handle_id, double x, double y) override;
    [[nodiscard]] std::vector<HitRegion> hit_regions() const override;
    [[nodiscard]] core::Json render_model() const override;

    [[nodiscard]] core::Json to_dict() const override;
    void restore_from_dict(const core::Json& payload) override;

    static void validate(const HorizontalLineGeometry& geometry);

private:
    HorizontalLineGeometry geometry_;
    HorizontalLineAppearance appearance_;
};

//! Registers the horizontal line's definition and activation where missing.
void register_horizontal_line_tool(DrawingToolRegistry& registry);

}  // namespace tav::drawing
