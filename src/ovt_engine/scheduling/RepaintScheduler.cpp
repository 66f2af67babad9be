// ovt_engine/scheduling/RepaintScheduler.cpp
#include "ovt_engine/scheduling/RepaintScheduler.hpp"

#include <algorithm>
#include <utility>

#include "core/Errors.hpp"

namespace tav::ovt_engine {

DirtyFlag RepaintScheduler::camera_checked(DirtyFlag flags, const CameraSignature& current) const noexcept {
    if (!last_painted_camera_) {
        return DirtyFlag::FULL;
    }
    if (*last_painted_camera_ == current) {
        return flags;
    }
    return last_painted_camera_->same_size(current) ? flags | DirtyFlag::VIEWPORT : DirtyFlag::FULL;
}

void RepaintScheduler::request_update(RepaintPort& port) {
    const CameraSignature current = port.current_camera_signature();
    if (dirty_flags_ == DirtyFlag::NONE) {
        // A request with nothing marked still means something: a moved view at the
        // same size is a viewport change, anything else repaints the whole chart.
        const bool moved_same_size = last_painted_camera_ && !(*last_painted_camera_ == current) &&
                                     last_painted_camera_->same_size(current);
        dirty_flags_ = moved_same_size ? DirtyFlag::VIEWPORT : DirtyFlag::FULL;
    }
    if (batch_depth_ > 0) {
        ++metrics_.suppressed_update_requests;
        return;
    }
    if (scheduler_publication_) {
        ++metrics_.scheduler_update_requests;
    } else {
        ++metrics_.immediate_update_requests;
    }
    const DirtyFlag flags = camera_checked(dirty_flags_, current);
    pending_paint_flags_ |= flags;
    dirty_flags_ = DirtyFlag::NONE;

    const std::vector<PixelRect> region = port.bounded_region(flags);
    const std::int64_t area = std::max<std::int64_t>(0, port.request_repaint(region));
    const std::int64_t widget_area = std::max<std::int64_t>(1, static_cast<std::int64_t>(current.width) * current.height);
    last_region_area_ = area;
    last_region_ratio_ = std::min(1.0, static_cast<double>(area) / static_cast<double>(widget_area));
}

void RepaintScheduler::end_publication_batch() {
    if (batch_depth_ <= 0) {
        batch_depth_ = 0;
        throw core::RuntimeError("chart publication batch is not active");
    }
    --batch_depth_;
}

bool RepaintScheduler::publish_replay_frame(RepaintPort& port, bool force) {
    if (batch_depth_ > 0) {
        throw core::RuntimeError("cannot publish while a chart batch is active");
    }
    if (replay_frame_outstanding_ && port.is_widget_visible()) {
        publication_refused_ = true;
        return false;
    }
    if (dirty_flags_ == DirtyFlag::NONE) {
        if (!force) {
            return false;
        }
        dirty_flags_ = DirtyFlag::REPLAY_STATE;
    }
    publication_refused_ = false;
    scheduler_publication_ = true;
    replay_frame_outstanding_ = port.is_widget_visible();
    try {
        request_update(port);
    } catch (...) {
        scheduler_publication_ = false;
        throw;
    }
    scheduler_publication_ = false;
    return true;
}

DirtyFlag RepaintScheduler::begin_paint(const CameraSignature& current) {
    replay_frame_outstanding_ = false;
    ++metrics_.delivered_paints;
    const DirtyFlag pending = std::exchange(pending_paint_flags_, DirtyFlag::NONE);
    if (pending == DirtyFlag::NONE) {
        return DirtyFlag::FULL;
    }
    return camera_checked(pending, current);
}

void RepaintScheduler::paint_succeeded(const CameraSignature& camera, CrosshairSignature crosshair,
                                       std::optional<int> price_line_row) {
    last_painted_camera_ = camera;
    last_painted_crosshair_ = std::move(crosshair);
    last_painted_price_line_ = price_line_row;
}

}  // namespace tav::ovt_engine
