// Navigation scheduler cost: one production drain cycle (12 ms budget, real
// clock) over 100 queued no-op steps, queueing included.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

#include "replay/ReplayNavigationScheduler.hpp"

namespace tav::replay {
namespace {

class PolledTimer final : public ReplayTimer {
public:
    void set_timeout_handler(std::function<void()> handler) override { handler_ = std::move(handler); }
    void start(int) override { armed = true; }
    void stop() override { armed = false; }
    bool is_active() const override { return armed; }
    void fire() {
        armed = false;
        handler_();
    }
    bool armed = false;

private:
    std::function<void()> handler_;
};

void BM_NavigationDrainCycle100NoOpSteps(benchmark::State& state) {
    std::int64_t steps = 0;
    ReplayNavigationOperations operations;
    operations.next_step = [&steps] {
        ++steps;
        benchmark::ClobberMemory();
    };
    auto owned = std::make_unique<PolledTimer>();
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
