// ovt_engine/interaction/DrawingHitTester.hpp
//
// Which drawing, and which part of it, lies under a chart point (x a logical
// position, y a price). Pixel tolerances become data units through the view
// the tester is built over, and the chart-space visibility policy keeps any
// part outside the visible chart space from being picked. Every hit becomes a
// candidate with a kind, a priority, a hardness and a z order; one ranking
// over the whole scene picks the winner. A tester is built per query and
// keeps nothing between calls.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "core/EnumText.hpp"
#include "ovt_engine/core/Camera.hpp"
#include "ovt_engine/core/ChartSpace.hpp"
#include "ovt_engine/scene/DrawingItems.hpp"
#include "ovt_engine/visibility/ChartSpaceVisibilityPolicy.hpp"

namespace tav::ovt_engine {

enum class DrawingInteractionKind {
    RESIZE_HANDLE,
    ANCHOR_HANDLE,
    ROTATION_HANDLE,
    CONTROL_POINT,
    HANDLE,
    EDGE,
    BODY,
};

struct DrawingHitCandidate {
    const ChartDrawingItem* item = nullptr;  //!< referenced, not owned
    std::string region;
    DrawingInteractionKind kind = DrawingInteractionKind::BODY;
    int priority = 0;
    int z_order = 0;  //!< index in the snapshot, 0 at the back
    bool hard = false;
    std::string cursor;

    //! (priority, hard, z order), compared lexicographically.
    [[nodiscard]] std::tuple<int, int, int> rank() const noexcept { return {priority, hard ? 1 : 0, z_order}; }
};

//! The view one query runs against.
class DrawingHitTester {
public:
    static constexpr double DEFAULT_TOLERANCE_PX = 8.0;
    static constexpr double ANCHOR_RADIUS_PX = 7.0;
    static constexpr double SEGMENT_DISTANCE_PX = 8.0;

    DrawingHitTester(ChartSpaceVisibilityPolicy visibility_policy, int chart_width, int chart_height,
                     std::pair<double, double> x_range, std::pair<double, double> y_range) noexcept
        : visibility_policy_(std::move(visibility_policy)),
          chart_width_(chart_width),
          chart_height_(chart_height),
          x_range_(x_range),
          y_range_(y_range) {}

    //! Every candidate of the snapshot in object order, no winner chosen.
    [[nodiscard]] std::vector<DrawingHitCandidate> collect_candidates(const DrawingItemsSnapshot& snapshot, double x,
                                                                      double y) const;
    //! The winning candidate among the snapshot's objects, or absent.
    [[nodiscard]] std::optional<DrawingHitCandidate> resolve_scene(const DrawingItemsSnapshot& snapshot, double x,
                                                                   double y) const;
    //! The winner as (item, region), or absent.
    [[nodiscard]] std::optional<std::pair<const ChartDrawingItem*, std::string>> hit_test_scene(
        const DrawingItemsSnapshot& snapshot, double x, double y) const;
    [[nodiscard]] DrawingHitCandidate candidate_for(const ChartDrawingItem& item, std::string region,
                                                    int z_order = 0) const;
    //! The region of one drawing under the point, or absent.
    [[nodiscard]] std::optional<std::string> hit_test(const ChartDrawingItem& item, double x, double y) const;
    [[nodiscard]] VisibilityResult visibility_for(const ChartDrawingItem& item) const;

    //! (x tolerance, y tolerance) in data units for `pixels`.
    [[nodiscard]] std::pair<double, double> data_tolerance(double pixels = DEFAULT_TOLERANCE_PX) const noexcept;
    [[nodiscard]] static DrawingInteractionKind interaction_kind(const ChartDrawingItem& item,
                                                                 std::string_view region);
    [[nodiscard]] static std::string_view cursor_for(const ChartDrawingItem& item, std::string_view region,
                                                     DrawingInteractionKind kind);

