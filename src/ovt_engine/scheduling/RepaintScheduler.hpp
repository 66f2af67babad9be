// ovt_engine/scheduling/RepaintScheduler.hpp
//
// When and how much of the chart to repaint. Changes are first marked as
// dirty flags; an update request turns the merged flags into one repaint of
// the whole widget or of a bounded region; replay publications wrap many
// changes in a batch and end with one `publish_replay_frame`. The paint
// handler consumes the pending flags (`begin_paint`) and reports the frame it
// painted (`paint_succeeded` / `paint_failed`).
//
// The widget is reached only through `RepaintPort`, so the decisions can be
// checked without a window. GUI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "ovt_engine/core/DirtyFlag.hpp"
#include "ovt_engine/scheduling/PaintSignatures.hpp"
#include "ovt_engine/scheduling/PixelRect.hpp"

namespace tav::ovt_engine {

//! What the scheduler needs of the widget.
class RepaintPort {
public:
    virtual ~RepaintPort() = default;
    [[nodiscard]] virtual CameraSignature current_camera_signature() const = 0;
    [[nodiscard]] virtual bool is_widget_visible() const = 0;
    //! The bounded region for a request's flags; empty means the whole widget.
    [[nodiscard]] virtual std::vector<PixelRect> bounded_region(DirtyFlag flags) = 0;
    //! Asks Qt to repaint `region` (the whole widget when empty); gives the area requested.
    virtual std::int64_t request_repaint(const std::vector<PixelRect>& region) = 0;
};

struct PublicationMetrics {
    std::int64_t replay_model_mutations = 0;
    std::int64_t suppressed_update_requests = 0;
    std::int64_t scheduler_update_requests = 0;
    std::int64_t immediate_update_requests = 0;
    std::int64_t delivered_paints = 0;
    friend bool operator==(const PublicationMetrics&, const PublicationMetrics&) = default;
};

class RepaintScheduler {
public:
    //! Merges flags into the dirty set; requests nothing.
    void mark_dirty(DirtyFlag flags) noexcept { dirty_flags_ |= flags; }

    //! The widget's update request.
    void request_update(RepaintPort& port);

    void begin_publication_batch() noexcept { ++batch_depth_; }
    //! Throws RuntimeError "chart publication batch is not active" without an open batch.
    void end_publication_batch();
    [[nodiscard]] bool publication_batch_active() const noexcept { return batch_depth_ > 0; }

    //! Throws RuntimeError "cannot publish while a chart batch is active" inside a batch.
    //! True when a repaint was requested.
    bool publish_replay_frame(RepaintPort& port, bool force = false);

    //! Start of a paint event: clears the outstanding mark, counts the paint, and gives
    //! the frame's flags (FULL when nothing was requested, else the camera check applied).
    DirtyFlag begin_paint(const CameraSignature& current);
    //! The camera check of a frame whose flags are already taken.
    [[nodiscard]] DirtyFlag camera_checked(DirtyFlag flags, const CameraSignature& current) const noexcept;
    void paint_succeeded(const CameraSignature& camera, CrosshairSignature crosshair,
                         std::optional<int> price_line_row);
    //! A failed frame: the next paint repaints everything; the last good signatures stay.
    void paint_failed() noexcept { pending_paint_flags_ |= DirtyFlag::FULL; }

    //! Drops the outstanding-frame mark, for when no paint event can follow (the widget
    //! was hidden, or the requested frame was never delivered).
    void release_outstanding_frame() noexcept { replay_frame_outstanding_ = false; }
    //! True when a publication was turned away because a frame was outstanding and its
    //! dirt is still waiting; the paint handler then publishes again, so a replay that
    //! stops publishing (a pause) does not leave a stale frame on screen.
    [[nodiscard]] bool follow_up_publication_due() const noexcept {
        return publication_refused_ && dirty_flags_ != DirtyFlag::NONE;
    }
    void clear_follow_up_publication() noexcept { publication_refused_ = false; }

    [[nodiscard]] DirtyFlag dirty_flags() const noexcept { return dirty_flags_; }
    [[nodiscard]] DirtyFlag pending_paint_flags() const noexcept { return pending_paint_flags_; }
    [[nodiscard]] int publication_batch_depth() const noexcept { return batch_depth_; }
    [[nodiscard]] bool replay_frame_outstanding() const noexcept { return replay_frame_outstanding_; }
    [[nodiscard]] bool scheduler_publication() const noexcept { return scheduler_publication_; }
    [[nodiscard]] bool has_painted() const noexcept { return last_painted_camera_.has_value(); }
    [[nodiscard]] const std::optional<CameraSignature>& last_painted_camera_signature() const noexcept {
        return last_painted_camera_;
    }
    [[nodiscard]] const std::optional<CrosshairSignature>& last_painted_crosshair_signature() const noexcept {
        return last_painted_crosshair_;
    }
    [[nodiscard]] std::optional<int> last_painted_price_line_row() const noexcept { return last_painted_price_line_; }
    [[nodiscard]] std::int64_t last_requested_region_area() const noexcept { return last_region_area_; }
    [[nodiscard]] double last_requested_region_ratio() const noexcept { return last_region_ratio_; }

    [[nodiscard]] PublicationMetrics publication_metrics() const noexcept { return metrics_; }
    void reset_publication_metrics() noexcept { metrics_ = PublicationMetrics{}; }
    void count_replay_model_mutation() noexcept { ++metrics_.replay_model_mutations; }

private:
    DirtyFlag dirty_flags_ = DirtyFlag::NONE;
    DirtyFlag pending_paint_flags_ = DirtyFlag::NONE;
    std::optional<CameraSignature> last_painted_camera_;
    std::optional<CrosshairSignature> last_painted_crosshair_;
    std::optional<int> last_painted_price_line_;
    std::int64_t last_region_area_ = 0;
    double last_region_ratio_ = 1.0;
    int batch_depth_ = 0;
    bool scheduler_publication_ = false;
    bool replay_frame_outstanding_ = false;
    bool publication_refused_ = false;
    PublicationMetrics metrics_;
};

}  // namespace tav::ovt_engine
