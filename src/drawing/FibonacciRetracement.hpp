// drawing/FibonacciRetracement.hpp
//
// The Fibonacci retracement: two anchors, a start and an end, and a set of
// enabled ratios; every ratio r gives one horizontal level at
// start price + (end price - start price) × r over the anchors' time range.
// The 0% level lies on the start anchor and the 100% level on the end anchor,
// whichever is higher. Ratios have no range: negative ones and ones above 1
// are accepted.
//
// The levels are those of every Fibonacci tool (FibonacciTool). The anchors
// are read-only; geometry changes go through `set_geometry` (interactive:
// refuses locked drawings, renews `updated_at`) or `restore_geometry`
// (programmatic).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/Json.hpp"
#include "drawing/FibonacciTool.hpp"
#include "drawing/TwoAnchorGeometry.hpp"

namespace tav::drawing {

inline const std::string FIBONACCI_RETRACEMENT_TYPE_ID = "annotation.fibonacci_retracement";
inline const std::string FIBONACCI_RETRACEMENT_ACTIVATION = "fib_retracement";
inline constexpr int FIBONACCI_RETRACEMENT_OBJECT_VERSION = 2;
inline const std::vector<double> DEFAULT_FIBONACCI_LEVELS = {0.0, 0.236, 0.382, 0.5, 0.618, 0.786, 1.0};

using FibonacciRetracementGeometry = TwoAnchorGeometry;

class FibonacciRetracement final : public FibonacciTool<FibonacciRetracement, FibonacciRetracementGeometry> {
public:
    static const FibonacciToolNames NAMES;

    //! The levels are validated before the geometry; see `validated_levels`
    //! and `validated_geometry` for the refusals.
    FibonacciRetracement(double x1, double y1, double x2, double y2,
                         const std::vector<double>& enabled_levels = DEFAULT_FIBONACCI_LEVELS,
                         DrawingObjectOptions options = {}, FibonacciRetracementAppearance appearance = {});
    FibonacciRetracement(const FibonacciRetracementGeometry& geometry, const std::vector<double>& enabled_levels,
                         DrawingObjectOptions options, FibonacciRetracementAppearance appearance);

    //! ValueError "Fibonacci Retracement geometry values must be finite" or
    //! "Fibonacci Retracement anchors must not be identical".
    [[nodiscard]] static FibonacciRetracementGeometry validated_geometry(const FibonacciRetracementGeometry& geometry);
    void check_geometry(const FibonacciRetracementGeometry& geometry) const override {
        (void)validated_geometry(geometry);
    }

    //! "start_anchor", "end_anchor".
    [[nodiscard]] std::vector<std::string> handle_ids() const override;

    [[nodiscard]] double x1() const noexcept { return geometry().start_time; }
    [[nodiscard]] double y1() const noexcept { return geometry().start_price; }
    [[nodiscard]] double x2() const noexcept { return geometry().end_time; }
    [[nodiscard]] double y2() const noexcept { return geometry().end_price; }

    bool move_by(double dx, double dy) override;
    //! "start_anchor"/"point_a" or "end_anchor"/"point_b"; a refused geometry
    //! gives false. ValueError "unknown Fibonacci Retracement handle: <id>".
    bool resize(std::string_view handle_id, double x, double y) override;
    //! The two anchor handles, then one segment per level ("level_<key>").
    [[nodiscard]] std::vector<HitRegion> hit_regions() const override;

private:
    [[nodiscard]] double level_origin() const override { return y1(); }
    [[nodiscard]] double level_swing() const override { return y2() - y1(); }
    [[nodiscard]] std::pair<double, double> time_span() const override;
    void add_render_anchors(core::Json& model) const override;
};

//! The registry's property table: property key to its settings, every entry editable.
[[nodiscard]] const core::Json& fibonacci_retracement_property_schema();

//! Registers the retracement's definition and activation where missing.
void register_fibonacci_retracement_tool(DrawingToolRegistry& registry);

}  // namespace tav::drawing
