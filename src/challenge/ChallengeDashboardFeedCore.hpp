// challenge/ChallengeDashboardFeedCore.hpp
//
// The one place every challenge view is fed from. It holds the latest
// presentation snapshot (session, latest evaluation, time of observation)
// and hands it to its subscribers: at once at lifecycle boundaries (a start,
// a restore, a reset, any status transition, an ended session), otherwise at
// most once per display frame, always the latest state. A state is compared
// with what was published and emitted through its presentation signature, so
// unchanged states are never emitted and a change undone within one frame
// emits nothing.
//
// The frame timer is injected (`FrameScheduler`); the Qt adapter drives it
// with a single-shot QTimer whose timeout calls `flush_pending`. GUI thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "challenge/ChallengeEvents.hpp"
#include "challenge/ChallengeLifecycleEvents.hpp"
#include "challenge/ChallengeSession.hpp"
#include "challenge/RuleResult.hpp"
#include "challenge/SubscriberList.hpp"
#include "core/Json.hpp"

namespace tav::challenge {

struct ChallengeDashboardUpdate {
    std::optional<ChallengeSession> session;
    std::optional<RuleEvaluation> evaluation;
    //! The replay time the update stands for; empty when none is at hand.
    std::string observed_at;

    //! {"session": stored form or null, "evaluation": stored form or null, "observed_at": text}.
    [[nodiscard]] core::Json to_json() const;
};

//! The event behind a publish, of either family, or none.
struct PresentedEvent {
    const ChallengeEvent* event = nullptr;
    const ChallengeLifecycleEvent* lifecycle = nullptr;
};

//! A one-shot timer: `start` arms it unless it runs, `stop` disarms it.
class FrameScheduler {
public:
    virtual ~FrameScheduler() = default;
    virtual void start(int interval_ms) = 0;
    virtual void stop() = 0;
    [[nodiscard]] virtual bool is_active() const = 0;
};

//! What counts as a visible change: 14 session values and 7 per rule result.
struct ChallengePresentationSignature {
    struct Session {
        std::string session_id;
        std::string challenge_definition_id;
        std::string challenge_name;
        std::string status;
        std::string start_timestamp;
        double current_balance = 0.0;
        double current_equity = 0.0;
        double floating_profit = 0.0;
        double closed_profit = 0.0;
        double current_drawdown = 0.0;
        double maximum_drawdown_reached = 0.0;
        double current_daily_loss = 0.0;
        int trading_days = 0;
        std::string current_trading_day;
        bool operator==(const Session&) const = default;
    };
    struct Rule {
        std::string rule_identifier;
        RuleStatus status = RuleStatus::NOT_APPLICABLE;
        core::Json current_value;
        core::Json limit_value;
        core::Json remaining_value;
        std::optional<double> percentage;
        std::string message;
        bool operator==(const Rule&) const = default;
    };
    std::optional<Session> session;
    std::vector<Rule> rules;

    [[nodiscard]] static ChallengePresentationSignature of(const ChallengeSession* session,
                                                           const RuleEvaluation* evaluation);
    //! Becomes `of(session, evaluation)`, reusing the texts it holds.
    void assign(const ChallengeSession* session, const RuleEvaluation* evaluation);
    //! Whether the state shown by `session` and `evaluation` has this signature; builds nothing.
    [[nodiscard]] bool matches(const ChallengeSession* session, const RuleEvaluation* evaluation) const;
    bool operator==(const ChallengePresentationSignature&) const = default;
};

class ChallengeDashboardFeedCore {
public:
    using Subscriber = std::function<void(const ChallengeDashboardUpdate&)>;
    static constexpr int DEFAULT_FRAME_INTERVAL_MS = 16;

    //! A negative interval counts as 0.
    explicit ChallengeDashboardFeedCore(FrameScheduler& scheduler, int frame_interval_ms = DEFAULT_FRAME_INTERVAL_MS);

    const ChallengeDashboardUpdate& publish(const ChallengeSession* session, const RuleEvaluation* evaluation,
                                            PresentedEvent event = {});
    //! The report's latest evaluation is presented.
    const ChallengeDashboardUpdate& publish(const ChallengeSession* session, const RuleEvaluationReport& report,
                                            PresentedEvent event = {}) {
        return publish(session, report.latest(), event);
    }

    //! With `replay_latest` the subscriber gets the latest update at once
    //! (emitted or not). Returns the function that disconnects it.
    std::function<bool()> subscribe(Subscriber subscriber, bool replay_latest = true);

    //! The latest update, or none before the first publish.
    [[nodiscard]] const ChallengeDashboardUpdate* latest_update() const noexcept { return latest_.get(); }
    //! Emits the pending update when it differs from the last emitted one.
    std::optional<ChallengeDashboardUpdate> flush_pending();
    [[nodiscard]] int frame_interval_ms() const noexcept { return interval_ms_; }

private:
    void deliver(std::shared_ptr<const ChallengeDashboardUpdate> update, ChallengePresentationSignature signature);

    FrameScheduler& scheduler_;
    int interval_ms_;
    std::optional<ChallengePresentationSignature> last_published_;
    std::optional<ChallengePresentationSignature> last_emitted_;
    //! Keeps an update no longer latest nor pending as the next buffer to write.
    void keep_spare(std::shared_ptr<ChallengeDashboardUpdate> update);

    // Equity changes arrive on every replay unit, so updates are written over
    // buffers that already hold the memory of an earlier one. An update a
    // delivery still holds is never written over.
    std::shared_ptr<ChallengeDashboardUpdate> pending_;
    std::shared_ptr<ChallengeDashboardUpdate> latest_;
    std::shared_ptr<ChallengeDashboardUpdate> spare_;
    SubscriberList<ChallengeDashboardUpdate> subscribers_;
};

}  // namespace tav::challenge
