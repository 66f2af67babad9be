// replay/CandleReplayCoordinator.cpp
#include "replay/CandleReplayCoordinator.hpp"

#include <algorithm>

#include "core/Errors.hpp"
#include "core/Log.hpp"

namespace tav::replay {

namespace {

std::string error_text(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        return failure.what();
    } catch (...) {
        return "unknown error";
    }
}

}  // namespace

std::string_view candle_replay_request_state_text(CandleReplayRequestState state) noexcept {
    switch (state) {
        case CandleReplayRequestState::IDLE:
            return "IDLE";
        case CandleReplayRequestState::RUNNING:
            return "RUNNING";
        case CandleReplayRequestState::COMPLETED:
            return "COMPLETED";
        case CandleReplayRequestState::CANCELLED:
            return "CANCELLED";
        case CandleReplayRequestState::FAILED:
            return "FAILED";
    }
    return "IDLE";
}

std::string candle_replay_atomic_step_message(std::uint64_t generation, std::size_t before, std::size_t after) {
    return "Candle replay atomic step must advance exactly one M1 event: request=" + std::to_string(generation) +
           " before=" + std::to_string(before) + " after=" + std::to_string(after);
}

CandleReplayCoordinator::CandleReplayCoordinator(CandleReplayCoordinatorCallbacks callbacks,
                                                 CandleReplayCoordinatorOptions options)
    : callbacks_(std::move(callbacks)),
      chunk_budget_ms_(std::max(1.0, options.chunk_budget_ms)),
      max_events_per_chunk_(std::max<std::int64_t>(1, options.max_events_per_chunk)),
      clock_(options.clock != nullptr ? options.clock : &steady_replay_clock()),
      cpu_clock_(options.cpu_clock != nullptr ? options.cpu_clock : &process_cpu_replay_clock()) {
    if (!callbacks_.process_one || !callbacks_.current_source_cursor_bar || !callbacks_.context_token ||
        !callbacks_.publish_final || !callbacks_.schedule) {
        throw core::ValueError(
            "CandleReplayCoordinator needs process_one, current_source_cursor_bar, context_token, publish_final and "
            "schedule");
    }
}

void CandleReplayCoordinator::notify() const {
    if (callbacks_.state_changed) {
        callbacks_.state_changed();
    }
}

void CandleReplayCoordinator::report(std::exception_ptr error, std::uint64_t generation, std::size_t cursor) const {
    if (callbacks_.error_handler) {
        callbacks_.error_handler(std::move(error), generation, cursor);
        return;
    }
    core::get_logger("replay.candle_navigation")
        ->error("Candle replay request failed request_id={} source_cursor_bar={}: {}", generation, cursor,
                error_text(error));
}

bool CandleReplayCoordinator::context_current() {
    return callbacks_.context_token() == request_->context_token &&
           (!expected_cursor_ || callbacks_.current_source_cursor_bar() == *expected_cursor_);
}

bool CandleReplayCoordinator::start(std::size_t target_source_cursor_bar) {
    if (is_active()) {
        metrics_.duplicate_requests_ignored += 1;
        metrics_.maximum_request_queue_depth = std::max<std::int64_t>(metrics_.maximum_request_queue_depth,
                                                                      queue_depth());
        return false;
    }
    const std::size_t cursor = callbacks_.current_source_cursor_bar();
    const std::size_t target = std::max(target_source_cursor_bar, cursor);
    generation_ += 1;
    CandleReplayRequest request;
    request.generation = generation_;
    request.target_source_cursor_bar = target;
    request.starting_source_cursor_bar = cursor;
    request.context_token = callbacks_.context_token();
    request.started_at = now_seconds();
    request_ = std::move(request);
    expected_cursor_ = cursor;
    state_ = CandleReplayRequestState::RUNNING;
    metrics_.requests_started += 1;
    metrics_.maximum_request_queue_depth = std::max<std::int64_t>(metrics_.maximum_request_queue_depth, queue_depth());
    notify();
    if (target <= cursor) {
        finish(CandleReplayRequestState::COMPLETED, "target already reached", false, true, true);
        return true;
    }
    schedule_chunk(generation_);
    return true;
}

