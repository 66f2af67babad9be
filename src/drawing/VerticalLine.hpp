// drawing/VerticalLine.hpp
//
// The vertical line: one moment (logical x) across the whole plot height. It
// claims no price extent, so `bounds()` reports 0.0 for bottom and top while
// `hit_bounds()` spans the whole price axis.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Json.hpp"
#include "drawing/DrawingObject.hpp"

namespace tav::drawing {

class DrawingToolRegistry;

inline const std::string VERTICAL_LINE_TYPE_ID = "annotation.vertical_line";
inline const std::string VERTICAL_LINE_ACTIVATION = "vertical_line";
inline constexpr int VERTICAL_LINE_OBJECT_VERSION = 2;

struct VerticalLineGeometry {
    double time = 0.0;
    bool operator==(const VerticalLineGeometry&) const = default;
};

struct VerticalLineAppearance {
    std::string line_color = "#FFD700";
    double line_width = 2.0;
    std::string line_style = "solid";
    double overall_opacity = 1.0;
    bool operator==(const VerticalLineAppearance&) const = default;
};

//! Property key to its settings, every entry editable.
[[nodiscard]] const core::Json& vertical_line_property_schema();

class VerticalLine final : public DrawingObject {
public:
    //! The time, or `x` when the time is absent. ValueError "VerticalLine
    //! time is required" without both, "Vertical Line time must be finite"
    //! for a non-finite one.
    explicit VerticalLine(std::optional<double> time, std::optional<double> x = std::nullopt,
                          DrawingObjectOptions options = {}, VerticalLineAppearance appearance = {});

    //! The registry factory: named values "time" (or "x") and the common options.
    [[nodiscard]] static DrawingObjectPtr create(const core::Json& values);
    //! ValueError "payload is not a Vertical Line V2 drawing" for another
    //! type. The time comes from the geometry map's "time", else a top-level
    //! "time", else a top-level "x" (older forms); TypeError "VerticalLine
    //! payload has no time" without any.
    [[nodiscard]] static std::shared_ptr<VerticalLine> from_dict(const core::Json& payload);

    [[nodiscard]] const std::string& type_id() const override { return VERTICAL_LINE_TYPE_ID; }
    [[nodiscard]] int object_version() const override { return VERTICAL_LINE_OBJECT_VERSION; }
    [[nodiscard]] std::vector<std::string> handle_ids() const override { return {"time_handle"}; }
    [[nodiscard]] std::string debug_repr() const override;

    [[nodiscard]] const VerticalLineGeometry& geometry() const noexcept { return geometry_; }
    [[nodiscard]] double time() const noexcept { return geometry_.time; }
    [[nodiscard]] double x() const noexcept { return geometry_.time; }
    [[nodiscard]] double get_x() const noexcept { return geometry_.time; }
    [[nodiscard]] double value() const noexcept { return geometry_.time; }
    //! The programmatic write of `time` / `x`: validated, no lock check, no metadata change.
    void set_x(double time);

    //! The interactive path: false when locked or unchanged.
    bool set_time(double time);
    bool setValue(double value) { return set_time(value); }

    [[nodiscard]] const VerticalLineAppearance& appearance() const noexcept { return appearance_; }
    void set_appearance(VerticalLineAppearance appearance) { appearance_ = std::move(appearance); }

    bool set_geometry(const VerticalLineGeometry& geometry);
    void restore_geometry(const VerticalLineGeometry& geometry);

    //! (time, time, 0.0, 0.0).
    [[nodiscard]] DrawingBounds bounds() const override;
    [[nodiscard]] DrawingBounds hit_bounds() const override;
    //! `set_time(time + dx)`; dy is ignored.
    bool move_by(double dx, double dy) override;
    //! "time_handle", "line" or "vline": `set_time(x)`; ValueError "unknown
    //! Vertical Line handle: <id>" otherwise. A non-finite x fails.
    bool resize(std::string_view handle_id, double x, double y) override;
    [[nodiscard]] std::vector<HitRegion> hit_regions() const override;
    [[nodiscard]] core::Json render_model() const override;

    [[nodiscard]] core::Json to_dict() const override;
    void restore_from_dict(const core::Json& payload) override;

    static void validate(const VerticalLineGeometry& geometry);

private:
    VerticalLineGeometry geometry_;
    VerticalLineAppearance appearance_;
};

//! Registers the vertical line's definition and activation where missing.
void register_vertical_line_tool(DrawingToolRegistry& registry);

}  // namespace tav::drawing
