// drawing/TrendLine.hpp
//
// The trend line: the segment between two anchors (logical x, price), which
// never coincide. A vertical or horizontal segment is valid; the line does not
// extend beyond its anchors.
//
// Numeric appearance fields read from a serialised form (a saved simulation
// or the clipboard) are clamped to the property limits, and non-finite ones
// replaced by their defaults, so a damaged record cannot make every frame
// paint a line a billion pixels wide.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/Json.hpp"
#include "drawing/LineAppearance.hpp"
#include "drawing/TwoAnchorGeometry.hpp"
#include "drawing/DrawingTool.hpp"

namespace tav::drawing {

inline const std::string TRENDLINE_TYPE_ID = "annotation.trend_line";
inline const std::string TRENDLINE_ACTIVATION = "trendline";
inline constexpr int TRENDLINE_OBJECT_VERSION = 2;

using TrendlineGeometry = TwoAnchorGeometry;

struct TrendlineAppearance : LineAppearance<TrendlineAppearance> {
    TrendlineAppearance() : LineAppearance("#4FC3F7") {}
};

class TrendLine final : public DrawingTool<TrendLine, TrendlineGeometry, TrendlineAppearance> {
public:
    static const DrawingToolNames NAMES;

    //! ValueError "Trendline geometry values must be finite" or
    //! "Trendline anchors must not be identical".
    TrendLine(double x1, double y1, double x2, double y2, DrawingObjectOptions options = {},
              TrendlineAppearance appearance = {});
    TrendLine(TrendlineGeometry geometry, DrawingObjectOptions options = {}, TrendlineAppearance appearance = {});

    static void validate(const TrendlineGeometry& geometry);
    void check_geometry(const TrendlineGeometry& geometry) const override { validate(geometry); }

    //! The registry factory: named values "x1", "y1", "x2", "y2" and the
    //! options "object_id", "appearance", "metadata", "visible", "locked",
    //! "timeframe_visibility", "symbol_scope", "extension_data",
    //! "property_overrides". TypeError for a missing anchor or an unknown name.
    [[nodiscard]] static DrawingObjectPtr create(const core::Json& values);
    //! ValueError "payload is not a Trendline V2 drawing" for another type;
    //! LookupError naming a missing geometry key.
    [[nodiscard]] static std::shared_ptr<TrendLine> from_dict(const core::Json& payload);

    [[nodiscard]] std::vector<std::string> handle_ids() const override;

    [[nodiscard]] double x1() const noexcept { return geometry().start_time; }
    [[nodiscard]] double y1() const noexcept { return geometry().start_price; }
    [[nodiscard]] double x2() const noexcept { return geometry().end_time; }
    [[nodiscard]] double y2() const noexcept { return geometry().end_price; }
    // Each setter replaces one field through `restore_geometry`.
    void set_x1(double value) { restore_field(&TrendlineGeometry::start_time, value); }
    void set_y1(double value) { restore_field(&TrendlineGeometry::start_price, value); }
    void set_x2(double value) { restore_field(&TrendlineGeometry::end_time, value); }
    void set_y2(double value) { restore_field(&TrendlineGeometry::end_price, value); }

    [[nodiscard]] DrawingBounds bounds() const override;
    bool move_by(double dx, double dy) override;
    //! "start_anchor"/"point_a" or "end_anchor"/"point_b"; ValueError
    //! "unknown Trendline handle: <id>" otherwise. False when refused.
    bool resize(std::string_view handle_id, double x, double y) override;
    [[nodiscard]] std::vector<HitRegion> hit_regions() const override;
    [[nodiscard]] core::Json render_model() const override;
};

//! The registry's property table: property key to its settings, every entry editable.
[[nodiscard]] const core::Json& trendline_property_schema();

//! Registers the trend line's definition and activation where missing.
void register_trendline_tool(DrawingToolRegistry& registry);

}  // namespace tav::drawing
