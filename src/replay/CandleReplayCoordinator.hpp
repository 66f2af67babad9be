// replay/CandleReplayCoordinator.hpp
//
// Runs one Next Candle request — up to tens of thousands of source events —
// on the GUI thread without freezing it: events are committed in bounded
// chunks (an event budget and a wall-time budget, checked after each event),
// each chunk is reached through a short scheduled callback so input and
// painting run in between, and the request ends early on a terminal trade
// event. Every continuation carries the generation it was scheduled under;
// one that outlived its request, or arrives while a chunk runs, does nothing.
// The context token and the cursor the coordinator last produced are checked
// before every chunk and after every event, so a request whose replay context
// changed underneath it (timeframe, symbol, mode, window, source, or a cursor
// moved by someone else) is cancelled instead of running on stale state.
//
// The coordinator knows nothing of markets, trading, projection or charts:
// all of it comes in as callbacks. There is never a queue: a second request
// while one runs is dropped. GUI thread only; nothing is locked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Json.hpp"
#include "replay/ReplayClock.hpp"
#include "replay/ReplayWorkResult.hpp"

namespace tav::replay {

enum class CandleReplayRequestState { IDLE, RUNNING, COMPLETED, CANCELLED, FAILED };

//! "IDLE", "RUNNING", "COMPLETED", "CANCELLED" or "FAILED".
[[nodiscard]] std::string_view candle_replay_request_state_text(CandleReplayRequestState state) noexcept;

//! A comparable snapshot of the replay context; the shell decides what goes in.
struct ReplayContextToken {
    std::vector<std::string> texts;
    std::vector<std::uint64_t> numbers;
    bool operator==(const ReplayContextToken&) const = default;
};

struct CandleReplayRequest {
    std::uint64_t generation = 0;
    std::size_t target_source_cursor_bar = 0;
    std::size_t starting_source_cursor_bar = 0;
    ReplayContextToken context_token;
    double started_at = 0.0;  //!< seconds of the coordinator's clock
};

struct CandleReplayCompletion {
    std::uint64_t generation = 0;
    CandleReplayRequestState state = CandleReplayRequestState::IDLE;
    std::size_t starting_source_cursor_bar = 0;
    std::size_t final_source_cursor_bar = 0;
    std::size_t target_source_cursor_bar = 0;
    std::size_t transitions_processed = 0;
    bool terminal_event = false;
    bool end_of_stream = false;
    std::string reason;
    double duration_ms = 0.0;
    bool operator==(const CandleReplayCompletion&) const = default;
};

struct CandleReplayCoordinatorMetrics {
    std::int64_t requests_started = 0;
    std::int64_t requests_completed = 0;
    std::int64_t requests_cancelled = 0;
    std::int64_t requests_failed = 0;
    std::int64_t duplicate_requests_ignored = 0;
    std::int64_t stale_callbacks_rejected = 0;
    std::int64_t reentrant_callbacks_rejected = 0;
    std::int64_t chunks_executed = 0;
    std::int64_t event_loop_yields = 0;
    std::int64_t transitions_processed = 0;
    double maximum_chunk_duration_ms = 0.0;
    std::int64_t maximum_transitions_per_chunk = 0;
    std::int64_t maximum_request_queue_depth = 0;
    double last_request_duration_ms = 0.0;
    std::int64_t cancellation_count = 0;
    double maximum_cancellation_latency_ms = 0.0;
    double cpu_seconds = 0.0;
};

struct CandleReplayCoordinatorCallbacks {
    //! Required: commits exactly one source event.
    std::function<ReplayWorkResult()> process_one;
    //! Required: the current source cursor.
    std::function<std::size_t()> current_source_cursor_bar;
    //! Required: a value that changes whenever the replay context changes.
    std::function<const ReplayContextToken&()> context_token;
    //! Required: publishes a completed request.
    std::function<void(const CandleReplayCompletion&)> publish_final;
    //! Required: runs a callback later on the GUI thread (the shell's short timer).
    std::function<void(std::function<void()>)> schedule;
    //! Optional: told after every state change.
    std::function<void()> state_changed;
    //! Optional: (error, request generation, source cursor); default logs the error.
    std::function<void(std::exception_ptr, std::uint64_t, std::size_t)> error_handler;
};

struct CandleReplayCoordinatorOptions {
    double chunk_budget_ms = 10.0;        //!< raised to at least 1.0
    std::int64_t max_events_per_chunk = 32;  //!< raised to at least 1
    ReplayClock* clock = nullptr;         //!< default: the steady clock
    ReplayClock* cpu_clock = nullptr;     //!< default: process CPU time
};

class CandleReplayCoordinator {
public:
    //! Throws core::ValueError when a required callback is empty.
    explicit CandleReplayCoordinator(CandleReplayCoordinatorCallbacks callbacks,
                                     CandleReplayCoordinatorOptions options = {});
    CandleReplayCoordinator(const CandleReplayCoordinator&) = delete;
    CandleReplayCoordinator& operator=(const CandleReplayCoordinator&) = delete;

