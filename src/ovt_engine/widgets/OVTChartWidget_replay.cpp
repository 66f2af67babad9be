// ovt_engine/widgets/OVTChartWidget_replay.cpp
//
// Where the replay engine tells the chart its cursor. The engine owns the
// replay; after every publication it hands the chart a one-based bar, the bar
// count, whether replay runs and plays, and at what speed, and the chart
// moves its camera only when a view is set up afresh or asked to follow.
// Also the local-only commands of a chart that replays on its own.
#include <algorithm>
#include <string>
#include <variant>

#include <QTimer>

#include "core/Errors.hpp"
#include "ovt_engine/widgets/OVTChartWidget.hpp"

namespace tav::ovt_engine {
namespace {

constexpr int MAX_SPEED_FALLBACK = 1000;

std::string printed_speed(const ChartReplaySpeed& speed) {
    if (const auto* number = std::get_if<std::int64_t>(&speed)) {
        return std::to_string(*number);
    }
    return "'" + std::get<std::string>(speed) + "'";
}

}  // namespace

int OVTChartWidget::replay_speed_multiplier(const ChartReplaySpeed& speed) const {
    if (replay_speed_parser_ != nullptr) {
        return replay_speed_parser_->numeric_multiplier(speed, MAX_SPEED_FALLBACK);
    }
    // Without the replay engine's vocabulary only the chart's own speeds are known.
    if (const auto* number = std::get_if<std::int64_t>(&speed)) {
        const auto& supported = playback_controller.supported_speeds;
        if (std::find(supported.begin(), supported.end(), *number) != supported.end()) {
            return static_cast<int>(*number);
        }
    }
    throw core::ValueError("Unsupported replay speed: " + printed_speed(speed));
}

void OVTChartWidget::set_replay_state(std::int64_t current_bar, std::optional<std::int64_t> total_bars,
                                      bool replay_active, bool playing, std::optional<ChartReplaySpeed> speed,
                                      bool follow, bool initialize_view) {
    const std::int64_t count = total_bars.value_or(static_cast<std::int64_t>(model.candle_count()));
    if (count <= 0) {
        return;
    }
    // Read before anything changes, so an unreadable speed leaves the chart as it was.
    const std::optional<int> multiplier =
        speed ? std::optional<int>(replay_speed_multiplier(*speed)) : std::nullopt;

    ReplaySession& session = playback_controller;
    const std::int64_t previous_index = session.current_index();
    const CameraSignature previous_signature = current_camera_signature();
    playback_timer->stop();

    session.candle_count = count;
    session.replay_start = 0;
    session.replay_end = std::max<std::int64_t>(0, count - 1);
    session.replay_current = std::clamp<std::int64_t>(current_bar - 1, 0, session.replay_end);
    set_replay_active(replay_active);
    session.state = playing ? PlaybackState::PLAYING : PlaybackState::PAUSED;
    if (multiplier) {
        session.speed = *multiplier;
    }

    const std::int64_t cursor = session.current_index();
    if (initialize_view) {
        sync_viewport_geometry();
        initialize_camera_for_replay();
        ensure_replay_chart_space(cursor);
        replay_append_scroll_pending = false;
    } else if (playing || follow) {
        ensure_replay_chart_space(cursor);
        if (replay_append_scroll_pending) {
            replay_append_scroll_pending = false;  // the append already scrolled for this candle
        } else {
            advance_camera_to_playback_index(true, previous_index);
        }
    } else {
        ensure_replay_chart_space(cursor);
        replay_append_scroll_pending = false;
    }

    DirtyFlag flags = DirtyFlag::REPLAY_STATE;
    if (cursor != previous_index) {
        pending_workspace_view_.reset();  // the replay moved on from the saved view
        flags |= DirtyFlag::CANDLES | DirtyFlag::AXIS;
    }
    if (current_camera_signature() != previous_signature) {
        flags |= DirtyFlag::VIEWPORT;
    }
    mark_dirty(flags);
    sync_replay_follow_control();
    update();
}

void OVTChartWidget::set_replay_visual_state(std::int64_t current_bar, std::optional<std::int64_t> total_bars,
                                             bool replay_active, bool playing) {
    set_replay_state(current_bar, total_bars, replay_active, playing, std::nullopt, playing, false);
}

void OVTChartWidget::set_visible_history_end(std::int64_t history_end) {
    const auto count = static_cast<std::int64_t>(model.candle_count());
    if (count == 0) {
        return;
    }
    playback_controller.replay_current = std::clamp<std::int64_t>(history_end, 0, count - 1);
    set_replay_active(true);
    update();
}

// --- local-only commands ----------------------------------------------------------------------

void OVTChartWidget::set_replay_start(std::int64_t index, std::optional<std::int64_t> end_index) {
    if (replay_command_delegate_) {
        return;
    }
    playback_timer->stop();
    playback_controller.set_replay_window(index, end_index);
    replay_active_ = playback_controller.replay_active;
    initialize_camera_for_replay();
    trace_playback_state("set_replay_start");
    update();
}

std::int64_t OVTChartWidget::set_replay_start_time(core::UtcTime timestamp, std::optional<std::int64_t> end_index) {
    if (replay_command_delegate_) {
        return playback_controller.replay_start;
    }
    playback_timer->stop();
    const std::int64_t start = playback_controller.set_replay_start_time(timestamp, end_index);
    replay_active_ = playback_controller.replay_active;
    initialize_camera_for_replay();
    trace_playback_state("set_replay_start_time");
    update();
    return start;
}

void OVTChartWidget::seek_playback(std::int64_t index) {
    if (replay_command_delegate_) {
        return;
    }
    playback_controller.seek(index);
    if (playback_controller.state == PlaybackState::COMPLETED) {
        playback_timer->stop();
    }
    advance_camera_to_playback_index();
    trace_playback_state("seek_playback");
    update();
}

}  // namespace tav::ovt_engine
