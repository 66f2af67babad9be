// drawing/RRTool.hpp
//
// The risk/reward drawing ("Long RR", "Short RR"): an entry, a stop and a
// target price over a span of time, shown as a reward zone between entry and
// target and a risk zone between entry and stop. It measures the planned
// trade in price units, pips and percent of the entry and gives the
// reward-to-risk ratio and the label texts the chart shows. It holds no
// account, money or market data.
//
// A committed drawing keeps its stop and target at least one minimum price
// increment on the correct side of the entry and is at least `minimum_width`
// wide; a creation preview only needs finite numbers.
//
// Pips are measured with the drawing's own pip size. New drawings get it
// from their creator (see PipSizeProvider); without one they fall back to
// 0.0001, which only suits 5-digit forex quotes.
//
// Label precisions are kept within 0..10 (price) and 0..6 (pips, percent,
// ratio), whole numbers: a stored drawing may carry any value, and a negative
// or huge precision must neither fail nor flood the label.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Json.hpp"
#include "drawing/DrawingTool.hpp"

namespace tav::drawing {

class SelectionManager;
struct DrawingView;

inline const std::string RR_TYPE_ID = "annotation.risk_reward";
inline constexpr int RR_OBJECT_VERSION = 2;
inline const std::string LONG_RR_ACTIVATION = "long_rr";
inline const std::string SHORT_RR_ACTIVATION = "short_rr";

inline constexpr double RR_DEFAULT_PIP_SIZE = 0.0001;
inline constexpr double RR_DEFAULT_MINIMUM_PRICE_INCREMENT = 0.00001;
inline constexpr int RR_MAX_PRICE_PRECISION = 10;
inline constexpr int RR_MAX_STAT_PRECISION = 6;

enum class RRDirection { LONG, SHORT };

//! "long" or "short".
[[nodiscard]] std::string_view rr_direction_text(RRDirection direction) noexcept;
//! ValueError "RR direction must be 'long' or 'short': <text>".
[[nodiscard]] RRDirection rr_direction_from_text(std::string_view text);

struct RRGeometry {
    double left_time = 0.0;
    double right_time = 0.0;
    double entry_price = 0.0;
    double stop_price = 0.0;
    double target_price = 0.0;
    RRDirection direction = RRDirection::LONG;
    bool operator==(const RRGeometry&) const = default;
    //! The five numbers; the direction has its own text form.
    [[nodiscard]] static const property_fields::Fields<RRGeometry>& fields();
};

struct RRAppearance {
    std::string reward_color = "#26A69A";
    std::string risk_color = "#EF5350";
    std::string entry_color = "#DDE3EE";
    std::string border_color = "#5B6576";
    std::string label_text_color = "#FFFFFF";
    std::string label_background_color = "#121722";
    double reward_fill_opacity = 0.18;
    double risk_fill_opacity = 0.18;
    double line_width = 1.5;
    std::string line_style = "solid";
    double border_width = 1.0;
    double overall_opacity = 1.0;
    bool background_placement = false;
    bool operator==(const RRAppearance&) const = default;
    [[nodiscard]] static const property_fields::Fields<RRAppearance>& fields();

    [[nodiscard]] core::Json to_json() const;
    //! Missing fields default; numbers clamped to their limits. ValueError for
    //! a field the record lacks or a value of the wrong kind.
    [[nodiscard]] static RRAppearance from_json(const core::Json& section);
};

struct RRLabelSettings {
    bool show_entry = true;
    bool show_stop = true;
    bool show_target = true;
    bool show_risk = true;
    bool show_reward = true;
    bool show_ratio = true;
    bool show_pips = true;
    bool show_percentage = true;
    bool show_price = true;
    bool show_price_axis_labels = false;
    std::string stats_visibility = "selection";  //!< "always", "selection" or "never"
    bool compact_stats = false;
    int price_precision = 5;
    int pip_precision = 1;
    int percentage_precision = 2;
    int ratio_precision = 2;
    bool operator==(const RRLabelSettings&) const = default;
    [[nodiscard]] static const property_fields::Fields<RRLabelSettings>& fields();

