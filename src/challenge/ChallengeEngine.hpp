// challenge/ChallengeEngine.hpp
//
// The runtime coordinator of the one challenge session attached to the
// running simulation. Each published event is folded into the session
// (balance, equity, peak and drawdown, daily loss, trading days), judged by
// the rules, recorded in the evaluation report, handed to the state manager,
// written to the session repository when something material changed, and
// finally passed to the subscribers.
//
// Equity changes are by far the most frequent events. Their path touches the
// attached session in place, re-serialises only the rules that ran and does
// not reach the repository unless a rule status moved; their figures reach
// the file with the next written event of another kind or the next flush.
// A run of equity evaluations with unchanged rule statuses keeps only its
// latest one in the report, so the report stays small over a long replay.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "challenge/ChallengeAccessPolicy.hpp"
#include "challenge/ChallengeEvents.hpp"
#include "challenge/ChallengeRuleEngine.hpp"
#include "challenge/ChallengeSessionManager.hpp"
#include "challenge/ChallengeStateManager.hpp"
#include "challenge/RuleResult.hpp"
#include "challenge/SubscriberList.hpp"
#include "core/Errors.hpp"

namespace tav::challenge {

//! An event for a session other than the attached one (or for none).
class ChallengeEventSessionMismatchError : public core::ValueError {
public:
    using core::ValueError::ValueError;
};

class ChallengeEngine {
public:
    using EventCallback = std::function<void(const ChallengeEvent&)>;

    //! Without a state manager no session ever changes status by publishing.
    explicit ChallengeEngine(ChallengeSessionManager& session_manager, ChallengeRuleEngine rule_engine = ChallengeRuleEngine(),
                             ChallengeStateManager* state_manager = nullptr);
    ChallengeEngine(const ChallengeEngine&) = delete;
    ChallengeEngine& operator=(const ChallengeEngine&) = delete;

    //! Attaches `session` (else the repository's ACTIVE one, else detaches) and
    //! publishes its SessionStartedEvent. Throws core::ValueError "ChallengeEngine
    //! can only start an ACTIVE session." for another status. The report is
    //! kept when the attached session is started again, cleared otherwise.
    const ChallengeSession* start(std::optional<ChallengeSession> session = std::nullopt);
    //! Flushes ("workspace_shutdown") when asked, then detaches; the report is kept.
    void shutdown(bool persist_runtime = true);
    //! Attaches without publishing; the report restarts from the session's stored results.
    void attach_session(ChallengeSession session);
    //! The saved-simulation path: attaches with the saved evaluations of this
    //! session (else its stored results) and seeds the rules from the latest.
    const ChallengeSession& restore_session(ChallengeSession session,
                                            std::span<const RuleEvaluation> evaluations = {});

    [[nodiscard]] const ChallengeSession* active_session() const noexcept {
        return session_ ? &*session_ : nullptr;
    }
    [[nodiscard]] const RuleEvaluationReport& evaluation_report() const noexcept { return report_; }
    [[nodiscard]] ChallengeSessionManager& session_manager() noexcept { return sessions_; }
    [[nodiscard]] ChallengeRuleEngine& rule_engine() noexcept { return rules_; }
    //! Answers every permission against the session attached at that moment.
    [[nodiscard]] const std::shared_ptr<const ChallengeAccessPolicy>& access_policy() const noexcept {
        return policy_;
    }

    std::function<bool()> subscribe(EventCallback callback) { return subscribers_.subscribe(std::move(callback)); }

    //! Applies one event to the attached live session (ignored when detached or
    //! ended). Throws ChallengeEventSessionMismatchError for another session's
    //! event and core::ValueError "Challenge events require a replay timestamp."
    //! (nothing changed), and whatever the rules, the state manager or the
    //! repository raise (the event is then applied, subscribers not called).
    void publish(const ChallengeEvent& event);
    void replay_reset(std::string_view reason = {}, std::string_view timestamp = {});
    //! Ends the attached session with `status` through the state manager, then detaches.
    void session_ended(std::string_view status, std::string_view timestamp = {});
    //! Writes the attached live session when it differs from its stored copy;
    //! an ended stored copy is adopted instead. Returns whether it wrote.
    bool flush_runtime_state(std::string_view reason = "workspace_shutdown");

private:
    void apply_figures(const ChallengeEvent& event);
    void record_evaluation(const ChallengeEvent& event, const std::vector<RuleResultPtr>& results,
                           const std::vector<RuleResultPtr>& previous_results);
    void recover_missing_results();
    void reset_report_from_stored_results();

    ChallengeSessionManager& sessions_;
    ChallengeRuleEngine rules_;
    ChallengeStateManager* state_manager_;
    std::optional<ChallengeSession> session_;
    RuleEvaluationReport report_;
    SubscriberList<ChallengeEvent> subscribers_;
    std::shared_ptr<const ChallengeAccessPolicy> policy_;
};

}  // namespace tav::challenge
