// replay/ReplayNavigationScheduler.cpp
#include "replay/ReplayNavigationScheduler.hpp"

#include <algorithm>
#include <exception>

#include "core/Log.hpp"

namespace tav::replay {

namespace {

void run(const std::function<void()>& operation) {
    if (operation) {
        operation();
    }
}

}  // namespace

ReplayNavigationScheduler::ReplayNavigationScheduler(ReplayNavigationOperations operations,
                                                     std::unique_ptr<ReplayTimer> timer,
                                                     ReplayNavigationSchedulerOptions options, ReplayClock* clock)
    : operations_(std::move(operations)),
      timer_(std::move(timer)),
      clock_(clock != nullptr ? clock : &steady_replay_clock()),
      interval_ms_(std::max(1, options.interval_ms)),
      frame_budget_ratio_(std::clamp(options.frame_budget_ratio, 0.1, 1.0)),
      min_cycle_budget_ms_(std::max(0.25, options.min_cycle_budget_ms)) {
    if (options.max_steps_per_drain) {
        max_steps_ = std::max<std::int64_t>(1, *options.max_steps_per_drain);
    }
    timer_->set_timeout_handler([this] { on_timer_fired(); });
}

ReplayNavigationScheduler::~ReplayNavigationScheduler() {
    timer_->stop();
    timer_->set_timeout_handler({});
}

std::int64_t ReplayNavigationScheduler::pending_count() const noexcept {
    return static_cast<std::int64_t>(steps_.size()) + (absolute_ != ReplayNavigationAbsolute::NONE ? 1 : 0);
}

double ReplayNavigationScheduler::cycle_budget_ms() const noexcept {
    return std::max(min_cycle_budget_ms_, static_cast<double>(interval_ms_) * frame_budget_ratio_);
}

void ReplayNavigationScheduler::request_step(int direction) {
    steps_.push_back(direction > 0 ? 1 : -1);
    absolute_ = ReplayNavigationAbsolute::NONE;
    accepted();
}

void ReplayNavigationScheduler::request_absolute(ReplayNavigationAbsolute absolute) {
    steps_.clear();
    absolute_ = absolute;
    accepted();
}

void ReplayNavigationScheduler::accepted() {
    ++stats_.requested;
    sample_depth();
    if (!timer_->is_active()) {
        arm();
    }
}

void ReplayNavigationScheduler::clear() {
    steps_.clear();
    absolute_ = ReplayNavigationAbsolute::NONE;
    timer_->stop();
}

void ReplayNavigationScheduler::sample_depth() noexcept {
    const std::int64_t depth = pending_count();
    stats_.max_queue_depth = std::max(stats_.max_queue_depth, depth);
    ++stats_.queue_depth_samples;
    stats_.queue_depth_total += depth;
}

void ReplayNavigationScheduler::arm() { timer_->start(interval_ms_); }

void ReplayNavigationScheduler::drain() {
    const auto started = clock_->now();
    const auto elapsed_ms = [&] { return static_cast<double>((clock_->now() - started).count()) / 1e6; };
    std::int64_t steps_run = 0;

    // Whatever an operation throws, the cycle is accounted for and what is
    // still queued runs one interval later.
    struct CycleEnd {
        ReplayNavigationScheduler& self;
        std::int64_t& steps_run;
        const decltype(elapsed_ms)& elapsed;
        ~CycleEnd() {
            auto& stats = self.stats_;
            ++stats.drain_cycles;
            stats.last_steps_per_cycle = steps_run;
            stats.max_steps_per_cycle = std::max(stats.max_steps_per_cycle, steps_run);
            stats.last_cycle_elapsed_ms = elapsed();
            stats.average_step_ms = self.estimate_ms_;
            if (self.pending_count() > 0) {
                self.sample_depth();
                if (!self.timer_->is_active()) {
                    self.arm();
                }
            }
        }
    } cycle_end{*this, steps_run, elapsed_ms};

    if (absolute_ != ReplayNavigationAbsolute::NONE) {
        const auto absolute = absolute_;
        absolute_ = ReplayNavigationAbsolute::NONE;
        ++stats_.executed;
        run(absolute == ReplayNavigationAbsolute::HOME ? operations_.home : operations_.end);
        return;
    }

    const double budget_ms = cycle_budget_ms();
    while (!steps_.empty()) {
        if (!max_steps_) {
            if (steps_run > 0 && elapsed_ms() + estimate_ms_ > budget_ms) {
                break;
            }
        } else if (steps_run >= *max_steps_) {
            break;
        }
        const int direction = steps_.front();
        steps_.pop_front();
        const auto step_started = clock_->now();
        ++stats_.executed;
        ++steps_run;
        try {
            run(direction > 0 ? operations_.next_step : operations_.previous_step);
        } catch (...) {
            const double duration = static_cast<double>((clock_->now() - step_started).count()) / 1e6;
            estimate_ms_ = std::max(0.001, 0.8 * estimate_ms_ + 0.2 * duration);
            throw;
        }
        const double duration = static_cast<double>((clock_->now() - step_started).count()) / 1e6;
        estimate_ms_ = std::max(0.001, 0.8 * estimate_ms_ + 0.2 * duration);
    }
}

void ReplayNavigationScheduler::on_timer_fired() noexcept {
    try {
        drain();
    } catch (const std::exception& error) {
        core::get_logger("replay.navigation_scheduler")->error("Replay navigation step failed: {}", error.what());
    } catch (...) {
        core::get_logger("replay.navigation_scheduler")->error("Replay navigation step failed");
    }
}

}  // namespace tav::replay
