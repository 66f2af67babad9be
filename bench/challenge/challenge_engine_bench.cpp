// Equity changes through the challenge engine: the let-through events of a
// replay with an open position. Aim: at least 500k per second; the report
// must not grow with them (one evaluation per run of unchanged rule statuses).
//
// Challenge file writes per trade: the events the workspace hooks publish for
// one round trip (opened, balance; ten let-through valuations while it runs;
// closed, balance, equity), over the real sessions file. Only material
// changes are written; valuations alone should not write.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "challenge/ChallengeEngine.hpp"
#include "core/Uuid.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tav::challenge;

//! An ACTIVE 100K attempt (10 % target and drawdown, 5 % daily loss) in a temporary folder.
struct RunningEngine {
    RunningEngine() {
        ChallengeDefinition definition;
        definition.starting_balance = 100000.0;
        definition.maximum_drawdown = 10.0;
        definition.maximum_drawdown_type = "percent";
        definition.daily_loss_limit = 5.0;
        definition.daily_loss_limit_type = "percent";
        definition.profit_target = 10.0;
        definition.profit_target_type = "percent";
        session = states.activate_session(sessions.create_session(definition, "2024-03-04T09:00:00+00:00"));
        engine.start(session);
    }
    //! Removed last, after the engine and the repository are gone.
    struct Folder {
        ~Folder() {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
        fs::path path = fs::temp_directory_path() / ("tav_challenge_bench_" + tav::core::random_uuid4());
    } folder;
    ChallengeSessionManager sessions{folder.path / "challenge_sessions.json"};
    ChallengeStateManager states{sessions};
    ChallengeEngine engine{sessions, ChallengeRuleEngine::with_core_rules(), &states};
    ChallengeSession session;
};

void BM_EquityPublish(benchmark::State& state) {
    RunningEngine running;
    EquityChangedEvent equity;
    equity.timestamp = "2024-03-04T10:15:00+00:00";
    equity.session_id = running.session.session_id;
    ChallengeEvent event = equity;
    double value = 100000.0;
    std::size_t n = 0;
    for (auto _ : state) {
        // Equity wanders within the limits: no rule status moves.
        value = 100000.0 + static_cast<double>(n++ % 2000) - 1000.0;
        std::get<EquityChangedEvent>(event).equity = value;
        running.engine.publish(event);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["report_evaluations"] = static_cast<double>(running.engine.evaluation_report().history().size());
    state.counters["writes"] = static_cast<double>(running.sessions.persistence_metrics().writes);
}
BENCHMARK(BM_EquityPublish);
BENCHMARK(BM_EquityPublish)->Iterations(1000000)->Name("BM_EquityPublish/1M");

void BM_WritesPerTrade(benchmark::State& state) {
    RunningEngine running;
    ChallengeEngine& engine = running.engine;
    running.sessions.reset_persistence_metrics();
    const std::string id = running.session.session_id;
    const std::string at = "2024-03-04T10:15:00+00:00";
    double balance = 100000.0;
    double closed = 0.0;
    int trades = 0;
    for (auto _ : state) {
        // Wins and losses alternate, so the attempt never ends.
        const double result = (trades % 2 == 0) ? 40.0 : -40.0;
        const std::string trade = std::to_string(trades);
        engine.publish(TradeOpenedEvent{.timestamp = at, .session_id = id, .trade_id = trade, .balance = balance,
                                        .equity = balance, .open_trades = 1, .closed_trades = trades});
        engine.publish(BalanceChangedEvent{.timestamp = at, .session_id = id, .balance = balance, .closed_profit = closed});
        for (int unit = 1; unit <= 10; ++unit) {
            engine.publish(EquityChangedEvent{.timestamp = at, .session_id = id, .equity = balance + result * unit / 10.0,
                                              .floating_profit = result * unit / 10.0});
        }
        balance += result;
        closed += result;
        ++trades;
        engine.publish(TradeClosedEvent{.timestamp = at, .session_id = id, .trade_id = trade, .balance = balance,
                                        .equity = balance, .open_trades = 0, .closed_trades = trades,
                                        .closed_profit = closed});
        engine.publish(BalanceChangedEvent{.timestamp = at, .session_id = id, .balance = balance, .closed_profit = closed});
        engine.publish(EquityChangedEvent{.timestamp = at, .session_id = id, .equity = balance, .floating_profit = 0.0});
    }
    state.counters["writes_per_trade"] =
        static_cast<double>(running.sessions.persistence_metrics().writes) / static_cast<double>(trades);
    state.counters["still_active"] = engine.active_session()->status == "ACTIVE" ? 1.0 : 0.0;
    state.SetItemsProcessed(trades);
}
BENCHMARK(BM_WritesPerTrade)->Unit(benchmark::kMicrosecond);

}  // namespace
