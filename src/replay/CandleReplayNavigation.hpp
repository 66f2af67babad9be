// replay/CandleReplayNavigation.hpp
//
// The shell side of Next Candle in candle replay: the one coordinator of the
// process (made on first use) wired to the candle step, its context token,
// the publication of a completed request, the handling of a failed one, the
// cancellation and queue-clearing commands, and the synchronous variant that
// runs a whole request in one call.
//
// A failed request keeps the events it committed before the error — trades
// may have closed on them — while the chart still shows the state before the
// request, since its events publish nothing. So after the error is reported,
// one best-effort forced refresh publishes the true state (itself guarded: a
// second failure is only logged) and is counted with the playback
// coordinator.
//
// GUI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "core/Json.hpp"
#include "replay/CandleReplayCoordinator.hpp"
#include "replay/CandleReplayStep.hpp"

namespace tav::replay {

inline constexpr int CANDLE_REPLAY_CONTINUATION_DELAY_MS = 1;
inline constexpr double CANDLE_REPLAY_CHUNK_BUDGET_MS = 12.0;
inline constexpr std::int64_t CANDLE_REPLAY_MAX_EVENTS_PER_CHUNK = 16;

//! Runs a callback later on the GUI thread (the shell gives a 1 ms single-shot timer).
using CandleReplaySchedule = std::function<void(std::function<void()>)>;

struct CandleReplayNavigationHooks {
    //! Empties the navigation scheduler's queue.
    std::function<void()> clear_navigation_scheduler_queue;
    //! Cancels a running tick-mode next-bar request and applies what it processed.
    std::function<void()> cancel_tick_next_bar;
};

class CandleReplayNavigation {
public:
    //! `step` must outlive the navigation. The options default to the shell's
    //! chunk budget (12 ms) and event budget (16).
    CandleReplayNavigation(CandleReplayStep& step, CandleReplaySchedule schedule,
                           CandleReplayNavigationHooks hooks = {},
                           std::optional<CandleReplayCoordinatorOptions> options = std::nullopt);

    //! The coordinator, created on the first call.
    CandleReplayCoordinator& coordinator();
    [[nodiscard]] bool active() const noexcept { return coordinator_ && coordinator_->is_active(); }

    //! The request sequence after the command boundary's checks (playback already
    //! interrupted): indicator invalidation keeping incremental state, a fresh
    //! event profile, then a request to the next candle of the selected timeframe.
    //! False when a request is already running.
    bool request_next_candle();
    //! Cancels a running request; with `publish_current` (outside tick replay) the
    //! projection is published as it stands. Deferred trade-UI work is not applied.
    bool cancel(std::string_view reason, bool publish_current = false);
    //! Abandons every pending navigation (scheduler queue, candle request, tick next bar).
    void clear_queue();

    //! A whole Next Candle request in one call; nothing while a coordinated one runs.
    ReplayWorkResult execute_fast_boundary_next_candle();
    [[nodiscard]] const core::Json& last_fast_boundary_execution_summary() const noexcept {
        return last_fast_boundary_summary_;
    }

    //! (mode, timeframe, symbol, market; context object, window object, source serial,
    //! length, first and last time).
    const ReplayContextToken& context_token();

    void publish_completed(const CandleReplayCompletion& completion);
    void handle_error(std::exception_ptr error, std::uint64_t generation, std::size_t source_cursor_bar);

private:
    void publish_fast_boundary(std::size_t starting, std::size_t target, const ReplayWorkResult& result,
                               std::chrono::nanoseconds started_at);
    bool force_final_publication();
    void sync_controls() const;

    CandleReplayStep* step_;
    CandleReplaySchedule schedule_;
    CandleReplayNavigationHooks hooks_;
    CandleReplayCoordinatorOptions options_;
    std::unique_ptr<CandleReplayCoordinator> coordinator_;
    ReplayContextToken token_;
    core::Json last_fast_boundary_summary_ = core::Json::object();
};

}  // namespace tav::replay
