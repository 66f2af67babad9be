// challenge/ChallengeDefinition.hpp
//
// A configured prop-firm challenge: the rule set and account a replay runs
// under. Sessions copy its limits when they are created; currency, leverage
// and account size go to the simulation's account. Stored in the
// definitions file and in saved simulations through `to_dict` / `from_dict`.
#pragma once

#include <optional>
#include <string>

#include "challenge/ChallengeIds.hpp"
#include "core/Json.hpp"

namespace tav::challenge {

struct ChallengeDefinition {
    std::string challenge_id = new_challenge_id();
    std::string challenge_name = "New Challenge";
    std::string template_id = "custom";
    std::string template_name = "Custom";
    double starting_balance = 10000.0;
    std::string currency = "USD";
    double profit_target = 1000.0;
    //! "currency", or "%", "percent" or "percentage" (any case, blanks around) for a share of the starting balance.
    std::string profit_target_type = "currency";
    double daily_loss_limit = 500.0;
    std::string daily_loss_limit_type = "currency";
    double maximum_drawdown = 1000.0;
    std::string maximum_drawdown_type = "currency";
    std::string drawdown_policy = "TRAILING";
    //! Days with trading needed to pass; 0 means no requirement.
    int minimum_trading_days = 0;
    //! Offered and stored by the configuration dialog only; no rule reads it.
    std::optional<int> maximum_trading_days;
    //! 1:N.
    int leverage = 100;
    //! The simulation's initial balance (0 means `starting_balance`).
    double account_size = 10000.0;
    std::string notes;
    //! Disabled definitions are hidden from the selectable list.
    bool enabled = true;

    //! The stored form: the 19 fields in this order, `maximum_trading_days` null when absent.
    [[nodiscard]] core::Json to_dict() const;

    //! Reads a stored form: missing keys take the defaults above (`account_size`
    //! that of `starting_balance`), the legacy "ftmo" names are migrated, numbers
    //! given as text are read, the policy is normalised. Throws core::ValueError
    //! or core::TypeError for a value that does not convert (a null money value
    //! included) and the policy error for an unknown policy.
    [[nodiscard]] static ChallengeDefinition from_dict(const core::Json& mapping);

    bool operator==(const ChallengeDefinition&) const = default;
};

}  // namespace tav::challenge
