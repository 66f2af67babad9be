// replay/CandleReplayNavigation.cpp
#include "replay/CandleReplayNavigation.hpp"

#include <chrono>

#include "core/Log.hpp"

namespace tav::replay {

namespace {

const std::shared_ptr<spdlog::logger>& navigation_logger() {
    static const auto logger = core::get_logger("replay.candle_navigation");
    return logger;
}

std::string candle_replay_navigation_error_text(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        return failure.what();
    } catch (...) {
        return "unknown error";
    }
}

std::uint64_t time_number(core::UtcTime time) {
    return static_cast<std::uint64_t>(time.time_since_epoch().count());
}

}  // namespace

CandleReplayNavigation::CandleReplayNavigation(CandleReplayStep& step, CandleReplaySchedule schedule,
                                               CandleReplayNavigationHooks hooks,
                                               std::optional<CandleReplayCoordinatorOptions> options)
    : step_(&step), schedule_(std::move(schedule)), hooks_(std::move(hooks)) {
    if (options) {
        options_ = *options;
    } else {
        options_.chunk_budget_ms = CANDLE_REPLAY_CHUNK_BUDGET_MS;
        options_.max_events_per_chunk = CANDLE_REPLAY_MAX_EVENTS_PER_CHUNK;
    }
}

CandleReplayCoordinator& CandleReplayNavigation::coordinator() {
    if (!coordinator_) {
        CandleReplayCoordinatorCallbacks callbacks;
        callbacks.process_one = [this] { return step_->process_source_event(step_->source_cursor_bar() + 1, false); };
        callbacks.current_source_cursor_bar = [this] { return step_->source_cursor_bar(); };
        callbacks.context_token = [this]() -> const ReplayContextToken& { return context_token(); };
        callbacks.publish_final = [this](const CandleReplayCompletion& completion) { publish_completed(completion); };
        callbacks.schedule = schedule_;
        callbacks.state_changed = [this] { sync_controls(); };
        callbacks.error_handler = [this](std::exception_ptr error, std::uint64_t generation, std::size_t cursor) {
            handle_error(std::move(error), generation, cursor);
        };
        coordinator_ = std::make_unique<CandleReplayCoordinator>(std::move(callbacks), options_);
    }
    return *coordinator_;
}

const ReplayContextToken& CandleReplayNavigation::context_token() {
    const auto& context = step_->context();
    // Assigned in place, so the per-event check reuses the same buffers.
    token_.texts.resize(4);
    token_.texts[0].assign(context.tick_replay ? "tick" : "candle");
    token_.texts[1].assign(context.timeframe_manager->current_timeframe());
    token_.texts[2].assign(context.symbol);
    token_.texts[3].assign(context.market);
    token_.numbers.resize(6);
    token_.numbers[0] = reinterpret_cast<std::uintptr_t>(context.timeframe_manager->replay_context().get());
    token_.numbers[1] = reinterpret_cast<std::uintptr_t>(context.workspace_window);
    const auto* source = context.source.get();
    token_.numbers[2] = source != nullptr ? source->serial() : 0;
    token_.numbers[3] = source != nullptr ? source->size() : 0;
    token_.numbers[4] = source != nullptr && !source->empty() ? time_number(source->times().front()) : 0;
    token_.numbers[5] = source != nullptr && !source->empty() ? time_number(source->times().back()) : 0;
    return token_;
}

void CandleReplayNavigation::sync_controls() const {
    if (step_->workspace().sync_replay_controls) {
        step_->workspace().sync_replay_controls();
    }
}

bool CandleReplayNavigation::force_final_publication() {
    const bool published = step_->refresh_visuals(true);
    if (published) {
        step_->context().replay_manager->playback_coordinator().record_publication();
    }
    return published;
}

bool CandleReplayNavigation::request_next_candle() {
    if (active()) {
        return false;
    }
    if (step_->workspace().invalidate_indicators_keep_incremental) {
        step_->workspace().invalidate_indicators_keep_incremental();
    }
    step_->reset_event_profile();
    return coordinator().start(step_->next_selected_timeframe_source_cursor_bar());
}

void CandleReplayNavigation::publish_completed(const CandleReplayCompletion& completion) {
    step_->publisher().publish();
    step_->apply_deferred_trade_ui();
    force_final_publication();
    navigation_logger()->info(
        "Candle replay request complete generation={} transitions={} duration_ms={:.3f} coordinator={} "
        "event_profile={}",
        completion.generation, completion.transitions_processed, completion.duration_ms,
        coordinator_ ? coordinator_->snapshot().dump() : std::string("{}"), step_->event_profile_json().dump());
    if (CandleReplayDiagnostics* diagnostics = step_->context().diagnostics) {
        diagnostics->next_candle_processed();
    }
    sync_controls();
}

