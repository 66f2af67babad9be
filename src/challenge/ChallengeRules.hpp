// challenge/ChallengeRules.hpp
//
// The four core rules and the limit arithmetic they share. Limits are given
// in money or as a percentage of the starting balance; a limit of 0 or less
// means the rule is not configured. Money is double arithmetic on purpose:
// 7 % of 10000 is computed as 10000 * (7 / 100), the double just above
// 700.0, so a loss of exactly 700.0 stays within it.
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "challenge/ChallengeRule.hpp"

namespace tav::challenge {

//! Limit types meaning a percentage of the base value (compared trimmed, in lower case).
inline constexpr std::array<std::string_view, 3> LIMIT_TYPE_PERCENT = {"%", "percent", "percentage"};

//! The limit in money: base_value * (amount / 100) for a percent type, else `amount`.
[[nodiscard]] double configured_limit(double amount, std::string_view limit_type, double base_value) noexcept;

//! current / limit * 100 rounded to 4 places (ties to even); absent for a limit of 0 or less.
[[nodiscard]] std::optional<double> result_percentage(double current_value, double limit_value);

//! Fails when the day's loss exceeds the daily loss limit.
class DailyLossRule final : public ChallengeRule {
public:
    static constexpr std::string_view RULE_ID = "daily-loss";
    static constexpr std::string_view RULE_NAME = "Daily Loss Rule";
    [[nodiscard]] std::string rule_id() const override { return std::string(RULE_ID); }
    [[nodiscard]] std::string_view type_name() const override { return "DailyLossRule"; }
    [[nodiscard]] std::vector<ChallengeEventKind> supported_event_types() const override;
    [[nodiscard]] RuleResultPtr handle_event(const ChallengeEvent& event,
                                             const ChallengeSession& session) const override;
};

//! Fails when the drawdown the policy judges exceeds the maximum drawdown.
class MaxDrawdownRule final : public ChallengeRule {
public:
    static constexpr std::string_view RULE_ID = "maximum-drawdown";
    static constexpr std::string_view RULE_NAME = "Maximum Drawdown Rule";
    [[nodiscard]] std::string rule_id() const override { return std::string(RULE_ID); }
    [[nodiscard]] std::string_view type_name() const override { return "MaxDrawdownRule"; }
    [[nodiscard]] std::vector<ChallengeEventKind> supported_event_types() const override;
    [[nodiscard]] RuleResultPtr handle_event(const ChallengeEvent& event,
                                             const ChallengeSession& session) const override;
};

//! Passes once the closed profit reaches the target; warns before.
class ProfitTargetRule final : public ChallengeRule {
public:
    static constexpr std::string_view RULE_ID = "profit-target";
    static constexpr std::string_view RULE_NAME = "Profit Target Rule";
    [[nodiscard]] std::string rule_id() const override { return std::string(RULE_ID); }
    [[nodiscard]] std::string_view type_name() const override { return "ProfitTargetRule"; }
    [[nodiscard]] std::vector<ChallengeEventKind> supported_event_types() const override;
    [[nodiscard]] RuleResultPtr handle_event(const ChallengeEvent& event,
                                             const ChallengeSession& session) const override;
};

//! Passes once the session traded on enough distinct days; warns before.
class MinimumTradingDaysRule final : public ChallengeRule {
public:
    static constexpr std::string_view RULE_ID = "minimum-trading-days";
    static constexpr std::string_view RULE_NAME = "Minimum Trading Days Rule";
    [[nodiscard]] std::string rule_id() const override { return std::string(RULE_ID); }
    [[nodiscard]] std::string_view type_name() const override { return "MinimumTradingDaysRule"; }
    [[nodiscard]] std::vector<ChallengeEventKind> supported_event_types() const override;
    [[nodiscard]] RuleResultPtr handle_event(const ChallengeEvent& event,
                                             const ChallengeSession& session) const override;
};

//! One of each core rule, in registration order: daily loss, maximum drawdown,
//! profit target, minimum trading days.
[[nodiscard]] std::vector<ChallengeRulePtr> make_core_challenge_rules();

}  // namespace tav::challenge
