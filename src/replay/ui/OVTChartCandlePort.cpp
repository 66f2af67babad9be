// replay/ui/OVTChartCandlePort.cpp
#include "replay/ui/OVTChartCandlePort.hpp"

#include <algorithm>
#include <utility>

#include "replay/ChartReplaySpeedParser.hpp"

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

void OVTChartCandlePort::replace_replay_candle_list(ovt_engine::CandleList candles, std::int64_t current_bar,
                                                    const std::string& symbol, const std::string& timeframe,
                                                    const std::string& source) {
    chart_->replace_replay_candles(std::move(candles), current_bar, given(symbol), given(timeframe), given(source));
}

void OVTChartCandlePort::set_replay_state(const ChartReplayState& state) {
    if (chart_->replay_speed_parser() == nullptr) {
        chart_->bind_replay_speed_parser(&chart_replay_speed_parser());
    }
    chart_->set_replay_state(state.current_bar,
                             state.total_bars > 0 ? std::optional<std::int64_t>(state.total_bars) : std::nullopt,
                             state.replay_active, state.playing, chart_replay_speed(state.speed), state.follow,
                             state.initialize_view);
}

std::optional<core::Json> OVTChartCandlePort::capture_replay_viewport_state() {
    return chart_->capture_replay_viewport_state();
}

bool OVTChartCandlePort::restore_replay_viewport_state(const core::Json& state, bool anchor_to_current_replay) {
    return chart_->restore_replay_viewport_state(state, anchor_to_current_replay);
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
