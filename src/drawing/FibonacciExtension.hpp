// drawing/FibonacciExtension.hpp
//
// The Fibonacci extension: three anchors A, B and C. The swing from A to B is
// projected from C: every enabled ratio r gives one horizontal level at
// C price + (B price - A price) × r over the time range of all three anchors.
// A and B never coincide; C may sit on either. It shares the retracement's
// appearance record and levels (FibonacciTool).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/Json.hpp"
#include "drawing/FibonacciTool.hpp"

namespace tav::drawing {

inline const std::string FIBONACCI_EXTENSION_TYPE_ID = "annotation.fibonacci_extension";
inline const std::string FIBONACCI_EXTENSION_ACTIVATION = "fib_extension";
inline constexpr int FIBONACCI_EXTENSION_OBJECT_VERSION = 2;
inline const std::vector<double> DEFAULT_FIBONACCI_EXTENSION_LEVELS = {1.0, 1.272, 1.618, 2.0, 2.618, 4.236};

struct FibonacciExtensionGeometry {
    double anchor_a_time = 0.0;
    double anchor_a_price = 0.0;
    double anchor_b_time = 0.0;
    double anchor_b_price = 0.0;
    double anchor_c_time = 0.0;
    double anchor_c_price = 0.0;
    bool operator==(const FibonacciExtensionGeometry&) const = default;
    [[nodiscard]] static const property_fields::Fields<FibonacciExtensionGeometry>& fields();
};

class FibonacciExtension final : public FibonacciTool<FibonacciExtension, FibonacciExtensionGeometry> {
public:
    static const FibonacciToolNames NAMES;

    //! Anchors A (x1, y1), B (x2, y2), C (x3, y3). The levels are validated
    //! before the geometry.
    FibonacciExtension(double x1, double y1, double x2, double y2, double x3, double y3,
                       const std::vector<double>& enabled_levels = DEFAULT_FIBONACCI_EXTENSION_LEVELS,
                       DrawingObjectOptions options = {}, FibonacciRetracementAppearance appearance = {});
    FibonacciExtension(const FibonacciExtensionGeometry& geometry, const std::vector<double>& enabled_levels,
                       DrawingObjectOptions options, FibonacciRetracementAppearance appearance);

    //! ValueError "Fibonacci Extension geometry values must be finite" or
    //! "Fibonacci Extension anchor A and B must not be identical".
    [[nodiscard]] static FibonacciExtensionGeometry validated_geometry(const FibonacciExtensionGeometry& geometry);
    void check_geometry(const FibonacciExtensionGeometry& geometry) const override {
        (void)validated_geometry(geometry);
    }

    //! "anchor_a", "anchor_b", "anchor_c".
    [[nodiscard]] std::vector<std::string> handle_ids() const override;

    [[nodiscard]] double x1() const noexcept { return geometry().anchor_a_time; }
    [[nodiscard]] double y1() const noexcept { return geometry().anchor_a_price; }
    [[nodiscard]] double x2() const noexcept { return geometry().anchor_b_time; }
    [[nodiscard]] double y2() const noexcept { return geometry().anchor_b_price; }
    [[nodiscard]] double x3() const noexcept { return geometry().anchor_c_time; }
    [[nodiscard]] double y3() const noexcept { return geometry().anchor_c_price; }

    bool move_by(double dx, double dy) override;
    //! "anchor_a"/"point_a", "anchor_b"/"point_b", "anchor_c"/"point_c"; a
    //! refused geometry gives false. ValueError "unknown Fibonacci Extension handle: <id>".
    bool resize(std::string_view handle_id, double x, double y) override;
    [[nodiscard]] std::vector<HitRegion> hit_regions() const override;

private:
    [[nodiscard]] double level_origin() const override { return y3(); }
    [[nodiscard]] double level_swing() const override { return y2() - y1(); }
    //! All three anchor times: `bounds()` spans them, while A and B usually
    //! lie outside the levels' prices.
    [[nodiscard]] std::pair<double, double> time_span() const override;
    void add_render_anchors(core::Json& model) const override;
};

//! The registry's property table: property key to its settings, every entry editable.
[[nodiscard]] const core::Json& fibonacci_extension_property_schema();

//! Registers the extension's definition and activation where missing.
void register_fibonacci_extension_tool(DrawingToolRegistry& registry);

}  // namespace tav::drawing
