// drawing/VerticalLine.hpp
//
// The vertical line: one moment (logical x) across the whole plot height. It
// claims no price extent, so `bounds()` reports 0.0 for bottom and top while
// `hit_bounds()` spans the whole price axis. Its behaviour is that of every
// axis line (AxisLine); older forms kept the time as a top-level "x".
#pragma once

#include <optional>
#include <string>

#include "core/Json.hpp"
#include "drawing/LineAppearance.hpp"
#include "drawing/AxisLine.hpp"

namespace tav::drawing {

inline const std::string VERTICAL_LINE_TYPE_ID = "annotation.vertical_line";
inline const std::string VERTICAL_LINE_ACTIVATION = "vertical_line";
inline constexpr int VERTICAL_LINE_OBJECT_VERSION = 2;

struct VerticalLineGeometry {
    double time = 0.0;
    bool operator==(const VerticalLineGeometry&) const = default;
    [[nodiscard]] static const property_fields::Fields<VerticalLineGeometry>& fields();
};

struct VerticalLineAppearance : LineAppearance<VerticalLineAppearance> {
    VerticalLineAppearance() : LineAppearance("#FFD700") {}
};

class VerticalLine final : public AxisLine<VerticalLine, VerticalLineGeometry, VerticalLineAppearance> {
public:
    static const AxisLineNames NAMES;

    //! The time, or `x` when the time is absent. ValueError "VerticalLine
    //! time is required" without both, "Vertical Line time must be finite"
    //! for a non-finite one. `from_dict` raises TypeError "VerticalLine
    //! payload has no time" for a form without any.
    explicit VerticalLine(std::optional<double> time, std::optional<double> x = std::nullopt,
                          DrawingObjectOptions options = {}, VerticalLineAppearance appearance = {})
        : AxisLine(time, x, std::move(options), std::move(appearance)) {}

    [[nodiscard]] double time() const noexcept { return value(); }
    [[nodiscard]] double x() const noexcept { return value(); }
    [[nodiscard]] double get_x() const noexcept { return value(); }
    //! The programmatic write of `time` / `x`: validated, no lock check, no metadata change.
    void set_x(double time) { restore_value(time); }
    bool set_time(double time) { return set_value(time); }
};

//! The registry's property table: property key to its settings, every entry editable.
[[nodiscard]] const core::Json& vertical_line_property_schema();

//! Registers the vertical line's definition and activation where missing.
void register_vertical_line_tool(DrawingToolRegistry& registry);

}  // namespace tav::drawing
