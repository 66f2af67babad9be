// Navigation scheduler cost: one production drain cycle (12 ms budget, real
// clock) over 100 queued no-op steps, queueing included.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

#include "../support/PolledReplayTimer.hpp"
#include "replay/ReplayNavigationScheduler.hpp"

namespace tav::replay {
namespace {

void BM_NavigationDrainCycle100NoOpSteps(benchmark::State& state) {
    std::int64_t steps = 0;
    ReplayNavigationOperations operations;
    operations.next_step = [&steps] {
        ++steps;
        benchmark::ClobberMemory();
    };
    auto owned = std::make_unique<bench::PolledReplayTimer>();
    auto* timer = owned.get();
    ReplayNavigationScheduler scheduler(std::move(operations), std::move(owned));
    for (auto _ : state) {
        for (int k = 0; k < 100; ++k) {
            scheduler.request_next();
        }
        timer->fire();
        if (scheduler.pending_count() != 0) {
            state.SkipWithError("the cycle left steps queued");
            break;
        }
    }
    state.SetItemsProcessed(steps);
    state.counters["steps_per_cycle"] = static_cast<double>(scheduler.stats().last_steps_per_cycle);
}
BENCHMARK(BM_NavigationDrainCycle100NoOpSteps);

}  // namespace
}  // namespace tav::replay