    [[nodiscard]] const ChartSpaceVisibilityPolicy& visibility_policy() const noexcept { return visibility_policy_; }
    [[nodiscard]] int chart_width() const noexcept { return chart_width_; }
    [[nodiscard]] int chart_height() const noexcept { return chart_height_; }
    [[nodiscard]] std::pair<double, double> x_range() const noexcept { return x_range_; }
    [[nodiscard]] std::pair<double, double> y_range() const noexcept { return y_range_; }

private:
    struct Pixel {
        double x;
        double y;
    };
    [[nodiscard]] Pixel to_pixel(double x, double y) const noexcept;
    [[nodiscard]] static double distance_to_segment(Pixel point, Pixel a, Pixel b, double* t_out) noexcept;

    [[nodiscard]] std::optional<std::string> hit_rectangle(const ChartDrawingItem& item, double x, double y) const;
    [[nodiscard]] std::optional<std::string> hit_rr_tool(const ChartDrawingItem& item, double x, double y) const;
    [[nodiscard]] std::optional<std::string> hit_line_segment(const ChartDrawingItem& item, double x,
                                                              double y) const;
    [[nodiscard]] std::optional<std::string> hit_horizontal_line(const ChartDrawingItem& item, double x,
                                                                 double y) const;
    [[nodiscard]] std::optional<std::string> hit_vertical_line(const ChartDrawingItem& item, double x,
                                                               double y) const;
    [[nodiscard]] std::optional<std::string> hit_fibonacci(const ChartDrawingItem& item, bool extension, double x,
                                                           double y) const;
    [[nodiscard]] std::optional<std::string> hit_path(const ChartDrawingItem& item, double x, double y) const;
    [[nodiscard]] std::optional<std::string> hit_reported_regions(const ChartDrawingItem& item, double x,
                                                                  double y) const;

    ChartSpaceVisibilityPolicy visibility_policy_;
    int chart_width_;
    int chart_height_;
    std::pair<double, double> x_range_;
    std::pair<double, double> y_range_;
};

//! The tester the chart widget builds; it adds nothing.
class DrawingHitTestManager : public DrawingHitTester {
public:
    using DrawingHitTester::DrawingHitTester;
};

//! The region of one drawing for a chart that offers only `viewRange()` (x and
//! price range), `width()` and `height()`; its visibility runs from 0 to the
//! range's right end.
template <typename Chart>
[[nodiscard]] std::optional<std::string> hit_test_drawing_with_chart(const ChartDrawingItem& item, double x, double y,
                                                                     const Chart& chart) {
    const auto range = chart.viewRange();
    const std::pair<double, double> x_range{range.x.first, range.x.second};
    const std::pair<double, double> y_range{range.y.first, range.y.second};
    Camera camera;
    camera.visible_start = x_range.first;
    camera.visible_end = x_range.second;
    camera.price_min = y_range.first;
    camera.price_max = y_range.second;
    ChartSpace space;
    space.market_end = x_range.second;
    space.logical_end = x_range.second;
    space.visible_end = x_range.second;
    const DrawingHitTester tester(ChartSpaceVisibilityPolicy(camera, space), static_cast<int>(chart.width()),
                                  static_cast<int>(chart.height()), x_range, y_range);
    return tester.hit_test(item, x, y);
}

}  // namespace tav::ovt_engine

namespace tav::core {

template <>
struct EnumText<ovt_engine::DrawingInteractionKind> {
    static constexpr std::string_view TYPE_NAME = "DrawingInteractionKind";
    static constexpr std::array<std::pair<ovt_engine::DrawingInteractionKind, std::string_view>, 7> VALUES{{
        {ovt_engine::DrawingInteractionKind::RESIZE_HANDLE, "resize_handle"},
        {ovt_engine::DrawingInteractionKind::ANCHOR_HANDLE, "anchor_handle"},
        {ovt_engine::DrawingInteractionKind::ROTATION_HANDLE, "rotation_handle"},
        {ovt_engine::DrawingInteractionKind::CONTROL_POINT, "control_point"},
        {ovt_engine::DrawingInteractionKind::HANDLE, "handle"},
        {ovt_engine::DrawingInteractionKind::EDGE, "edge"},
        {ovt_engine::DrawingInteractionKind::BODY, "body"},
    }};
};

}  // namespace tav::core
