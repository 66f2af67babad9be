// challenge/ChallengeDashboardFeedCore.cpp
#include "challenge/ChallengeDashboardFeedCore.hpp"

#include <algorithm>
#include <utility>

#include "challenge/ChallengeStatus.hpp"

namespace tav::challenge {
namespace {

bool same_session(const ChallengePresentationSignature::Session& s, const ChallengeSession& session) {
    return s.session_id == session.session_id && s.challenge_definition_id == session.challenge_definition_id &&
           s.challenge_name == session.challenge_name && s.status == session.status &&
           s.start_timestamp == session.start_timestamp && s.current_balance == session.current_balance &&
           s.current_equity == session.current_equity && s.floating_profit == session.floating_profit &&
           s.closed_profit == session.closed_profit && s.current_drawdown == session.current_drawdown &&
           s.maximum_drawdown_reached == session.maximum_drawdown_reached &&
           s.current_daily_loss == session.current_daily_loss && s.trading_days == session.trading_days &&
           s.current_trading_day == session.current_trading_day;
}

bool same_rule(const ChallengePresentationSignature::Rule& r, const RuleResult& result) {
    return r.rule_identifier == result.rule_identifier && r.status == result.status &&
           r.current_value == result.current_value && r.limit_value == result.limit_value &&
           r.remaining_value == result.remaining_value && r.percentage == result.percentage &&
           r.message == result.message;
}

bool is_immediate(const ChallengeSession* session, PresentedEvent event) {
    if (event.lifecycle != nullptr) {
        return true;
    }
    if (event.event != nullptr) {
        const ChallengeEventKind kind = event_kind(*event.event);
        if (kind == ChallengeEventKind::SESSION_STARTED || kind == ChallengeEventKind::WORKSPACE_RESTORED ||
            kind == ChallengeEventKind::REPLAY_RESET) {
            return true;
        }
    }
    return session != nullptr && is_terminal_challenge_status(session->status);
}

std::string observed_at(const ChallengeSession* session, const RuleEvaluation* evaluation, PresentedEvent event) {
    if (event.event != nullptr && !event_timestamp(*event.event).empty()) {
        return event_timestamp(*event.event);
    }
    if (event.lifecycle != nullptr && !event.lifecycle->timestamp.empty()) {
        return event.lifecycle->timestamp;
    }
    if (evaluation != nullptr && !evaluation->evaluation_time.empty()) {
        return evaluation->evaluation_time;
    }
    if (session != nullptr) {
        if (session->end_timestamp && !session->end_timestamp->empty()) {
            return *session->end_timestamp;
        }
        return session->start_timestamp;
    }
    return {};
}

}  // namespace

core::Json ChallengeDashboardUpdate::to_json() const {
    core::Json json = core::Json::object();
    json["session"] = session ? session->to_dict() : core::Json(nullptr);
    json["evaluation"] = evaluation ? serialize_rule_evaluation(*evaluation) : core::Json(nullptr);
    json["observed_at"] = observed_at;
    return json;
}

ChallengePresentationSignature ChallengePresentationSignature::of(const ChallengeSession* session,
                                                                  const RuleEvaluation* evaluation) {
    ChallengePresentationSignature signature;
    if (session != nullptr) {
        signature.session = Session{session->session_id,      session->challenge_definition_id,
                                    session->challenge_name,  session->status,
                                    session->start_timestamp, session->current_balance,
                                    session->current_equity,  session->floating_profit,
                                    session->closed_profit,   session->current_drawdown,
                                    session->maximum_drawdown_reached, session->current_daily_loss,
                                    session->trading_days,    session->current_trading_day};
    }
    if (evaluation != nullptr) {
        signature.rules.reserve(evaluation->rule_results.size());
        for (const RuleResultPtr& result : evaluation->rule_results) {
            signature.rules.push_back({result->rule_identifier, result->status, result->current_value,
                                       result->limit_value, result->remaining_value, result->percentage,
                                       result->message});
        }
    }
    return signature;
}

bool ChallengePresentationSignature::matches(const ChallengeSession* session, const RuleEvaluation* evaluation) const {
    if (this->session.has_value() != (session != nullptr) || (session != nullptr && !same_session(*this->session, *session))) {
        return false;
    }
    const std::size_t count = evaluation != nullptr ? evaluation->rule_results.size() : 0;
    if (rules.size() != count) {
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (!same_rule(rules[i], *evaluation->rule_results[i])) {
            return false;
        }
    }
    return true;
}

ChallengeDashboardFeedCore::ChallengeDashboardFeedCore(FrameScheduler& scheduler, int frame_interval_ms)
    : scheduler_(scheduler), interval_ms_(std::max(frame_interval_ms, 0)) {}

const ChallengeDashboardUpdate& ChallengeDashboardFeedCore::publish(const ChallengeSession* session,
                                                                    const RuleEvaluation* evaluation,
                                                                    PresentedEvent event) {
    latest_ = ChallengeDashboardUpdate{session != nullptr ? std::optional<ChallengeSession>(*session) : std::nullopt,
                                       evaluation != nullptr ? std::optional<RuleEvaluation>(*evaluation)
                                                             : std::nullopt,
                                       observed_at(session, evaluation, event)};
    if (last_published_ && last_published_->matches(session, evaluation)) {
        return *latest_;
    }
    last_published_ = ChallengePresentationSignature::of(session, evaluation);
    if (is_immediate(session, event)) {
        scheduler_.stop();
        pending_.reset();
        pending_signature_.reset();
        deliver(*latest_, *last_published_);
        return *latest_;
    }
    if (last_emitted_ && *last_emitted_ == *last_published_) {
        pending_.reset();
        pending_signature_.reset();
        return *latest_;
    }
    pending_ = latest_;
    pending_signature_ = last_published_;
    if (!scheduler_.is_active()) {
        scheduler_.start(interval_ms_);
    }
    return *latest_;
}

std::function<bool()> ChallengeDashboardFeedCore::subscribe(Subscriber subscriber, bool replay_latest) {
    auto unsubscribe = subscribers_.subscribe(subscriber);
    if (replay_latest && latest_) {
        subscriber(*latest_);
    }
    return unsubscribe;
}

std::optional<ChallengeDashboardUpdate> ChallengeDashboardFeedCore::flush_pending() {
    if (scheduler_.is_active()) {
        scheduler_.stop();
    }
    std::optional<ChallengeDashboardUpdate> update = std::exchange(pending_, std::nullopt);
    std::optional<ChallengePresentationSignature> signature = std::exchange(pending_signature_, std::nullopt);
    if (!update || (last_emitted_ && *last_emitted_ == *signature)) {
        return std::nullopt;
    }
    deliver(*update, std::move(*signature));
    return update;
}

// A subscriber may publish again while it runs, so it is handed a copy.
void ChallengeDashboardFeedCore::deliver(ChallengeDashboardUpdate update, ChallengePresentationSignature signature) {
    last_emitted_ = std::move(signature);
    subscribers_.deliver(update);
}

}  // namespace tav::challenge
