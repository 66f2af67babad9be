// Playback coordinator costs: overhead per unit at MAX with a no-op unit,
// set beside the cheapest real unit (a tick step with its chart model, run
// bare, without the coordinator); paced accuracy on the real clock; and how
// far a slice overruns its budget.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "../support/PolledReplayTimer.hpp"
#include "replay/ReplayManager.hpp"
#include "replay/ReplayPlaybackCoordinator.hpp"
#include "replay/TickReplayShell.hpp"
#include "storage/TickStore.hpp"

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

double playback_bench_thread_cpu_ns() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

class PlaybackBenchTickStore final : public OpenTickStore {
public:
    explicit PlaybackBenchTickStore(std::span<const storage::Tick> ticks) { store_.open(ticks); }
    void close() noexcept override {}
    ReplayCursor make_cursor() override { return ReplayCursor::over(store_); }

private:
    storage::TickStore store_;
};

//! CPU nanoseconds of one real unit, a tick step (M1, nine builders live, a
//! bare chart model, no trading hooks) over two million ticks 250 ms apart:
//! run bare, the executor's own calls made straight with a publication after
//! every 100,000 units as a MAX burst makes; and run by the coordinator at MAX.
struct PlaybackBenchTickUnit {
    double bare_ns = 0.0;
    double at_max_ns = 0.0;
};

//! Measured once per run, each way twice in turns; the lower of each pair.
const PlaybackBenchTickUnit& playback_bench_tick_unit() {
    static const PlaybackBenchTickUnit measured = [] {
        constexpr std::int64_t START_MS = 1'704'067'200'000;  // 2024-01-01 00:00 UTC
        constexpr std::size_t TICKS = 2'000'000;
        std::vector<storage::Tick> ticks;
        ticks.reserve(TICKS);
        for (std::size_t i = 0; i < TICKS; ++i) {
            const double bid = 1.1 + static_cast<double>(i % 97) * 1e-5;
            ticks.push_back(storage::Tick::from_bid_ask(
                core::from_epoch_ns((START_MS + static_cast<std::int64_t>(i) * 250) * 1'000'000LL), bid, bid + 2e-5,
                1.0));
        }
        auto owned = std::make_unique<bench::PolledReplayTimer>();
        bench::PolledReplayTimer* timer = owned.get();
        ReplayPlaybackCoordinatorOptions options;
        options.burst_config = ReplayBurstSchedulerConfig{};
        ReplayPlaybackCoordinator coordinator(std::move(owned), options);
        ReplayManager manager(coordinator);
        TimeframeManager timeframes;
        CandleReplayContext context(timeframes, manager);
        ChartModelCandlePort chart;
        context.chart = &chart;
        context.tick_replay = true;
        TickReplayPorts ports;
        ports.open_stack = [&ticks](const std::filesystem::path&, const std::string& timeframe, const std::string&) {
            return make_tick_replay_stack(std::make_unique<PlaybackBenchTickStore>(ticks), timeframe);
        };
        TickReplayTradingHooks trading;
        trading.current_mode = [] { return std::string("Training Mode"); };
        TickReplayShell shell(context, std::move(trading), TickReplayWorkspaceHooks{}, std::move(ports));
        const auto setup = [&] {
            timeframes.set_current_timeframe("M1");
            TickReplaySetupConfig config;
            config.tick_path = "memory.ovttick";
            config.timeframe = "M1";
            config.start_datetime = core::from_epoch_us(START_MS * 1000);
            shell.setup_tick_replay(config);
            shell.seed_ovt_tick_chart_model();
        };
        const auto bare = [&] {
            setup();
            auto executor = shell.make_unit_executor();
            std::int64_t units = 0;
            const double began = playback_bench_thread_cpu_ns();
            executor->begin_slice();
            while (executor->can_step()) {
                benchmark::DoNotOptimize(executor->step_one());
                if (++units % 100'000 == 0) {
                    executor->end_slice();
                    executor->force_final_state(true);
                    executor->begin_slice();
                }
            }
            executor->end_slice();
            return (playback_bench_thread_cpu_ns() - began) / static_cast<double>(std::max<std::int64_t>(1, units));
        };
        const auto at_max = [&] {
            setup();
            auto executor = shell.make_unit_executor();
            coordinator.set_executor_provider([&] { return executor.get(); });
            coordinator.set_speed(std::string("MAX"));
            const std::int64_t before = coordinator.metrics().replay_units_executed;
            const double began = playback_bench_thread_cpu_ns();
            coordinator.start();
            while (coordinator.is_running()) {
                timer->fire();
            }
            const double spent = playback_bench_thread_cpu_ns() - began;
            coordinator.set_executor_provider({});
            const std::int64_t units = coordinator.metrics().replay_units_executed - before;
            return spent / static_cast<double>(std::max<std::int64_t>(1, units));
        };
        PlaybackBenchTickUnit unit;
        unit.bare_ns = bare();
        unit.at_max_ns = at_max();
        unit.bare_ns = std::min(unit.bare_ns, bare());
        unit.at_max_ns = std::min(unit.at_max_ns, at_max());
        return unit;
    }();
    return measured;
}

