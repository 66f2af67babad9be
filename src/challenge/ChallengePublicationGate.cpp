// challenge/ChallengePublicationGate.cpp
#include "challenge/ChallengePublicationGate.hpp"

#include "challenge/ChallengeRules.hpp"
#include "challenge/ChallengeStatus.hpp"
#include "challenge/DrawdownPolicy.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tav::challenge {
namespace {

// The rules judge a floating valuation only through the extremes it sets and
// the limits it crosses; any other valuation leaves every verdict as it
// stands, and the next one let through is judged on the same figures as if
// every unit had been. The day's start rolls at the first event of a new UTC
// day to the balance of that moment, so a loss over the limit is looked for
// from either start.
bool publication_gate_could_change_a_verdict(const ChallengeSession& session, bool static_drawdown,
                                             double daily_limit, double equity) noexcept {
    if (equity > session.peak_equity || session.lowest_equity <= 0.0 || equity < session.lowest_equity) {
        return true;
    }
    const DrawdownState drawdown = calculate_drawdown_state(
        static_drawdown ? DrawdownPolicy::STATIC : DrawdownPolicy::TRAILING, session.starting_equity,
        session.peak_equity, equity, session.maximum_drawdown_reached);
    if (drawdown.maximum_drawdown_reached > session.maximum_drawdown_reached) {
        return true;
    }
    return daily_limit > 0.0 && std::max(session.daily_start_balance, session.current_balance) - equity > daily_limit;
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
        calculate_drawdown_state(session.drawdown_policy, session.starting_equity, session.peak_equity, equity,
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
        entries_.clear();
    } else if (const auto found = entries_.find(*session_id); found != entries_.end()) {
        entries_.erase(found);
    }
}

void ChallengePublicationGate::seed_session(const ChallengeSession* session) {
    if (session != nullptr) {
        entries_.insert_or_assign(session->session_id, Entry{ChallengeAccountSnapshot::from_session(*session), {}, {}});
    }
}

bool ChallengePublicationGate::should_publish_equity_change(const ChallengeSession& session, double equity,
                                                            double floating_profit) {
    ++metrics_.floating_pnl_events_received;
    auto found = entries_.find(session.session_id);
    if (found != entries_.end() &&
        found->second.snapshot.matches_unchanged_runtime_state(session, equity, floating_profit)) {
        // The engine holds these very figures: nothing waits for it.
        found->second.held.reset();
        ++metrics_.challenge_events_suppressed;
        ++metrics_.fast_path_early_exits;
        return false;
    }
    if (is_terminal_challenge_status(session.status)) {
        if (found == entries_.end()) {
            found = entries_.emplace(session.session_id, Entry{}).first;
        }
        let_through(found->second, session, equity, floating_profit);
        return true;
    }
    if (found == entries_.end()) {
        // What the engine holds now: the session's own figures.
        found = entries_.emplace(session.session_id, Entry{ChallengeAccountSnapshot::from_session(session), {}, {}})
                    .first;
    }
    Entry& entry = found->second;
    if (!entry.limits || !entry.limits->made_from(session)) {
        entry.limits = Limits::of(session);
    }
    if (!publication_gate_could_change_a_verdict(session, entry.limits->static_drawdown, entry.limits->daily_limit,
                                                 equity)) {
        entry.held = HeldValuation{equity, floating_profit};
        ++metrics_.challenge_events_suppressed;
        return false;
    }
    let_through(entry, session, equity, floating_profit);
    return true;
}

std::optional<trading::QuietEquityRange> ChallengePublicationGate::quiet_equity_range(
    const ChallengeSession& session) const {
    if (is_terminal_challenge_status(session.status) || !(session.lowest_equity > 0.0) ||
        !(session.maximum_drawdown_reached >= 0.0)) {
        return std::nullopt;
    }
    // Up to the peak the drawdown is measured from the peak (trailing) or the
    // start (static): it deepens once the equity goes below that base by
    // more than the deepest drawdown reached. The day's loss passes its limit
    // once the equity goes below the day's reference by more than the limit.
    // Each bound is the lowest equity whose difference, as the gate computes
    // it, stays within the limit: the rounded difference only grows as the
    // equity falls, so a few neighbouring doubles of the first guess settle
    // it. Where they do not (a difference that absorbs the equity's last
    // digits), the bound stays at the last equity known to be within, or at
    // the base itself.
    const auto lowest_within = [](double base, double limit) {
        constexpr double UP = std::numeric_limits<double>::infinity();
        constexpr int STEPS = 64;
        const auto within = [&](double equity) { return !(base - equity > limit); };
        double equity = base - limit;
        for (int step = 0; step < STEPS && !within(equity); ++step) equity = std::nextafter(equity, UP);
        if (!within(equity)) return base;
        for (int step = 0; step < STEPS && within(std::nextafter(equity, -UP)); ++step) {
            equity = std::nextafter(equity, -UP);
        }
        return equity;
    };
    const Limits limits = Limits::of(session);
    const double base = limits.static_drawdown ? session.starting_equity : session.peak_equity;
    trading::QuietEquityRange range{std::max(session.lowest_equity, lowest_within(base, session.maximum_drawdown_reached)),
                                    session.peak_equity};
    if (limits.daily_limit > 0.0) {
        const double reference = std::max(session.daily_start_balance, session.current_balance);
        range.lowest = std::max(range.lowest, lowest_within(reference, limits.daily_limit));
    }
    return range;
}

ChallengePublicationGate::Limits ChallengePublicationGate::Limits::of(const ChallengeSession& session) {
    const DrawdownPolicy policy = parse_drawdown_policy(std::string_view(session.drawdown_policy));
    return {.drawdown_policy = session.drawdown_policy,
            .daily_loss_limit_type = session.daily_loss_limit_type,
            .daily_loss_limit = session.daily_loss_limit,
            .starting_balance = session.starting_balance,
            .static_drawdown = policy == DrawdownPolicy::STATIC,
            .daily_limit = configured_limit(session.daily_loss_limit, session.daily_loss_limit_type,
                                            session.starting_balance)};
}

bool ChallengePublicationGate::Limits::made_from(const ChallengeSession& session) const noexcept {
    return daily_loss_limit == session.daily_loss_limit && starting_balance == session.starting_balance &&
           drawdown_policy == session.drawdown_policy && daily_loss_limit_type == session.daily_loss_limit_type;
}

std::optional<HeldValuation> ChallengePublicationGate::held_valuation(std::string_view session_id) const {
    const auto found = entries_.find(session_id);
    return found == entries_.end() ? std::nullopt : found->second.held;
}

std::optional<HeldValuation> ChallengePublicationGate::release_held_valuation(const ChallengeSession& session) {
    const auto found = entries_.find(session.session_id);
    if (found == entries_.end() || !found->second.held) {
        return std::nullopt;
    }
    const HeldValuation held = *found->second.held;
    let_through(found->second, session, held.equity, held.floating_profit);
    return held;
}

void ChallengePublicationGate::let_through(Entry& entry, const ChallengeSession& session, double equity,
                                           double floating_profit) {
    entry.snapshot = ChallengeAccountSnapshot::from_account_state(equity, floating_profit, session);
    entry.held.reset();
    ++metrics_.challenge_events_published;
    ++metrics_.full_evaluations;
}

const ChallengeAccountSnapshot* ChallengePublicationGate::snapshot(std::string_view session_id) const {
    const auto found = entries_.find(session_id);
    return found == entries_.end() ? nullptr : &found->second.snapshot;
}

}  // namespace tav::challenge
