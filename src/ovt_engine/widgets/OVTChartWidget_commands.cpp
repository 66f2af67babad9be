// ovt_engine/widgets/OVTChartWidget_commands.cpp
//
// The playback commands the keyboard reaches and the camera steps they need.
// Once a replay command delegate is bound every playback command goes to it
// (an operation it leaves empty swallows its command) and the chart's own
// clock never runs; without one the chart is a self-contained replay viewer
// over the candles it holds.
#include <algorithm>
#include <chrono>
#include <cmath>

#include <QTimer>

#include "ovt_engine/widgets/OVTChartWidget.hpp"

namespace tav::ovt_engine {
namespace {

double monotonic_seconds() noexcept {
    using Clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

//! Offers a command to the delegate; true when one is bound (it swallowed the command).
template <class Operation, class... Args>
bool delegate_command(const std::optional<ReplayCommandDelegate>& delegate, Operation ReplayCommandDelegate::*operation,
                      Args... args) {
    if (!delegate) {
        return false;
    }
    if (const auto& bound = (*delegate).*operation) {
        bound(args...);
    }
    return true;
}

}  // namespace

void OVTChartWidget::bind_replay_command_delegate(std::optional<ReplayCommandDelegate> delegate) {
    playback_timer->stop();
    replay_command_delegate_ = std::move(delegate);
}

void OVTChartWidget::start_playback_clock() {
    last_playback_tick_ = monotonic_seconds();
    if (playback_controller.is_playing() && !playback_timer->isActive()) {
        playback_timer->start();
    }
}

void OVTChartWidget::play() {
    trace_playback_state("play");
    if (delegate_command(replay_command_delegate_, &ReplayCommandDelegate::play)) {
        return;
    }
    if (!playback_controller.replay_active) {
        enter_replay_from_browsing();
    }
    playback_controller.play();
    advance_camera_to_playback_index();
    start_playback_clock();
    update();
}

void OVTChartWidget::pause() {
    trace_playback_state("pause");
    if (delegate_command(replay_command_delegate_, &ReplayCommandDelegate::pause)) {
        return;
    }
    playback_controller.pause();
    if (!playback_controller.is_playing()) {
        playback_timer->stop();
    }
    update();
}

void OVTChartWidget::stop_playback() {
    trace_playback_state("stop");
    if (delegate_command(replay_command_delegate_, &ReplayCommandDelegate::stop)) {
        return;
    }
    playback_controller.stop();
    playback_timer->stop();
    initialize_camera_for_replay();
    update();
}

void OVTChartWidget::restart_playback() {
    trace_playback_state("restart");
    if (delegate_command(replay_command_delegate_, &ReplayCommandDelegate::restart)) {
        return;
    }
    playback_controller.restart();
    advance_camera_to_playback_index();
    start_playback_clock();
    update();
}

void OVTChartWidget::toggle_playback() {
    if (delegate_command(replay_command_delegate_, &ReplayCommandDelegate::toggle)) {
        return;
    }
    if (playback_controller.is_playing()) {
        pause();
    } else {
        play();
    }
}

void OVTChartWidget::next_candle() {
    trace_playback_state("next_candle");
    if (delegate_command(replay_command_delegate_, &ReplayCommandDelegate::next_bar)) {
        return;
    }
    if (!playback_controller.replay_active) {
        browse_bars(1.0);
    } else {
        playback_controller.next_candle();
        advance_camera_to_playback_index();
    }
    mark_dirty(DirtyFlag::VIEWPORT | DirtyFlag::REPLAY_STATE);
    update();
}

void OVTChartWidget::previous_candle() {
    trace_playback_state("previous_candle");
    if (delegate_command(replay_command_delegate_, &ReplayCommandDelegate::previous_bar)) {
        return;
    }
    if (!playback_controller.replay_active) {
        browse_bars(-1.0);
    } else {
        playback_controller.previous_candle();
        advance_camera_to_playback_index();
    }
    mark_dirty(DirtyFlag::VIEWPORT | DirtyFlag::REPLAY_STATE);
    update();
}

void OVTChartWidget::set_playback_speed(int speed) {
    if (delegate_command(replay_command_delegate_, &ReplayCommandDelegate::set_speed, speed)) {
        return;
    }
    playback_controller.set_speed(speed);
}

void OVTChartWidget::playback_tick() {
    trace_playback_state("playback_tick");
    if (replay_command_delegate_) {
        playback_timer->stop();
        return;
    }
    const double now = monotonic_seconds();
    const double elapsed = now - last_playback_tick_;
    last_playback_tick_ = now;
    const std::int64_t advanced = playback_controller.tick(elapsed);
    if (!playback_controller.is_playing()) {
        playback_timer->stop();
    }
    if (advanced > 0) {
        advance_camera_to_playback_index(true, playback_controller.current_index() - advanced);
        mark_dirty(DirtyFlag::REPLAY_STATE | DirtyFlag::CANDLES);
        update();
    }
}

// --- camera steps -----------------------------------------------------------------------------

void OVTChartWidget::advance_camera_to_playback_index(std::optional<bool> replay_playing,
                                                      std::optional<std::int64_t> previous_index) {
    if (model.candle_count() == 0) {
        return;
    }
    if (!replay_playing.value_or(playback_controller.is_playing())) {
        return;
    }
    const double start = camera.visible_start;
    const double end = camera.visible_end;
    const std::int64_t cursor = playback_controller.current_index();
    if (viewport_controller->policy() == ViewportPolicy::REPLAY_DETACHED) {
        viewport_controller->advance_replay_detached(cursor);
    } else if (previous_index && *previous_index != cursor) {
        viewport_controller->advance_progressive_replay_cursor(*previous_index, cursor);
    } else {
        viewport_controller->advance_replay_follow(cursor);
    }
    sync_chart_space_from_camera();
    if (camera.visible_start != start || camera.visible_end != end) {
        invalidate_time_axis_text();
        autoscale_extrema_cache_.reset();
    }
}

void OVTChartWidget::initialize_camera_for_replay() {
    if (model.candle_count() == 0) {
        return;
    }
    sync_viewport_geometry();
    const double start = camera.visible_start;
    const double end = camera.visible_end;
    viewport_controller->initialize_replay_camera(playback_controller.current_index(), &viewport_state, true);
    sync_chart_space_from_camera();
    if (camera.visible_start != start || camera.visible_end != end) {
        candle_cache.invalidate();
        invalidate_time_axis_text();
        autoscale_extrema_cache_.reset();
    }
}

void OVTChartWidget::browse_bars(double delta) {
    if (model.candle_count() == 0) {
        return;
    }
    camera.visible_start += delta;
    camera.visible_end += delta;
    camera.last_movement_owner = CameraMovementOwner::USER_PAN;
    viewport_controller->validate_camera();
    invalidate_view_after_camera_change();
}

void OVTChartWidget::browse_to_beginning() {
    const double span = std::max(1.0, camera.visible_end - camera.visible_start);
    camera.visible_start = 0.0;
    camera.visible_end = span;
    camera.last_movement_owner = CameraMovementOwner::USER_PAN;
    viewport_controller->validate_camera();
    invalidate_view_after_camera_change();
}

void OVTChartWidget::enter_replay_from_browsing() {
    const auto count = static_cast<std::int64_t>(model.candle_count());
    if (count == 0) {
        return;
    }
    const double span = std::max(1.0, camera.visible_end - camera.visible_start);
    const double start = std::nearbyint(camera.visible_start + span * (1.0 - camera.follow_right_margin));
    playback_controller.set_replay_window(std::clamp<std::int64_t>(static_cast<std::int64_t>(start), 0, count - 1));
    replay_active_ = playback_controller.replay_active;
}

}  // namespace tav::ovt_engine
