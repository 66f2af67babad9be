// drawing/HorizontalLine.hpp
//
// The horizontal line: one price across the whole chart. It has no time
// extent, so `bounds()` reports 0.0 for left and right (the chart reserves no
// space for it) while `hit_bounds()` spans the whole x axis. Its behaviour is
// that of every axis line (AxisLine).
#pragma once

#include <optional>
#include <string>

#include "core/Json.hpp"
#include "drawing/LineAppearance.hpp"
#include "drawing/AxisLine.hpp"

namespace tav::drawing {

inline const std::string HORIZONTAL_LINE_TYPE_ID = "annotation.horizontal_line";
inline const std::string HORIZONTAL_LINE_ACTIVATION = "horizontal_line";
inline constexpr int HORIZONTAL_LINE_OBJECT_VERSION = 2;

struct HorizontalLineGeometry {
    double price = 0.0;
    bool operator==(const HorizontalLineGeometry&) const = default;
    [[nodiscard]] static const property_fields::Fields<HorizontalLineGeometry>& fields();
};

struct HorizontalLineAppearance : LineAppearance<HorizontalLineAppearance> {
    HorizontalLineAppearance() : LineAppearance("#FFD700") {}
};

class HorizontalLine final : public AxisLine<HorizontalLine, HorizontalLineGeometry, HorizontalLineAppearance> {
public:
    static const AxisLineNames NAMES;

    //! The price, or `y` when the price is absent. ValueError "HorizontalLine
    //! price is required" without both, "Horizontal Line price must be
    //! finite" for a non-finite one.
    explicit HorizontalLine(std::optional<double> price, std::optional<double> y = std::nullopt,
                            DrawingObjectOptions options = {}, HorizontalLineAppearance appearance = {})
        : AxisLine(price, y, std::move(options), std::move(appearance)) {}

    [[nodiscard]] double price() const noexcept { return value(); }
    [[nodiscard]] double y() const noexcept { return value(); }
    [[nodiscard]] double get_y() const noexcept { return value(); }
    //! The programmatic write of `price` / `y`: validated, no lock check, no metadata change.
    void set_y(double price) { restore_value(price); }
    //! The interactive path: false when locked or unchanged.
    bool set_price(double price) { return set_value(price); }
};

//! The registry's property table: property key to its settings, every entry editable.
[[nodiscard]] const core::Json& horizontal_line_property_schema();

//! Registers the horizontal line's definition and activation where missing.
void register_horizontal_line_tool(DrawingToolRegistry& registry);

}  // namespace tav::drawing