    //! True when accepted (also when it completed at once); false while one runs.
    bool start(std::size_t target_source_cursor_bar);
    //! True when it cancelled a running request; always invalidates stale continuations.
    bool cancel(std::string_view reason = "cancelled");

    [[nodiscard]] bool is_active() const noexcept {
        return state_ == CandleReplayRequestState::RUNNING && request_.has_value();
    }
    [[nodiscard]] int queue_depth() const noexcept { return is_active() ? 1 : 0; }
    [[nodiscard]] CandleReplayRequestState state() const noexcept { return state_; }
    [[nodiscard]] std::uint64_t generation() const noexcept { return generation_; }
    [[nodiscard]] const CandleReplayCoordinatorMetrics& metrics() const noexcept { return metrics_; }
    [[nodiscard]] const std::optional<CandleReplayCompletion>& last_completion() const noexcept {
        return last_completion_;
    }
    [[nodiscard]] const std::optional<CandleReplayRequest>& current_request() const noexcept { return request_; }
    [[nodiscard]] double chunk_budget_ms() const noexcept { return chunk_budget_ms_; }
    [[nodiscard]] std::int64_t max_events_per_chunk() const noexcept { return max_events_per_chunk_; }
    //! The metrics by name plus state, generation, active, queue_depth, the budgets and the cursors.
    [[nodiscard]] core::Json snapshot() const;
    void reset_metrics() noexcept;

private:
    void schedule_chunk(std::uint64_t generation);
    void run_chunk(std::uint64_t generation);
    void finish(CandleReplayRequestState state, std::string reason, bool terminal_event, bool end_of_stream,
                bool publish);
    [[nodiscard]] bool context_current();
    [[nodiscard]] double now_seconds() const { return static_cast<double>(clock_->now().count()) / 1e9; }
    void notify() const;
    void report(std::exception_ptr error, std::uint64_t generation, std::size_t cursor) const;

    CandleReplayCoordinatorCallbacks callbacks_;
    double chunk_budget_ms_;
    std::int64_t max_events_per_chunk_;
    ReplayClock* clock_;
    ReplayClock* cpu_clock_;
    CandleReplayRequestState state_ = CandleReplayRequestState::IDLE;
    std::uint64_t generation_ = 0;
    CandleReplayCoordinatorMetrics metrics_;
    std::optional<CandleReplayCompletion> last_completion_;
    std::optional<CandleReplayRequest> request_;
    std::optional<std::size_t> expected_cursor_;
    bool chunk_running_ = false;
    // Scheduled continuations hold a weak reference, so one that fires after the
    // coordinator is gone does nothing.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

//! "Candle replay atomic step must advance exactly one M1 event: request=... before=... after=...".
[[nodiscard]] std::string candle_replay_atomic_step_message(std::uint64_t generation, std::size_t before,
                                                            std::size_t after);

}  // namespace tav::replay
