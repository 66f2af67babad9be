// challenge/ChallengeRuleEngine.hpp
//
// Runs the registered rules without knowing them. For each event kind the
// engine keeps, precomputed at every registration, the rules the event
// reaches: those naming its own kind first, then those accepting every
// event, each in registry order. `process_event` runs them and answers with
// the latest result of every registered rule, so rules an event does not
// reach still report what they said last (or what was seeded).
//
// An equity change, the most frequent event, runs the maximum-drawdown rule
// alone; the other core rules' results are reused.
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "challenge/ChallengeRule.hpp"

namespace tav::challenge {

//! Diagnostics of the rule engine.
struct RuleDispatchMetrics {
    std::size_t events_processed = 0;
    std::size_t rules_executed = 0;
    //! One result per rule run.
    std::size_t rule_results_allocated = 0;
    //! Rules run per event type name, for the types seen.
    std::map<std::string, std::size_t, std::less<>> dispatch_counts_by_event;
    std::size_t registered_rules = 0;
};

class ChallengeRuleEngine {
public:
    //! Throws core::TypeError "<RuleType>.supported_event_types must contain
    //! ChallengeEvent classes." when a rule declares a kind that is none.
    explicit ChallengeRuleEngine(ChallengeRuleRegistry registry = {});

    //! An engine with the four core rules in their order.
    [[nodiscard]] static ChallengeRuleEngine with_core_rules();

    [[nodiscard]] const ChallengeRuleRegistry& registry() const noexcept { return registry_; }

    //! Registers `rule` (replacing one under the same identifier in its place).
    //! Throws the routing error above; the refused rule is not kept.
    void register_rule(ChallengeRulePtr rule);
    //! Removes the rule and forgets its latest result; unknown identifiers are ignored.
    void unregister_rule(std::string_view identifier);

    //! The rules `event` reaches, in running order.
    [[nodiscard]] std::vector<ChallengeRulePtr> rules_for_event(const ChallengeEvent& event) const;

    //! Runs the reached rules against `session` and returns the latest result
    //! of every registered rule in registry order (rules without one skipped).
    //! A violation is stamped with the event's timestamp. Throws core::TypeError
    //! "<RuleType>.handle_event must return RuleResult." for a rule that returns
    //! nothing, and whatever a rule throws; results of the rules that ran before
    //! stay stored and the counters include every selected rule.
    std::vector<RuleResultPtr> process_event(const ChallengeEvent& event, const ChallengeSession& session);
    //! `process_event` for each event in order, the answers concatenated.
    std::vector<RuleResultPtr> process_events(std::span<const ChallengeEvent> events, const ChallengeSession& session);

    //! Forgets all latest results and keeps `results` under their rule identifiers.
    void seed_latest_results(std::span<const RuleResultPtr> results);

    [[nodiscard]] RuleDispatchMetrics dispatch_metrics() const;
    void reset_dispatch_metrics() noexcept;

private:
    void rebuild_routes();

    ChallengeRuleRegistry registry_;
    //! Per event kind: registry positions of the rules it reaches, in running order.
    std::array<std::vector<std::size_t>, CHALLENGE_EVENT_KIND_COUNT> routes_;
    //! Latest result per registry position (null when none yet).
    std::vector<RuleResultPtr> latest_;
    //! Seeded results for identifiers no registered rule has (yet).
    std::vector<RuleResultPtr> unclaimed_latest_;
    std::size_t events_processed_ = 0;
    std::size_t rules_executed_ = 0;
    std::array<std::size_t, CHALLENGE_EVENT_KIND_COUNT> executed_by_kind_{};
    std::array<bool, CHALLENGE_EVENT_KIND_COUNT> kind_seen_{};
};

}  // namespace tav::challenge
