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

std::string_view observed_at(const ChallengeSession* session, const RuleEvaluation* evaluation,
                             PresentedEvent event) {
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

// Makes `update` present the given state, reusing the memory it holds.
void refresh(ChallengeDashboardUpdate& update, const ChallengeSession* session, const RuleEvaluation* evaluation,
             PresentedEvent event) {
    update.observed_at = observed_at(session, evaluation, event);
    if (session == nullptr) {
        update.session.reset();
    } else if (update.session) {
        assign_session(*update.session, *session);
    } else {
        update.session = *session;
    }
    if (evaluation == nullptr) {
        update.evaluation.reset();
    } else if (update.evaluation) {
        *update.evaluation = *evaluation;
    } else {
        update.evaluation = *evaluation;
    }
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

void ChallengePresentationSignature::assign(const ChallengeSession* session, const RuleEvaluation* evaluation) {
    if (session == nullptr) {
        this->session.reset();
    } else {
        if (!this->session) {
            this->session = Session{};
        }
        Session& s = *this->session;
        s.session_id = session->session_id;
        s.challenge_definition_id = session->challenge_definition_id;
        s.challenge_name = session->challenge_name;
        s.status = session->status;
        s.start_timestamp = session->start_timestamp;
        s.current_balance = session->current_balance;
        s.current_equity = session->current_equity;
        s.floating_profit = session->floating_profit;
        s.closed_profit = session->closed_profit;
        s.current_drawdown = session->current_drawdown;
        s.maximum_drawdown_reached = session->maximum_drawdown_reached;
        s.current_daily_loss = session->current_daily_loss;
        s.trading_days = session->trading_days;
        s.current_trading_day = session->current_trading_day;
    }
    const std::size_t count = evaluation != nullptr ? evaluation->rule_results.size() : 0;
    rules.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const RuleResult& result = *evaluation->rule_results[i];
        Rule& r = rules[i];
        r.rule_identifier = result.rule_identifier;
        r.status = result.status;
        r.current_value = result.current_value;
        r.limit_value = result.limit_value;
        r.remaining_value = result.remaining_value;
        r.percentage = result.percentage;
        r.message = result.message;
    }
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
    // The new latest update is written over a buffer nobody else holds: the
    // latest one itself unless it is pending or being delivered, else the
    // spare one, else a new one. The pending update is the latest one by
    // reference, so on every replay unit the state is copied once.
    const auto free_for = [&](const std::shared_ptr<ChallengeDashboardUpdate>& update) {
        return update && update.use_count() == 1 &&
               !(session != nullptr && update->session && session == &*update->session) &&
               !(evaluation != nullptr && update->evaluation && evaluation == &*update->evaluation);
    };
    if (!free_for(latest_)) {
        std::shared_ptr<ChallengeDashboardUpdate> target =
            free_for(spare_) ? std::exchange(spare_, nullptr) : std::make_shared<ChallengeDashboardUpdate>();
        std::swap(latest_, target);
        keep_spare(std::move(target));
    }
    refresh(*latest_, session, evaluation, event);
    if (last_published_ && last_published_->matches(session, evaluation)) {
        return *latest_;
    }
    if (last_published_) {
        last_published_->assign(session, evaluation);
    } else {
        last_published_ = ChallengePresentationSignature::of(session, evaluation);
    }
    if (is_immediate(session, event)) {
        scheduler_.stop();
        keep_spare(std::exchange(pending_, nullptr));
        deliver(latest_, *last_published_);
        return *latest_;
    }
    if (last_emitted_ && *last_emitted_ == *last_published_) {
        keep_spare(std::exchange(pending_, nullptr));
        return *latest_;
    }
    keep_spare(std::exchange(pending_, latest_));
    if (!scheduler_.is_active()) {
        scheduler_.start(interval_ms_);
    }
    return *latest_;
}

void ChallengeDashboardFeedCore::keep_spare(std::shared_ptr<ChallengeDashboardUpdate> update) {
    if (update && update != latest_ && update != pending_ && update.use_count() == 1) {
        spare_ = std::move(update);
    }
}

std::function<bool()> ChallengeDashboardFeedCore::subscribe(Subscriber subscriber, bool replay_latest) {
    auto unsubscribe = subscribers_.subscribe(subscriber);
    if (replay_latest && latest_) {
        const std::shared_ptr<const ChallengeDashboardUpdate> latest = latest_;  // the subscriber may publish
        subscriber(*latest);
    }
    return unsubscribe;
}

std::optional<ChallengeDashboardUpdate> ChallengeDashboardFeedCore::flush_pending() {
    if (scheduler_.is_active()) {
        scheduler_.stop();
    }
    // A pending update always has the last published signature: any later
    // publish that changes it replaces or drops the pending update.
    std::shared_ptr<ChallengeDashboardUpdate> update = std::exchange(pending_, nullptr);
    if (!update || (last_emitted_ && *last_emitted_ == *last_published_)) {
        keep_spare(std::move(update));
        return std::nullopt;
    }
    deliver(update, *last_published_);
    std::optional<ChallengeDashboardUpdate> emitted(*update);
    keep_spare(std::move(update));
    return emitted;
}

// A subscriber may publish again while it runs; the update it is handed stays
// alive (and unchanged) until every subscriber has seen it.
void ChallengeDashboardFeedCore::deliver(std::shared_ptr<const ChallengeDashboardUpdate> update,
                                         ChallengePresentationSignature signature) {
    last_emitted_ = std::move(signature);
    subscribers_.deliver(*update);
}

}  // namespace tav::challenge
