// challenge/ChallengeWorkspacePersistence.cpp
#include "challenge/ChallengeWorkspacePersistence.hpp"

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "challenge/ChallengeStatus.hpp"
#include "core/Log.hpp"

namespace tav::challenge {
namespace {

// The version as a whole number: numeric text is read, absent or null is 0,
// anything unreadable is -1 (never the supported version).
long long part_version(const core::Json& payload) {
    const auto found = payload.find("version");
    if (found == payload.end() || found->is_null()) {
        return 0;
    }
    if (found->is_number_integer()) {
        return found->get<long long>();
    }
    if (found->is_number_float()) {
        const double value = found->get<double>();
        return std::isfinite(value) ? static_cast<long long>(value) : -1;
    }
    if (found->is_string()) {
        std::string_view text = found->get_ref<const std::string&>();
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
            text.remove_prefix(1);
        }
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
            text.remove_suffix(1);
        }
        long long value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        return error == std::errc() && end == text.data() + text.size() && !text.empty() ? value : -1;
    }
    return -1;
}

void log_replaced_sessions(const ChallengeSessionManager& sessions, const ChallengeSession& restored) {
    static const auto logger = core::get_logger("challenge_workspace");
    for (const ChallengeSession& stored : sessions.sessions()) {
        if (stored.session_id == restored.session_id) {
            logger->info("Saved simulation replaces stored challenge session {} ({} -> {}).", stored.session_id,
                         stored.status, restored.status);
        } else if (restored.status == CHALLENGE_STATUS_ACTIVE && stored.status == CHALLENGE_STATUS_ACTIVE) {
            logger->info("Saved simulation drops the ACTIVE challenge session {} without cancelling it.",
                         stored.session_id);
        }
    }
}

}  // namespace

std::optional<core::Json> capture_challenge_workspace(const ChallengeManager& manager,
                                                      ChallengeEngine& engine) {
    engine.flush_runtime_state("workspace_save");
    const ChallengeSession* session = engine.active_session();
    if (session == nullptr) {
        return std::nullopt;
    }
    const std::optional<ChallengeDefinition> definition = manager.get_challenge(session->challenge_definition_id);
    core::Json evaluations = core::Json::array();
    for (const RuleEvaluation& evaluation : engine.evaluation_report().history()) {
        evaluations.push_back(serialize_rule_evaluation(evaluation));
    }
    core::Json part = core::Json::object();
    part["version"] = WORKSPACE_CHALLENGE_VERSION;
    part["active_challenge_id"] = session->challenge_definition_id;
    part["active_session_id"] = session->session_id;
    part["definition"] = definition ? definition->to_dict() : core::Json(nullptr);
    part["session"] = session->to_dict();
    part["evaluation_report"] = std::move(evaluations);
    return part;
}

std::optional<ChallengeSession> restore_challenge_workspace(const core::Json& payload, ChallengeManager& manager,
                                                            ChallengeSessionManager& session_manager,
                                                            ChallengeEngine& engine) {
    if (!payload.is_object() || part_version(payload) != WORKSPACE_CHALLENGE_VERSION) {
        return std::nullopt;
    }
    const auto session_entry = payload.find("session");
    if (session_entry == payload.end() || !session_entry->is_object()) {
        return std::nullopt;
    }
    // Everything is read before the first write.
    std::optional<ChallengeDefinition> definition;
    if (const auto entry = payload.find("definition"); entry != payload.end() && entry->is_object()) {
        definition = ChallengeDefinition::from_dict(*entry);
    }
    const ChallengeSession session = ChallengeSession::from_dict(*session_entry);
    std::vector<RuleEvaluation> evaluations;
    if (const auto entry = payload.find("evaluation_report"); entry != payload.end() && entry->is_array()) {
        for (const core::Json& element : *entry) {
            if (element.is_object()) {
                evaluations.push_back(deserialize_rule_evaluation(element));
            }
        }
    }

    if (definition) {
        manager.restore_workspace_definition(std::move(*definition), true);
    }
    log_replaced_sessions(session_manager, session);
    session_manager.restore_workspace_session(session);
    return engine.restore_session(session, evaluations);
}

}  // namespace tav::challenge
