// replay/CandleReplayStep.cpp
#include "replay/CandleReplayStep.hpp"

#include <algorithm>
#include <utility>
#include <chrono>

namespace tav::replay {

namespace {

template <class F, class... A>
void call(const F& callback, A&&... arguments) {
    if (callback) {
        callback(std::forward<A>(arguments)...);
    }
}

template <class F>
bool ask(const F& callback) {
    return callback ? callback() : false;
}

//! Times a replay step for the UI timing trace, also when it ends by an
//! exception; nothing at all while the trace is off.
class CandleReplayStepTraceTiming {
public:
    CandleReplayStepTraceTiming(CandleReplayDiagnostics* diagnostics, ReplayClock& clock, std::string_view event,
                                bool force, core::Json fields = {})
        : diagnostics_(diagnostics != nullptr && diagnostics->ui_trace_enabled() ? diagnostics : nullptr),
          clock_(&clock), event_(event),
          force_(force) {
        if (diagnostics_ != nullptr) {
            fields_ = std::move(fields);
            started_ = clock_->now();
        }
    }
    ~CandleReplayStepTraceTiming() {
        if (diagnostics_ != nullptr) {
            diagnostics_->record_replay_event(event_, (clock_->now() - started_).count() / 1e6, fields_, force_);
        }
    }
    CandleReplayStepTraceTiming(const CandleReplayStepTraceTiming&) = delete;
    CandleReplayStepTraceTiming& operator=(const CandleReplayStepTraceTiming&) = delete;

private:
    CandleReplayDiagnostics* diagnostics_;
    ReplayClock* clock_;
    std::string_view event_;
    bool force_;
    core::Json fields_;
    std::chrono::nanoseconds started_{};
};

}  // namespace

CandleReplayStep::CandleReplayStep(CandleReplayContext& context, CandleProjectionPublisher& publisher,
                                   CandleReplayTradingHooks trading, CandleReplayWorkspaceHooks workspace,
                                   ReplayClock* clock)
    : context_(&context),
      publisher_(&publisher),
      trading_(std::move(trading)),
      workspace_(std::move(workspace)),
      clock_(clock != nullptr ? clock : &steady_replay_clock()) {}

std::size_t CandleReplayStep::source_cursor_bar() const {
    const auto& frame = context_->active_df;
    if (frame && !frame->empty()) {
        return frame->source_cursor_bar();
    }
    const std::size_t length = context_->source_length();
    if (length == 0) {
        return 0;
    }
    const auto bar = context_->replay_manager->current_bar();
    return static_cast<std::size_t>(std::clamp<std::int64_t>(bar, 0, static_cast<std::int64_t>(length)));
}

std::optional<core::UtcTime> CandleReplayStep::source_cursor_timestamp() const {
    const std::size_t length = context_->source_length();
    if (length == 0) {
        return std::nullopt;
    }
    const std::size_t cursor = std::max<std::size_t>(1, source_cursor_bar());
    return context_->source->times()[std::min(cursor, length) - 1];
}

std::optional<core::UtcTime> CandleReplayStep::authoritative_cursor_timestamp() const {
    const auto& frame = context_->active_df;
    if (frame && !frame->empty() && frame->replay_cursor_timestamp()) {
        return frame->replay_cursor_timestamp();
    }
    return source_cursor_timestamp();
}

std::size_t CandleReplayStep::next_selected_timeframe_source_cursor_bar() {
    if (context_->source_length() == 0) {
        return 0;
    }
    return context_->timeframe_manager->next_causal_boundary_source_cursor_bar(
        *context_->source, context_->timeframe_manager->current_timeframe(), source_cursor_bar());
}

std::shared_ptr<const CausalProjection> CandleReplayStep::rebuild_projection_for_source_cursor(
    std::size_t source_cursor_bar, CandlePublicationMode publication_mode, bool initialize_view,
    bool invalidate_indicators, bool publish_chart_model) {
    auto& context = *context_;
    if (context.source_length() == 0) {
        context.active_df = std::make_shared<const CausalProjection>();
        context.replay_manager->set_current_bar(0);
        return context.active_df;
    }
    const std::size_t cursor = std::clamp<std::size_t>(source_cursor_bar, 1, context.source_length());
    if (context.diagnostics == nullptr) {
        context.active_df = context.timeframe_manager->convert_causal_source_cursor(
            context.source, context.timeframe_manager->current_timeframe(), cursor, false);
    } else {
        core::Json fields;
        if (context.diagnostics->ui_trace_enabled()) {
            fields = core::Json{{"source_cursor_after", cursor},
                                {"target_timeframe", context.timeframe_manager->current_timeframe()}};
        }
        const CandleReplayStepTraceTiming timing(context.diagnostics, *clock_, "TIMEFRAME_PROJECTION", true,
                                                 std::move(fields));
        context.active_df = context.timeframe_manager->convert_causal_source_cursor(
            context.source, context.timeframe_manager->current_timeframe(), cursor, false);
    }
    context.replay_manager->set_current_bar(static_cast<std::int64_t>(context.active_df->size()));
    if (invalidate_indicators) {
        call(workspace_.invalidate_indicators);
    }
    if (publish_chart_model) {
        CandlePublicationRequest request;
        request.mode = publication_mode;
        request.initialize_view = initialize_view;
        publisher_->publish(request);
    }
    return context.active_df;
}

// The trading snapshot is the one-minute source row the event just revealed,
// with its own time and range. The forming candle of a higher timeframe
// carries the high and low of minutes before a position existed (and its
// opening time, which lies before the fill), so it serves the chart only.
// At the one-minute timeframe both are the same row.
CandleReplayMarketSnapshot CandleReplayStep::snapshot() const {
    CandleReplayMarketSnapshot market;
    const auto& frame = context_->active_df;
    if (!frame || frame->empty()) {
        return market;
    }
    const std::size_t cursor = source_cursor_bar();
    const bool from_source = context_->source && cursor >= 1 && cursor <= context_->source_length();
    const auto row = from_source ? context_->source->row(cursor - 1) : frame->candles().row(frame->size() - 1);
    market.time = row.time;
    market.open = row.open;
    market.high = row.high;
    market.low = row.low;
    market.close = row.close;
    market.volume = row.volume;
    return market;
}

ReplayWorkResult CandleReplayStep::process_source_event(std::size_t source_cursor_bar, bool publish_chart_model) {
    const bool defer = !publish_chart_model;
    CandleReplayDiagnostics* diagnostics = context_->diagnostics;
    if (diagnostics != nullptr && diagnostics->ui_trace_enabled()) {
        diagnostics->update_ui_trace_context();
        CandleChartPort* chart = context_->chart;
        core::Json fields = core::Json::object();
        fields["source_cursor_before"] = this->source_cursor_bar();
        fields["source_cursor_requested"] = source_cursor_bar;
        fields["model_candle_count_before"] = chart != nullptr ? chart->candle_count() : std::size_t{0};
        fields["target_timeframe"] = context_->timeframe_manager->current_timeframe();
        fields["publish_chart_model"] = publish_chart_model;
        fields["camera_panning"] = chart != nullptr && chart->camera_panning();
        diagnostics->begin_replay_mutation(fields);
    }
    const CandleReplayStepTraceTiming advance(diagnostics, *clock_, "REPLAY_ADVANCE", false);
    const auto started = clock_->now();
    rebuild_projection_for_source_cursor(source_cursor_bar, CandlePublicationMode::INCREMENTAL, false, false,
                                         publish_chart_model);
    record_event_segment(CandleEventSegment::PROJECTION, seconds_since(started));

    const bool pending = ask(trading_.has_pending_orders);
    bool needs_account = ask(trading_.requires_account_evaluation);

    std::optional<CandleReplayMarketSnapshot> market;
    std::vector<PendingOrderResult> results;
    const auto pending_started = clock_->now();
    if (pending && trading_.evaluate_pending_orders) {
        market = snapshot();
        results = trading_.evaluate_pending_orders(*market, defer);
    }
    record_event_segment(CandleEventSegment::PENDING_ORDERS, seconds_since(pending_started));
    if (std::any_of(results.begin(), results.end(), [](const PendingOrderResult& r) { return r.triggered; })) {
        needs_account = true;
    }

    bool closed = false;
    std::any trade_context;
    if (needs_account) {
        const auto prepare_started = clock_->now();
        if (!market) {
            market = snapshot();
        }
        if (trading_.prepare_trade_replay_step) {
            trade_context = trading_.prepare_trade_replay_step(*market);
        }
        record_event_segment(CandleEventSegment::PREPARE_TRADE, seconds_since(prepare_started));
    }
    const auto exit_started = clock_->now();
    if (needs_account && trading_.evaluate_open_trade_exit) {
        closed = trading_.evaluate_open_trade_exit(trade_context, defer);
    }
    record_event_segment(CandleEventSegment::OPEN_TRADE_EXIT, seconds_since(exit_started));
    if (needs_account && !closed) {
        const auto market_started = clock_->now();
        call(trading_.refresh_trade_market_state, trade_context);
        record_event_segment(CandleEventSegment::MARKET_STATE, seconds_since(market_started));
    }
    record_event_segment(CandleEventSegment::EVENT_TOTAL, seconds_since(started));

    ReplayWorkResult result;
    result.processed = true;
    result.terminal_event = closed || !results.empty();
    result.end_of_stream = false;
    result.publication_requested = result.terminal_event;
    return result;
}

ReplayWorkResult CandleReplayStep::step(bool defer_publication) {
    return step_to_source_cursor(source_cursor_bar() + 1, defer_publication, true);
}

ReplayWorkResult CandleReplayStep::step_to_source_cursor(std::size_t target_source_cursor_bar,
                                                         bool defer_publication,
                                                         bool publish_intermediate_chart_model) {
    ReplayWorkResult result;
    const std::size_t length = context_->source_length();
    if (length == 0) {
        result.processed = false;
        result.end_of_stream = true;
        return result;
    }
    const std::size_t cursor = source_cursor_bar();
    const std::size_t target = std::clamp(target_source_cursor_bar, cursor, length);
    if (cursor >= length) {
        result.processed = false;
        result.end_of_stream = true;
        result.publication_requested = true;
        return result;
    }
    call(workspace_.invalidate_indicators_keep_incremental);
    bool publication = false;
    bool terminal = false;
    std::size_t committed = 0;
    for (std::size_t next = cursor + 1; next <= target; ++next) {
        const auto event = process_source_event(next, publish_intermediate_chart_model);
        ++committed;
        publication = publication || event.publication_requested;
        if (event.terminal_event) {
            terminal = true;
            break;
        }
    }
    if (committed == 0) {
        result.processed = false;
        result.end_of_stream = true;
        return result;
    }
    if (!defer_publication) {
        refresh_visuals(terminal);
    }
    result.processed = true;
    result.terminal_event = terminal;
    result.publication_requested = publication || terminal;
    return result;
}

bool CandleReplayStep::refresh_visuals(bool force) {
    CandleChartPort* chart = context_->chart;
    CandleReplayDiagnostics* diagnostics = context_->diagnostics;
    const bool traced = diagnostics != nullptr && diagnostics->ui_trace_enabled();
    if (chart == nullptr) {
        if (traced) {
            diagnostics->finish_replay_mutation("no_chart_publication");
        }
        return false;
    }
    // A pause requested from inside this refresh (an attempt that the refreshed valuation ended)
    // must not publish inside the frame's own batch: the refresh under way publishes when it ends.
    if (refreshing_visuals_) {
        return false;
    }
    if (batch_chart_ != nullptr) {
        // Inside a playback slice (a pause asked by a unit): published once the slice closes its batch.
        refresh_after_slice_ = true;
        return false;
    }
    refreshing_visuals_ = true;
    const struct RefreshingVisualsReset {
        bool& flag;
        ~RefreshingVisualsReset() { flag = false; }
    } refreshing_reset{refreshing_visuals_};
    const bool batch = chart->offers_publication_batch();
    if (batch) {
        chart->begin_publication_batch();
    }
    try {
        call(workspace_.follow_replay_cursor);
        call(trading_.refresh_trade_panel);
        call(trading_.refresh_trade_table);
        call(trading_.refresh_trade_visuals);
    } catch (...) {
        if (batch) {
            chart->end_publication_batch();
        }
        throw;
    }
    if (batch) {
        chart->end_publication_batch();
    }
    chart->publish_replay_frame(force);
    if (traced) {
        diagnostics->finish_replay_mutation("sync_publication_complete");
    }
    return true;
}

bool CandleReplayStep::home_end_allowed() const {
    return !ask(trading_.has_open_positions) && !ask(trading_.has_pending_orders);
}

bool CandleReplayStep::move_cursor_for_jump(std::size_t cursor) {
    const std::size_t length = context_->source_length();
    if (length == 0) {
        return false;
    }
    const std::size_t target = std::clamp<std::size_t>(cursor, 1, length);
    const std::size_t from = source_cursor_bar();
    if (target < from) {
        if (!home_end_allowed()) {
            return false;
        }
        return jump(target);
    }
    // Runs stop after a terminal event (a trade closed, an order triggered): go on to the target.
    while (source_cursor_bar() < target) {
        if (!step_to_source_cursor(target).processed) {
            break;
        }
    }
    call(workspace_.follow_replay_cursor);
    return true;
}

bool CandleReplayStep::jump(std::size_t cursor) {
    if (context_->source_length() == 0) {
        return false;
    }
    if (!home_end_allowed()) {
        call(workspace_.show_status_message, std::string(HOME_END_REFUSED_MESSAGE));
        return false;
    }
    rebuild_projection_for_source_cursor(cursor, CandlePublicationMode::REPLACE, true, true, true);
    call(workspace_.follow_replay_cursor);
    if (trading_.refresh_trade_market_state) {
        const auto market = snapshot();
        std::any trade_context;
        if (trading_.prepare_trade_replay_step) {
            trade_context = trading_.prepare_trade_replay_step(market);
        }
        trading_.refresh_trade_market_state(trade_context);
    }
    call(trading_.refresh_trade_panel);
    call(trading_.refresh_trade_table);
    call(trading_.refresh_trade_visuals);
    return true;
}

bool CandleReplayStep::execute_home() { return jump(1); }

bool CandleReplayStep::execute_end() { return jump(context_->source_length()); }

void CandleReplayStep::apply_deferred_trade_ui() {
    if (!deferred_trade_ui_dirty_) {
        return;
    }
    call(trading_.reactivate_active_trade);
    deferred_trade_ui_dirty_ = false;
}

void CandleReplayStep::reset_event_profile() noexcept {
    deferred_trade_ui_dirty_ = false;
    profile_.fill(CandleEventSegmentProfile{});
}

void CandleReplayStep::record_event_segment(CandleEventSegment segment, double elapsed_seconds) noexcept {
    auto& entry = profile_[static_cast<std::size_t>(segment)];
    const double ms = std::max(0.0, elapsed_seconds * 1000.0);
    entry.calls += 1;
    entry.total_ms += ms;
    entry.maximum_ms = std::max(entry.maximum_ms, ms);
    if (context_->diagnostics != nullptr) {
        context_->diagnostics->event_segment(CANDLE_EVENT_SEGMENT_NAMES[static_cast<std::size_t>(segment)], ms);
    }
}

core::Json CandleReplayStep::event_profile_json() const {
    core::Json profile = core::Json::object();
    for (std::size_t k = 0; k < profile_.size(); ++k) {
        profile[std::string(CANDLE_EVENT_SEGMENT_NAMES[k])] = {
            {"calls", profile_[k].calls}, {"total_ms", profile_[k].total_ms}, {"maximum_ms", profile_[k].maximum_ms}};
    }
    return profile;
}

std::unique_ptr<CandleReplayUnitExecutor> CandleReplayStep::make_unit_executor() {
    ReplayUnitCallbacks callbacks;
    callbacks.can_step = [this] { return source_cursor_bar() < context_->source_length(); };
    callbacks.step_one = [this] { return step(true); };
    callbacks.force_final_state = [this](bool force) { return refresh_visuals(force); };
    callbacks.begin_slice = [this] {
        CandleChartPort* chart = context_->chart;
        if (chart != nullptr && chart->offers_publication_batch()) {
            chart->begin_publication_batch();
            batch_chart_ = chart;
        }
    };
    callbacks.end_slice = [this] {
        if (batch_chart_ != nullptr) {
            CandleChartPort* chart = batch_chart_;
            batch_chart_ = nullptr;
            chart->end_publication_batch();
        }
        if (std::exchange(refresh_after_slice_, false)) {
            (void)refresh_visuals(true);
        }
    };
    return std::make_unique<CandleReplayUnitExecutor>(std::move(callbacks));
}

}  // namespace tav::replay
