// ovt_engine/widgets/OVTChartWidget_input.cpp
//
// Mouse, wheel and keyboard input. Presses, moves, clicks and keys go to the
// workspace's callbacks first, which may consume them; the wheel, price-axis
// drags and double clicks, the right-button pan and the indicator workspace
// stay with the chart and no callback is asked about them. A right press
// stays pending until the pointer has moved 6 px (a pan) or the button comes
// up (a click).
//
// No exception leaves a Qt entry point: each handler runs guarded.
#include <cmath>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QShowEvent>
#include <QWheelEvent>

#include "core/Json.hpp"
#include "ovt_engine/renderers/AxisRenderer.hpp"
#include "ovt_engine/widgets/OVTChartWidget.hpp"
#include "ovt_engine/widgets/chart_diagnostics.hpp"
#include "storage/replay_timezone.hpp"
#include "ui/guarded.hpp"

namespace tav::ovt_engine {
namespace {

constexpr double WHEEL_NOTCH = 120.0;

std::string_view button_name(Qt::MouseButton button) noexcept { return button == Qt::RightButton ? "right" : "left"; }

//! Marks a pan's edge in the UI timing trace; one flag test while the trace is off.
void mark_pan_event(const OVTChartWidget& chart, std::string_view event) {
    ui::PerfUiTraceDiagnostic& trace = ui::perf_ui_trace_diagnostic();
    if (trace.enabled()) {
        trace.marker(event, perf_chart_context(chart));
    }
}

}  // namespace

QPointF OVTChartWidget::event_xy(const QSinglePointEvent* event) noexcept { return event->position(); }

// --- regions ----------------------------------------------------------------------------------

std::optional<int> OVTChartWidget::indicator_divider_at(double x, double y) const noexcept {
    if (x < viewport_state.plot_left() || x > viewport_state.plot_right()) {
        return std::nullopt;
    }
    return indicator_pane_layout_.handle_at(y, 4.0);
}

bool OVTChartWidget::in_indicator_workspace(double y) const noexcept {
    return viewport_state.indicator_reserved_height > 0 && y > viewport_state.plot_bottom() &&
           y < viewport_state.workspace_bottom();
}

bool OVTChartWidget::in_price_axis_band(double x, double y) const noexcept {
    return x >= viewport_state.plot_right() && y >= viewport_state.plot_top() && y <= viewport_state.plot_bottom();
}

std::optional<std::int64_t> OVTChartWidget::replay_cursor_if_active() const noexcept {
    if (!playback_controller.replay_active) {
        return std::nullopt;
    }
    return playback_controller.current_index();
}

// --- press ------------------------------------------------------------------------------------

void OVTChartWidget::mousePressEvent(QMouseEvent* event) {
    ui::run_guarded("chart mouse press", [&] { handle_press(event); });
}

void OVTChartWidget::handle_press(QMouseEvent* event) {
    pending_workspace_view_.reset();  // the trader takes the view from here
    setFocus(Qt::MouseFocusReason);
    drawing_multi_select_ = event->modifiers().testFlag(Qt::ControlModifier);
    const QPointF point = event_xy(event);
    const double x = point.x();
    const double y = point.y();
    sync_viewport_size();
    if (sync_indicator_pane_layout()) {
        invalidate_indicator_pane_geometry();
    }
    const Qt::MouseButton button = event->button();
    event->accept();

    if (const std::optional<int> divider = indicator_divider_at(x, y); button == Qt::LeftButton && divider) {
        indicator_pane_layout_.begin_drag(*divider, y);
        indicator_divider_hovered_ = true;
        setCursor(Qt::SizeVerCursor);
        return;
    }
    if (in_indicator_workspace(y)) {
        return;
    }
    sync_chart_space_from_camera();
    const CoordinateMapper mapper = coordinate_mapper();
    const double logical = mapper.screen_to_logical_x(x);
    const double price = mapper.screen_to_price_y(y);

    if (button == Qt::LeftButton && in_price_axis_band(x, y)) {
        viewport_controller->begin_price_axis_drag(y - viewport_state.plot_top());
        if (callbacks_.price_scale_drag_callback) {
            callbacks_.price_scale_drag_callback();
        }
        return;
    }
    if (button == Qt::RightButton) {
        mark_pan_event(*this, "PAN_BEGIN");
        right_mouse_pending_ = true;
        right_mouse_pan_started_ = false;
        right_mouse_press_pos_ = point;
        if (callbacks_.press_callback && callbacks_.press_callback(logical, price, "right")) {
            right_mouse_pending_ = false;
            right_mouse_press_pos_.reset();
        }
        return;
    }
    if (callbacks_.press_callback && callbacks_.press_callback(logical, price, "left")) {
        return;
    }
    if (callbacks_.click_callback) {
        callbacks_.click_callback(logical, price);
        return;
    }
    QWidget::mousePressEvent(event);
}

// --- move -------------------------------------------------------------------------------------

void OVTChartWidget::mouseMoveEvent(QMouseEvent* event) {
    ui::run_guarded("chart mouse move",
                    [&] { timed_ui_event(*this, "MOUSE_MOVE", [&] { handle_move(event); }); });
}

void OVTChartWidget::handle_move(QMouseEvent* event) {
    const QPointF point = event_xy(event);
    const double x = point.x();
    const double y = point.y();

    if (indicator_pane_layout_.active()) {
        handle_divider_drag(y);
        return;
    }
    if (indicator_divider_at(x, y)) {
        indicator_divider_hovered_ = true;
        setCursor(Qt::SizeVerCursor);
        return;
    }
    if (indicator_divider_hovered_) {
        indicator_divider_hovered_ = false;
        unsetCursor();
    }
    if (in_indicator_workspace(y)) {
        if (crosshair_state.visible) {
            crosshair_controller.hide();
            mark_dirty(DirtyFlag::CROSSHAIR);
            update();
        }
        return;
    }
    sync_chart_space_from_camera();
    const CoordinateMapper mapper = coordinate_mapper();
    crosshair_controller.move_to(x, y, mapper);
    update_crosshair_time_label();
    update_news_marker_tooltip(x, y, mapper);
    mark_dirty(DirtyFlag::CROSSHAIR);

    if (right_mouse_pending_ && event->buttons().testFlag(Qt::RightButton)) {
        if (!camera.is_panning && right_mouse_press_pos_) {
            const double dx = x - right_mouse_press_pos_->x();
            const double dy = y - right_mouse_press_pos_->y();
            if (dx * dx + dy * dy >= right_mouse_drag_threshold * right_mouse_drag_threshold) {
                right_mouse_pan_started_ = true;
                // From the press point, so the first update already covers the whole way moved.
                viewport_controller->begin_pan(right_mouse_press_pos_->x(), right_mouse_press_pos_->y());
            }
        }
        if (camera.is_panning) {
            viewport_controller->update_pan(x, y);
            mark_dirty(DirtyFlag::VIEWPORT);
            update();
        }
        return;  // below the threshold the crosshair waits for the next repaint
    }
    if (camera.is_price_scaling) {
        viewport_controller->update_price_axis_drag(y - viewport_state.plot_top(), viewport_state.plot_height());
        ++price_revision;
        invalidate_price_axis_text();
        candle_cache.invalidate();
        mark_dirty(DirtyFlag::VIEWPORT);
    } else if (camera.is_panning) {
        viewport_controller->update_pan(x, y);
        mark_dirty(DirtyFlag::VIEWPORT);
    } else if (callbacks_.move_callback) {
        callbacks_.move_callback(crosshair_state.logical_index, crosshair_state.price);
    }
    update();
}

// --- release ----------------------------------------------------------------------------------

void OVTChartWidget::mouseReleaseEvent(QMouseEvent* event) {
    ui::run_guarded("chart mouse release", [&] { handle_release(event); });
}

void OVTChartWidget::handle_release(QMouseEvent* event) {
    trace_camera("mouseReleaseEvent.enter");
    const Qt::MouseButton button = event->button();
    if (button == Qt::LeftButton && indicator_pane_layout_.active()) {
        indicator_pane_layout_.end_drag();
        const QPointF point = event_xy(event);
        indicator_divider_hovered_ = indicator_divider_at(point.x(), point.y()).has_value();
        if (!indicator_divider_hovered_) {
            unsetCursor();
        }
        event->accept();
        return;
    }
    if (button == Qt::LeftButton && camera.is_price_scaling) {
        viewport_controller->end_price_axis_drag();
        vertical_follow_signature_.reset();
        ++price_revision;
        invalidate_price_axis_text();
        candle_cache.invalidate();
        update();
        event->accept();
        return;
    }
    if (button == Qt::RightButton && camera.is_panning) {
        mark_pan_event(*this, "PAN_END");
        viewport_controller->end_pan(replay_cursor_if_active());
        vertical_follow_signature_.reset();
        // Other candles are in view: an automatic price window fits them at the next frame.
        last_autoscale_key_.reset();
        sync_chart_space_from_camera();
        right_mouse_pending_ = false;
        right_mouse_pan_started_ = false;
        right_mouse_press_pos_.reset();
        ensure_candle_cache();
        sync_replay_follow_control();
        mark_dirty(DirtyFlag::VIEWPORT);
        update();
        event->accept();
        if (callbacks_.release_callback) {
            callbacks_.release_callback();
        }
        return;
    }
    if (button == Qt::RightButton && right_mouse_pending_) {
        right_mouse_pending_ = false;
        right_mouse_press_pos_.reset();
        if (!right_mouse_pan_started_ && callbacks_.right_click_callback) {
            sync_chart_space_from_camera();
            const CoordinateMapper mapper = coordinate_mapper();
            const QPointF point = event_xy(event);
            if (callbacks_.right_click_callback(mapper.screen_to_logical_x(point.x()),
                                                mapper.screen_to_price_y(point.y()))) {
                right_mouse_pan_started_ = false;
                event->accept();
                return;
            }
        }
        right_mouse_pan_started_ = false;
    }
    if (callbacks_.release_callback) {
        callbacks_.release_callback();
    }
    QWidget::mouseReleaseEvent(event);
}

// --- double click, leave, show ----------------------------------------------------------------

void OVTChartWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    ui::run_guarded("chart double click", [&] { handle_double_click(event); });
}

