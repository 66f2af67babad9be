// challenge/ChallengeRuntime.hpp
//
// The services that act on the challenge stack for the workspace:
//   - `start_fresh_challenge_session`: a simulation started in challenge mode
//     always begins a new attempt, cancelling the ACTIVE one first;
//   - `ChallengeRuntimeEnforcer`: the workspace's door to the access policy;
//   - `ChallengeRestartService`: a new attempt after an ended one.
// None of them catches anything: refusals of the repositories and the state
// manager reach the caller. GUI thread only.
#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "challenge/ChallengeAccessPolicy.hpp"
#include "challenge/ChallengeDefinition.hpp"
#include "challenge/ChallengeEngine.hpp"
#include "challenge/ChallengeManager.hpp"
#include "challenge/ChallengeSession.hpp"
#include "challenge/ChallengeSessionManager.hpp"
#include "challenge/ChallengeStateManager.hpp"

namespace tav::challenge {

inline constexpr std::string_view FRESH_START_CANCEL_REASON = "A new Prop Firm challenge session was started.";

//! Cancels the repository's ACTIVE session (shutting the engine down first
//! when it is the attached one), creates a session from `definition` at
//! `start_timestamp` (empty: the wall-clock time now), activates it and
//! starts the engine with it. Returns the session as activated.
ChallengeSession start_fresh_challenge_session(const ChallengeDefinition& definition,
                                               ChallengeSessionManager& session_manager,
                                               ChallengeStateManager& state_manager, ChallengeEngine& engine,
                                               std::string_view start_timestamp = {},
                                               const std::optional<ChallengeAccountFigures>& account = std::nullopt);

//! `value` is the action's result (std::monostate for an action returning nothing).
template <class Value>
struct ChallengeEnforcementOutcome {
    ChallengePermissionResult permission;
    bool executed = false;
    std::optional<Value> value;
};

class ChallengeRuntimeEnforcer {
public:
    explicit ChallengeRuntimeEnforcer(std::shared_ptr<const ChallengeAccessPolicy> access_policy)
        : policy_(std::move(access_policy)) {}

    [[nodiscard]] ChallengePermissionResult permission_for(ChallengeOperation operation) const {
        return policy_->permission_for(operation);
    }
    [[nodiscard]] ChallengePermissionResult permission_for(std::string_view operation) const {
        return policy_->permission_for(operation);
    }

    //! Runs `action` only when `operation` is allowed; its errors reach the caller.
    template <class Operation, class Action>
    auto execute_if_allowed(const Operation& operation, Action&& action) const {
        using Result = std::invoke_result_t<Action&>;
        using Value = std::conditional_t<std::is_void_v<Result>, std::monostate, Result>;
        ChallengeEnforcementOutcome<Value> outcome{permission_for(operation), false, std::nullopt};
        if (!outcome.permission.allowed) {
            return outcome;
        }
        if constexpr (std::is_void_v<Result>) {
            action();
            outcome.value.emplace();
        } else {
            outcome.value.emplace(action());
        }
        outcome.executed = true;
        return outcome;
    }

private:
    std::shared_ptr<const ChallengeAccessPolicy> policy_;
};

struct ChallengeRestartOutcome {
    ChallengePermissionResult permission;
    //! The new session as activated; none when nothing was started.
    std::optional<ChallengeSession> session;
};

class ChallengeRestartService {
public:
    ChallengeRestartService(ChallengeManager& challenge_manager, ChallengeSessionManager& session_manager,
                            ChallengeEngine& engine, std::shared_ptr<const ChallengeAccessPolicy> access_policy,
                            ChallengeStateManager& state_manager)
        : definitions_(challenge_manager), sessions_(session_manager), engine_(engine),
          policy_(std::move(access_policy)), state_manager_(state_manager) {}

    //! A new attempt at `completed_session`'s definition, selected first.
    //! Refused (nothing changed) without a session, for a session that has
    //! not ended, while any session is ACTIVE and when the definition is gone.
    //! With `account` the new session starts from the live account figures.
    ChallengeRestartOutcome start_new_challenge(const ChallengeSession* completed_session,
                                                std::string_view start_timestamp = {},
                                                const std::optional<ChallengeAccountFigures>& account = std::nullopt);

private:
    ChallengeManager& definitions_;
    ChallengeSessionManager& sessions_;
    ChallengeEngine& engine_;
    std::shared_ptr<const ChallengeAccessPolicy> policy_;
    ChallengeStateManager& state_manager_;
};

}  // namespace tav::challenge
