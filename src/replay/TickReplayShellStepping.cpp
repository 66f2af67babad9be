// replay/TickReplayShellStepping.cpp
// Stepping a tick replay: single ticks, the next-bar run in chunks, and the
// publication of what a step changed.
#include "replay/TickReplayShell.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

#include "core/Log.hpp"
#include "replay/tick_replay_batch.hpp"
#include "replay/tick_replay_shell_support.hpp"
namespace tav::replay {

using tick_shell::position_index;
using tick_shell::tick_logger;

namespace {

//! Closes an open chart publication batch on every way out.
class ChartBatch {
public:
    explicit ChartBatch(CandleChartPort* chart) {
        if (chart != nullptr && chart->offers_publication_batch()) {
            chart->begin_publication_batch();
            chart_ = chart;
        }
    }
    ChartBatch(const ChartBatch&) = delete;
    ChartBatch& operator=(const ChartBatch&) = delete;
    ~ChartBatch() {
        if (chart_ != nullptr) {
            try {
                chart_->end_publication_batch();
            } catch (...) {  // already leaving through another error
            }
        }
    }
    [[nodiscard]] bool active() const noexcept { return chart_ != nullptr; }
    void close() {
        if (chart_ != nullptr) {
            CandleChartPort* chart = chart_;
            chart_ = nullptr;
            chart->end_publication_batch();
        }
    }

private:
    CandleChartPort* chart_ = nullptr;
};

}  // namespace

// --- stepping -----------------------------------------------------------------------

TickReplayShell::TradingStep TickReplayShell::run_trading_step(bool pending, bool account) {
    TradingStep step;
    if (!pending && !account) {
        return step;
    }
    const auto& tick = tick_replay_engine()->current_tick();
    if (pending && trading_.evaluate_pending_orders && tick) {
        const auto results = trading_.evaluate_pending_orders(*tick);
        if (!results.empty()) {
            step.pending_results = true;
            if (std::any_of(results.begin(), results.end(), [](const PendingOrderResult& r) { return r.triggered; })) {
                account = true;
            }
        }
    }
    if (account) {
        const std::any trade_context =
            trading_.prepare_trade_replay_step ? trading_.prepare_trade_replay_step(tick ? &*tick : nullptr) : std::any{};
        step.trade_closed = trading_.evaluate_open_trade_exit && trading_.evaluate_open_trade_exit(trade_context);
        if (!step.trade_closed && trading_.update_tick_floating_pnl) {
            trading_.update_tick_floating_pnl(trade_context);
        }
    }
    return step;
}

ReplayWorkResult TickReplayShell::replay_tick_mode_step(bool force_redraw, bool defer_publication) {
    // One clock reading serves the step's timing and the profiler's timer gap.
    // Inside a playback slice only the first step reads it: the slice's end
    // times them all (report_slice_profile).
    std::chrono::nanoseconds step_started{};
    const bool read_clock = !slice_open_ || slice_profile_.started == 0;
    if (read_clock) {
        step_started = clock_->now();
        if (slice_open_) slice_profile_.first_started = step_started;
        if (ports_.profile.tick_timer) {
            // Scaled by multiplication: a division costs more than the last
            // bit it could change in a diagnostic figure.
            ports_.profile.tick_timer(coordinator().timer_interval_ms(),
                                      static_cast<double>(step_started.count()) * 1e-9);
        }
    }
    if (slice_open_) ++slice_profile_.started;
    TickReplayEngine* engine = tick_replay_engine();
    if (engine == nullptr) {
        if (!defer_publication) {
            sync_controls();
        }
        ReplayWorkResult result;
        result.processed = false;
        result.end_of_stream = true;
        return result;
    }
    try {
        (void)engine->step();
    } catch (const storage::EndOfStream&) {
        if (!defer_publication) {
            (void)refresh_tick_replay_visuals(true);
            sync_controls();
        }
        ReplayWorkResult result;
        result.processed = false;
        result.end_of_stream = true;
        result.publication_requested = true;
        return result;
    }
    const bool started = apply_latest_tick_candle_to_ovt_chart();
    TradingStep trading;
    // Inside a playback slice a quiet tick leaves its work to the end of its run.
    const bool quiet = slice_open_ && trading_.tick_is_quiet && engine->current_tick() &&
                       trading_.tick_is_quiet(*engine->current_tick());
    if (!quiet) {
        const bool pending = trading_.has_pending_orders && trading_.has_pending_orders();
        const bool account = trading_.requires_account_evaluation && trading_.requires_account_evaluation();
        trading = run_trading_step(pending, account);
    }
    ++state_.tick_perf_processed;
    if (started) {
        state_.tick_indicator_update_due = true;
    }
    if (!defer_publication) {
        const bool refreshed = (force_redraw || tick_redraw_due()) && refresh_tick_replay_visuals(force_redraw);
        if (!refreshed) {
            schedule_trailing_refresh();
        }
    }
    if (slice_open_) {
        ++slice_profile_.processed;
    } else if (ports_.profile.tick_processed) {
        ports_.profile.tick_processed(1, static_cast<double>((clock_->now() - step_started).count()) * 1e-6);
    }
    ReplayWorkResult result;
    result.processed = true;
    result.terminal_event = trading.trade_closed || trading.pending_results;
    result.publication_requested = force_redraw || result.terminal_event;
    return result;
}

void TickReplayShell::end_slice_work() noexcept {
    slice_open_ = false;
    end_quiet_run();
    report_slice_profile();
}

void TickReplayShell::report_slice_profile() noexcept {
    const SliceProfile slice = std::exchange(slice_profile_, SliceProfile{});
    if (!slice.first_started) return;
    // From the first step's start to now: the steps, the work the slice's
    // end did for them and nothing else.
    const std::chrono::nanoseconds span = clock_->now() - *slice.first_started;
    try {
        if (slice.started >= 2 && ports_.profile.tick_timer) {
            const double first = static_cast<double>(slice.first_started->count()) * 1e-9;
            const double mean = static_cast<double>(span.count()) * 1e-9 / static_cast<double>(slice.started);
            const std::int64_t interval = coordinator().timer_interval_ms();
            ports_.profile.tick_timer(interval, first + mean * static_cast<double>(slice.started - 2));
            ports_.profile.tick_timer(interval, first + mean * static_cast<double>(slice.started - 1));
        }
        if (slice.processed > 0 && ports_.profile.tick_processed) {
            ports_.profile.tick_processed(slice.processed, static_cast<double>(span.count()) * 1e-6);
        }
    } catch (const std::exception& error) {
        tick_logger()->error("The tick profile of a playback slice was not recorded: {}", error.what());
    }
}

void TickReplayShell::end_quiet_run() noexcept {
    try {
        if (trading_.quiet_run_ended) trading_.quiet_run_ended();
    } catch (const std::exception& error) {
        tick_logger()->error("The trade work at the end of a playback slice failed: {}", error.what());
    }
}

bool TickReplayShell::tick_redraw_due() const { return coordinator().publication_due(); }

void TickReplayShell::schedule_trailing_refresh() {
    if (trailing_refresh_scheduled_ || !ports_.schedule_after) {
        return;
    }
    // Single steps come faster than frames; the last one must not stay unseen.
    const double wait = TICK_CHART_FRAME_SECONDS - (now_seconds() - state_.tick_last_chart_redraw_at);
    const int delay_ms = std::clamp(static_cast<int>(std::lround(wait * 1000.0)), 0, TICK_CHART_FRAME_MS);
    trailing_refresh_scheduled_ = true;
    ports_.schedule_after(delay_ms, [this] {
        trailing_refresh_scheduled_ = false;
        // Playback publishes on its own; a dropped replay has nothing to show.
        if (tick_replay_engine() != nullptr && !coordinator().is_running()) {
            (void)refresh_tick_replay_visuals(true);
        }
    });
}

void TickReplayShell::next_tick_replay_bar() { run_next_bar(std::nullopt); }

void TickReplayShell::run_next_bar(std::optional<std::uint64_t> continuation_of) {
    auto& slot = state_.tick_next_bar_state;
    if (continuation_of && (!slot || slot->serial != *continuation_of)) {
        return;
    }
    TickReplayEngine* engine = tick_replay_engine();
    ReplayCursor* cursor = tick_replay_cursor();
    if (engine == nullptr || cursor == nullptr) {
        NextBarResult result;
        result.outcome = NextBarOutcome::UNAVAILABLE;
        result.completion_reason = std::string(NEXT_BAR_UNAVAILABLE_REASON);
        state_.tick_next_bar_result = std::move(result);
        slot.reset();
        sync_controls();
        return;
    }
    if (!slot) {
        const std::optional<storage::Tick> current = engine->current_tick();
        engine->pause();
        std::optional<storage::Tick> next;
        try {
            next = cursor->peek_next();
        } catch (const storage::EndOfStream&) {
        }
        if (!next) {
            NextBarResult result;
            result.outcome = NextBarOutcome::END_OF_STREAM;
            result.pause_tick = current;
            result.pause_tick_index = position_index(*cursor);
            result.completion_reason = std::string(NEXT_BAR_NO_NEXT_TICK_REASON);
            state_.tick_next_bar_result = std::move(result);
            sync_controls();
            return;
        }
        TickNextBarState created;
        created.serial = ++next_bar_serial_;
        created.target = capture_next_bar_target(current_timeframe(), current, *next, position_index(*cursor),
                                                 engine->candle_builder());
        created.generation = coordinator().generation();
        created.profile_next_candle = debug_tick_performance;
        slot = std::move(created);
        state_.tick_next_bar_result.reset();
        engine->set_profile_step_timings(debug_tick_performance);
    }
    for (;;) {
        const auto outcome = run_next_bar_chunk(*slot);
        if (outcome) {
            finish_next_bar(outcome->outcome, outcome->reason);
            return;
        }
        if (ports_.schedule_zero_delay) {
            const std::uint64_t serial = slot->serial;
            ports_.schedule_zero_delay([this, serial] { run_next_bar(serial); });
            return;
        }
    }
}

std::optional<TickReplayShell::ChunkOutcome> TickReplayShell::run_next_bar_chunk(TickNextBarState& state) {
    TickReplayEngine& engine = *tick_replay_engine();
    ReplayCursor& cursor = *tick_replay_cursor();
    const auto chunk_start = clock_->now();
    std::int64_t cumulative = state.ticks_processed;
    std::int64_t chunk_count = 0;
    bool pending = trading_.has_pending_orders && trading_.has_pending_orders();
    bool account = trading_.requires_account_evaluation && trading_.requires_account_evaluation();
    std::optional<ChunkOutcome> outcome;
    const auto store_counts = [&] {
        state.ticks_processed = cumulative;
        state_.tick_perf_processed += chunk_count;
    };

    // A change of playback intent ends the navigation before anything more is committed.
    if (state.generation != coordinator().generation()) {
        store_counts();
        return ChunkOutcome{NextBarOutcome::CANCELLED, NEXT_BAR_GENERATION_REASON};
    }

    TickBatchNavigationInputs gate;
    gate.pending_orders = pending;
    gate.prop_firm_active = trading_.current_mode && trading_.current_mode() == PROP_FIRM_CHALLENGE_MODE;
    gate.chart_model_active = engine.chart_model_active();
    gate.external_tick_dependency = false;
    gate.has_raw_records = true;
    gate.range_reaches_end = false;
    if (tick_batch_navigation_eligible(gate)) {
        const auto safety_start = clock_->now();
        const auto raw = engine.peek_raw_before(state.target.target_end_ms);
        const CursorStatistics statistics = cursor.statistics();
        const std::int64_t first = statistics.current_tick_index ? *statistics.current_tick_index + 1 : 0;
        gate.has_raw_records = raw && !raw->empty();
        gate.range_reaches_end =
            gate.has_raw_records && first + static_cast<std::int64_t>(raw->size()) >= statistics.total_ticks;
        bool allowed = tick_batch_navigation_eligible(gate);
        if (allowed && account) {
            allowed = trading_.safe_tick_batch_final_floating_pnl &&
                      trading_.safe_tick_batch_final_floating_pnl(*raw).has_value();
        }
        state.fast_safety_ms += static_cast<double>((clock_->now() - safety_start).count()) / 1e6;
        if (allowed) {
            const auto batch_start = clock_->now();
            const auto committed = engine.step_raw_batch_before(state.target.target_end_ms);
            if (committed) {
                cumulative += committed->count;
                chunk_count += committed->count;
                if (account) {
                    const auto& tick = engine.current_tick();
                    const std::any trade_context = trading_.prepare_trade_replay_step
                                                       ? trading_.prepare_trade_replay_step(tick ? &*tick : nullptr)
                                                       : std::any{};
                    if (trading_.update_tick_floating_pnl) {
                        trading_.update_tick_floating_pnl(trade_context);
                    }
                }
                outcome = ChunkOutcome{NextBarOutcome::COMPLETED, NEXT_BAR_BATCH_COMPLETED_REASON};
            }
            state.fast_batch_ms += static_cast<double>((clock_->now() - batch_start).count()) / 1e6;
        }
    }

    if (!outcome) {
        ChartBatch batch(context_->chart);
        while (!outcome) {
            if (state.generation != coordinator().generation()) {
                outcome = ChunkOutcome{NextBarOutcome::CANCELLED, NEXT_BAR_GENERATION_REASON};
                break;
            }
            ++state.peek_calls;
            std::optional<storage::Tick> next;
            try {
                next = cursor.peek_next();
            } catch (const storage::EndOfStream&) {
            }
            if (!next) {
                outcome = ChunkOutcome{NextBarOutcome::END_OF_STREAM, NEXT_BAR_STREAM_ENDED_REASON};
                break;
            }
            if (!state.target.contains(next->timestamp_ms())) {
                outcome = ChunkOutcome{NextBarOutcome::COMPLETED, NEXT_BAR_COMPLETED_REASON};
                break;
            }
            try {
                (void)engine.step();
            } catch (const storage::EndOfStream&) {
                outcome = ChunkOutcome{NextBarOutcome::END_OF_STREAM, NEXT_BAR_STREAM_ENDED_COMMITTING_REASON};
                break;
            }
            ++cumulative;
            ++chunk_count;
            TradingStep trading;
            if (pending || account) {
                trading = run_trading_step(pending, account);
                if (trading.pending_results) {
                    pending = trading_.has_pending_orders && trading_.has_pending_orders();
                    account = account || (trading_.requires_account_evaluation && trading_.requires_account_evaluation());
                }
            }
            if (trading.trade_closed || trading.pending_results) {
                outcome = ChunkOutcome{NextBarOutcome::INTERRUPTED_BY_EVENT, NEXT_BAR_TRADE_EVENT_REASON};
                break;
            }
            if (cumulative % TICK_NEXT_BAR_CHECK_INTERVAL == 0 &&
                static_cast<double>((clock_->now() - chunk_start).count()) / 1e6 >= TICK_NEXT_BAR_BUDGET_MS) {
                break;
            }
        }
        batch.close();
    }
    store_counts();
    return outcome;
}

void TickReplayShell::finish_next_bar(NextBarOutcome outcome, std::string_view reason) {
    auto& slot = state_.tick_next_bar_state;
    if (!slot) {
        return;
    }
    const auto apply_start = clock_->now();
    const bool started = apply_latest_tick_candle_to_ovt_chart();
    slot->chart_apply_ms += static_cast<double>((clock_->now() - apply_start).count()) / 1e6;
    if (started || slot->ticks_processed > 0) {
        state_.tick_indicator_update_due = true;
    }
    const auto refresh_start = clock_->now();
    if (refresh_tick_replay_visuals(true)) {
        coordinator().record_publication();
    }
    slot->visual_refresh_ms += static_cast<double>((clock_->now() - refresh_start).count()) / 1e6;
    if (slot->profile_next_candle) {
        const TickNextBarState& s = *slot;
        const double total = s.step_ms + s.trade_eval_ms + s.pnl_ms + s.pending_eval_ms + s.chart_apply_ms +
                             s.visual_refresh_ms + s.fast_batch_ms;
        std::printf(
            "[NEXT_CANDLE_PROFILE] timeframe=%s ticks_processed=%lld total_ms=%.3f next_tick_replay_bar_ms=%.3f "
            "engine_step_ms=%.3f peek_calls=%lld peek_ms=%.3f chart_apply_ms=%.3f pending_eval_ms=%.3f "
            "trade_eval_ms=%.3f tick_pnl_ms=%.3f fast_safety_ms=%.3f fast_batch_ms=%.3f visual_refresh_ms=%.3f\n",
            s.target.timeframe.c_str(), static_cast<long long>(s.ticks_processed), total, total, s.step_ms,
            static_cast<long long>(s.peek_calls), s.peek_ms, s.chart_apply_ms, s.pending_eval_ms, s.trade_eval_ms,
            s.pnl_ms, s.fast_safety_ms, s.fast_batch_ms, s.visual_refresh_ms);
        std::fflush(stdout);
    }
    state_.tick_next_bar_result = build_next_bar_result(outcome, &*slot, reason);
    slot.reset();
    if (TickReplayEngine* engine = tick_replay_engine()) {
        engine->set_profile_step_timings(false);
    }
    sync_controls();
    if (!state_.active_df || state_.active_df->empty()) {
        show_status("Not enough tick data to build " + current_timeframe() + " candles");
    }
}

void TickReplayShell::trace_handoff(std::string_view point, const core::Json& values,
                                    const std::optional<TickHandoffCandles>& candles) const {
    if (ports_.trace_historical_context_handoff) {
        ports_.trace_historical_context_handoff(point, values, candles);
    }
}

void TickReplayShell::cancel_tick_next_bar() {
    if (state_.tick_next_bar_state) {
        finish_next_bar(NextBarOutcome::CANCELLED, NEXT_BAR_CANCELLED_REASON);
    }
}

NextBarResult TickReplayShell::build_next_bar_result(NextBarOutcome outcome, const TickNextBarState* state,
                                                     std::string_view reason) const {
    NextBarResult result;
    result.outcome = outcome;
    result.completion_reason = std::string(reason);
    result.pause_tick = tick_replay_current_tick();
    if (state != nullptr) {
        result.target = state->target;
        result.ticks_processed = state->ticks_processed;
    }
    if (const ReplayCursor* cursor = tick_replay_cursor()) {
        result.pause_tick_index = position_index(*cursor);
        try {
            result.next_tick = cursor->peek_next();
            result.next_tick_index = result.pause_tick_index ? *result.pause_tick_index + 1 : 0;
        } catch (const storage::EndOfStream&) {
        }
    }
    return result;
}

// --- publication ------------------------------------------------------------------------

bool TickReplayShell::refresh_tick_replay_visuals(bool force) {
    const double now = now_seconds();
    if (!force && now - state_.tick_last_chart_redraw_at < TICK_CHART_FRAME_SECONDS) {
        return false;
    }
    CandleChartPort* chart = context_->chart;
    const bool batching = chart != nullptr && chart->offers_publication_batch();
    {
        ChartBatch batch(batching ? chart : nullptr);
        sync_tick_active_candles();
        const auto view_start = clock_->now();
        if (workspace_.update_view) {
            workspace_.update_view();
        }
        state_.tick_perf_last_chart_redraw_ms = static_cast<double>((clock_->now() - view_start).count()) / 1e6;
        if (ports_.profile.view_updated) {
            ports_.profile.view_updated(state_.tick_perf_last_chart_redraw_ms);
        }
        ++state_.tick_perf_chart_redraws;

        const bool indicators_due =
            live_indicator_update_in_tick_mode
                ? state_.tick_indicator_update_due ||
                      now - state_.tick_last_indicator_refresh_at >= TICK_INDICATOR_FRAME_SECONDS
                : state_.tick_indicator_update_due || !coordinator().is_running();
        if (indicators_due) {
            if (workspace_.refresh_indicators) {
                workspace_.refresh_indicators();
            }
            ++state_.tick_perf_indicator_updates;
            state_.tick_last_indicator_refresh_at = now;
            state_.tick_indicator_update_due = false;
        }
        state_.tick_last_chart_redraw_at = now;
        if (force || now - state_.tick_last_account_refresh_at >= TICK_ACCOUNT_FRAME_SECONDS) {
            if (workspace_.refresh_account_and_open_rows) {
                workspace_.refresh_account_and_open_rows();
            }
            state_.tick_last_account_refresh_at = now;
        }
        if (force || now - state_.tick_last_terminal_refresh_at >= TICK_TERMINAL_FRAME_SECONDS) {
            if (workspace_.refresh_trade_lines) {
                workspace_.refresh_trade_lines();
            }
            ++state_.tick_perf_terminal_updates;
            state_.tick_last_terminal_refresh_at = now;
        }
        batch.close();
    }
    if (batching) {
        (void)chart->publish_replay_frame(force);
    }
    log_tick_performance();
    if (ports_.profile.visuals_refreshed) {
        ports_.profile.visuals_refreshed();
    }
    return true;
}

void TickReplayShell::log_tick_performance() {
    if (!debug_tick_performance) {
        return;
    }
    const double now = now_seconds();
    const double window = now - state_.tick_perf_window_started_at;
    if (window < TICK_PERF_LOG_SECONDS) {
        return;
    }
    const auto rate = [window](std::int64_t count) { return static_cast<double>(count) / window; };
    std::printf(
        "[TICK_PERF] ticks_processed=%lld ticks_per_sec=%.0f chart_redraws_per_sec=%.1f "
        "dataframe_exports_per_sec=%.1f indicator_updates_per_sec=%.1f terminal_updates_per_sec=%.1f "
        "last_chart_redraw_ms=%.2f\n",
        static_cast<long long>(state_.tick_perf_processed), rate(state_.tick_perf_processed),
        rate(state_.tick_perf_chart_redraws), rate(state_.tick_perf_dataframe_exports),
        rate(state_.tick_perf_indicator_updates), rate(state_.tick_perf_terminal_updates),
        state_.tick_perf_last_chart_redraw_ms);
    std::fflush(stdout);
    state_.tick_perf_window_started_at = now;
    state_.tick_perf_processed = 0;
    state_.tick_perf_chart_redraws = 0;
    state_.tick_perf_dataframe_exports = 0;
    state_.tick_perf_indicator_updates = 0;
    state_.tick_perf_terminal_updates = 0;
}

}  // namespace tav::replay
