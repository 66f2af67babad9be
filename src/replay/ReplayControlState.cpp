// replay/ReplayControlState.cpp
#include "replay/ReplayControlState.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <utility>

#include "core/Errors.hpp"

namespace tav::replay {

namespace {

std::atomic<std::uint64_t> next_panel_serial{1};

}  // namespace

ReplayControlPanelPort::ReplayControlPanelPort() : serial_(next_panel_serial.fetch_add(1)) {}

core::Json ReplayNavigationControlState::to_json() const {
    core::Json json = core::Json::object();
    json["replay_state"] = replay_state;
    json["replay_mode"] = replay_mode;
    json["trading_mode"] = trading_mode;
    json["trading_panel_mode"] = trading_panel_mode;
    json["prop_firm_mode"] = prop_firm_mode;
    json["current_replay_index"] = current_replay_index;
    json["current_tick_index"] = current_tick_index ? core::Json(*current_tick_index) : core::Json(nullptr);
    json["replay_engine_available"] = replay_engine_available;
    json["has_next_candle"] = has_next_candle;
    json["has_previous_candle"] = has_previous_candle;
    json["can_step_forward"] = can_step_forward;
    json["can_step_backward"] = can_step_backward;
    json["candle_navigation_busy"] = candle_navigation_busy;
    json["resume_enabled"] = resume_enabled;
    json["previous_enabled"] = previous_enabled;
    json["next_enabled"] = next_enabled;
    json["next_tooltip"] = next_tooltip;
    return json;
}

std::string replay_progress_text(std::int64_t current_position, std::int64_t total) {
    if (total <= 0) {
        return std::string(PROGRESS_NO_DATASET);
    }
    const std::int64_t current = std::max<std::int64_t>(0, current_position);
    // Integer arithmetic truncates exactly as the integer part of the ratio does.
    const std::int64_t percent = std::min<std::int64_t>(100, current >= total ? 100 : (current * 100) / total);
    return std::to_string(percent) + "%";
}

std::string_view replay_session_status(std::string_view status, bool at_end) noexcept {
    if (status == REPLAY_STATUS_STOPPED && at_end) {
        return SESSION_STATUS_COMPLETED;
    }
    if (status == REPLAY_STATUS_PLAYING) {
        return SESSION_STATUS_RUNNING;
    }
    return SESSION_STATUS_PAUSED;
}

std::string_view replay_next_tooltip(std::string_view status, bool candle_navigation_busy, bool engine_available,
                                     bool has_next) noexcept {
    if (status == REPLAY_STATUS_PLAYING) {
        return candle_navigation_busy ? NEXT_TOOLTIP_CANDLE_PROCESSING : NEXT_TOOLTIP_PAUSE_FIRST;
    }
    if (!engine_available) {
        return NEXT_TOOLTIP_ENGINE_UNAVAILABLE;
    }
    if (!has_next) {
        return NEXT_TOOLTIP_NO_NEXT_BAR;
    }
    return {};
}

ReplayControlState::ReplayControlState(ReplayApplicationController& controller, CandleReplayStep& step,
                                       ReplayControlSources sources)
    : controller_(&controller), step_(&step), sources_(std::move(sources)) {
    if (!sources_.replay_mode) {
        throw core::ValueError("ReplayControlState requires replay_mode");
    }
}

bool ReplayControlState::is_tick_replay_mode() const { return sources_.replay_mode() == TICK_REPLAY_MODE; }

TickReplayEngine* ReplayControlState::tick_engine() const {
    if (!is_tick_replay_mode() || !sources_.tick_replay_engine) {
        return nullptr;
    }
    return sources_.tick_replay_engine();
}

std::size_t ReplayControlState::active_rows() const {
    if (is_tick_replay_mode()) {
        return sources_.tick_active_rows ? sources_.tick_active_rows() : 0;
    }
    const auto& frame = context().active_df;
    return frame ? frame->size() : 0;
}

bool ReplayControlState::replay_engine_available() const {
    if (is_tick_replay_mode()) {
        TickReplayEngine* engine = tick_engine();
        if (engine == nullptr) {
            return false;
        }
        return sources_.tick_cursor_exists ? sources_.tick_cursor_exists() : engine->cursor() != nullptr;
    }
    return active_rows() > 0;
}

bool ReplayControlState::replay_has_next_candle() const {
    if (is_tick_replay_mode()) {
        TickReplayEngine* engine = tick_engine();
        return engine != nullptr && !engine->statistics().is_end;
    }
    return step_->source_cursor_bar() < context().source_length();
}

bool ReplayControlState::replay_has_previous_candle() const {
    return active_rows() > 0 && context().replay_manager->current_bar() > 1;
}

bool ReplayControlState::replay_is_at_end() const {
    if (TickReplayEngine* engine = tick_engine()) {
        return engine->statistics().is_end;
    }
    const std::size_t length = context().source_length();
    return length > 0 && step_->source_cursor_bar() >= length;
}

std::string ReplayControlState::replay_state_label() const {
    const bool navigating = sources_.candle_navigation_busy && sources_.candle_navigation_busy();
    if (navigating || controller_->playback_coordinator().is_running()) {
        return std::string(REPLAY_STATUS_PLAYING);
    }
    if (replay_is_at_end()) {
        return std::string(REPLAY_STATUS_STOPPED);
    }
    return std::string(REPLAY_STATUS_PAUSED);
}

std::int64_t ReplayControlState::replay_chart_total_bars() const {
    if (TickReplayEngine* engine = tick_engine()) {
        return engine->statistics().candle_count;
    }
    return static_cast<std::int64_t>(active_rows());
}

std::int64_t ReplayControlState::replay_chart_current_bar(const ReplayApplicationState& state, std::int64_t total,
                                                           bool tick_engine) {
    return std::max<std::int64_t>(0, tick_engine ? total : state.current_position);
}

std::int64_t ReplayControlState::replay_chart_current_bar(const ReplayApplicationState& state,
                                                          std::int64_t total) const {
    return replay_chart_current_bar(state, total, tick_engine() != nullptr);
}

std::int64_t ReplayControlState::replay_header_total_bars() const {
    if (TickReplayEngine* engine = tick_engine()) {
        return engine->statistics().candle_count;
    }
    auto& ctx = context();
    if (!ctx.source || ctx.source->empty()) {
        return 0;
    }
    const auto table = ctx.timeframe_manager->convert(*ctx.source, ctx.timeframe_manager->current_timeframe());
    return table ? static_cast<std::int64_t>(table->size()) : 0;
}

std::pair<std::int64_t, std::int64_t> ReplayControlState::replay_progress_extent() const {
    if (TickReplayEngine* engine = tick_engine()) {
        const ReplayStatistics statistics = engine->statistics();
        const std::int64_t replayed = statistics.current_tick_index ? *statistics.current_tick_index + 1 : 0;
        return {replayed, statistics.total_ticks};
    }
    // Candle replay counts its one-minute source events, as tick replay counts
    // ticks: every timeframe shows the same progress at the same moment, where
    // its own bars would count a forming candle as a whole one.
    return {static_cast<std::int64_t>(step_->source_cursor_bar()), static_cast<std::int64_t>(context().source_length())};
}

ReplayNavigationControlState ReplayControlState::replay_navigation_control_state(
    std::optional<std::string> status) const {
    const auto state = controller_->state();
    ReplayNavigationControlState nav;
    nav.replay_state = status ? std::move(*status) : replay_state_label();
    nav.replay_mode = state.mode;
    nav.trading_mode = sources_.trading_mode ? sources_.trading_mode() : std::string("Training Mode");
    nav.trading_panel_mode = sources_.trading_panel_mode ? sources_.trading_panel_mode() : std::string();
    nav.prop_firm_mode = nav.trading_mode == PROP_FIRM_TRADING_MODE;
    nav.current_replay_index = state.current_position;
    nav.current_tick_index = state.tick_position;
    nav.replay_engine_available = replay_engine_available();
    nav.has_next_candle = nav.replay_engine_available && replay_has_next_candle();
    nav.has_previous_candle = replay_has_previous_candle();
    nav.candle_navigation_busy = sources_.candle_navigation_busy && sources_.candle_navigation_busy();
    nav.can_step_forward = nav.replay_state == REPLAY_STATUS_PAUSED && nav.replay_engine_available &&
                           nav.has_next_candle && !nav.candle_navigation_busy;
    nav.can_step_backward = false;
    nav.resume_enabled = true;
    nav.previous_enabled = nav.can_step_backward;
    nav.next_enabled = nav.can_step_forward;
    nav.next_tooltip = std::string(replay_next_tooltip(nav.replay_state, nav.candle_navigation_busy,
                                                       nav.replay_engine_available, nav.has_next_candle));
    return nav;
}

void ReplayControlState::sync_chart_replay_state(bool follow, bool initialize_view) {
    CandleChartPort* chart = context().chart;
    if (chart == nullptr) {
        return;
    }
    const auto state = controller_->state();
    const std::int64_t total = replay_chart_total_bars();
    const std::int64_t current = replay_chart_current_bar(state, total);
    if (total <= 0 || current <= 0) {
        return;
    }
    ChartReplayState chart_state;
    chart_state.current_bar = current;
    chart_state.total_bars = total;
    chart_state.replay_active = true;
    chart_state.playing = state.is_running;
    chart_state.speed = state.speed;
    chart_state.follow = follow;
    chart_state.initialize_view = initialize_view;
    if (!chart->offers_replay_state()) {
        return;
    }
    chart->set_replay_state(chart_state);
    if (sources_.validate_chart_visible_state) {
        sources_.validate_chart_visible_state();
    }
    if (initialize_view && sources_.trace_final_rendered) {
        sources_.trace_final_rendered(replay_progress_extent().first, current);
    }
}

void ReplayControlState::initialize_chart() {
    if (sources_.invalidate_session_overlay) {
        sources_.invalidate_session_overlay();
    }
    if (sources_.clear_session_indicator) {
        sources_.clear_session_indicator();
    }
    auto& ctx = context();
    if (active_rows() == 0) {
        return;
    }
    CandleChartPort* chart = ctx.chart;
    if (chart == nullptr) {
        return;
    }
    if (!chart->is_ovt_engine()) {
        sync_chart_replay_state();
        return;
    }
    if (sources_.set_chart_mode) {
        sources_.set_chart_mode(sources_.trading_mode ? sources_.trading_mode() : std::string("Training Mode"));
    }
    const std::string& timeframe = ctx.timeframe_manager->current_timeframe();
    if (tick_engine() != nullptr) {
        if (sources_.apply_tick_replay_timeframe_context) {
            sources_.apply_tick_replay_timeframe_context(timeframe);
        }
        return;
    }
    std::string source = sources_.selected_tick_path ? sources_.selected_tick_path() : std::string();
    if (source.empty()) {
        source = ctx.selected_csv_path.empty() ? std::string(SIMULATOR_CHART_SOURCE) : ctx.selected_csv_path;
    }
    if (!ctx.active_df) {
        return;
    }
    ovt_engine::CandleList candles = chart_candle_list_of(*ctx.active_df);
    if (chart->offers_replace_replay_candles()) {
        chart->replace_replay_candle_list(std::move(candles), ctx.replay_manager->current_bar(), ctx.symbol,
                                          timeframe, source);
    } else {
        if (chart->offers_clear_candles()) {
            chart->clear_candles();
        }
        for (const auto& candle : candles) {
            chart->append_seed_candle(candle);
        }
    }
    sync_chart_replay_state(false, true);
}

void ReplayControlState::update_view(bool soft_follow, bool update_indicators, bool sync_chart) {
    if (sources_.time_view_update) {
        sources_.time_view_update([&] { refresh_view(soft_follow, update_indicators, sync_chart); });
        return;
    }
    refresh_view(soft_follow, update_indicators, sync_chart);
}

void ReplayControlState::refresh_view(bool soft_follow, bool update_indicators, bool sync_chart) {
    if (active_rows() == 0 || context().replay_manager->current_bar() <= 0) {
        return;
    }
    if (sync_chart) {
        sync_chart_replay_state(soft_follow);
    }
    if (sources_.refresh_session_overlay) {
        sources_.refresh_session_overlay();
    }
    if (sources_.refresh_news_chart_markers) {
        sources_.refresh_news_chart_markers();
    }
    if (update_indicators && sources_.refresh_indicators) {
        sources_.refresh_indicators();
    }
}

void ReplayControlState::sync_replay_controls() {
    if (window_ == nullptr) {
        return;
    }
    ReplayControlPanelPort* panel = window_->control_panel();
    if (panel == nullptr) {
        return;
    }
    const auto state = controller_->state();
    if (panel->offers_speed()) {
        panel->show_replay_speed(state.speed);
    }
    const std::string status = replay_state_label();
    panel->set_replay_status(status);

    std::optional<ReplayNavigationControlState> navigation;
    if (panel->offers_navigation_buttons()) {
        navigation = replay_navigation_control_state(status);
        const bool same = last_replay_navigation_snapshot_ &&
                          last_replay_navigation_snapshot_->first == panel->panel_serial() &&
                          last_replay_navigation_snapshot_->second == *navigation;
        if (!same) {
            if (sources_.replay_diagnostics_enabled && sources_.replay_diagnostics_enabled()) {
                const std::string line = "[REPLAY_NAVIGATION_STATE] " + navigation->to_json().dump();
                if (sources_.print_line) {
                    sources_.print_line(line);
                } else {
                    std::puts(line.c_str());
                }
            }
            panel->update_navigation_buttons(navigation->resume_enabled, navigation->previous_enabled,
                                             navigation->next_enabled, navigation->next_tooltip);
            ++button_updates_;
            last_replay_navigation_snapshot_.emplace(panel->panel_serial(), *navigation);
        }
    }
    if (window_->offers_workspace_status()) {
        window_->update_workspace_status(status, navigation ? &*navigation : nullptr);
    }
    if (panel->offers_playback_summary()) {
        const auto [position, total] = replay_progress_extent();
        const auto progress = replay_progress_text(position, total);
        const auto session = replay_session_status(status, replay_is_at_end());
        panel->update_playback_summary(status, window_->current_replay_timestamp_text(),
                                       replay_speed_label(state.speed), progress, session, state.mode);
    }
    if (panel->offers_trader_utilities() && sources_.trader_utility_values) {
        const auto [session, spread] = sources_.trader_utility_values();
        panel->update_trader_utilities(session, spread);
    }
}

}  // namespace tav::replay