//! CPU nanoseconds of the no-op unit's two calls (can_step, step_one) made
//! straight through the executor interface, as a bare loop over a real unit
//! makes them too.
double playback_bench_bare_noop_unit_ns() {
    constexpr std::int64_t UNITS = 20'000'000;
    NoOpExecutor executor;
    ReplayUnitExecutor* unit = &executor;
    benchmark::DoNotOptimize(unit);
    const double began = playback_bench_thread_cpu_ns();
    for (std::int64_t i = 0; i < UNITS && unit->can_step(); ++i) {
        benchmark::DoNotOptimize(unit->step_one());
    }
    return (playback_bench_thread_cpu_ns() - began) / static_cast<double>(UNITS);
}

// The coordinator's cost per unit at MAX with a unit that does nothing, set
// beside the real tick unit run bare. overhead_over_tick_unit is what the
// coordinator adds to a unit (its cost per no-op unit less the no-op unit's
// own two calls, which the bare loop makes too) over the bare tick unit;
// all_over_tick_unit counts the no-op unit's calls in as well;
// tick_at_max_over_bare is the tick unit run by the coordinator over the
// same unit run bare, less one.
void BM_MaxBurstOverheadPerUnit(benchmark::State& state) {
    const PlaybackBenchTickUnit& tick_unit = playback_bench_tick_unit();
    const double tick_unit_ns = tick_unit.bare_ns;
    const double noop_unit_ns = playback_bench_bare_noop_unit_ns();
    auto owned = std::make_unique<bench::PolledReplayTimer>();
    bench::PolledReplayTimer* timer = owned.get();
    ReplayPlaybackCoordinatorOptions options;
    options.burst_config = ReplayBurstSchedulerConfig{};
    ReplayPlaybackCoordinator coordinator(std::move(owned), options);
    NoOpExecutor executor;
    coordinator.set_executor_provider([&] { return &executor; });
    coordinator.set_speed(std::string("MAX"));
    coordinator.start();
    const double began = playback_bench_thread_cpu_ns();
    for (auto _ : state) {
        timer->fire();
    }
    const double cpu_ns = playback_bench_thread_cpu_ns() - began;
    state.counters["ns_per_unit"] = benchmark::Counter(
        static_cast<double>(executor.units), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["units_per_burst"] =
        static_cast<double>(executor.units) / static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
    state.counters["bare_tick_unit_ns"] = tick_unit_ns;
    state.counters["bare_noop_unit_ns"] = noop_unit_ns;
    const double cpu_ns_per_unit = cpu_ns / static_cast<double>(std::max<std::int64_t>(1, executor.units));
    state.counters["overhead_over_tick_unit"] = (cpu_ns_per_unit - noop_unit_ns) / tick_unit_ns;
    state.counters["all_over_tick_unit"] = cpu_ns_per_unit / tick_unit_ns;
    state.counters["tick_at_max_ns"] = tick_unit.at_max_ns;
    state.counters["tick_at_max_over_bare"] = tick_unit.at_max_ns / tick_unit_ns - 1.0;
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
