// ovt_engine/viewport/ViewportController.hpp
//
// The one component that repositions the chart's camera. It keeps the
// viewport policy (browsing, following the replay, detached by the user,
// snapped to the end), frames a newly loaded dataset, places the camera when
// a replay starts, keeps the replay cursor inside a follow band while the
// replay advances, keeps the visible range inside the chart space, carries
// out the user's pans and zooms and the price window's fits and follows, and
// works out for every frame which candle indices are drawn.
//
// The controller works on the widget's own `Camera` and `ChartSpace` and
// never copies them: the widget and the renderers see every change at once,
// and the widget may also write camera fields directly. It never reads
// candles, only their count, so every operation is constant-time.
//
// Nothing here fails. Degenerate input is absorbed: with a chart span of 0
// the replay placements do nothing and validation shows the first logical
// unit; with no candles the cursor is 0 and the render range all zeros; zero
// spacings and scales are floored where they divide.
//
// Camera writes are guarded by tolerances (1e-6 logical units, 1e-7 prices,
// 0.0001 scales) so that calls that change nothing leave `revision` alone.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string_view>

#include "ovt_engine/core/Camera.hpp"
#include "ovt_engine/core/CameraModes.hpp"
#include "ovt_engine/core/ChartSpace.hpp"
#include "ovt_engine/core/Viewport.hpp"
#include "ovt_engine/viewport/CameraRange.hpp"
#include "ovt_engine/viewport/RenderRange.hpp"

namespace tav::ovt_engine {

//! A dataset with fewer candles than this share of the current span is framed as sparse.
inline constexpr double SPARSE_REPLAY_VIEWPORT_THRESHOLD_RATIO = 0.33;
//! Sparse padding per side as a share of the candle count, within the two bounds below.
inline constexpr double SPARSE_REPLAY_VIEWPORT_PADDING_RATIO = 0.25;
inline constexpr double SPARSE_REPLAY_VIEWPORT_MIN_PADDING = 2.0;
inline constexpr double SPARSE_REPLAY_VIEWPORT_MAX_PADDING = 12.0;
//! Smallest span, in candles, that replay framing accepts as not sparse.
inline constexpr double SPARSE_REPLAY_VIEWPORT_MIN_SPAN = 24.0;
//! Largest candle spacing, in pixels, of replay framing.
inline constexpr double SPARSE_REPLAY_VIEWPORT_MAX_SPACING = 18.0;
//! Smallest candle spacing, in pixels, of a restored replay view.
inline constexpr double REPLAY_VIEWPORT_MIN_SPACING = 4.0;
//! Cursor share of the span, from the left edge, after a return to the replay.
inline constexpr double REPLAY_RESTORE_PREFERRED_RATIO = 0.72;
//! Cursor share bounds of a restore anchored to the live cursor.
inline constexpr double REPLAY_RESTORE_MIN_RATIO = 0.68;
inline constexpr double REPLAY_RESTORE_MAX_RATIO = 0.84;
//! The follow band: while the cursor's share of the span stays within these, the view stays.
inline constexpr double REPLAY_CONTINUOUS_FOLLOW_MIN_RATIO = 0.68;
inline constexpr double REPLAY_CONTINUOUS_FOLLOW_RIGHT_RATIO = 0.82;
//! Cursor share when a replay camera is placed with centring.
inline constexpr double REPLAY_ANCHOR_RATIO = REPLAY_RESTORE_PREFERRED_RATIO;

//! The environment switch of the policy trace; on only when exactly "1".
inline constexpr std::string_view OVT_TRACE_VIEWPORT_POLICY = "OVT_TRACE_VIEWPORT_POLICY";

class ViewportController {
public:
    //! Over the widget's camera and chart space, neither owned; both must outlive the controller.
    //! A positive count on a chart space still untouched sets its market bounds.
    ViewportController(Camera& camera, ChartSpace& chart_space, std::int64_t candle_count = 0,
                       ViewportPolicy policy = ViewportPolicy::SNAP_TO_END);
    //! As above over a fresh chart space of the controller's own.
    explicit ViewportController(Camera& camera, std::int64_t candle_count = 0,
                                ViewportPolicy policy = ViewportPolicy::SNAP_TO_END);
    ~ViewportController();

