// challenge/ChallengeRuntime.cpp
#include "challenge/ChallengeRuntime.hpp"

#include <string>

namespace tav::challenge {
namespace {

// Creates, activates and starts; the session is returned as activated, even
// when the start's evaluation has ended it at once.
ChallengeSession begin_attempt(const ChallengeDefinition& definition, ChallengeSessionManager& sessions,
                               ChallengeStateManager& state_manager, ChallengeEngine& engine,
                               std::string_view start_timestamp, const std::optional<ChallengeAccountFigures>& account) {
    const ChallengeSession created = sessions.create_session(definition, start_timestamp, account);
    const std::string activation_time = start_timestamp.empty() ? created.start_timestamp : std::string(start_timestamp);
    ChallengeSession activated = state_manager.activate_session(created, activation_time);
    engine.start(activated);
    return activated;
}

}  // namespace

ChallengeSession start_fresh_challenge_session(const ChallengeDefinition& definition,
                                               ChallengeSessionManager& session_manager,
                                               ChallengeStateManager& state_manager, ChallengeEngine& engine,
                                               std::string_view start_timestamp,
                                               const std::optional<ChallengeAccountFigures>& account) {
    if (std::optional<ChallengeSession> previous = session_manager.active_session()) {
        const ChallengeSession* attached = engine.active_session();
        if (attached != nullptr && attached->session_id == previous->session_id) {
            engine.shutdown();
            if (std::optional<ChallengeSession> reread = session_manager.get_session(previous->session_id)) {
                previous = std::move(reread);
            }
        }
        const std::string time = !previous->latest_evaluation_time.empty() ? previous->latest_evaluation_time
                                 : !previous->start_timestamp.empty()       ? previous->start_timestamp
                                                                            : std::string(start_timestamp);
        state_manager.cancel_session(*previous, FRESH_START_CANCEL_REASON, time);
    }
    return begin_attempt(definition, session_manager, state_manager, engine, start_timestamp, account);
}

ChallengeRestartOutcome ChallengeRestartService::start_new_challenge(
    const ChallengeSession* completed_session, std::string_view start_timestamp,
    const std::optional<ChallengeAccountFigures>& account) {
    ChallengePermissionResult permission = policy_->can_restart_current_challenge(completed_session);
    if (!permission.allowed) {
        return {std::move(permission), std::nullopt};
    }
    if (const std::optional<ChallengeSession> active = sessions_.active_session()) {
        return {policy_->can_restart_current_challenge(&*active), std::nullopt};
    }
    const std::optional<ChallengeDefinition> definition =
        definitions_.get_challenge(completed_session->challenge_definition_id);
    if (!definition) {
        return {ChallengePermissionResult{false, "RESTART_CHALLENGE",
                                          ChallengePermissionReasonCode::CHALLENGE_DEFINITION_UNAVAILABLE,
                                          "Selected challenge definition is unavailable."},
                std::nullopt};
    }
    definitions_.select_challenge(definition->challenge_id);
    ChallengeSession session = begin_attempt(*definition, sessions_, state_manager_, engine_, start_timestamp, account);
    return {std::move(permission), std::move(session)};
}

}  // namespace tav::challenge
