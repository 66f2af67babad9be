// ovt_engine/scene/DrawingItems.hpp
//
// What the chart reads of the drawing tools: the committed drawings of a
// scene, back to front, as one immutable snapshot per frame. The drawing
// objects themselves belong to the drawing tools; the chart sees them only
// through `ChartDrawingItem`, so the engine does not depend on the tools.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <span>
#include <utility>
#include <vector>

namespace tav::ovt_engine {

//! (left, right, bottom, top) as logical x and price.
struct DrawingBounds {
    double left = 0.0;
    double right = 0.0;
    double bottom = 0.0;
    double top = 0.0;
};

//! Two anchors (time, price): trend lines and Fibonacci retracements.
struct DrawingLinePoints {
    double x1 = 0.0;
    double y1 = 0.0;
    double x2 = 0.0;
    double y2 = 0.0;
};

//! Anchors A, B and C of a Fibonacci extension.
struct DrawingExtensionPoints {
    double x1 = 0.0;
    double y1 = 0.0;
    double x2 = 0.0;
    double y2 = 0.0;
    double x3 = 0.0;
    double y3 = 0.0;
};

//! `x` and `y` are the smaller x and price; width and height are not negative.
struct DrawingRectangleGeometry {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
};

struct DrawingRiskRewardGeometry {
    double entry = 0.0;
    double stop = 0.0;
    double target = 0.0;
    double left_x = 0.0;
    double right_x = 0.0;
};

//! The label settings of a risk/reward drawing.
struct DrawingRiskRewardLabels {
    bool show_entry = true;
    bool show_stop = true;
    bool show_target = true;
    bool show_risk = true;
    bool show_reward = true;
    bool show_ratio = true;
    bool show_price_axis_labels = false;
    std::string stats_visibility = "selection";  //!< "always", "selection" or "never"
    bool compact_stats = false;
    int price_precision = 5;
};

//! The six texts a risk/reward drawing shows: its levels and trade statistics.
struct DrawingRiskRewardTexts {
    std::string entry;
    std::string stop;
    std::string target;
    std::string risk;
    std::string reward;
    std::string ratio;
};

struct DrawingPathPoint {
    double time = 0.0;
    double price = 0.0;
};

//! One level of a Fibonacci tool, in ascending ratio order.
struct DrawingDerivedLevel {
    std::string key;
    double ratio = 0.0;
    double price = 0.0;
    std::string label;  //!< the ratio as a percentage, "61.8%" for 0.618
    bool visible = true;
};

//! A semantic region a tool reports for itself: a point (x, y), a segment
//! (start, end) or a box (`bounds` read as left, right, bottom, top).
struct DrawingHitRegion {
    std::string id;
    std::string kind;
    int priority = 0;
    std::optional<double> x;
    std::optional<double> y;
    std::optional<std::pair<double, double>> start;
    std::optional<std::pair<double, double>> end;
    std::vector<double> bounds;
};

class ChartDrawingItem {
public:
    virtual ~ChartDrawingItem() = default;
    [[nodiscard]] virtual std::string_view type_id() const = 0;
    [[nodiscard]] virtual std::string_view object_id() const = 0;
    [[nodiscard]] virtual bool visible() const = 0;
    //! True for a preview of a drawing still being placed; never committed to a scene.
    [[nodiscard]] virtual bool is_interactive_preview() const { return false; }

    // The fields the scales read to mark line drawings; absent when the object has none.
    //! A horizontal line's price.
    [[nodiscard]] virtual std::optional<double> price() const { return std::nullopt; }
    [[nodiscard]] virtual std::optional<double> y() const { return std::nullopt; }
    //! A vertical line's logical time.
    [[nodiscard]] virtual std::optional<double> time() const { return std::nullopt; }
    [[nodiscard]] virtual std::optional<double> x() const { return std::nullopt; }
    //! The "#RRGGBB" `line_color` of the object's appearance.
    [[nodiscard]] virtual std::optional<std::string> line_color() const { return std::nullopt; }

    // The state and geometry the hit tester and the chart-space upkeep read.
    [[nodiscard]] virtual bool selected() const { return false; }
    [[nodiscard]] virtual bool locked() const { return false; }
    [[nodiscard]] virtual bool hovered() const { return false; }
    //! A numeric field of the object's appearance ("line_width", "overall_opacity", ...), absent when missing.
    [[nodiscard]] virtual std::optional<double> appearance_number(std::string_view /*key*/) const {
        return std::nullopt;
    }
    //! A true/false field of the object's appearance ("label_visible", ...), absent when missing.
    [[nodiscard]] virtual std::optional<bool> appearance_flag(std::string_view /*key*/) const { return std::nullopt; }
    //! A text field of the object's appearance ("line_style", "border_color", ...), absent when missing.
    [[nodiscard]] virtual std::optional<std::string> appearance_text(std::string_view /*key*/) const {
        return std::nullopt;
    }
    //! The two anchors of a trend line or a Fibonacci retracement.
    [[nodiscard]] virtual std::optional<DrawingLinePoints> line_points() const { return std::nullopt; }
    [[nodiscard]] virtual std::optional<DrawingExtensionPoints> extension_points() const { return std::nullopt; }
    [[nodiscard]] virtual std::optional<DrawingRectangleGeometry> rectangle() const { return std::nullopt; }
    [[nodiscard]] virtual std::optional<DrawingRiskRewardGeometry> risk_reward() const { return std::nullopt; }
    //! A risk/reward drawing's label settings; absent for other drawings.
    [[nodiscard]] virtual std::optional<DrawingRiskRewardLabels> risk_reward_labels() const { return std::nullopt; }
    //! A risk/reward drawing's texts; absent for other drawings.
    [[nodiscard]] virtual std::optional<DrawingRiskRewardTexts> risk_reward_texts() const { return std::nullopt; }
    [[nodiscard]] virtual std::span<const DrawingPathPoint> path_anchors() const { return {}; }
    [[nodiscard]] virtual std::span<const DrawingDerivedLevel> derived_levels() const { return {}; }
    //! Absent for an object without bounds; may throw std::invalid_argument for broken geometry.
    [[nodiscard]] virtual std::optional<DrawingBounds> bounds() const { return std::nullopt; }
    //! The regions a tool reports for itself; null for an object that reports none.
    [[nodiscard]] virtual const std::vector<DrawingHitRegion>* hit_regions() const { return nullptr; }
};

using ChartDrawingItemPtr = std::shared_ptr<const ChartDrawingItem>;

struct DrawingItemsSnapshot {
    std::string scene_id;
    std::vector<ChartDrawingItemPtr> objects;  //!< back to front
    std::uint64_t revision = 0;
    std::uint64_t geometry_revision = 0;
    std::uint64_t presentation_revision = 0;

    [[nodiscard]] bool empty() const noexcept { return objects.empty(); }
};

using DrawingItemsSnapshotPtr = std::shared_ptr<const DrawingItemsSnapshot>;

}  // namespace tav::ovt_engine
