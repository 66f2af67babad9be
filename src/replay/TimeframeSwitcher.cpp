// replay/TimeframeSwitcher.cpp
#include "replay/TimeframeSwitcher.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <exception>
#include <utility>

#include "core/Errors.hpp"
#include "core/Log.hpp"
#include "replay/BoundedTickHistoricalContextProvider.hpp"
#include "replay/TickReplayHistory.hpp"
#include "replay/TickReplayShell.hpp"
#include "replay/TickTimeframePreparationCoordinator.hpp"
#include "replay/projection_timestamp_text.hpp"

namespace tav::replay {

namespace {

void timeframe_switcher_call(const std::function<void()>& hook) {
    if (hook) {
        hook();
    }
}

std::string upper(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return result;
}

bool is_cold(std::string_view timeframe) {
    return std::find(COLD_TICK_TIMEFRAMES.begin(), COLD_TICK_TIMEFRAMES.end(), timeframe) !=
           COLD_TICK_TIMEFRAMES.end();
}

core::Json time_or_null(std::optional<core::UtcTime> time) {
    return time ? core::Json(timestamp_text(*time, false)) : core::Json(nullptr);
}

double rounded_ms(double ms) { return std::round(ms * 1000.0) / 1000.0; }

std::string_view completion_state_text(PreparationState state) {
    switch (state) {
        case PreparationState::READY:
            return "READY";
        case PreparationState::CANCELLED:
            return "CANCELLED";
        case PreparationState::STALE:
            return "STALE";
        case PreparationState::FAILED:
            return "FAILED";
        default:
            return "OTHER";
    }
}

//! Opens the chart's publication batch when it offers one, and closes it
//! whatever happens; a forced frame follows only when the steps completed.
class PublicationBatch {
public:
    explicit PublicationBatch(CandleChartPort* chart)
        : chart_(chart != nullptr && chart->offers_publication_batch() ? chart : nullptr) {
        if (chart_ != nullptr) {
            chart_->begin_publication_batch();
        }
    }
    PublicationBatch(const PublicationBatch&) = delete;
    PublicationBatch& operator=(const PublicationBatch&) = delete;
    ~PublicationBatch() {
        if (chart_ != nullptr) {
            try {
                chart_->end_publication_batch();
            } catch (const std::exception& error) {
                core::get_logger("replay.timeframe_switch")->warn("Closing the publication batch failed: {}",
                                                                  error.what());
            }
        }
    }
    //! Closes the batch and publishes one forced frame.
    void complete() {
        if (chart_ != nullptr) {
            CandleChartPort* chart = std::exchange(chart_, nullptr);
            chart->end_publication_batch();
            chart->publish_replay_frame(true);
        }
    }

private:
    CandleChartPort* chart_;
};

//! The outgoing timeframe's view taken to a timeframe without a view of its
//! own: it keeps the window around the replay position, but its price range
//! belonged to the other timeframe's candles, so prices fit the new ones.
std::optional<core::Json> carried_over_view(const std::optional<core::Json>& outgoing) {
    if (!outgoing || !outgoing->is_object()) {
        return outgoing;
    }
    core::Json view = *outgoing;
    view["price_mode"] = "auto_scale";
    view["auto_scale"] = true;
    return view;
}

}  // namespace

std::string preparing_history_message(std::string_view timeframe) {
    return "Preparing " + std::string(timeframe) + " historical context\u2026";
}

std::string not_enough_tick_data_message(std::string_view timeframe) {
    return "Not enough tick data to build " + std::string(timeframe) + " candles";
}

std::string preparation_failed_message(std::string_view timeframe) {
    return "Could not prepare " + std::string(timeframe) + " history";
}

TimeframeSwitcher::TimeframeSwitcher(ReplayControlState& controls, CandleReplayStep& step,
                                     ReplayApplicationController& controller, TimeframeSwitchHooks hooks,
                                     ReplayClock* clock)
    : controls_(&controls),
      step_(&step),
      controller_(&controller),
      hooks_(std::move(hooks)),
      clock_(clock != nullptr ? clock : &steady_replay_clock()) {}

TimeframeSwitcher::~TimeframeSwitcher() {
    if (poll_timer_) {
        poll_timer_->set_timeout_handler({});
        poll_timer_->stop();
    }
}

void TimeframeSwitcher::set_tick_parts(TickTimeframeSwitchParts parts) { tick_ = std::move(parts); }

bool TimeframeSwitcher::has_data() const {
    const auto& source = step_->context().source;
    return source && !source->empty();
}

bool TimeframeSwitcher::tick_engine_present() const {
    return controls_->is_tick_replay_mode() && tick_.shell != nullptr && tick_.shell->tick_replay_engine() != nullptr;
}

std::string TimeframeSwitcher::chart_timeframe() const {
    const CandleChartPort* chart = step_->context().chart;
    if (chart == nullptr || chart->candle_count() == 0) {
        return {};
    }
    return chart->model().timeframe();
}

double TimeframeSwitcher::elapsed_ms(std::chrono::nanoseconds since) const {
    return static_cast<double>((clock_->now() - since).count()) / 1e6;
}

void TimeframeSwitcher::mark(std::string_view timeframe) const {
    if (auto* window = controls_->workspace_window()) {
        window->set_current_timeframe(timeframe);
    }
}

void TimeframeSwitcher::show_status(const std::string& text) const {
    if (auto* window = controls_->workspace_window()) {
        window->show_status_message(text);
    }
}

void TimeframeSwitcher::trace(std::string_view event, core::Json fields) const {
    if (hooks_.trace_timeframe_switch) {
        hooks_.trace_timeframe_switch(event, fields);
    }
}

void TimeframeSwitcher::record(std::string_view event, core::Json fields) const {
    if (hooks_.record_event) {
        hooks_.record_event(event, fields);
    }
}

void TimeframeSwitcher::trace_request(std::uint64_t id, std::string_view previous, std::string_view requested) const {
    if (!hooks_.trace_timeframe_switch) {
        return;
    }
    core::Json fields = core::Json::object();
    fields["id"] = id;
    fields["previous"] = previous;
    fields["requested"] = requested;
    fields["cursor"] = time_or_null(step_->authoritative_cursor_timestamp());
    fields["source_cursor"] = step_->source_cursor_bar();
    trace("TF_SWITCH_REQUEST", std::move(fields));
}

void TimeframeSwitcher::trace_complete(std::string_view event, std::uint64_t id) const {
    if (!hooks_.trace_timeframe_switch) {
        return;
    }
    const auto& context = step_->context();
    core::Json fields = core::Json::object();
    fields["id"] = id;
    fields["selected"] = context.timeframe_manager->current_timeframe();
    const auto& frame = context.active_df;
    fields["active"] = frame ? core::Json(frame->projection_timeframe().value_or(std::string(frame->timeframe())))
                             : core::Json(nullptr);
    const auto published = chart_timeframe();
    fields["published"] = published.empty() ? core::Json(nullptr) : core::Json(published);
    fields["rows"] = frame ? frame->size() : 0;
    trace(event, std::move(fields));
}

BoundedTickHistoricalContextProvider* TimeframeSwitcher::provider() const {
    return tick_.shell != nullptr ? tick_.shell->state().tick_historical_context_provider.get() : nullptr;
}

// --- entries -------------------------------------------------------------------

void TimeframeSwitcher::change_workspace_timeframe(const std::string& timeframe) {
    const bool tick = tick_engine_present();
    if (!has_data() && !tick) {
        return;
    }
    auto& context = step_->context();
    const std::string previous = context.timeframe_manager->current_timeframe();
    if (tick) {
        bool background = false;
        try {
            background = schedule_cold_tick_timeframe_preparation(timeframe);
        } catch (...) {
            // The toolbar already shows the choice; it must show what the chart shows.
            mark(previous);
            throw;
        }
        if (background) {
            mark(timeframe);
            return;
        }
        if (tick_.coordinator != nullptr) {
            tick_.coordinator->supersede();
        }
        const auto started = clock_->now();
        timeframe_changed(timeframe);
        core::Json fields = core::Json::object();
        fields["duration_ms"] = rounded_ms(elapsed_ms(started));
        fields["previous"] = previous;
        fields["requested"] = timeframe;
        fields["replay_mode"] = TICK_REPLAY_MODE;
        record("TIMEFRAME_SWITCH", std::move(fields));
        mark(timeframe);
        return;
    }
    const auto& frame = context.active_df;
    const std::string active =
        frame ? frame->projection_timeframe().value_or(std::string(frame->timeframe())) : std::string();
    const std::string shown = chart_timeframe();
    if (timeframe == previous && timeframe == active && (shown.empty() || shown == timeframe)) {
        mark(timeframe);
        return;
    }
    auto& gate = context.publication_gate != nullptr ? *context.publication_gate : own_gate_;
    const std::uint64_t id = gate.begin(timeframe);
    trace_request(id, previous, timeframe);
    const auto started = clock_->now();
    timeframe_changed(timeframe);
    core::Json fields = core::Json::object();
    fields["duration_ms"] = rounded_ms(elapsed_ms(started));
    fields["previous"] = previous;
    fields["requested"] = timeframe;
    record("TIMEFRAME_SWITCH", std::move(fields));
    mark(timeframe);
    trace_complete("TF_SWITCH_COMPLETE", id);
}

void TimeframeSwitcher::manager_timeframe_changed(const std::string& timeframe) {
    if (has_data()) {
        step_->context().timeframe_manager->set_current_timeframe(timeframe);
    }
}

void TimeframeSwitcher::timeframe_changed(const std::string& timeframe) { controller_->change_timeframe(timeframe); }

void TimeframeSwitcher::execute_replay_timeframe_change(const std::string& timeframe) {
    const bool tick = tick_engine_present();
    if (!has_data() && !tick) {
        return;
    }
    auto& context = step_->context();
    auto& gate = context.publication_gate != nullptr ? *context.publication_gate : own_gate_;
    const std::string shown = context.timeframe_manager->current_timeframe();
    if (gate.current_timeframe() != timeframe) {
        const std::uint64_t id = gate.begin(timeframe);
        trace_request(id, shown, timeframe);
    }
    // A running Next Candle or tick Next Bar and any queued step go first.
    timeframe_switcher_call(hooks_.clear_replay_navigation_queue);
    auto& playback = controller_->playback_coordinator();
    const bool was_running = controller_->state().is_running;
    const std::size_t cursor = step_->source_cursor_bar();
    playback.interrupt(TIMEFRAME_CHANGE_INTERRUPT_REASON);
    try {
        if (tick) {
            apply_tick_replay_timeframe_context(timeframe);
        } else {
            apply_timeframe(timeframe, true);
        }
    } catch (...) {
        roll_back(shown, cursor);
        if (was_running) {
            playback.start();
        }
        throw;
    }
    trace_complete("TF_SWITCH_COMMAND_COMPLETE", gate.current_generation());
    if (was_running) {
        playback.start();
    }
}

void TimeframeSwitcher::roll_back(const std::string& shown, std::size_t source_cursor_bar) noexcept {
    auto& context = step_->context();
    try {
        context.timeframe_manager->set_current_timeframe(shown);
        auto& gate = context.publication_gate != nullptr ? *context.publication_gate : own_gate_;
        // A generation of the shown timeframe: whatever was prepared for the failed
        // one can no longer reach the chart.
        (void)gate.begin(shown);
        if (tick_engine_present()) {
            tick_.shell->tick_replay_engine()->set_timeframe(shown);
            PublicationBatch batch(context.chart);
            rebuild_tick_replay_timeframe_context(shown, false, std::nullopt);
            batch.complete();
        } else if (has_data()) {
            PublicationBatch batch(context.chart);
            step_->rebuild_projection_for_source_cursor(source_cursor_bar, CandlePublicationMode::REPLACE, false,
                                                        true, true);
            batch.complete();
        }
        timeframe_switcher_call(hooks_.remap_all_drawings);
    } catch (const std::exception& error) {
        core::get_logger("replay.timeframe_switch")
            ->error("Restoring {} after a failed timeframe switch failed: {}", shown, error.what());
    } catch (...) {
        core::get_logger("replay.timeframe_switch")
            ->error("Restoring {} after a failed timeframe switch failed", shown);
    }
    try {
        mark(shown);
    } catch (...) {
        core::get_logger("replay.timeframe_switch")->error("Marking {} after a failed timeframe switch failed", shown);
    }
}

// --- candle switch ---------------------------------------------------------------

void TimeframeSwitcher::apply_timeframe(const std::string& timeframe, bool preserve_position) {
    if (hooks_.end_chart_trade_interaction) {
        hooks_.end_chart_trade_interaction(TIMEFRAME_CHANGED_INTERACTION_REASON);
    }
    if (!has_data()) {
        return;
    }
    auto& context = step_->context();
    auto& manager = *context.timeframe_manager;
    auto& publisher = step_->publisher();
    const std::string previous = manager.current_timeframe();
    if (preserve_position && context.active_df && !context.active_df->empty()) {
        (void)manager.remember_timeframe_switch_projection(*context.source, previous, context.active_df.get());
        (void)publisher.remember_current_chart_candles(previous, *context.active_df);
    }
    std::optional<core::UtcTime> cursor;
    std::optional<core::Json> outgoing;
    if (preserve_position) {
        // Taken before the selection changes: the cursor and the snapshot are the outgoing timeframe's.
        cursor = step_->authoritative_cursor_timestamp();
        outgoing = publisher.capture_causal_replay_viewport_snapshot();
        if (context.chart != nullptr && outgoing) {
            context.chart->remember_replay_viewport(previous, outgoing);
        }
        timeframe_switcher_call(hooks_.capture_missing_drawing_anchors);
    }
    if (!cursor) {
        cursor = step_->source_cursor_timestamp();
    }
    manager.set_current_timeframe(timeframe);
    context.active_df = publisher.causal_timeframe_projection(timeframe, cursor);

    timeframe_switcher_call(hooks_.invalidate_indicators_keep_published);
    if (context.chart == nullptr || !context.chart->is_ovt_engine()) {
        timeframe_switcher_call(hooks_.remove_indicator_panes);
    }
    auto& gate = context.publication_gate != nullptr ? *context.publication_gate : own_gate_;
    if (hooks_.trace_timeframe_switch) {
        const auto& frame = *context.active_df;
        core::Json fields = core::Json::object();
        fields["id"] = gate.current_generation();
        fields["previous"] = previous;
        fields["timeframe"] = timeframe;
        fields["cursor"] = time_or_null(frame.replay_cursor_timestamp());
        fields["source_cursor"] = frame.source_cursor_bar();
        fields["rows"] = frame.size();
        fields["first"] = frame.empty() ? core::Json(nullptr) : time_or_null(frame.candles().times().front());
        fields["last"] = frame.empty() ? core::Json(nullptr) : time_or_null(frame.candles().times().back());
        trace("PROJECTION_BUILD", std::move(fields));
    }
    context.replay_manager->set_current_bar(static_cast<std::int64_t>(context.active_df->size()));

    CandleChartPort* chart = context.chart;
    if (chart == nullptr) {
        return;
    }
    PublicationBatch batch(chart);
    if (chart->is_ovt_engine()) {
        CandlePublicationRequest request;
        request.mode = CandlePublicationMode::REPLACE;
        request.initialize_view = !preserve_position;
        request.requested_timeframe = timeframe;
        if (preserve_position && gate.current_generation() > 0) {
            request.generation = gate.current_generation();
        }
        publisher.publish(request);
    } else {
        controls_->initialize_chart();
    }
    timeframe_switcher_call(hooks_.remap_all_drawings);
    bool restored = false;
    if (preserve_position) {
        auto snapshot = chart->remembered_replay_viewport(timeframe);
        if (!snapshot) {
            snapshot = carried_over_view(outgoing);
        }
        restored = publisher.restore_causal_replay_viewport_snapshot(snapshot, true);
    }
    if (hooks_.trace_timeframe_switch) {
        core::Json fields = chart->replay_viewport_diagnostics();
        if (!fields.is_object()) {
            fields = core::Json::object();
        }
        fields["id"] = gate.current_generation();
        fields["timeframe"] = timeframe;
        fields["restored"] = restored;
        trace("VIEWPORT_RESTORE", std::move(fields));
    }
    if (!restored || chart->camera_auto_scale().value_or(true)) {
        autoscale_chart_after_timeframe_change();
    }
    controls_->update_view(preserve_position, true, false);
    timeframe_switcher_call(hooks_.refresh_trade_engine);
    if (chart->is_ovt_engine()) {
        TimeframePublicationObservation observation;
        observation.requested = timeframe;
        observation.selected = manager.current_timeframe();
        const auto& frame = *context.active_df;
        observation.active = frame.projection_timeframe().value_or(std::string(frame.timeframe()));
        observation.published = chart->model().timeframe();
        observation.projection_times = frame.candles().times();
        std::vector<core::UtcTime> chart_times;
        chart_times.reserve(chart->candle_count());
        for (const auto& candle : chart->model().candles()) {
            chart_times.push_back(candle.timestamp);
        }
        observation.chart_times = chart_times;
        // Switched on, the check compares every candle time, not only the ends.
        const bool strict = hooks_.publication_assertions_enabled && hooks_.publication_assertions_enabled();
        const bool holds = frame.empty() || causal_timeframe_publication_holds(observation, strict);
        if (hooks_.trace_timeframe_switch && !frame.empty()) {
            core::Json fields = core::Json::object();
            fields["id"] = gate.current_generation();
            fields["requested"] = observation.requested;
            fields["selected"] = observation.selected;
            fields["active"] = observation.active;
            fields["published"] = observation.published;
            fields["projection_rows"] = observation.projection_times.size();
            fields["chart_rows"] = observation.chart_times.size();
            fields["ok"] = holds;
            trace("TF_SWITCH_VALIDATE", std::move(fields));
        }
        if (!holds) {
            throw core::RuntimeError(publication_invariant_message(observation));
        }
    }
    batch.complete();
}

void TimeframeSwitcher::autoscale_chart_after_timeframe_change() {
    if (CandleChartPort* chart = step_->context().chart) {
        chart->autoscale_visible_prices_now();
    }
}

// --- tick switch -------------------------------------------------------------------

void TimeframeSwitcher::apply_tick_replay_timeframe_context(const std::string& timeframe, bool preserve_drawings,
                                                            bool refresh_trades,
                                                            std::optional<int> historical_context_bars) {
    auto& context = step_->context();
    auto& publisher = step_->publisher();
    CandleChartPort* chart = context.chart;
    const std::string outgoing_timeframe = context.timeframe_manager->current_timeframe();
    const auto outgoing = publisher.capture_causal_replay_viewport_snapshot();
    if (chart != nullptr && outgoing) {
        // The chart keeps it only when the user had shaped the view.
        chart->remember_replay_viewport(outgoing_timeframe, outgoing);
    }
    PublicationBatch batch(chart);
    rebuild_tick_replay_timeframe_context(timeframe, preserve_drawings, historical_context_bars);
    if (chart != nullptr) {
        record("DRAWING_OVERLAY_START", core::Json::object());
        if (!chart->is_ovt_engine()) {
            timeframe_switcher_call(hooks_.remove_indicator_panes);
        }
        const auto flag = [](const std::optional<core::Json>& snapshot, std::string_view key) {
            if (!snapshot || !snapshot->is_object()) {
                return false;
            }
            const auto found = snapshot->find(key);
            return found != snapshot->end() && found->is_boolean() && found->get<bool>();
        };
        const bool outgoing_modified = flag(outgoing, "manual_view") || flag(outgoing, "user_modified_horizontal_view");
        auto snapshot = chart->remembered_replay_viewport(timeframe);
        if (!snapshot && outgoing_modified) {
            snapshot = carried_over_view(outgoing);
        }
        bool restored = false;
        if (snapshot) {
            // A detached view keeps its own window; a moved one follows the replay position.
            restored = publisher.restore_causal_replay_viewport_snapshot(snapshot, !flag(snapshot, "manual_view"));
        }
        if (hooks_.trace_timeframe_switch) {
            core::Json fields = chart->replay_viewport_diagnostics();
            if (!fields.is_object()) {
                fields = core::Json::object();
            }
            fields["id"] = context.publication_gate != nullptr ? context.publication_gate->current_generation()
                                                               : own_gate_.current_generation();
            fields["timeframe"] = timeframe;
            fields["restored"] = restored;
            trace("VIEWPORT_RESTORE", std::move(fields));
        }
        if (!restored || chart->camera_auto_scale().value_or(true)) {
            autoscale_chart_after_timeframe_change();
        }
        controls_->update_view(true, true, false);
        if (refresh_trades) {
            timeframe_switcher_call(hooks_.refresh_trade_engine);
        }
        record("DRAWING_OVERLAY_END", core::Json::object());
    }
    batch.complete();
    record("TIMEFRAME_VISIBLE", core::Json{{"requested_timeframe", timeframe}});
}

void TimeframeSwitcher::rebuild_tick_replay_timeframe_context(const std::string& timeframe, bool preserve_drawings,
                                                              std::optional<int> historical_context_bars) {
    if (tick_.shell == nullptr || tick_.shell->tick_replay_engine() == nullptr) {
        return;
    }
    TickReplayShell& shell = *tick_.shell;
    auto& context = step_->context();
    if (preserve_drawings) {
        timeframe_switcher_call(hooks_.capture_missing_drawing_anchors);
    }
    record("BUILDER_ADMISSION_START", core::Json::object());
    record("HISTORY_LIVE_MERGE_START", core::Json::object());
    shell.ensure_tick_replay_timeframe_history(timeframe, historical_context_bars);
    record("HISTORY_LIVE_MERGE_END", core::Json::object());
    context.timeframe_manager->set_current_timeframe(timeframe);
    shell.tick_replay_engine()->set_timeframe(timeframe);
    auto& state = shell.state();
    state.tick_chart_cache_timeframe.clear();
    state.tick_chart_cache_df.reset();
    state.tick_chart_cache_count = 0;
    state.active_df = shell.tick_candles_for_chart(timeframe);
    timeframe_switcher_call(hooks_.invalidate_indicators_keep_published);
    const std::size_t rows = state.active_df ? state.active_df->size() : 0;
    context.replay_manager->set_current_bar(static_cast<std::int64_t>(rows));
    shell.seed_ovt_tick_chart_model(timeframe);
    record("BUILDER_ADMISSION_END", core::Json::object());
    controls_->sync_chart_replay_state(false, true);
    if (preserve_drawings && context.chart != nullptr) {
        timeframe_switcher_call(hooks_.remap_all_drawings);
    }
    if (rows == 0) {
        show_status(not_enough_tick_data_message(timeframe));
    }
    state.tick_indicator_update_due = true;
    state.tick_last_indicator_refresh_at = 0.0;
}

void TimeframeSwitcher::reassert_tick_replay_timeframe(const std::string& timeframe) {
    step_->context().timeframe_manager->set_current_timeframe(timeframe);
    if (tick_.shell != nullptr) {
        if (TickReplayEngine* engine = tick_.shell->tick_replay_engine()) {
            engine->set_timeframe(timeframe);
        }
    }
}

// --- background preparation ------------------------------------------------------------

bool TimeframeSwitcher::schedule_cold_tick_timeframe_preparation(const std::string& timeframe) {
    const std::string normalized = upper(timeframe);
    BoundedTickHistoricalContextProvider* bounded = provider();
    if (bounded == nullptr || tick_.coordinator == nullptr || !is_cold(normalized)) {
        return false;
    }
    record("TIMEFRAME_REQUEST", core::Json{{"requested_timeframe", normalized}});
    const auto started = clock_->now();
    const int target = tick_context_bar_count(normalized);
    if (bounded->is_prepared(normalized, target)) {
        record("REQUEST_PRECHECK_COMPLETE",
               core::Json{{"duration_ms", rounded_ms(elapsed_ms(started))}, {"cache_hit", true}});
        return false;
    }
    const PreparationWork work = tick_.coordinator->request(*bounded, normalized, target);
    record("REQUEST_PRECHECK_COMPLETE", core::Json{{"duration_ms", rounded_ms(elapsed_ms(started))},
                                                   {"cache_hit", false},
                                                   {"request_id", work.token},
                                                   {"requested_timeframe", normalized}});
    if (!poll_timer_ && tick_.make_poll_timer) {
        poll_timer_ = tick_.make_poll_timer();
        if (poll_timer_) {
            poll_timer_->set_timeout_handler([this] { publish_completed_tick_preparations(); });
        }
    }
    if (poll_timer_ && !poll_timer_->is_active()) {
        poll_timer_->start(TIMEFRAME_PREPARATION_POLL_INTERVAL_MS);
    }
    show_status(preparing_history_message(normalized));
    return true;
}

void TimeframeSwitcher::publish_completed_tick_preparations() {
    if (tick_.coordinator == nullptr) {
        return;
    }
    auto& coordinator = *tick_.coordinator;
    // Re-armed before any publication so that an error in one never stops the polling
    // while completions still wait; stopped below once the coordinator is idle.
    if (poll_timer_) {
        poll_timer_->start(TIMEFRAME_PREPARATION_POLL_INTERVAL_MS);
    }
    const auto completions = coordinator.drain_completed();
    std::exception_ptr failure;
    for (const PreparationCompletion& completion : completions) {
        const auto started = clock_->now();
        const std::string& requested = completion.work.request.timeframe;
        record("GUI_HANDOFF_START",
               core::Json{{"state", completion_state_text(completion.state)}, {"request_id", completion.work.token}});
        BoundedTickHistoricalContextProvider* bounded = provider();
        const bool current = bounded != nullptr && coordinator.is_current(completion);
        std::string state;
        if (completion.state != PreparationState::READY || !completion.prepared) {
            state = std::string(completion_state_text(completion.state));
        } else if (!current) {
            state = "superseded";
        } else if (!bounded->accepts_prepared(completion.prepared)) {
            state = "rejected";
        } else {
            state = "ready";
        }
        const bool accepted = state == "ready";
        record("STALE_VALIDATION_COMPLETE",
               core::Json{{"state", state}, {"accepted", accepted}, {"duration_ms", rounded_ms(elapsed_ms(started))}});
        if (accepted) {
            try {
                apply_tick_replay_timeframe_context(requested);
                mark(requested);
            } catch (...) {
                // The chart stays on what it showed; the toolbar must say so too.
                mark(step_->context().timeframe_manager->current_timeframe());
                if (!failure) {
                    failure = std::current_exception();
                }
            }
        } else if (current) {
            // The latest request failed: the toolbar and the panel show the requested
            // timeframe while the chart still shows the old one. Say so and mark the truth.
            mark(step_->context().timeframe_manager->current_timeframe());
            show_status(preparation_failed_message(requested));
        }
        record("GUI_HANDOFF_END", core::Json{{"duration_ms", rounded_ms(elapsed_ms(started))}});
    }
    if (poll_timer_ && !coordinator.has_outstanding_work()) {
        poll_timer_->stop();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

}  // namespace tav::replay
