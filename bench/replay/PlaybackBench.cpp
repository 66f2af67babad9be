// Playback coordinator costs: overhead per unit at MAX with a no-op unit,
// paced accuracy on the real clock, and how far a slice overruns its budget.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "../support/PolledReplayTimer.hpp"
#include "replay/ReplayPlaybackCoordinator.hpp"

namespace tav::replay {
namespace {

class NoOpExecutor final : public ReplayUnitExecutor {
public:
    std::string_view unit_name() const noexcept override { return "tick"; }
    bool can_step() override { return true; }
    ReplayWorkResult step_one() override {
        benchmark::ClobberMemory();
        ++units;
        return {};
    }
    bool force_final_state(bool) override { return true; }
    std::int64_t units = 0;
};

void BM_MaxBurstOverheadPerUnit(benchmark::State& state) {
    auto owned = std::make_unique<bench::PolledReplayTimer>();
    bench::PolledReplayTimer* timer = owned.get();
    ReplayPlaybackCoordinatorOptions options;
    options.burst_config = ReplayBurstSchedulerConfig{};
    ReplayPlaybackCoordinator coordinator(std::move(owned), options);
    NoOpExecutor executor;
    coordinator.set_executor_provider([&] { return &executor; });
    coordinator.set_speed(std::string("MAX"));
    coordinator.start();
    for (auto _ : state) {
        timer->fire();
    }
    state.counters["ns_per_unit"] = benchmark::Counter(
        static_cast<double>(executor.units), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["units_per_burst"] =
        static_cast<double>(executor.units) / static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
}
BENCHMARK(BM_MaxBurstOverheadPerUnit)->Unit(benchmark::kMillisecond);

// The clock read a burst makes after every unit, through the port and bare:
// the floor under the per-unit overhead above.
void BM_SteadyReplayClockRead(benchmark::State& state) {
    ReplayClock& clock = steady_replay_clock();
    for (auto _ : state) {
        benchmark::DoNotOptimize(clock.now());
    }
}
BENCHMARK(BM_SteadyReplayClockRead);

void BM_SteadyClockReadBare(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::chrono::steady_clock::now());
    }
}
BENCHMARK(BM_SteadyClockReadBare);

// Runs paced playback on the real clock for a fixed wall time, sleeping until
// each armed firing as an event loop would, and reports achieved / target.
void BM_PacedAccuracy(benchmark::State& state) {
    const int speed = static_cast<int>(state.range(0));
    const double seconds = static_cast<double>(state.range(1));
    double ratio = 0.0;
    double worst_overrun_ms = 0.0;
    for (auto _ : state) {
        auto owned = std::make_unique<bench::PolledReplayTimer>();
        bench::PolledReplayTimer* timer = owned.get();
        ReplayPlaybackCoordinator coordinator(std::move(owned));
        NoOpExecutor executor;
        coordinator.set_executor_provider([&] { return &executor; });
        coordinator.set_speed(std::int64_t{speed});
        const auto begin = std::chrono::steady_clock::now();
        const auto end = begin + std::chrono::duration<double>(seconds);
        coordinator.start();
        auto armed_at = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_until(armed_at + std::chrono::milliseconds(timer->interval));
            timer->armed = false;
            const ReplaySliceResult slice = coordinator.process_scheduled_slice();
            worst_overrun_ms = std::max(worst_overrun_ms, slice.duration_ms - coordinator.slice_budget_ms());
            armed_at = std::chrono::steady_clock::now();
        }
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        ratio = static_cast<double>(executor.units) / (elapsed * coordinator.target_replay_units_per_second());
    }
    state.counters["achieved_over_target"] = ratio;
    state.counters["worst_overrun_ms"] = worst_overrun_ms;
}
BENCHMARK(BM_PacedAccuracy)->Args({200, 10})->Args({1000, 10})->Iterations(1)->Unit(benchmark::kSecond);

// A stalled timer at speed 1000 hands a slice 750 units of 50 us each (37.5 ms
// of work against a 24 ms budget): the overrun is what one unit adds past it.
void BM_SliceBudgetOverrun(benchmark::State& state) {
    class SlowExecutor final : public ReplayUnitExecutor {
    public:
        std::string_view unit_name() const noexcept override { return "candle"; }
        bool can_step() override { return true; }
        ReplayWorkResult step_one() override {
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
            while (std::chrono::steady_clock::now() < until) {
            }
            return {};
        }
        bool force_final_state(bool) override { return true; }
    };
    double worst = 0.0;
    for (auto _ : state) {
        auto owned = std::make_unique<bench::PolledReplayTimer>();
        bench::PolledReplayTimer* timer = owned.get();
        ReplayPlaybackCoordinator coordinator(std::move(owned));
        SlowExecutor executor;
        coordinator.set_executor_provider([&] { return &executor; });
        coordinator.set_speed(std::int64_t{1000});
        coordinator.start();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        timer->armed = false;
        const ReplaySliceResult slice = coordinator.process_scheduled_slice();
        worst = std::max(worst, slice.duration_ms - coordinator.slice_budget_ms());
    }
    state.counters["worst_overrun_ms"] = worst;
}
BENCHMARK(BM_SliceBudgetOverrun)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tav::replay
