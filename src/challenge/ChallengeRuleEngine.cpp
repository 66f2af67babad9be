// challenge/ChallengeRuleEngine.cpp
#include "challenge/ChallengeRuleEngine.hpp"

#include <algorithm>
#include <utility>

#include "challenge/ChallengeRules.hpp"
#include "core/Errors.hpp"

namespace tav::challenge {
namespace {

std::vector<ChallengeEventKind> declared_kinds(const ChallengeRule& rule) {
    std::vector<ChallengeEventKind> kinds = rule.supported_event_types();
    if (kinds.empty()) {
        kinds.push_back(ChallengeEventKind::CHALLENGE_EVENT);
    }
    if (!std::ranges::all_of(kinds, is_challenge_event_kind)) {
        throw core::TypeError(std::string(rule.type_name()) +
                              ".supported_event_types must contain ChallengeEvent classes.");
    }
    return kinds;
}

void append_unique(std::vector<std::size_t>& route, std::size_t position) {
    if (std::ranges::find(route, position) == route.end()) {
        route.push_back(position);
    }
}

}  // namespace

ChallengeRuleEngine::ChallengeRuleEngine(ChallengeRuleRegistry registry) : registry_(std::move(registry)) {
    latest_.resize(registry_.size());
    rebuild_routes();
}

ChallengeRuleEngine ChallengeRuleEngine::with_core_rules() {
    ChallengeRuleRegistry registry;
    for (ChallengeRulePtr& rule : make_core_challenge_rules()) {
        registry.add(std::move(rule));
    }
    return ChallengeRuleEngine(std::move(registry));
}

void ChallengeRuleEngine::register_rule(ChallengeRulePtr rule) {
    (void)declared_kinds(*rule);
    const std::string identifier = ChallengeRuleRegistry::identifier_of(*rule);
    const std::size_t position = registry_.add(std::move(rule));
    if (position == latest_.size()) {
        RuleResultPtr claimed;
        const auto seeded = std::ranges::find(unclaimed_latest_, identifier,
                                              [](const RuleResultPtr& r) { return r->rule_identifier; });
        if (seeded != unclaimed_latest_.end()) {
            claimed = std::move(*seeded);
            unclaimed_latest_.erase(seeded);
        }
        latest_.push_back(std::move(claimed));
    }
    rebuild_routes();
}

void ChallengeRuleEngine::unregister_rule(std::string_view identifier) {
    std::erase_if(unclaimed_latest_, [identifier](const RuleResultPtr& r) { return r->rule_identifier == identifier; });
    const std::size_t position = registry_.position_of(identifier);
    if (position == ChallengeRuleRegistry::npos) {
        return;
    }
    registry_.remove(identifier);
    latest_.erase(latest_.begin() + static_cast<std::ptrdiff_t>(position));
    rebuild_routes();
}

void ChallengeRuleEngine::rebuild_routes() {
    std::array<std::vector<std::size_t>, CHALLENGE_EVENT_KIND_COUNT> declared;
    const auto& entries = registry_.entries();
    for (std::size_t position = 0; position < entries.size(); ++position) {
        for (const ChallengeEventKind kind : declared_kinds(*entries[position].rule)) {
            append_unique(declared[static_cast<std::size_t>(kind)], position);
        }
    }
    for (std::size_t kind = 0; kind < CHALLENGE_EVENT_KIND_COUNT; ++kind) {
        std::vector<std::size_t>& route = routes_[kind];
        route.clear();
        for (const ChallengeEventKind link : challenge_event_kind_chain(static_cast<ChallengeEventKind>(kind))) {
            for (const std::size_t position : declared[static_cast<std::size_t>(link)]) {
                append_unique(route, position);
            }
        }
    }
}

std::vector<ChallengeRulePtr> ChallengeRuleEngine::rules_for_event(const ChallengeEvent& event) const {
    std::vector<ChallengeRulePtr> out;
    for (const std::size_t position : routes_[static_cast<std::size_t>(event_kind(event))]) {
        out.push_back(registry_.entries()[position].rule);
    }
    return out;
}

std::vector<RuleResultPtr> ChallengeRuleEngine::process_event(const ChallengeEvent& event,
                                                              const ChallengeSession& session) {
    const auto kind = static_cast<std::size_t>(event_kind(event));
    const std::vector<std::size_t>& route = routes_[kind];
    ++events_processed_;
    rules_executed_ += route.size();
    executed_by_kind_[kind] += route.size();
    kind_seen_[kind] = true;

    const std::string& timestamp = event_timestamp(event);
    for (const std::size_t position : route) {
        const ChallengeRule& rule = *registry_.entries()[position].rule;
        RuleResultPtr result = rule.handle_event(event, session);
        if (!result) {
            throw core::TypeError(std::string(rule.type_name()) + ".handle_event must return RuleResult.");
        }
        if (result->violation && result->violation->timestamp != timestamp) {
            RuleResult stamped = *result;
            stamped.violation->timestamp = timestamp;
            result = std::make_shared<const RuleResult>(std::move(stamped));
        }
        latest_[position] = std::move(result);
    }

    std::vector<RuleResultPtr> out;
    out.reserve(latest_.size());
    for (const RuleResultPtr& result : latest_) {
        if (result) {
            out.push_back(result);
        }
    }
    return out;
}

std::vector<RuleResultPtr> ChallengeRuleEngine::process_events(std::span<const ChallengeEvent> events,
                                                               const ChallengeSession& session) {
    std::vector<RuleResultPtr> out;
    for (const ChallengeEvent& event : events) {
        std::vector<RuleResultPtr> results = process_event(event, session);
        out.insert(out.end(), std::make_move_iterator(results.begin()), std::make_move_iterator(results.end()));
    }
    return out;
}

void ChallengeRuleEngine::seed_latest_results(std::span<const RuleResultPtr> results) {
    std::ranges::fill(latest_, nullptr);
    unclaimed_latest_.clear();
    for (const RuleResultPtr& result : results) {
        if (!result) {
            continue;
        }
        const std::size_t position = registry_.position_of(result->rule_identifier);
        if (position != ChallengeRuleRegistry::npos) {
            latest_[position] = result;
            continue;
        }
        std::erase_if(unclaimed_latest_,
                      [&result](const RuleResultPtr& r) { return r->rule_identifier == result->rule_identifier; });
        unclaimed_latest_.push_back(result);
    }
}

RuleDispatchMetrics ChallengeRuleEngine::dispatch_metrics() const {
    RuleDispatchMetrics out;
    out.events_processed = events_processed_;
    out.rules_executed = rules_executed_;
    out.rule_results_allocated = rules_executed_;
    for (std::size_t kind = 0; kind < CHALLENGE_EVENT_KIND_COUNT; ++kind) {
        if (kind_seen_[kind]) {
            out.dispatch_counts_by_event.emplace(
                std::string(challenge_event_type_name(static_cast<ChallengeEventKind>(kind))),
                executed_by_kind_[kind]);
        }
    }
    out.registered_rules = registry_.size();
    return out;
}

void ChallengeRuleEngine::reset_dispatch_metrics() noexcept {
    events_processed_ = 0;
    rules_executed_ = 0;
    executed_by_kind_.fill(0);
    kind_seen_.fill(false);
}

}  // namespace tav::challenge
