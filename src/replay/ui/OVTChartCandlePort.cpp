// replay/ui/OVTChartCandlePort.cpp
#include "replay/ui/OVTChartCandlePort.hpp"

#include <algorithm>

namespace tav::replay {

namespace {
std::optional<std::string> given(const std::string& text) {
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
}
}  // namespace

void OVTChartCandlePort::replace_replay_candles(std::span<const ovt_engine::Candle> candles,
                                                std::int64_t current_bar, const std::string& symbol,
                                                const std::string& timeframe, const std::string& source) {
    chart_->replace_replay_candles(candles, current_bar, given(symbol), given(timeframe), given(source));
}

void OVTChartCandlePort::set_replay_state(const ChartReplayState& state) {
    const auto count = static_cast<std::int64_t>(chart_->model.candle_count());
    const std::int64_t total = state.total_bars > 0 ? state.total_bars : count;
    if (total <= 0 || count <= 0) {
        return;
    }
    auto& session = chart_->playback_controller;
    const std::int64_t previous = session.replay_current;
    session.replay_current = std::clamp<std::int64_t>(state.current_bar - 1, 0, count - 1);
    chart_->set_replay_active(state.replay_active);
    auto flags = ovt_engine::DirtyFlag::REPLAY_STATE;
    if (session.replay_current != previous) {
        flags |= ovt_engine::DirtyFlag::CANDLES | ovt_engine::DirtyFlag::AXIS;
    }
    chart_->ensure_replay_chart_space(session.replay_current);
    chart_->mark_dirty(flags);
    chart_->update();
}

ChartViewportParts OVTChartCandlePort::viewport_parts() {
    ChartViewportParts parts;
    parts.camera = &chart_->camera;
    parts.viewport_controller = chart_->viewport_controller.get();
    parts.playback_controller = &chart_->playback_controller;
    parts.viewport_state = &chart_->viewport_state;
    return parts;
}

void OVTChartCandlePort::viewport_restored() {
    chart_->sync_chart_space_from_camera();
    chart_->mark_dirty(ovt_engine::DirtyFlag::VIEWPORT | ovt_engine::DirtyFlag::CANDLES | ovt_engine::DirtyFlag::AXIS);
    chart_->update();
}

}  // namespace tav::replay
