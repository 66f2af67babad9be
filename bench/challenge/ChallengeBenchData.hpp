// bench/challenge/ChallengeBenchData.hpp
//
// What the presentation benchmarks show: a running 100K attempt and the four
// core rules' results, all WARNING with the given current value.
#pragma once

#include <memory>
#include <string>

#include "challenge/ChallengeSessionManager.hpp"
#include "challenge/RuleResult.hpp"

namespace tav::bench {

inline challenge::ChallengeSession running_challenge_session() {
    challenge::ChallengeDefinition definition;
    definition.challenge_name = "Evaluation 100K";
    definition.starting_balance = 100000.0;
    challenge::ChallengeSession session = challenge::make_challenge_session(definition, "2024-03-04T09:00:00+00:00");
    session.session_id = "bench-session";
    session.status = "ACTIVE";
    session.current_trading_day = "2024-03-04";
    session.trading_days = 1;
    return session;
}

inline challenge::RuleEvaluation four_rule_results(double current) {
    challenge::RuleEvaluation evaluation;
    evaluation.session_id = "bench-session";
    evaluation.evaluation_time = "2024-03-04T10:00:00+00:00";
    evaluation.event_type = "EquityChangedEvent";
    for (const char* id : {"profit-target", "daily-loss-limit", "maximum-drawdown", "minimum-trading-days"}) {
        challenge::RuleResult r;
        r.rule_identifier = id;
        r.rule_name = id;
        r.status = challenge::RuleStatus::WARNING;
        r.current_value = current;
        r.limit_value = 5000.0;
        r.remaining_value = 5000.0 - current;
        r.percentage = current / 50.0;
        r.message = "Within the limit.";
        evaluation.rule_results.push_back(std::make_shared<const challenge::RuleResult>(r));
    }
    return evaluation;
}

}  // namespace tav::bench