void OVTChartWidget::handle_double_click(QMouseEvent* event) {
    // The price axis is the chart's own, as for a press: a double click there
    // hands the price window back to the automatic fit.
    if (const QPointF point = event_xy(event);
        event->button() == Qt::LeftButton && in_price_axis_band(point.x(), point.y())) {
        mark_dirty(DirtyFlag::VIEWPORT | DirtyFlag::AXIS | DirtyFlag::CANDLES);
        autoscale_visible_prices_now();
        event->accept();
        return;
    }
    if (callbacks_.double_click_callback) {
        sync_chart_space_from_camera();
        const CoordinateMapper mapper = coordinate_mapper();
        const QPointF point = event_xy(event);
        if (callbacks_.double_click_callback(mapper.screen_to_logical_x(point.x()),
                                             mapper.screen_to_price_y(point.y()), button_name(event->button()))) {
            event->accept();
            return;
        }
    }
    // Qt's own handling delivers the double click as a second press.
    QWidget::mouseDoubleClickEvent(event);
}

void OVTChartWidget::leaveEvent(QEvent* event) {
    ui::run_guarded("chart leave", [&] {
        crosshair_controller.hide();
        if (indicator_divider_hovered_ && !indicator_pane_layout_.active()) {
            indicator_divider_hovered_ = false;
            unsetCursor();
        }
        mark_dirty(DirtyFlag::CROSSHAIR);
        update();
    });
    QWidget::leaveEvent(event);
}

void OVTChartWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    ui::run_guarded("chart show", [&] { apply_pending_workspace_view(); });
    setFocus(Qt::ActiveWindowFocusReason);
    trace_playback_state("showEvent");
}

// --- wheel ------------------------------------------------------------------------------------

void OVTChartWidget::wheelEvent(QWheelEvent* event) {
    ui::run_guarded("chart wheel", [&] { timed_ui_event(*this, "WHEEL", [&] { handle_wheel(event); }); });
}

void OVTChartWidget::handle_wheel(QWheelEvent* event) {
    pending_workspace_view_.reset();
    const QPointF point = event_xy(event);
    const double delta = event->angleDelta().y();
    sync_viewport_size();
    if (event->modifiers().testFlag(Qt::ShiftModifier)) {
        viewport_controller->scale_price_at(point.y() - viewport_state.plot_top(), viewport_state.plot_height(),
                                            delta / WHEEL_NOTCH);
        ++price_revision;
        invalidate_price_axis_text();
        mark_dirty(DirtyFlag::VIEWPORT | DirtyFlag::AXIS);
    } else {
        viewport_controller->zoom_at(point.x() - viewport_state.plot_left(), viewport_state.plot_width(), delta,
                                     playback_controller.current_index());
        last_autoscale_key_.reset();  // as after a pan
        sync_chart_space_from_camera();
        invalidate_time_axis_text();
        mark_dirty(DirtyFlag::VIEWPORT | DirtyFlag::AXIS);
    }
    sync_replay_follow_control();
    candle_cache.invalidate();
    update();
    event->accept();
}