    [[nodiscard]] core::Json to_json() const;
    //! Missing fields default. A precision that is not a number or not finite
    //! takes its default; any other is cut to a whole number and kept within
    //! its range. ValueError for a field the record lacks or a flag that is
    //! not true or false.
    [[nodiscard]] static RRLabelSettings from_json(const core::Json& section);
    //! The settings with every precision within its range.
    [[nodiscard]] RRLabelSettings sanitized() const;
};

//! The six label texts.
struct RRLabelTexts {
    std::string entry;
    std::string stop;
    std::string target;
    std::string risk;
    std::string reward;
    std::string ratio;
    bool operator==(const RRLabelTexts&) const = default;

    //! Keys "entry", "stop", "target", "risk", "reward", "ratio".
    [[nodiscard]] core::Json to_json() const;
};

//! The named options of a risk/reward drawing beyond the common ones.
struct RRToolOptions {
    RRAppearance appearance{};
    RRLabelSettings labels{};
    double pip_size = RR_DEFAULT_PIP_SIZE;
    //! nullopt: pip size ÷ 10.
    std::optional<double> minimum_price_increment{};
    bool preview = false;
};

class RRTool : public DrawingTool<RRTool, RRGeometry, RRAppearance> {
public:
    static const DrawingToolNames NAMES;

    static constexpr double minimum_width = 1e-9;
    static constexpr double default_creation_ratio = 2.0;

    //! ValueError "pip_size must be a positive finite number",
    //! "minimum_price_increment must be a positive finite number", or the
    //! geometry rule's message (preview or full rule by the preview flag).
    RRTool(double entry_price, double stop_price, double target_price, double left_x, double right_x,
           RRDirection direction = RRDirection::LONG, DrawingObjectOptions options = {}, RRToolOptions rr = {});

    //! The full rule (committed) or the preview rule, first failure raised.
    static void validate(const RRGeometry& geometry, double minimum_price_increment, bool preview);
    void check_geometry(const RRGeometry& geometry) const override {
        validate(geometry, minimum_price_increment_, preview_);
    }

    //! The registry factory: named values "entry_price", "stop_price",
    //! "target_price", "left_x", "right_x", optional "direction" ("long" or
    //! "short"), "labels", "pip_size", "minimum_price_increment" and the
    //! common options. TypeError for a missing price or edge or an unknown name.
    [[nodiscard]] static DrawingObjectPtr create(const core::Json& values);
    //! The registry's preview factory: the same values, a preview drawing.
    [[nodiscard]] static DrawingObjectPtr create_preview(const core::Json& values);
    //! ValueError "payload is not an RR drawing" for another type; a
    //! LongPositionTool or ShortPositionTool by the stored direction, always
    //! committed and fully checked.
    [[nodiscard]] static std::shared_ptr<RRTool> from_dict(const core::Json& payload);

    //! "entry_level", "stop_level", "target_level", "left_width", "right_width".
    [[nodiscard]] std::vector<std::string> handle_ids() const override;
    [[nodiscard]] std::string debug_repr() const override;
    [[nodiscard]] bool is_preview() const override { return preview_; }

    [[nodiscard]] RRDirection direction() const noexcept { return geometry().direction; }
    [[nodiscard]] double left_time() const noexcept { return geometry().left_time; }
    [[nodiscard]] double right_time() const noexcept { return geometry().right_time; }
    [[nodiscard]] double left_x() const noexcept { return geometry().left_time; }
    [[nodiscard]] double right_x() const noexcept { return geometry().right_time; }
    [[nodiscard]] double entry() const noexcept { return geometry().entry_price; }
    [[nodiscard]] double stop() const noexcept { return geometry().stop_price; }
    [[nodiscard]] double target() const noexcept { return geometry().target_price; }
    [[nodiscard]] double entry_price() const noexcept { return geometry().entry_price; }
    [[nodiscard]] double stop_price() const noexcept { return geometry().stop_price; }
    [[nodiscard]] double target_price() const noexcept { return geometry().target_price; }
    [[nodiscard]] double pip_size() const noexcept { return pip_size_; }
    [[nodiscard]] double minimum_price_increment() const noexcept { return minimum_price_increment_; }

