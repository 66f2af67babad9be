// challenge/ChallengePublicationGate.cpp
#include "challenge/ChallengePublicationGate.hpp"

#include "challenge/ChallengeDashboardFeedCore.hpp"
#include "challenge/ChallengeRules.hpp"
#include "challenge/ChallengeStatus.hpp"
#include "challenge/DrawdownPolicy.hpp"

#include <algorithm>
#include <chrono>

namespace tav::challenge {
namespace {

// The rules judge a floating valuation only through the extremes it sets and
// the limits it crosses; any other valuation leaves every verdict as it
// stands, and the next one let through is judged on the same figures as if
// every unit had been. The day's start rolls at the first event of a new UTC
// day to the balance of that moment, so a loss over the limit is looked for
// from either start.
bool publication_gate_could_change_a_verdict(const ChallengeSession& session, double equity) {
    if (equity > session.peak_equity || session.lowest_equity <= 0.0 || equity < session.lowest_equity) {
        return true;
    }
    const DrawdownState drawdown =
        calculate_drawdown_state(session.drawdown_policy, session.starting_balance, session.peak_equity, equity,
                                 session.maximum_drawdown_reached);
    if (drawdown.maximum_drawdown_reached > session.maximum_drawdown_reached) {
        return true;
    }
    const double daily_limit =
        configured_limit(session.daily_loss_limit, session.daily_loss_limit_type, session.starting_balance);
    return daily_limit > 0.0 &&
           std::max(session.daily_start_balance, session.current_balance) - equity > daily_limit;
}

// The dashboard shows the engine's figures and refreshes once per frame: one
// valuation a frame keeps them with the market. GUI thread only, like the gate.
bool publication_gate_frame_due() {
    using Clock = std::chrono::steady_clock;
    static Clock::time_point last_let_through{};
    const Clock::time_point now = Clock::now();
    if (now - last_let_through < std::chrono::milliseconds(ChallengeDashboardFeedCore::DEFAULT_FRAME_INTERVAL_MS)) {
        return false;
    }
    last_let_through = now;
    return true;
}

}  // namespace

ChallengeAccountSnapshot ChallengeAccountSnapshot::from_session(const ChallengeSession& session) {
    return {session.current_balance,    session.current_equity,   session.floating_profit,
            session.peak_equity,        session.current_drawdown, session.maximum_drawdown_reached,
            session.current_daily_loss, session.current_profit,   session.current_trading_day,
            session.trading_days,       session.status};
}

ChallengeAccountSnapshot ChallengeAccountSnapshot::from_account_state(double equity, double floating_profit,
                                                                      const ChallengeSession& session) {
    const DrawdownState drawdown =
        calculate_drawdown_state(session.drawdown_policy, session.starting_balance, session.peak_equity, equity,
                                 session.maximum_drawdown_reached);
    // The day's loss follows equity, as the engine judges it.
    const double daily_loss = std::max(0.0, session.daily_start_balance - equity);
    return {session.current_balance,    equity,
            floating_profit,            drawdown.peak_equity,
            drawdown.current_drawdown,  drawdown.maximum_drawdown_reached,
            daily_loss,                 session.current_profit,
            session.current_trading_day, session.trading_days,
            session.status};
}

bool ChallengeAccountSnapshot::matches_unchanged_runtime_state(const ChallengeSession& session, double equity,
                                                               double floating_profit) const noexcept {
    return balance == session.current_balance && this->equity == equity &&
           this->floating_profit == floating_profit && peak_equity == session.peak_equity &&
           current_drawdown == session.current_drawdown &&
           maximum_drawdown_reached == session.maximum_drawdown_reached &&
           current_daily_loss == session.current_daily_loss && current_profit == session.current_profit &&
           trading_days == session.trading_days && current_trading_day == session.current_trading_day &&
           session_status == session.status;
}

std::map<std::string, std::size_t> ChallengeGateMetrics::as_map() const {
    return {{"floating_pnl_events_received", floating_pnl_events_received},
            {"challenge_events_published", challenge_events_published},
            {"challenge_events_suppressed", challenge_events_suppressed},
            {"fast_path_early_exits", fast_path_early_exits},
            {"full_evaluations", full_evaluations}};
}

void ChallengePublicationGate::reset(std::optional<std::string_view> session_id) {
    if (!session_id) {
        snapshots_.clear();
    } else if (const auto found = snapshots_.find(*session_id); found != snapshots_.end()) {
        snapshots_.erase(found);
    }
}

void ChallengePublicationGate::seed_session(const ChallengeSession* session) {
    if (session != nullptr) {
        snapshots_.insert_or_assign(session->session_id, ChallengeAccountSnapshot::from_session(*session));
    }
}

bool ChallengePublicationGate::should_publish_equity_change(const ChallengeSession& session, double equity,
                                                            double floating_profit) {
    ++metrics_.floating_pnl_events_received;
    const auto found = snapshots_.find(session.session_id);
    if (found != snapshots_.end() && found->second.matches_unchanged_runtime_state(session, equity, floating_profit)) {
        ++metrics_.challenge_events_suppressed;
        ++metrics_.fast_path_early_exits;
        return false;
    }
    if (!is_terminal_challenge_status(session.status) && !publication_gate_could_change_a_verdict(session, equity) &&
        !publication_gate_frame_due()) {
        ++metrics_.challenge_events_suppressed;
        return false;
    }
    ChallengeAccountSnapshot snapshot = ChallengeAccountSnapshot::from_account_state(equity, floating_profit, session);
    if (found != snapshots_.end()) {
        found->second = std::move(snapshot);
    } else {
        snapshots_.emplace(session.session_id, std::move(snapshot));
    }
    ++metrics_.challenge_events_published;
    ++metrics_.full_evaluations;
    return true;
}

const ChallengeAccountSnapshot* ChallengePublicationGate::snapshot(std::string_view session_id) const {
    const auto found = snapshots_.find(session_id);
    return found == snapshots_.end() ? nullptr : &found->second;
}

}  // namespace tav::challenge
