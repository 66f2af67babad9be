// challenge/ChallengeStateManager.hpp
//
// The only component that changes a session's status: it activates created
// sessions, passes or fails active ones from the latest rule evaluation and
// cancels them. Each transition is stamped with replay time, stored through
// the session repository (as its one registered authority) and only then
// announced to the lifecycle subscribers.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "challenge/ChallengeLifecycleEvents.hpp"
#include "challenge/ChallengeSessionManager.hpp"
#include "challenge/RuleResult.hpp"
#include "challenge/SubscriberList.hpp"
#include "core/UtcTime.hpp"

namespace tav::challenge {

class ChallengeStateManager : public ChallengeTransitionAuthority {
public:
    using LifecycleCallback = std::function<void(const ChallengeLifecycleEvent&)>;

    //! Registers itself with `sessions` as the transition authority (throws
    //! ChallengeSessionStateError when another manager owns it).
    explicit ChallengeStateManager(ChallengeSessionManager& sessions);
    ChallengeStateManager(const ChallengeStateManager&) = delete;
    ChallengeStateManager& operator=(const ChallengeStateManager&) = delete;

    //! Returns the function that removes `callback` again.
    std::function<bool()> subscribe(LifecycleCallback callback) { return subscribers_.subscribe(std::move(callback)); }

    //! Whether `new_status` (upper-cased) is an allowed target of the session's status.
    [[nodiscard]] bool can_transition(const ChallengeSession& session, std::string_view new_status) const;

    //! One transition at `time` (empty: the session's latest evaluation time,
    //! else its start time), with the rule results behind it. Throws
    //! core::ValueError "Illegal challenge state transition: A -> B" or
    //! "Challenge transitions require a replay timestamp.", the repository's
    //! errors (nothing published) and a subscriber's error (already stored).
    ChallengeSession transition(const ChallengeSession& session, std::string_view new_status,
                                std::string_view reason = {}, std::string_view time = {},
                                const std::vector<RuleResultPtr>& rule_results = {});
    //! As above at `time` written to whole seconds with "+00:00".
    ChallengeSession transition(const ChallengeSession& session, std::string_view new_status, std::string_view reason,
                                core::UtcTime time, const std::vector<RuleResultPtr>& rule_results = {});

    //! To ACTIVE at `time`, else at the session's start time.
    ChallengeSession activate_session(const ChallengeSession& session, std::string_view time = {});
    //! The session FAILED when the latest evaluation has failures, PASSED when
    //! it has no warning and at least one pass; nothing when it stays as it is
    //! (also for an ended session or an empty latest evaluation), which spares
    //! the engine a copy per equity change.
    std::optional<ChallengeSession> evaluate_report(const ChallengeSession& session,
                                                    const RuleEvaluationReport& report);
    ChallengeSession cancel_session(const ChallengeSession& session, std::string_view reason = "Cancelled manually.",
                                    std::string_view time = {});

private:
    ChallengeSessionManager& sessions_;
    SubscriberList<ChallengeLifecycleEvent> subscribers_;
};

}  // namespace tav::challenge