void CandleReplayCoordinator::schedule_chunk(std::uint64_t generation) {
    std::weak_ptr<int> alive = alive_;
    callbacks_.schedule([this, alive, generation] {
        if (alive.lock()) {
            run_chunk(generation);
        }
    });
}

void CandleReplayCoordinator::run_chunk(std::uint64_t generation) {
    if (!request_ || !is_active() || generation != generation_ || generation != request_->generation) {
        metrics_.stale_callbacks_rejected += 1;
        return;
    }
    if (chunk_running_) {
        metrics_.reentrant_callbacks_rejected += 1;
        return;
    }
    if (!context_current()) {
        generation_ += 1;
        finish(CandleReplayRequestState::CANCELLED, "replay context changed", false, false, false);
        return;
    }
    const auto wall_start = clock_->now();
    const auto cpu_start = cpu_clock_->now();
    chunk_running_ = true;
    const std::size_t target = request_->target_source_cursor_bar;
    const std::uint64_t request_generation = request_->generation;
    std::int64_t events = 0;
    bool terminal = false;
    bool end_of_stream = false;
    bool context_lost = false;
    std::exception_ptr failure;
    try {
        while (events < max_events_per_chunk_) {
            const std::size_t before = callbacks_.current_source_cursor_bar();
            if (before >= target) {
                break;
            }
            const ReplayWorkResult result = callbacks_.process_one();
            const std::size_t after = callbacks_.current_source_cursor_bar();
            if (after != before + 1) {
                throw core::RuntimeError(candle_replay_atomic_step_message(request_generation, before, after));
            }
            expected_cursor_ = after;
            events += 1;
            metrics_.transitions_processed += 1;
            terminal = result.terminal_event;
            end_of_stream = result.end_of_stream;
            if (terminal || end_of_stream || after >= target) {
                break;
            }
            if (!context_current()) {
                context_lost = true;
                break;
            }
            if (static_cast<double>((clock_->now() - wall_start).count()) / 1e6 >= chunk_budget_ms_) {
                break;
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    chunk_running_ = false;
    metrics_.cpu_seconds += std::max(0.0, static_cast<double>((cpu_clock_->now() - cpu_start).count()) / 1e9);

    if (failure) {
        std::size_t cursor = expected_cursor_.value_or(0);
        try {
            cursor = callbacks_.current_source_cursor_bar();
        } catch (...) {
        }
        generation_ += 1;
        finish(CandleReplayRequestState::FAILED, error_text(failure), false, false, false);
        report(failure, request_generation, cursor);
        return;
    }
    if (context_lost) {
        generation_ += 1;
        finish(CandleReplayRequestState::CANCELLED, "replay context changed during chunk", false, false, false);
        return;
    }
    const double chunk_ms = static_cast<double>((clock_->now() - wall_start).count()) / 1e6;
    metrics_.chunks_executed += 1;
    metrics_.maximum_chunk_duration_ms = std::max(metrics_.maximum_chunk_duration_ms, chunk_ms);
    metrics_.maximum_transitions_per_chunk = std::max(metrics_.maximum_transitions_per_chunk, events);
    const bool reached = callbacks_.current_source_cursor_bar() >= target;
    if (terminal || end_of_stream || reached) {
        const char* reason = terminal ? "terminal market event" : end_of_stream ? "end of stream" : "target boundary reached";
        finish(CandleReplayRequestState::COMPLETED, reason, terminal, end_of_stream, true);
        return;
    }
    metrics_.event_loop_yields += 1;
    schedule_chunk(request_generation);
}

void CandleReplayCoordinator::finish(CandleReplayRequestState state, std::string reason, bool terminal_event,
                                     bool end_of_stream, bool publish) {
    if (!request_) {
        return;
    }
    const CandleReplayRequest request = std::move(*request_);
    std::size_t cursor = expected_cursor_.value_or(request.starting_source_cursor_bar);
    try {
        cursor = callbacks_.current_source_cursor_bar();
    } catch (...) {
    }
    CandleReplayCompletion completion;
    completion.generation = request.generation;
    completion.state = state;
    completion.starting_source_cursor_bar = request.starting_source_cursor_bar;
    completion.final_source_cursor_bar = cursor;
    completion.target_source_cursor_bar = request.target_source_cursor_bar;
    completion.transitions_processed =
        cursor > request.starting_source_cursor_bar ? cursor - request.starting_source_cursor_bar : 0;
    completion.terminal_event = terminal_event;
    completion.end_of_stream = end_of_stream;
    completion.reason = std::move(reason);
    completion.duration_ms = std::max(0.0, (now_seconds() - request.started_at) * 1000.0);
    last_completion_ = completion;
    metrics_.last_request_duration_ms = completion.duration_ms;
    switch (state) {
        case CandleReplayRequestState::COMPLETED:
            metrics_.requests_completed += 1;
            break;
        case CandleReplayRequestState::CANCELLED:
            metrics_.requests_cancelled += 1;
            break;
        case CandleReplayRequestState::FAILED:
            metrics_.requests_failed += 1;
            break;
        default:
            break;
    }
    state_ = state;
    request_.reset();
    expected_cursor_.reset();
    if (publish && state == CandleReplayRequestState::COMPLETED) {
        try {
            callbacks_.publish_final(completion);
        } catch (...) {
            const auto error = std::current_exception();
            state_ = CandleReplayRequestState::FAILED;
            last_completion_->state = CandleReplayRequestState::FAILED;
            last_completion_->reason = "final publication failed: " + error_text(error);
            metrics_.requests_completed = std::max<std::int64_t>(0, metrics_.requests_completed - 1);
            metrics_.requests_failed += 1;
            report(error, completion.generation, completion.final_source_cursor_bar);
        }
    }
    notify();
}

bool CandleReplayCoordinator::cancel(std::string_view reason) {
    if (!is_active()) {
        generation_ += 1;
        return false;
    }
    const auto started = clock_->now();
    generation_ += 1;
    metrics_.cancellation_count += 1;
    finish(CandleReplayRequestState::CANCELLED, std::string(reason), false, false, false);
    metrics_.maximum_cancellation_latency_ms = std::max(
        metrics_.maximum_cancellation_latency_ms, static_cast<double>((clock_->now() - started).count()) / 1e6);
    return true;
}

void CandleReplayCoordinator::reset_metrics() noexcept {
    metrics_ = CandleReplayCoordinatorMetrics{};
    last_completion_.reset();
}

core::Json CandleReplayCoordinator::snapshot() const {
    const auto& m = metrics_;
    core::Json out = core::Json::object();
    out["requests_started"] = m.requests_started;
    out["requests_completed"] = m.requests_completed;
    out["requests_cancelled"] = m.requests_cancelled;
    out["requests_failed"] = m.requests_failed;
    out["duplicate_requests_ignored"] = m.duplicate_requests_ignored;
    out["stale_callbacks_rejected"] = m.stale_callbacks_rejected;
    out["reentrant_callbacks_rejected"] = m.reentrant_callbacks_rejected;
    out["chunks_executed"] = m.chunks_executed;
    out["event_loop_yields"] = m.event_loop_yields;
    out["transitions_processed"] = m.transitions_processed;
    out["maximum_chunk_duration_ms"] = m.maximum_chunk_duration_ms;
    out["maximum_transitions_per_chunk"] = m.maximum_transitions_per_chunk;
    out["maximum_request_queue_depth"] = m.maximum_request_queue_depth;
    out["last_request_duration_ms"] = m.last_request_duration_ms;
    out["cancellation_count"] = m.cancellation_count;
    out["maximum_cancellation_latency_ms"] = m.maximum_cancellation_latency_ms;
    out["cpu_seconds"] = m.cpu_seconds;
    out["state"] = std::string(candle_replay_request_state_text(state_));
    out["generation"] = generation_;
    out["active"] = is_active();
    out["queue_depth"] = queue_depth();
    out["chunk_budget_ms"] = chunk_budget_ms_;
    out["max_events_per_chunk"] = max_events_per_chunk_;
    out["expected_source_cursor_bar"] = expected_cursor_ ? core::Json(*expected_cursor_) : core::Json(nullptr);
    out["target_source_cursor_bar"] = request_ ? core::Json(request_->target_source_cursor_bar) : core::Json(nullptr);
    return out;
}

}  // namespace tav::replay