// --- keys -------------------------------------------------------------------------------------

void OVTChartWidget::keyPressEvent(QKeyEvent* event) {
    ui::run_guarded("chart key press", [&] { handle_key(event); });
}

void OVTChartWidget::handle_key(QKeyEvent* event) {
    pending_workspace_view_.reset();
    const int key = event->key();
    if (trace_playback_on_) {
        trace_playback_state("keyPressEvent key=" + std::to_string(key));
    }
    if (callbacks_.key_callback && callbacks_.key_callback(key)) {
        event->accept();
        return;
    }
    switch (key) {
        case Qt::Key_Space:
            toggle_playback();
            break;
        case Qt::Key_R:
            restart_playback();
            break;
        case Qt::Key_Right:
            next_candle();
            break;
        case Qt::Key_Left:
            previous_candle();
            break;
        case Qt::Key_Home:
            if (!playback_controller.replay_active) {
                browse_to_beginning();
                mark_dirty(DirtyFlag::VIEWPORT | DirtyFlag::AXIS);
                update();
            }
            break;
        case Qt::Key_End:
            if (!playback_controller.replay_active) {
                viewport_controller->snap_to_end();
                invalidate_view_after_camera_change();
                mark_dirty(DirtyFlag::VIEWPORT | DirtyFlag::AXIS);
                update();
            }
            break;
        default:
            QWidget::keyPressEvent(event);
            return;
    }
    event->accept();
}

// --- crosshair --------------------------------------------------------------------------------

void OVTChartWidget::update_crosshair_time_label() {
    if (model.candle_count() == 0) {
        crosshair_state.time_label.clear();
        return;
    }
    const double index = std::nearbyint(crosshair_state.logical_index);  // halves to even
    if (!std::isfinite(index)) {
        crosshair_state.time_label.clear();
        return;
    }
    const auto time = AxisRenderer::projected_timestamp(model, static_cast<std::int64_t>(index));
    if (!time) {
        crosshair_state.time_label.clear();
        return;
    }
    crosshair_state.time_label = storage::replay_display_text(storage::TimeValue(*time), settings.replay_timezone,
                                                              "%Y-%m-%d %H:%M");
}

void OVTChartWidget::remap_visible_crosshair_after_view_change() {
    if (!crosshair_state.visible) {
        return;
    }
    sync_chart_space_from_camera();
    crosshair_controller.move_to(crosshair_state.mouse_x, crosshair_state.mouse_y, coordinate_mapper());
    update_crosshair_time_label();
}

}  // namespace tav::ovt_engine
