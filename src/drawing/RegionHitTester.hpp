// drawing/RegionHitTester.hpp
//
// The tool-neutral hit test: a drawing's `hit_regions()` over the visible
// range of a chart and its size in pixels. It serves charts without a hit
// tester of their own and drawings of types a chart does not know. Regions
// are tried in listed order: a point within 8 px on both axes (turned into
// chart units per axis), a segment within 8 px of its nearest point, an area
// containing the point, a horizontal or vertical line within 8 px of its
// price or x; an area of kind "body" counts only when nothing else matches. Handle points count only while the drawing is selected, unlocked
// and the handle's x is visible.
//
// A drawing's `hit_bounds()` must enclose its regions: the tester rejects a
// drawing whose hit bounds, grown by the tolerance, miss the point before it asks
// for the regions, so a hover over thousands of drawings allocates only for
// the few near the pointer.
#pragma once

#include <optional>
#include <string>

#include "drawing/DrawingHitTester.hpp"

namespace tav::drawing {

//! The visible part of a chart: logical x range, price range and the plot
//! size in pixels.
struct DrawingView {
    double x_min = 0.0;
    double x_max = 1.0;
    double price_min = 0.0;
    double price_max = 1.0;
    double width = 1.0;
    double height = 1.0;
    bool operator==(const DrawingView&) const = default;
};

inline constexpr double REGION_HIT_TOLERANCE_PX = 8.0;

class RegionHitTester final : public DrawingHitTester {
public:
    //! A view with an empty range or no pixels hits nothing.
    explicit RegionHitTester(DrawingView view, const SelectionManager* selection = nullptr);

    [[nodiscard]] std::optional<std::string> hit_test(const DrawingObject& item, double x, double y) const override;

    [[nodiscard]] const DrawingView& view() const noexcept { return view_; }

private:
    [[nodiscard]] double screen_x(double x) const noexcept { return (x - view_.x_min) * px_per_x_; }
    [[nodiscard]] double screen_y(double price) const noexcept { return (view_.price_max - price) * px_per_price_; }

    DrawingView view_;
    bool usable_ = false;
    double px_per_x_ = 0.0;
    double px_per_price_ = 0.0;
    double tolerance_x_ = 0.0;
    double tolerance_price_ = 0.0;
};

}  // namespace tav::drawing