    // The camera and the chart space are shared by address with the widget and renderers.
    ViewportController(const ViewportController&) = delete;
    ViewportController& operator=(const ViewportController&) = delete;
    ViewportController(ViewportController&&) = delete;
    ViewportController& operator=(ViewportController&&) = delete;

    // --- shared state -------------------------------------------------------------------
    [[nodiscard]] Camera& camera() noexcept { return *camera_; }
    [[nodiscard]] const Camera& camera() const noexcept { return *camera_; }
    [[nodiscard]] ChartSpace& chart_space() noexcept { return *chart_space_; }
    [[nodiscard]] const ChartSpace& chart_space() const noexcept { return *chart_space_; }

    [[nodiscard]] ViewportPolicy policy() const noexcept { return policy_; }
    //! The one step of every policy change: stores the policy, mirrors it into the camera and
    //! writes the trace line when the value really changes.
    void set_policy(ViewportPolicy policy, std::string_view reason = {});
    //! A saved policy written back as it was (viewport restore): mirrored, never traced.
    void restore_policy(ViewportPolicy policy) noexcept;

    [[nodiscard]] std::int64_t candle_count() const noexcept { return candle_count_; }
    //! The count alone (after appends, or 0 for an empty model); a negative count is 0.
    //! The chart space is the caller's to keep in step.
    void set_candle_count(std::int64_t count) noexcept;

    [[nodiscard]] bool horizontal_view_modified_by_user() const noexcept { return horizontal_view_modified_by_user_; }
    void set_horizontal_view_modified_by_user(bool modified) noexcept { horizontal_view_modified_by_user_ = modified; }

    //! Where policy trace lines go; nothing means no trace. Set from the environment switch
    //! at construction (standard output).
    void set_policy_trace(std::ostream* out) noexcept { policy_trace_ = out; }

    // --- framing and replay ------------------------------------------------------------
    //! A dataset replaced the model (after the chart space's logical space was reset): the view
    //! ends at the chart end with the default count of candles, spacing 8, auto-scale, BROWSING.
    void set_dataset(std::int64_t candle_count, const Viewport& viewport);
    //! Places the camera for a replay and enters REPLAY_FOLLOWING. With centring the cursor sits
    //! at 0.72 of the span, with chart space reserved for it; without, mid-span inside the
    //! existing bounds. Sparse datasets are framed afresh.
    void initialize_replay_camera(std::int64_t playback_index, const Viewport* viewport = nullptr,
                                  bool center_cursor = false);
    //! A replay step with an unknown or unchanged previous index; answers whether the camera moved.
    bool advance_replay_follow(std::int64_t playback_index);
    bool advance_progressive_replay_cursor(std::int64_t previous_index, std::int64_t current_index);
    //! A replay step while detached: validation only, so the cursor may leave the view.
    void advance_replay_detached(std::int64_t playback_index);
    //! The follow band: under REPLAY_FOLLOWING a cursor outside 0.68 .. 0.82 of the span is put
    //! back on the nearer edge. Does not validate; callers do.
    bool follow_replay_cursor(std::int64_t playback_index);
    bool follow_right_safety(std::int64_t playback_index) { return follow_replay_cursor(playback_index); }
    //! The share of the span, from its right end, that a window over the chart hides (the
    //! trading panel; 0 for none, at most 0.5): the follow band and the replay anchor stay left
    //! of it, so the newest candles are never under it.
    void set_covered_right_share(double share) noexcept;
    [[nodiscard]] double covered_right_share() const noexcept { return covered_right_share_; }
    //! Brings the cursor back to 0.72 of the span, keeping zoom and price window.
    bool return_to_replay(std::int64_t playback_index);
    void snap_to_end();

    //! Pushes the view back inside the chart bounds with its width kept (shrunk to the chart
    //! span when wider). Outside a pan the pixel offsets become 0.
    CameraRange validate_camera();
    //! The candles one frame draws: the pixel geometry's window (20 px slack per side, the live
    //! pan offset included) cut to the history window. `history_end` absent means the cursor.
    RenderRange build_render_range(std::int64_t playback_index, const Viewport& viewport,
                                   std::int64_t history_start = 0,
                                   std::optional<std::int64_t> history_end = std::nullopt);

