// PlaybackFakes.hpp
//
// Hand-driven stand-ins for the coordinator's ports: a clock that moves only
// when told, a timer that fires only when the test fires it, and an executor
// that records every call and can move the clock per unit.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "replay/ReplayClock.hpp"
#include "replay/ReplayPlaybackCoordinator.hpp"
#include "replay/ReplayTimer.hpp"
#include "replay/ReplayUnitExecutor.hpp"

namespace tav::replay::testing {

class FakeClock final : public ReplayClock {
public:
    std::chrono::nanoseconds now() override {
        ++reads;
        return now_;
    }
    void advance_ms(double ms) { now_ += std::chrono::nanoseconds{static_cast<std::int64_t>(ms * 1e6)}; }

    std::int64_t reads = 0;

private:
    std::chrono::nanoseconds now_{std::chrono::seconds{1000}};
};

class FakeMemory final : public MemorySampler {
public:
    std::int64_t sample_bytes() override {
        if (fail) {
            throw std::runtime_error("no memory reading");
        }
        return bytes;
    }
    std::int64_t bytes = 4096;
    bool fail = false;
};

class FakeTimer final : public ReplayTimer {
public:
    void set_timeout_handler(std::function<void()> handler) override { handler_ = std::move(handler); }
    void start(int interval_ms) override {
        active_ = true;
        interval_ = interval_ms;
        starts.push_back(interval_ms);
    }
    void stop() override { active_ = false; }
    [[nodiscard]] bool is_active() const override { return active_; }

    //! Delivers the armed firing, as the event loop would.
    void fire() {
        active_ = false;
        if (handler_) {
            handler_();
        }
    }
    //! Takes the armed firing without running the handler (the test runs the slice itself).
    void consume() { active_ = false; }
    [[nodiscard]] std::optional<int> armed_ms() const { return active_ ? std::optional<int>(interval_) : std::nullopt; }

    std::vector<int> starts;

private:
    std::function<void()> handler_;
    bool active_ = false;
    int interval_ = -1;
};

class FakeExecutor final : public ReplayUnitExecutor {
public:
    explicit FakeExecutor(FakeClock& clock, std::string name = "candle") : clock_(clock), name_(std::move(name)) {}

    std::string_view unit_name() const noexcept override { return name_; }
    bool can_step() override {
        ++can_step_calls;
        return remaining != 0;
    }
    ReplayWorkResult step_one() override {
        ++steps;
        if (remaining > 0) {
            --remaining;
        }
        clock_.advance_ms(unit_cost_ms);
        if (on_step) {
            return on_step(steps);
        }
        return {};
    }
    bool force_final_state(bool force) override {
        publications.push_back(force);
        if (on_publish) {
            on_publish();
        }
        return publishes;
    }
    void begin_slice() override { ++begins; }
    void end_slice() override { ++ends; }
    void playback_stopped(const ReplayWorkResult& result) override { stopped.push_back(result); }

    [[nodiscard]] int calls() const { return can_step_calls + steps + begins + ends; }

    std::int64_t remaining = -1;  //!< units left; -1 is endless
    double unit_cost_ms = 0.0;
    bool publishes = true;
    std::function<ReplayWorkResult(int step)> on_step;
    std::function<void()> on_publish;
    int can_step_calls = 0;
    int steps = 0;
    int begins = 0;
    int ends = 0;
    std::vector<bool> publications;
    std::vector<ReplayWorkResult> stopped;

private:
    FakeClock& clock_;
    std::string name_;
};

//! A coordinator over fakes, with the executor installed.
struct PlaybackRig {
    explicit PlaybackRig(ReplayPlaybackCoordinatorOptions options = {}) {
        auto owned = std::make_unique<FakeTimer>();
        timer = owned.get();
        ReplayPlaybackClocks clocks;
        clocks.clock = &clock;
        clocks.cpu_clock = &cpu;
        clocks.memory_sampler = &memory;
        coordinator = std::make_unique<ReplayPlaybackCoordinator>(std::move(owned), std::move(options), clocks);
        coordinator->set_executor_provider([this] { return &executor; });
    }

    static ReplayPlaybackCoordinatorOptions max_capable(ReplayBurstSchedulerConfig config = {}) {
        ReplayPlaybackCoordinatorOptions options;
        options.burst_config = config;
        return options;
    }

    //! Advances the clock to the armed delay and fires.
    void fire_when_due() {
        clock.advance_ms(timer->armed_ms().value_or(0));
        timer->fire();
    }

    //! Lets `ms` pass, then runs the firing's work and returns its result.
    ReplaySliceResult slice_after(double ms) {
        clock.advance_ms(ms);
        timer->consume();
        return coordinator->process_scheduled_slice();
    }

    FakeClock clock;
    FakeClock cpu;
    FakeMemory memory;
    FakeTimer* timer = nullptr;
    FakeExecutor executor{clock};
    std::unique_ptr<ReplayPlaybackCoordinator> coordinator;
};

}  // namespace tav::replay::testing
