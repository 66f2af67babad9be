// ovt_engine/widgets/OVTChartWidget_geometry.cpp
//
// What ties the widget's pixels to the camera: the coordinate mapper with a
// live timestamp projection, the drawing tools' time domain, resizing that
// keeps the visible candles and the top price, the Return to Replay control,
// and the plot-widget compatibility surface other code calls as though the
// chart were a generic plotting widget.
#include <algorithm>
#include <cmath>
#include <utility>

#include <QPushButton>
#include <QResizeEvent>

#include "ovt_engine/renderers/CoveredArea.hpp"
#include "ovt_engine/widgets/OVTChartWidget.hpp"
#include "ui/guarded.hpp"

namespace tav::ovt_engine {
namespace {

constexpr int RETURN_BUTTON_WIDTH = 136;
constexpr int RETURN_BUTTON_HEIGHT = 30;
constexpr int RETURN_BUTTON_INSET = 12;
constexpr int RETURN_BUTTON_MIN_POSITION = 8;
constexpr double SPACING_TOLERANCE = 1e-6;

}  // namespace

void OVTChartWidget::sync_viewport_size() noexcept {
    viewport_state.width = std::max(1, width());
    viewport_state.height = std::max(1, height());
}

// --- timestamp projection and mapping ---------------------------------------------------------

CoordinateMapper OVTChartWidget::coordinate_mapper() {
    synchronize_timestamp_projection();
    return CoordinateMapper(camera, viewport_state, &chart_space, &timestamp_projection_);
}

void OVTChartWidget::synchronize_timestamp_projection() {
    // The projection reads the model's candle times in place, so it always shows
    // the model as it is; only its one-candle interval follows the timeframe.
    const std::string& timeframe = model.timeframe();
    if (projection_timeframe_ && *projection_timeframe_ == timeframe) {
        return;
    }
    timestamp_projection_ = TimestampProjection::over_candles(model.candles(), timeframe);
    projection_timeframe_ = timeframe;
}

double OVTChartWidget::price_at_widget_point(QPointF point) {
    sync_viewport_size();
    sync_chart_space_from_camera();
    return coordinate_mapper().screen_to_price_y(point.y());
}

std::optional<core::UtcTime> OVTChartWidget::logical_to_drawing_time(double logical) {
    if (model.candle_count() == 0) {
        return std::nullopt;
    }
    synchronize_timestamp_projection();
    return timestamp_projection_.logical_to_timestamp(logical);
}

double OVTChartWidget::drawing_time_to_logical(const storage::TimeValue& value) {
    return coordinate_mapper().drawing_time_to_logical(value);
}

// --- resize -----------------------------------------------------------------------------------

void OVTChartWidget::resizeEvent(QResizeEvent* event) {
    ui::run_guarded("chart resize", [&] { handle_resize(); });
    QWidget::resizeEvent(event);
}

void OVTChartWidget::handle_resize() {
    const int old_width = std::max(1, viewport_state.width);
    const int old_height = std::max(1, viewport_state.height);
    const double old_plot_height = std::max(1, viewport_state.plot_height());
    const double old_top = camera.price_center + old_plot_height / (2.0 * std::max(1e-6, camera.price_scale));

    sync_viewport_size();
    const bool layout_changed = sync_indicator_pane_layout();
    if (layout_changed) {
        invalidate_indicator_pane_geometry();
    }
    const bool width_changed = viewport_state.width != old_width;
    const bool height_changed = viewport_state.height != old_height;

    const std::array<double, 5> before{camera.visible_start, camera.visible_end, camera.candle_spacing,
                                       camera.price_center, camera.price_scale};
    viewport_controller->validate_camera();
    bool spacing_changed = false;
    if (width_changed) {
        spacing_changed = sync_candle_spacing_to_viewport_width();
    }
    if (height_changed) {
        preserve_price_top_after_height_resize(old_top);
    }
    if (width_changed) {
        apply_covered_plot_right();
    }
    const std::array<double, 5> after{camera.visible_start, camera.visible_end, camera.candle_spacing,
                                      camera.price_center, camera.price_scale};
    if (width_changed || height_changed || spacing_changed || layout_changed || before != after) {
        invalidate_view_after_camera_change();
        view_box_stub_.sigRangeChanged.emit_signal();
    }
    position_return_to_replay_control();
    apply_pending_workspace_view();
}

void OVTChartWidget::set_covered_plot_right(int pixels) {
    covered_plot_right_ = std::max(0, pixels);
    apply_covered_plot_right();
}

void OVTChartWidget::set_covering_windows(std::vector<QRect> rects) {
    if (rects == covering_windows_) {
        return;
    }
    covering_windows_ = std::move(rects);
    position_return_to_replay_control();
    // The panes' titles and level labels are placed by the indicator layer.
    mark_dirty(DirtyFlag::INDICATORS);
    update();
}

void OVTChartWidget::apply_covered_plot_right() {
    const double share =
        static_cast<double>(covered_plot_right_) / static_cast<double>(std::max(1, viewport_state.plot_width()));
    const double before = viewport_controller->covered_right_share();
    viewport_controller->set_covered_right_share(share);
    if (viewport_controller->covered_right_share() == before || model.candle_count() == 0) {
        return;
    }
    // A following replay moves its cursor out from under the covering window at once,
    // unless the trader placed the view (a pan, a zoom, a view brought back by a restore).
    if (viewport_controller->policy() == ViewportPolicy::REPLAY_FOLLOWING &&
        !viewport_controller->horizontal_view_modified_by_user() &&
        viewport_controller->follow_replay_cursor(playback_controller.current_index())) {
        invalidate_view_after_camera_change();
        update();
    }
}

bool OVTChartWidget::sync_candle_spacing_to_viewport_width() {
    const double span = std::max(1.0, camera.visible_end - camera.visible_start);
    const double spacing = std::max(0.0001, viewport_state.plot_width() / span);
    if (std::abs(spacing - camera.candle_spacing) <= SPACING_TOLERANCE) {
        return false;
    }
    camera.candle_spacing = spacing;
    ++camera.revision;
    return true;
}

bool OVTChartWidget::sync_viewport_geometry() {
    const std::array<int, 3> before{viewport_state.width, viewport_state.height,
                                    viewport_state.indicator_reserved_height};
    sync_viewport_size();
    sync_indicator_pane_layout();
    const std::array<int, 3> after{viewport_state.width, viewport_state.height,
                                   viewport_state.indicator_reserved_height};
    return before != after;
}

void OVTChartWidget::preserve_price_top_after_height_resize(double old_top) {
    if (camera.price_scale <= 0.0) {
        return;
    }
    const double span = std::max(1, viewport_state.plot_height()) / std::max(1e-6, camera.price_scale);
    camera.price_max = old_top;
    camera.price_min = old_top - span;
    camera.price_center = (camera.price_max + camera.price_min) / 2.0;
    ++camera.revision;
}

// --- Return to Replay -------------------------------------------------------------------------

void OVTChartWidget::position_return_to_replay_control() {
    if (return_to_replay_button == nullptr) {
        return;
    }
    // As wide as its text needs in the font the application's style gives it.
    const int width = std::max(RETURN_BUTTON_WIDTH, return_to_replay_button->sizeHint().width());
    if (return_to_replay_button->width() != width) {
        return_to_replay_button->setFixedWidth(width);
    }
    const int x = std::max(RETURN_BUTTON_MIN_POSITION,
                           viewport_state.plot_right() - return_to_replay_button->width() - RETURN_BUTTON_INSET);
    const int y = std::max(RETURN_BUTTON_MIN_POSITION, viewport_state.plot_top() + RETURN_BUTTON_INSET);
    // At the plot's top right, else left of the windows floating there (the
    // trading panel stands at that corner), else below them: never under one.
    const QRectF corner(x, y, return_to_replay_button->width(), return_to_replay_button->height());
    QRectF place = clear_of_covers(corner, covering_windows_, ClearSide::LEFTWARDS,
                                   viewport_state.plot_left() + RETURN_BUTTON_MIN_POSITION, viewport_state.plot_right(),
                                   RETURN_BUTTON_INSET);
    if (place == corner) {
        for (const QRect& cover : covering_windows_) {
            if (QRectF(cover).intersects(place)) {
                place.moveTop(cover.bottom() + 1 + RETURN_BUTTON_INSET);
            }
        }
        if (place.bottom() > viewport_state.plot_bottom()) {
            place = corner;
        }
    }
    return_to_replay_button->move(place.topLeft().toPoint());
    if (return_to_replay_button->isVisibleTo(this)) {
        return_to_replay_button->raise();
    }
}

void OVTChartWidget::sync_replay_follow_control() {
    const bool detached = playback_controller.replay_active &&
                          viewport_controller->policy() == ViewportPolicy::REPLAY_DETACHED;
    return_to_replay_button->setVisible(detached);
    position_return_to_replay_control();
    if (callbacks_.follow_state_callback) {
        callbacks_.follow_state_callback(!detached);
    }
}

bool OVTChartWidget::return_to_replay() {
    const bool moved = viewport_controller->return_to_replay(playback_controller.current_index());
    remap_visible_crosshair_after_view_change();
    invalidate_view_after_camera_change();
    sync_replay_follow_control();
    mark_dirty(DirtyFlag::VIEWPORT | DirtyFlag::AXIS | DirtyFlag::CROSSHAIR);
    update();
    return moved;
}

void OVTChartWidget::invalidate_view_after_camera_change() noexcept {
    sync_chart_space_from_camera();
    candle_cache.invalidate();
    invalidate_time_axis_text();
    autoscale_extrema_cache_.reset();
}

// --- plot-widget compatibility ----------------------------------------------------------------

void OVTChartWidget::setXRange(double start, double end, double /*padding*/) {
    sync_viewport_size();
    camera.visible_start = start;
    camera.visible_end = end;
    camera.last_movement_owner = CameraMovementOwner::INITIALIZATION;
    viewport_controller->validate_camera();
    sync_chart_space_from_camera();
    sync_candle_spacing_to_viewport_width();
    invalidate_view_after_camera_change();
    view_box_stub_.sigRangeChanged.emit_signal();
    mark_dirty(DirtyFlag::VIEWPORT);
    update();
}

void OVTChartWidget::setYRange(double bottom, double top, double /*padding*/) {
    // A non-finite bound would poison every later mapping: the window stays as it is.
    if (!std::isfinite(bottom) || !std::isfinite(top)) {
        return;
    }
    // An inverted pair is put in order and an empty one widened, as a price fit does,
    // so the window is never upside down or zero high.
    if (bottom > top) {
        std::swap(bottom, top);
    }
    if (top <= bottom) {
        const double widening = std::max(std::abs(top) * 0.001, 0.0001);
        bottom -= widening;
        top += widening;
    }
    camera.price_min = bottom;
    camera.price_max = top;
    camera.price_center = (bottom + top) / 2.0;
    camera.price_scale = viewport_state.plot_height() / std::max(1e-6, top - bottom);
    camera.auto_scale = false;
    camera.price_mode = PriceCameraMode::MANUAL_SCALE;
    camera.last_movement_owner = CameraMovementOwner::INITIALIZATION;
    ++price_revision;
    invalidate_price_axis_text();
    candle_cache.invalidate();
    view_box_stub_.sigRangeChanged.emit_signal();
    mark_dirty(DirtyFlag::VIEWPORT);
    update();
}

void OVTChartWidget::addItem(const ChartDrawingItemPtr& item) {
    if (!item) {
        return;
    }
    const bool preview = item->is_interactive_preview();
    auto& items = preview ? preview_items_ : unsupported_items_;
    if (std::find(items.begin(), items.end(), item) != items.end()) {
        return;
    }
    items.push_back(item);
    if (!preview) {
        combined_stale_ = true;
    }
    mark_dirty(preview ? DirtyFlag::DRAWING_PREVIEW : DirtyFlag::DRAWINGS);
    update();
}

void OVTChartWidget::removeItem(const ChartDrawingItemPtr& item) {
    const bool preview = std::find(preview_items_.begin(), preview_items_.end(), item) != preview_items_.end();
    auto& items = preview ? preview_items_ : unsupported_items_;
    const auto found = std::find(items.begin(), items.end(), item);
    if (found == items.end()) {
        return;
    }
    items.erase(found);
    if (!preview) {
        combined_stale_ = true;
    }
    mark_dirty(preview ? DirtyFlag::DRAWING_PREVIEW : DirtyFlag::DRAWINGS);
    update();
}

void OVTChartWidget::clear() {
    preview_items_.clear();
    unsupported_items_.clear();
    combined_stale_ = true;
    mark_dirty(DirtyFlag::DRAWINGS | DirtyFlag::DRAWING_PREVIEW);
    update();
}

DrawingItemsSnapshotPtr OVTChartWidget::frame_drawing_items() { return drawing_snapshot(); }

}  // namespace tav::ovt_engine