    [[nodiscard]] const RRLabelSettings& labels() const noexcept { return labels_; }
    //! Stores the settings with every precision within its range.
    void set_labels(const RRLabelSettings& labels) { labels_ = labels.sanitized(); }

    // Measurements, recomputed on every call.
    [[nodiscard]] double risk_price() const noexcept;
    [[nodiscard]] double reward_price() const noexcept;
    [[nodiscard]] double risk_pips() const noexcept;
    [[nodiscard]] double reward_pips() const noexcept;
    //! 0 when the entry is 0.
    [[nodiscard]] double risk_percent() const noexcept;
    [[nodiscard]] double reward_percent() const noexcept;
    //! 0 when the risk is 0.
    [[nodiscard]] double reward_risk() const noexcept;

    //! The six texts from the label settings; called on every paint.
    [[nodiscard]] RRLabelTexts label_texts() const;

    //! (left_time, right_time, lowest and highest of the three prices).
    [[nodiscard]] DrawingBounds bounds() const override;
    bool move_by(double dx, double dy) override;
    // The single-handle edits never raise: a refused result gives false.
    //! Moves all three prices so the distances stay.
    bool set_entry(double price);
    bool set_stop(double price);
    bool set_target(double price);
    //! The smaller of x and the right edge less `minimum_width`.
    bool set_left_time(double x);
    //! The larger of x and the left edge plus `minimum_width`.
    bool set_right_time(double x);
    //! "entry_level"/"rr_entry", "stop_level"/"rr_stop",
    //! "target_level"/"rr_target", "left_width"/"rr_left",
    //! "right_width"/"rr_right". ValueError "unknown RR handle: <id>".
    bool resize(std::string_view handle_id, double x, double y) override;
    //! Nothing: every shape and label is derived on request.
    void update_rects() {}
    void update_rr_display() {}

    //! Five handles, the "rr" move region (named only: its price lines and
    //! edges need the prices, which this tool's `hit_test` reads) and the
    //! soft "rr_body".
    [[nodiscard]] std::vector<HitRegion> hit_regions() const override;
    //! The region id under (x, y) with a 7-pixel tolerance over `chart`, or
    //! nullopt. Handles count while the drawing is selected (in `selection`,
    //! else the process-wide manager) and unlocked.
    [[nodiscard]] std::optional<std::string> hit_test(double x, double y, const DrawingView& chart,
                                                      const SelectionManager* selection = nullptr) const;
    [[nodiscard]] core::Json render_model() const override;

    //! The five numbers and the direction text.
    [[nodiscard]] core::Json geometry_json() const;
    //! The envelope with "labels" after "appearance" and "formatting" (pip
    //! size, minimum increment) before "extensions". `restore_from_dict`
    //! keeps the object id and the preview flag and takes the stored direction.
    [[nodiscard]] core::Json to_dict() const override;

private:
    void restore_own_fields(const RRTool& source) override;

    RRLabelSettings labels_;
    double pip_size_ = RR_DEFAULT_PIP_SIZE;
    double minimum_price_increment_ = RR_DEFAULT_MINIMUM_PRICE_INCREMENT;
    bool preview_ = false;
};

//! A risk/reward drawing built long.
class LongPositionTool final : public RRTool {
public:
    LongPositionTool(double entry_price, double stop_price, double target_price, double left_x, double right_x,
                     DrawingObjectOptions options = {}, RRToolOptions rr = {});
};

//! A risk/reward drawing built short.
class ShortPositionTool final : public RRTool {
public:
    ShortPositionTool(double entry_price, double stop_price, double target_price, double left_x, double right_x,
                      DrawingObjectOptions options = {}, RRToolOptions rr = {});
};

//! Property key to its settings; "geometry.direction" is read-only.
[[nodiscard]] const core::Json& rr_property_schema();

//! Registers the definition and the long and short activations where missing.
void register_rr_tools(DrawingToolRegistry& registry);

}  // namespace tav::drawing
