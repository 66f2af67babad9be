// challenge/ChallengeStateManager.cpp
#include "challenge/ChallengeStateManager.hpp"

#include "challenge/StoredValues.hpp"
#include "core/Errors.hpp"
#include "storage/replay_timezone.hpp"

namespace tav::challenge {
namespace {

std::vector<std::string> reasons_of(const std::vector<RuleResultPtr>& results, std::string_view reason) {
    std::vector<std::string> out;
    for (const auto& result : results) {
        if (!result->message.empty()) {
            out.push_back(result->message);
        }
    }
    if (out.empty() && !reason.empty()) {
        out.emplace_back(reason);
    }
    return out;
}

std::string joined_messages(const std::vector<RuleResultPtr>& results) {
    std::string out;
    for (const auto& result : results) {
        if (!out.empty()) {
            out += "; ";
        }
        out += result->message;
    }
    return out;
}

}  // namespace

ChallengeStateManager::ChallengeStateManager(ChallengeSessionManager& sessions) : sessions_(sessions) {
    sessions_.register_state_manager(*this);
}

bool ChallengeStateManager::can_transition(const ChallengeSession& session, std::string_view new_status) const {
    return is_challenge_transition_allowed(session.status, ascii_upper(new_status));
}

ChallengeSession ChallengeStateManager::transition(const ChallengeSession& session, std::string_view new_status,
                                                   std::string_view reason, core::UtcTime time,
                                                   const std::vector<RuleResultPtr>& rule_results) {
    return transition(session, new_status, reason, storage::canonical_utc_iso(time), rule_results);
}

ChallengeSession ChallengeStateManager::transition(const ChallengeSession& session, std::string_view new_status,
                                                   std::string_view reason, std::string_view time,
                                                   const std::vector<RuleResultPtr>& rule_results) {
    const std::string status = ascii_upper(new_status);
    if (!is_challenge_transition_allowed(session.status, status)) {
        throw core::ValueError("Illegal challenge state transition: " + session.status + " -> " + status);
    }
    std::string when(time);
    if (when.empty()) {
        when = !session.latest_evaluation_time.empty() ? session.latest_evaluation_time : session.start_timestamp;
    }
    if (when.empty()) {
        throw core::ValueError("Challenge transitions require a replay timestamp.");
    }
    const bool terminal = is_terminal_challenge_status(status);
    const std::vector<std::string> reasons = reasons_of(rule_results, reason);

    core::Json completion_reasons = core::Json::array();
    core::Json completion_details = core::Json::array();
    std::vector<ChallengeRuleDetail> details;
    for (const auto& result : rule_results) {
        details.push_back({result->rule_name, result->rule_identifier, std::string(core::enum_text(result->status)),
                           result->message, result->current_value, result->limit_value});
    }
    if (terminal) {
        completion_reasons = reasons;
        for (const auto& detail : details) {
            completion_details.push_back({{"rule_name", detail.rule_name},
                                          {"rule_identifier", detail.rule_identifier},
                                          {"status", detail.status},
                                          {"message", detail.message},
                                          {"current_value", detail.current_value},
                                          {"limit_value", detail.limit_value}});
        }
    }
    core::Json changes = {{"status", status},
                          {"end_timestamp", terminal ? core::Json(when) : core::Json()},
                          {"completion_reasons", completion_reasons},
                          {"completion_rule_details", completion_details}};
    if (status == CHALLENGE_STATUS_FAILED || status == CHALLENGE_STATUS_CANCELLED) {
        changes["failure_reason"] = reason.empty() ? core::Json() : core::Json(std::string(reason));
    }
    const ChallengeSession updated =
        sessions_.persist_state_transition(session, session.rebuild(changes), *this);

    ChallengeLifecycleEvent event;
    event.kind = lifecycle_kind_for_status(status);
    event.timestamp = updated.end_timestamp.value_or(updated.start_timestamp);
    event.session_id = updated.session_id;
    event.challenge_name = updated.challenge_name;
    event.previous_status = session.status;
    event.new_status = status;
    event.reason = reason;
    event.final_balance = updated.current_balance;
    event.final_equity = updated.current_equity;
    event.final_drawdown = updated.maximum_drawdown_reached;
    event.final_profit = updated.current_profit;
    event.trading_days = updated.trading_days;
    event.primary_reasons = reasons;
    event.rule_details = std::move(details);
    subscribers_.deliver(event);
    return updated;
}

ChallengeSession ChallengeStateManager::activate_session(const ChallengeSession& session, std::string_view time) {
    return transition(session, CHALLENGE_STATUS_ACTIVE, "Challenge session started.",
                      time.empty() ? std::string_view(session.start_timestamp) : time);
}

std::optional<ChallengeSession> ChallengeStateManager::evaluate_report(const ChallengeSession& session,
                                                                       const RuleEvaluationReport& report) {
    if (is_terminal_challenge_status(session.status)) {
        return std::nullopt;
    }
    const RuleEvaluation* latest = report.latest();
    if (latest == nullptr || latest->rule_results.empty()) {
        return std::nullopt;
    }
    if (const auto failed = latest->failed_rules(); !failed.empty()) {
        return transition(session, CHALLENGE_STATUS_FAILED, joined_messages(failed), latest->evaluation_time, failed);
    }
    if (!latest->has_warnings()) {
        if (const auto passed = latest->passed_rules(); !passed.empty()) {
            return transition(session, CHALLENGE_STATUS_PASSED, "All challenge rules satisfied.",
                              latest->evaluation_time, passed);
        }
    }
    return std::nullopt;
}

ChallengeSession ChallengeStateManager::cancel_session(const ChallengeSession& session, std::string_view reason,
                                                       std::string_view time) {
    return transition(session, CHALLENGE_STATUS_CANCELLED, reason, time);
}

}  // namespace tav::challenge
