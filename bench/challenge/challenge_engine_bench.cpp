// Equity changes through the challenge engine: the let-through events of a
// replay with an open position. Aim: at least 500k per second; the report
// must not grow with them (one evaluation per run of unchanged rule statuses).
#include <benchmark/benchmark.h>

#include <filesystem>

#include "challenge/ChallengeEngine.hpp"
#include "core/Uuid.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tav::challenge;

void BM_EquityPublish(benchmark::State& state) {
    const fs::path folder = fs::temp_directory_path() / ("tav_challenge_bench_" + tav::core::random_uuid4());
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
        EquityChangedEvent equity;
        equity.timestamp = "2024-03-04T10:15:00+00:00";
        equity.session_id = session.session_id;
        ChallengeEvent event = equity;
        double value = 100000.0;
        std::size_t n = 0;
        for (auto _ : state) {
            // Equity wanders within the limits: no rule status moves.
            value = 100000.0 + static_cast<double>(n++ % 2000) - 1000.0;
            std::get<EquityChangedEvent>(event).equity = value;
            engine.publish(event);
        }
        state.SetItemsProcessed(state.iterations());
        state.counters["report_evaluations"] = static_cast<double>(engine.evaluation_report().history().size());
        state.counters["writes"] = static_cast<double>(sessions.persistence_metrics().writes);
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}
BENCHMARK(BM_EquityPublish);
BENCHMARK(BM_EquityPublish)->Iterations(1000000)->Name("BM_EquityPublish/1M");

}  // namespace
