// replay/ReplayNavigationScheduler.hpp
//
// Queues discrete navigation requests (next step, previous step, home, end)
// and runs them later, in request order, in drain cycles that fit a frame
// budget: requests that arrive faster than they run never block the caller,
// and the steps of one cycle are painted once. Home and End are absolute: the
// newest one replaces everything queued before it, and a step queued after
// one cancels it.
//
// A request arms the timer only when it is not armed already, so the first
// drain comes one interval after the first request of a burst, not after the
// last. A budgeted cycle always runs at least one step, then stops before a
// step whose estimated duration (an exponentially weighted mean) would carry
// it past the budget.
//
// The timer and the clock are ports: the application drives the scheduler
// with a Qt single-shot timer (ui/QtReplayNavigationScheduler), tests fire a
// fake one by hand. GUI thread only; operations may queue new requests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "replay/ReplayClock.hpp"
#include "replay/ReplayTimer.hpp"

namespace tav::replay {

struct ReplayNavigationSchedulerStats {
    std::int64_t requested = 0;  //!< requests accepted
    std::int64_t executed = 0;   //!< operations run
    std::int64_t max_queue_depth = 0;
    std::int64_t queue_depth_samples = 0;
    std::int64_t queue_depth_total = 0;
    std::int64_t drain_cycles = 0;
    std::int64_t max_steps_per_cycle = 0;
    std::int64_t last_steps_per_cycle = 0;
    double last_cycle_elapsed_ms = 0.0;
    double average_step_ms = 0.0;  //!< the current step estimate after the last cycle

    //! Total over samples; 0.0 without samples.
    [[nodiscard]] double average_queue_depth() const noexcept {
        return queue_depth_samples == 0 ? 0.0
                                        : static_cast<double>(queue_depth_total) /
                                              static_cast<double>(queue_depth_samples);
    }
};

//! The four operations a drain runs; each may be empty (then it does nothing).
struct ReplayNavigationOperations {
    std::function<void()> next_step;
    std::function<void()> previous_step;
    std::function<void()> home;
    std::function<void()> end;
};

struct ReplayNavigationSchedulerOptions {
    //! Steps per drain; none for budgeted drains. Raised to at least 1.
    std::optional<std::int64_t> max_steps_per_drain;
    int interval_ms = 16;              //!< raised to at least 1
    double frame_budget_ratio = 0.75;  //!< clamped to 0.1..1.0
    double min_cycle_budget_ms = 2.0;  //!< raised to at least 0.25
};

enum class ReplayNavigationAbsolute { NONE, HOME, END };

class ReplayNavigationScheduler {
public:
    static constexpr double INITIAL_STEP_ESTIMATE_MS = 0.05;

    //! Takes the timer over and binds its firing; `clock` defaults to the steady clock.
    ReplayNavigationScheduler(ReplayNavigationOperations operations, std::unique_ptr<ReplayTimer> timer,
                              ReplayNavigationSchedulerOptions options = {}, ReplayClock* clock = nullptr);
    ~ReplayNavigationScheduler();
    ReplayNavigationScheduler(const ReplayNavigationScheduler&) = delete;
    ReplayNavigationScheduler& operator=(const ReplayNavigationScheduler&) = delete;

    //! Queued steps, plus one when an absolute request is pending.
    [[nodiscard]] std::int64_t pending_count() const noexcept;
    [[nodiscard]] std::size_t queued_steps() const noexcept { return steps_.size(); }
    [[nodiscard]] ReplayNavigationAbsolute pending_absolute() const noexcept { return absolute_; }
    [[nodiscard]] const ReplayNavigationSchedulerStats& stats() const noexcept { return stats_; }
    [[nodiscard]] double step_estimate_ms() const noexcept { return estimate_ms_; }
    [[nodiscard]] int interval_ms() const noexcept { return interval_ms_; }
    [[nodiscard]] double frame_budget_ratio() const noexcept { return frame_budget_ratio_; }
    [[nodiscard]] double min_cycle_budget_ms() const noexcept { return min_cycle_budget_ms_; }
    [[nodiscard]] const std::optional<std::int64_t>& max_steps_per_drain() const noexcept { return max_steps_; }
    //! The larger of the minimum cycle budget and interval times ratio.
    [[nodiscard]] double cycle_budget_ms() const noexcept;
    [[nodiscard]] ReplayTimer& timer() noexcept { return *timer_; }

    void request_next() { request_step(1); }
    void request_previous() { request_step(-1); }
    //! +1 for a positive direction, otherwise -1.
    void request_step(int direction);
    void request_home() { request_absolute(ReplayNavigationAbsolute::HOME); }
    void request_end() { request_absolute(ReplayNavigationAbsolute::END); }
    //! Drops every queued step and the absolute request and stops the timer.
    void clear();

    //! One drain cycle, as the timer runs it. Errors of operations propagate;
    //! whatever is still queued stays queued and the timer is re-armed.
    void drain();

private:
    void request_absolute(ReplayNavigationAbsolute absolute);
    void accepted();
    void sample_depth() noexcept;
    void arm();
    void on_timer_fired() noexcept;

    ReplayNavigationOperations operations_;
    std::unique_ptr<ReplayTimer> timer_;
    ReplayClock* clock_;
    std::optional<std::int64_t> max_steps_;
    int interval_ms_;
    double frame_budget_ratio_;
    double min_cycle_budget_ms_;
    double estimate_ms_ = INITIAL_STEP_ESTIMATE_MS;
    std::deque<int> steps_;
    ReplayNavigationAbsolute absolute_ = ReplayNavigationAbsolute::NONE;
    ReplayNavigationSchedulerStats stats_;
};

}  // namespace tav::replay