    // Operations nothing in the application calls yet; kept for tooling and tests.
    void resize(const Viewport& viewport, std::int64_t playback_index);
    void apply_policy(std::int64_t playback_index);
    void follow_playback(std::int64_t playback_index);
    void initialize_replay(std::int64_t playback_index);

    // --- user moves ---------------------------------------------------------------------
    //! Right-button pan: only the pixel offsets move until `end_pan` commits them.
    void begin_pan(double x, double y) noexcept;
    void update_pan(double x, double y) noexcept;
    //! Commits the pan. A horizontal move detaches the view from the replay when no index is
    //! given or the index left the view; a vertical move switches to a manual price scale.
    void end_pan(std::optional<std::int64_t> playback_index = std::nullopt);
    //! Wheel zoom around the candle under `anchor_x` (pixels from the plot's left edge); 120 of
    //! `wheel_delta` is one notch of 1.12. Under REPLAY_FOLLOWING the follow band is re-applied.
    void zoom_at(double anchor_x, double viewport_width, double wheel_delta, std::int64_t playback_index);
    //! Price zoom around the price under `anchor_y` (pixels from the plot top), 1.1 per step.
    void scale_price_at(double anchor_y, double plot_height, double steps) noexcept;
    void begin_price_axis_drag(double y) noexcept;
    //! Scale = start scale × 1.01^(−movement), always from the start values, around the start centre.
    void update_price_axis_drag(double y, double plot_height) noexcept;
    void end_price_axis_drag() noexcept;

    // --- price window -------------------------------------------------------------------
    //! Fits the window to low .. high (a zero-height range is widened); writes nothing when the
    //! fit equals the current window within tolerance. The price mode is the caller's.
    void set_price_range(double low, double high, double plot_height) noexcept;
    //! Shifts the window, without changing its height in prices, when the candle low .. high
    //! reaches into the safety margins; answers whether it moved.
    bool follow_price_safety(double low, double high, double plot_height) noexcept;

private:
    [[nodiscard]] double chart_start() const noexcept { return chart_space_->logical_start; }
    [[nodiscard]] double chart_end() const noexcept { return chart_space_->logical_end; }
    [[nodiscard]] double chart_span() const noexcept;
    [[nodiscard]] double current_span() const noexcept;
    [[nodiscard]] double clamped_cursor(std::int64_t playback_index) const noexcept;
    //! The follow band's right end: its usual ratio, or less where the right of the span is covered.
    [[nodiscard]] double follow_right_ratio() const noexcept;
    //! The cursor's share when the camera is placed around it, inside the follow band.
    [[nodiscard]] double anchor_ratio(double usual) const noexcept;
    [[nodiscard]] double default_visible_count(const Viewport& viewport) const noexcept;
    [[nodiscard]] std::optional<double> sparse_span(double span, const Viewport* viewport) const noexcept;
    void apply_sparse_framing(double span, std::optional<double> cursor, const Viewport* viewport) noexcept;
    void reserve_space(double start, double end) noexcept;
    void set_price_mode(PriceCameraMode mode) noexcept;
    void set_price_window(double center, double plot_height) noexcept;
    void write_policy_trace(ViewportPolicy old_policy, std::string_view reason) const;

    Camera* camera_;
    ViewportPolicy policy_;
    std::int64_t candle_count_ = 0;
    std::unique_ptr<ChartSpace> own_chart_space_;  //!< only when none was shared
    ChartSpace* chart_space_;
    double covered_right_share_ = 0.0;
    double pan_start_x_ = 0.0;
    double pan_start_y_ = 0.0;
    double pan_start_offset_x_ = 0.0;
    double pan_start_offset_y_ = 0.0;
    double price_scale_start_y_ = 0.0;
    double price_scale_start_ = 1.0;
    double price_scale_center_ = 1.0;
    bool horizontal_view_modified_by_user_ = false;
    std::ostream* policy_trace_ = nullptr;
};

}  // namespace tav::ovt_engine
