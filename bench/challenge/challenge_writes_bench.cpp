// Challenge file writes per trade: the events the workspace hooks publish for
// one round trip (opened, balance; ten let-through valuations while it runs;
// closed, balance, equity), through the engine over the real sessions file.
// Only material changes are written; valuations alone should not write.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "challenge/ChallengeEngine.hpp"
#include "core/Uuid.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tav::challenge;

void BM_WritesPerTrade(benchmark::State& state) {
    const fs::path folder = fs::temp_directory_path() / ("tav_challenge_writes_" + tav::core::random_uuid4());
    {
        ChallengeSessionManager sessions(folder / "challenge_sessions.json");
        ChallengeStateManager states(sessions);
        ChallengeEngine engine(sessions, ChallengeRuleEngine::with_core_rules(), &states);
        ChallengeDefinition definition;
        definition.starting_balance = 100000.0;
        definition.maximum_drawdown = 10.0;
        definition.maximum_drawdown_type = "percent";
        definition.daily_loss_limit = 5.0;
        definition.daily_loss_limit_type = "percent";
        definition.profit_target = 10.0;
        definition.profit_target_type = "percent";
        const ChallengeSession session =
            states.activate_session(sessions.create_session(definition, "2024-03-04T09:00:00+00:00"));
        engine.start(session);
        sessions.reset_persistence_metrics();
        const std::string id = session.session_id;
        const std::string at = "2024-03-04T10:15:00+00:00";
        double balance = 100000.0;
        double closed = 0.0;
        int trades = 0;
        for (auto _ : state) {
            // Wins and losses alternate, so the attempt never ends.
            const double result = (trades % 2 == 0) ? 40.0 : -40.0;
            engine.publish(TradeOpenedEvent{.timestamp = at, .session_id = id, .trade_id = std::to_string(trades),
                                            .balance = balance, .equity = balance, .open_trades = 1,
                                            .closed_trades = trades});
            engine.publish(BalanceChangedEvent{.timestamp = at, .session_id = id, .balance = balance,
                                               .closed_profit = closed});
            for (int unit = 1; unit <= 10; ++unit) {
                engine.publish(EquityChangedEvent{.timestamp = at, .session_id = id,
                                                  .equity = balance + result * unit / 10.0,
                                                  .floating_profit = result * unit / 10.0});
            }
            balance += result;
            closed += result;
            ++trades;
            engine.publish(TradeClosedEvent{.timestamp = at, .session_id = id, .trade_id = std::to_string(trades - 1),
                                            .balance = balance, .equity = balance, .open_trades = 0,
                                            .closed_trades = trades, .closed_profit = closed});
            engine.publish(BalanceChangedEvent{.timestamp = at, .session_id = id, .balance = balance,
                                               .closed_profit = closed});
            engine.publish(EquityChangedEvent{.timestamp = at, .session_id = id, .equity = balance,
                                              .floating_profit = 0.0});
        }
        const SessionPersistenceMetrics metrics = sessions.persistence_metrics();
        state.counters["writes_per_trade"] = static_cast<double>(metrics.writes) / static_cast<double>(trades);
        state.counters["status_active"] = engine.active_session()->status == "ACTIVE" ? 1.0 : 0.0;
        state.SetItemsProcessed(trades);
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}
BENCHMARK(BM_WritesPerTrade)->Unit(benchmark::kMicrosecond);

}  // namespace
