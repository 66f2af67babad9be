// The per-unit cost of a challenge in playback. Every replay unit asks the
// publication gate whether a floating valuation changes anything; the
// refusal path must stay within about 50 ns and allocate nothing. Let-through
// changes reach the dashboard feed, which compares signatures field by field
// and keeps one pending update per frame.
#include <benchmark/benchmark.h>

#include "../support/AllocationCounter.hpp"
#include "ChallengeBenchData.hpp"
#include "challenge/ChallengeDashboardFeedCore.hpp"
#include "challenge/ChallengePublicationGate.hpp"

namespace {

using namespace tav::challenge;

void BM_GateRefusal(benchmark::State& state) {
    ChallengePublicationGate gate;
    const ChallengeSession session = tav::bench::running_challenge_session();
    gate.seed_session(&session);
    const std::uint64_t allocations = tav::bench::allocation_count();
    for (auto _ : state) {
        benchmark::DoNotOptimize(gate.should_publish_equity_change(session, session.current_equity,
                                                                   session.floating_profit));
    }
    state.counters["allocations_per_call"] =
        static_cast<double>(tav::bench::allocation_count() - allocations) / static_cast<double>(state.iterations());
    state.counters["suppressed"] = static_cast<double>(gate.metrics().challenge_events_suppressed);
    state.SetLabel("aim: <= 50 ns per call, no allocation");
}
BENCHMARK(BM_GateRefusal);

void BM_GateLetThrough(benchmark::State& state) {
    ChallengePublicationGate gate;
    ChallengeSession session = tav::bench::running_challenge_session();
    double equity = 100000.0;
    for (auto _ : state) {
        equity += 0.25;  // every unit a new valuation
        benchmark::DoNotOptimize(gate.should_publish_equity_change(session, equity, equity - 100000.0));
    }
}
BENCHMARK(BM_GateLetThrough);

class IdleScheduler final : public FrameScheduler {
public:
    void start(int) override { active_ = true; }
    void stop() override { active_ = false; }
    [[nodiscard]] bool is_active() const override { return active_; }
    bool active_ = false;
};

//! Playback: each publish carries a new equity; the frame timer never fires,
//! so every call replaces the pending update.
void BM_FeedPublishFourResults(benchmark::State& state) {
    IdleScheduler scheduler;
    ChallengeDashboardFeedCore feed(scheduler);
    ChallengeSession session = tav::bench::running_challenge_session();
    const RuleEvaluation evaluation = tav::bench::four_rule_results(125.5);
    for (auto _ : state) {
        session.current_equity += 0.25;
        benchmark::DoNotOptimize(&feed.publish(&session, &evaluation));
    }
    state.counters["publish_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                              benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FeedPublishFourResults);

//! The same state again: the signature compare says no and nothing is scheduled.
void BM_FeedPublishUnchanged(benchmark::State& state) {
    IdleScheduler scheduler;
    ChallengeDashboardFeedCore feed(scheduler);
    const ChallengeSession session = tav::bench::running_challenge_session();
    const RuleEvaluation evaluation = tav::bench::four_rule_results(125.5);
    (void)feed.publish(&session, &evaluation);
    for (auto _ : state) {
        benchmark::DoNotOptimize(&feed.publish(&session, &evaluation));
    }
    state.counters["publish_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                              benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FeedPublishUnchanged);

}  // namespace
