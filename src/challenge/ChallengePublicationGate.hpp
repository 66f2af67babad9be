// challenge/ChallengePublicationGate.hpp
//
// Lets a floating valuation reach the engine only when it can change a
// verdict: a new peak or low, a deeper drawdown, or a day's loss over its
// limit (from the day's start or from the balance a new day would start at),
// so verdicts are those of judging every unit. Values equal to the last
// let-through snapshot are refused first, building nothing. The latest
// valuation held back is kept until one is let through: the workspace hands
// it on once a display frame and whenever units stop arriving, so the
// dashboard keeps with the market and ends on its exact figures. GUI thread only.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "challenge/ChallengeSession.hpp"
#include "trading/adapter/QuietEquityRange.hpp"

namespace tav::challenge {

//! What the challenge holds of the account after an equity change; memory only.
struct ChallengeAccountSnapshot {
    double balance = 0.0;
    double equity = 0.0;
    double floating_profit = 0.0;
    double peak_equity = 0.0;
    double current_drawdown = 0.0;
    double maximum_drawdown_reached = 0.0;
    double current_daily_loss = 0.0;
    double current_profit = 0.0;
    std::string current_trading_day;
    int trading_days = 0;
    std::string session_status;

    [[nodiscard]] static ChallengeAccountSnapshot from_session(const ChallengeSession& session);
    //! The state the engine holds once it has applied an equity change to `equity`.
    [[nodiscard]] static ChallengeAccountSnapshot from_account_state(double equity, double floating_profit,
                                                                     const ChallengeSession& session);
    //! All eleven fields equal, exactly, to the session's and the given values.
    [[nodiscard]] bool matches_unchanged_runtime_state(const ChallengeSession& session, double equity,
                                                       double floating_profit) const noexcept;

    bool operator==(const ChallengeAccountSnapshot&) const = default;
};

//! A floating valuation the gate held back.
struct HeldValuation {
    double equity = 0.0;
    double floating_profit = 0.0;
    bool operator==(const HeldValuation&) const = default;
};

struct ChallengeGateMetrics {
    std::size_t floating_pnl_events_received = 0;
    std::size_t challenge_events_published = 0;
    std::size_t challenge_events_suppressed = 0;
    std::size_t fast_path_early_exits = 0;
    std::size_t full_evaluations = 0;

    //! Keyed by the counters' names.
    [[nodiscard]] std::map<std::string, std::size_t> as_map() const;
    bool operator==(const ChallengeGateMetrics&) const = default;
};

class ChallengePublicationGate {
public:
    //! Forgets every snapshot and held valuation (no id) or that session's; the counters stay.
    void reset(std::optional<std::string_view> session_id = std::nullopt);
    //! The next floating update equal to the session's own figures is
    //! suppressed; the session's held valuation is dropped (the engine has
    //! just been given the account as it stands).
    void seed_session(const ChallengeSession* session);
    //! Whether the floating update must reach the engine. One refused while
    //! the engine holds other figures is kept as the session's held valuation.
    bool should_publish_equity_change(const ChallengeSession& session, double equity, double floating_profit);
    //! The equities at which `should_publish_equity_change` refuses for the
    //! session as it stands and changes nothing but the held valuation: from
    //! the highest of the lowest equity, the equity below which the drawdown
    //! would deepen and the equity below which the day's loss would pass its
    //! limit, up to the peak equity. Absent when every valuation is let
    //! through (an ended session, no lowest equity yet).
    [[nodiscard]] std::optional<trading::QuietEquityRange> quiet_equity_range(const ChallengeSession& session) const;
    //! The session's latest held-back valuation, if the engine has not been
    //! given it or a later one.
    [[nodiscard]] std::optional<HeldValuation> held_valuation(std::string_view session_id) const;
    //! Hands the held valuation over to be published to the engine: it is
    //! counted as let through and becomes the session's snapshot. None held: none.
    std::optional<HeldValuation> release_held_valuation(const ChallengeSession& session);
    //! Counts a challenge event of another kind the workspace published.
    void note_challenge_event_published() noexcept { ++metrics_.challenge_events_published; }

    [[nodiscard]] const ChallengeGateMetrics& metrics() const noexcept { return metrics_; }
    void reset_metrics() noexcept { metrics_ = {}; }
    [[nodiscard]] const ChallengeAccountSnapshot* snapshot(std::string_view session_id) const;

private:
    //! What the session's configuration makes of its limits, parsed once
    //! rather than on every valuation; the texts and amounts it came from
    //! tell when it must be worked out again.
    struct Limits {
        std::string drawdown_policy;
        std::string daily_loss_limit_type;
        double daily_loss_limit = 0.0;
        double starting_balance = 0.0;
        bool static_drawdown = false;
        double daily_limit = 0.0;

        [[nodiscard]] static Limits of(const ChallengeSession& session);
        [[nodiscard]] bool made_from(const ChallengeSession& session) const noexcept;
    };
    struct Entry {
        ChallengeAccountSnapshot snapshot;
        std::optional<HeldValuation> held;
        std::optional<Limits> limits;
    };
    std::map<std::string, Entry, std::less<>> entries_;

    void let_through(Entry& entry, const ChallengeSession& session, double equity, double floating_profit);
    ChallengeGateMetrics metrics_;
};

}  // namespace tav::challenge
