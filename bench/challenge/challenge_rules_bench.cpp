// Challenge rule dispatch and session copies. An equity change, the most
// frequent challenge event, must stay well under half a microsecond; a
// session rebuild (paid on status transitions and stored results) is printed
// beside the plain field-wise copy of the same session.
#include <benchmark/benchmark.h>

#include <string>

#include "challenge/ChallengeEvents.hpp"
#include "challenge/ChallengeRuleEngine.hpp"
#include "challenge/ChallengeSession.hpp"
#include "challenge/RuleResult.hpp"

namespace {

using namespace tav::challenge;

ChallengeSession running_session() {
    ChallengeSession s;
    s.challenge_definition_id = "8a4f3c2e-52b1-4d6e-9f0a-1b2c3d4e5f60";
    s.challenge_name = "Two-Step Challenge 100K";
    s.start_timestamp = "2024-03-04T09:00:00+00:00";
    s.status = "ACTIVE";
    s.starting_balance = 100000.0;
    s.profit_target = 10.0;
    s.profit_target_type = "percent";
    s.daily_loss_limit = 5.0;
    s.daily_loss_limit_type = "percent";
    s.maximum_drawdown = 10.0;
    s.maximum_drawdown_type = "percent";
    s.minimum_trading_days = 4;
    s.current_balance = 101250.0;
    s.current_equity = 100980.5;
    s.peak_equity = 101400.0;
    s.lowest_equity = 99100.0;
    s.current_drawdown = 419.5;
    s.maximum_drawdown_reached = 900.0;
    s.current_profit = 1250.0;
    s.trading_days = 3;
    s.current_trading_day = "2024-03-06";
    s.trading_day_history = {"2024-03-04", "2024-03-05", "2024-03-06"};
    s.closed_trades = 7;
    s.open_trades = 1;
    s.latest_evaluation_time = "2024-03-06T11:42:00+00:00";
    s.latest_event_type = "EquityChangedEvent";
    return s;
}

void BM_EquityDispatch(benchmark::State& state) {
    ChallengeRuleEngine engine = ChallengeRuleEngine::with_core_rules();
    ChallengeSession session = running_session();
    SessionStartedEvent started;
    started.session_id = session.session_id;
    (void)engine.process_event(started, session);
    EquityChangedEvent equity;
    equity.timestamp = "2024-03-06T11:43:00+00:00";
    equity.session_id = session.session_id;
    equity.equity = 100950.0;
    const ChallengeEvent event = equity;
    for (auto _ : state) {
        std::vector<RuleResultPtr> results = engine.process_event(event, session);
        benchmark::DoNotOptimize(results.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EquityDispatch);

ChallengeSession session_with_results() {
    ChallengeSession s = running_session();
    ChallengeRuleEngine engine = ChallengeRuleEngine::with_core_rules();
    TradeClosedEvent closed;
    closed.session_id = s.session_id;
    for (const RuleResultPtr& r : engine.process_event(closed, s)) {
        s.latest_rule_results.push_back(serialize_rule_result(*r));
    }
    return s;
}

void BM_SessionFieldwiseCopy(benchmark::State& state) {
    const ChallengeSession session = session_with_results();
    double equity = session.current_equity;
    for (auto _ : state) {
        ChallengeSession next = session;
        next.current_equity = (equity += 0.5);
        benchmark::DoNotOptimize(next.current_equity);
    }
}
BENCHMARK(BM_SessionFieldwiseCopy);

void BM_SessionRebuild(benchmark::State& state) {
    const ChallengeSession session = session_with_results();
    const tav::core::Json changes = {{"status", "PASSED"}, {"end_timestamp", "2024-03-07T16:00:00+00:00"}};
    for (auto _ : state) {
        ChallengeSession next = session.rebuild(changes);
        benchmark::DoNotOptimize(next.status.data());
    }
}
BENCHMARK(BM_SessionRebuild);

}  // namespace
