// challenge/ChallengeSession.hpp
//
// One attempt at a challenge: its status, the limits copied from the
// definition and the running account figures the engine keeps. A session is
// a value; it changes by copying. Two ways to copy with changes:
//   - field-wise: copy and assign; no conversion and no check (the engine's
//     running figures);
//   - `rebuild`: the stored form overlaid with the changed keys and read back,
//     so every reading rule applies again (status transitions).
// Invariants kept by the writers: `end_timestamp` is present exactly in the
// ended statuses, and the completion reasons and details are empty before.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "challenge/ChallengeIds.hpp"
#include "challenge/ChallengeStatus.hpp"
#include "core/Json.hpp"

namespace tav::challenge {

struct ChallengeSession {
    std::string session_id = new_challenge_id();
    std::string challenge_definition_id;
    std::string challenge_name;
    //! Replay time (canonical UTC text) at which the attempt started.
    std::string start_timestamp;
    //! Replay time of the ending transition.
    std::optional<std::string> end_timestamp;
    std::string status = std::string(CHALLENGE_STATUS_CREATED);
    double starting_balance = 0.0;
    //! Equity when the attempt started, the base of a STATIC drawdown: a loss
    //! still floating then is the account the attempt starts from, not a
    //! drawdown of its own.
    double starting_equity = 0.0;
    double profit_target = 0.0;
    std::string profit_target_type = "currency";
    double daily_loss_limit = 0.0;
    std::string daily_loss_limit_type = "currency";
    double maximum_drawdown = 0.0;
    std::string maximum_drawdown_type = "currency";
    std::string drawdown_policy = "TRAILING";
    int minimum_trading_days = 0;
    double current_balance = 0.0;
    double current_equity = 0.0;
    double peak_equity = 0.0;
    double lowest_equity = 0.0;
    double current_drawdown = 0.0;
    double maximum_drawdown_reached = 0.0;
    //! Current balance minus starting balance; floating profit does not count.
    double current_profit = 0.0;
    double floating_profit = 0.0;
    double closed_profit = 0.0;
    double daily_start_balance = 0.0;
    //! Daily start balance minus current balance, never below 0.
    double current_daily_loss = 0.0;
    int trading_days = 0;
    //! YYYY-MM-DD of the latest trading day.
    std::string current_trading_day;
    //! Distinct trading days in order of first appearance.
    std::vector<std::string> trading_day_history;
    int closed_trades = 0;
    int open_trades = 0;
    std::optional<std::string> failure_reason;
    std::vector<std::string> completion_reasons;
    //! JSON objects with "rule_name", "rule_identifier", "status", "message",
    //! "current_value" and "limit_value".
    std::vector<core::Json> completion_rule_details;
    std::string latest_evaluation_time;
    //! Type name of the event behind the latest evaluation ("TradeClosedEvent").
    std::string latest_event_type;
    //! The latest result of every rule, each in the stored rule-result form.
    std::vector<core::Json> latest_rule_results;

    //! The stored form: the 38 fields in this order; absent texts are null.
    [[nodiscard]] core::Json to_dict() const;

    //! Reads a stored form. Missing figures chain from `starting_balance`
    //! (starting equity; balance, then equity, then peak and lowest equity; daily start
    //! balance), the status is upper-cased and checked, the policy normalised,
    //! empty completion reasons and non-object details dropped. Throws
    //! core::ValueError "Invalid challenge session status: '<stored>'", the
    //! policy error, and core::ValueError / core::TypeError for values that do
    //! not convert.
    [[nodiscard]] static ChallengeSession from_dict(const core::Json& mapping);

    //! This session's stored form with the members of `changes` laid over it,
    //! read back through `from_dict` (throws as `from_dict`).
    [[nodiscard]] ChallengeSession rebuild(const core::Json& changes) const;

    bool operator==(const ChallengeSession&) const = default;
};

//! Makes `to` equal to `from`, reusing the memory `to` already holds: texts
//! keep their buffers and stored rule results of the same shape are
//! overwritten value by value. For a copy refreshed on every replay unit.
void assign_session(ChallengeSession& to, const ChallengeSession& from);

}  // namespace tav::challenge