void CandleReplayNavigation::handle_error(std::exception_ptr error, std::uint64_t generation,
                                          std::size_t source_cursor_bar) {
    const std::string text = candle_replay_navigation_error_text(error);
    navigation_logger()->error("Candle replay navigation failed request_id={} source_cursor_bar={}: {}", generation,
                               source_cursor_bar, text);
    if (step_->workspace().show_status_message) {
        step_->workspace().show_status_message("Candle replay stopped at source event " +
                                               std::to_string(source_cursor_bar) + ": " + text);
    }
    if (CandleReplayDiagnostics* diagnostics = step_->context().diagnostics) {
        diagnostics->next_candle_aborted("navigation_error_at_source_cursor_" + std::to_string(source_cursor_bar));
    }
    sync_controls();
    try {
        step_->publisher().publish();
        force_final_publication();
    } catch (const std::exception& failure) {
        navigation_logger()->warn("Candle replay refresh after a failed request failed: {}", failure.what());
    } catch (...) {
        navigation_logger()->warn("Candle replay refresh after a failed request failed");
    }
}

bool CandleReplayNavigation::cancel(std::string_view reason, bool publish_current) {
    if (!active()) {
        return false;
    }
    const bool cancelled = coordinator_->cancel(reason);
    if (cancelled) {
        navigation_logger()->info("Candle replay request cancelled reason={} coordinator={} event_profile={}", reason,
                                  coordinator_->snapshot().dump(), step_->event_profile_json().dump());
        if (publish_current && !step_->context().tick_replay) {
            step_->publisher().publish();
        }
    }
    sync_controls();
    return cancelled;
}

void CandleReplayNavigation::clear_queue() {
    if (hooks_.clear_navigation_scheduler_queue) {
        hooks_.clear_navigation_scheduler_queue();
    }
    cancel("navigation queue cleared");
    if (hooks_.cancel_tick_next_bar) {
        hooks_.cancel_tick_next_bar();
    }
}

ReplayWorkResult CandleReplayNavigation::execute_fast_boundary_next_candle() {
    if (active()) {
        ReplayWorkResult nothing;
        nothing.processed = false;
        return nothing;
    }
    if (step_->workspace().invalidate_indicators_keep_incremental) {
        step_->workspace().invalidate_indicators_keep_incremental();
    }
    step_->reset_event_profile();
    const auto started_at = steady_replay_clock().now();
    const std::size_t starting = step_->source_cursor_bar();
    const std::size_t target = step_->next_selected_timeframe_source_cursor_bar();
    const auto result = step_->step_to_source_cursor(target, true, false);
    if (!result.processed) {
        sync_controls();
        return result;
    }
    publish_fast_boundary(starting, target, result, started_at);
    return result;
}

void CandleReplayNavigation::publish_fast_boundary(std::size_t starting, std::size_t target,
                                                   const ReplayWorkResult& result,
                                                   std::chrono::nanoseconds started_at) {
    step_->publisher().publish();
    step_->apply_deferred_trade_ui();
    force_final_publication();
    const std::size_t final_cursor = step_->source_cursor_bar();
    const double duration_ms = static_cast<double>((steady_replay_clock().now() - started_at).count()) / 1e6;
    core::Json summary = core::Json::object();
    summary["mode"] = "fast_boundary";
    summary["starting_source_cursor_bar"] = starting;
    summary["target_source_cursor_bar"] = target;
    summary["final_source_cursor_bar"] = final_cursor;
    summary["transitions_processed"] = final_cursor > starting ? final_cursor - starting : 0;
    summary["terminal_event"] = result.terminal_event;
    summary["end_of_stream"] = result.end_of_stream;
    summary["duration_ms"] = duration_ms;
    summary["event_profile"] = step_->event_profile_json();
    last_fast_boundary_summary_ = std::move(summary);
    navigation_logger()->info(
        "Fast candle boundary request complete target={} final={} transitions={} duration_ms={:.3f} event_profile={}",
        target, final_cursor, final_cursor > starting ? final_cursor - starting : 0, duration_ms,
        step_->event_profile_json().dump());
    sync_controls();
}

}  // namespace tav::replay
