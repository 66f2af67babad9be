// challenge/ChallengeRules.cpp
#include "challenge/ChallengeRules.hpp"

#include <algorithm>
#include <memory>

#include "challenge/DrawdownPolicy.hpp"
#include "challenge/StoredValues.hpp"
#include "core/IsoTime.hpp"
#include "core/NumberText.hpp"

namespace tav::challenge {
namespace {

using Kind = ChallengeEventKind;

bool is_percent_type(std::string_view limit_type) noexcept {
    const std::string_view trimmed = core::trim_ascii(limit_type);
    return std::ranges::any_of(LIMIT_TYPE_PERCENT,
                               [trimmed](std::string_view percent) { return equals_ignoring_case(trimmed, percent); });
}

RuleResultPtr not_configured(std::string_view name, std::string_view id, std::string_view message) {
    return std::make_shared<const RuleResult>(
        RuleResult::not_applicable(std::string(name), std::string(id), std::string(message)));
}

struct LimitTexts {
    std::string_view name;
    std::string_view id;
    std::string_view exceeded;
    std::string_view within;
};

// A loss or drawdown judged against its limit: failed only when strictly above it.
RuleResultPtr judge_limit(const LimitTexts& texts, double current, double limit) {
    const bool exceeded = current > limit;
    RuleResult result{.rule_name = std::string(texts.name),
                      .rule_identifier = std::string(texts.id),
                      .status = exceeded ? RuleStatus::FAILED : RuleStatus::PASSED,
                      .severity = exceeded ? RuleSeverity::FAILURE : RuleSeverity::SUCCESS,
                      .passed = !exceeded,
                      .message = std::string(exceeded ? texts.exceeded : texts.within),
                      .current_value = current,
                      .limit_value = limit,
                      .percentage = result_percentage(current, limit),
                      .violation = std::nullopt,
                      .remaining_value = std::max(0.0, limit - current)};
    if (exceeded) {
        result.violation = RuleViolation{.rule_name = result.rule_name,
                                         .rule_identifier = result.rule_identifier,
                                         .message = result.message,
                                         .current_value = current,
                                         .limit_value = limit,
                                         .timestamp = {},
                                         .severity = RuleSeverity::FAILURE};
    }
    return std::make_shared<const RuleResult>(std::move(result));
}

// A goal judged against the value reached: passed once reached, a warning before.
RuleResultPtr judge_goal(std::string_view name, std::string_view id, bool reached, std::string_view reached_message,
                         std::string_view pending_message, core::Json current, core::Json limit,
                         std::optional<double> percentage, core::Json remaining) {
    return std::make_shared<const RuleResult>(
        RuleResult{.rule_name = std::string(name),
                   .rule_identifier = std::string(id),
                   .status = reached ? RuleStatus::PASSED : RuleStatus::WARNING,
                   .severity = reached ? RuleSeverity::SUCCESS : RuleSeverity::WARNING,
                   .passed = reached,
                   .message = std::string(reached ? reached_message : pending_message),
                   .current_value = std::move(current),
                   .limit_value = std::move(limit),
                   .percentage = percentage,
                   .violation = std::nullopt,
                   .remaining_value = std::move(remaining)});
}

}  // namespace

double configured_limit(double amount, std::string_view limit_type, double base_value) noexcept {
    return is_percent_type(limit_type) ? base_value * (amount / 100.0) : amount;
}

std::optional<double> result_percentage(double current_value, double limit_value) {
    if (!(limit_value > 0.0)) {
        return std::nullopt;
    }
    // Rounded through the correctly rounded decimal text, as round(x, 4) does:
    // scaling by 10^4 first would round some binary values the wrong way.
    return core::parse_double(core::format_fixed(current_value / limit_value * 100.0, 4));
}

std::vector<ChallengeEventKind> DailyLossRule::supported_event_types() const {
    return {Kind::BALANCE_CHANGED, Kind::EQUITY_CHANGED, Kind::SESSION_STARTED,    Kind::REPLAY_RESET,
            Kind::TRADE_CLOSED,    Kind::TRADE_OPENED,   Kind::TRADING_DAY_CHANGED};
}

RuleResultPtr DailyLossRule::handle_event(const ChallengeEvent&, const ChallengeSession& session) const {
    const double limit =
        configured_limit(session.daily_loss_limit, session.daily_loss_limit_type, session.starting_balance);
    if (limit <= 0.0) {
        return not_configured(RULE_NAME, RULE_ID, "Daily loss limit is not configured.");
    }
    return judge_limit({RULE_NAME, RULE_ID, "Daily loss limit exceeded.", "Daily loss is within the configured limit."},
                       session.current_daily_loss, limit);
}

std::vector<ChallengeEventKind> MaxDrawdownRule::supported_event_types() const {
    return {Kind::EQUITY_CHANGED, Kind::SESSION_STARTED, Kind::REPLAY_RESET, Kind::TRADE_CLOSED, Kind::TRADE_OPENED};
}

RuleResultPtr MaxDrawdownRule::handle_event(const ChallengeEvent&, const ChallengeSession& session) const {
    const double limit =
        configured_limit(session.maximum_drawdown, session.maximum_drawdown_type, session.starting_balance);
    if (limit <= 0.0) {
        return not_configured(RULE_NAME, RULE_ID, "Maximum drawdown limit is not configured.");
    }
    const double value =
        drawdown_rule_value(session.drawdown_policy, session.current_drawdown, session.maximum_drawdown_reached);
    return judge_limit(
        {RULE_NAME, RULE_ID, "Maximum drawdown limit exceeded.", "Maximum drawdown is within the configured limit."},
        value, limit);
}

std::vector<ChallengeEventKind> ProfitTargetRule::supported_event_types() const {
    return {Kind::BALANCE_CHANGED, Kind::SESSION_STARTED, Kind::REPLAY_RESET, Kind::TRADE_CLOSED, Kind::TRADE_OPENED};
}

RuleResultPtr ProfitTargetRule::handle_event(const ChallengeEvent&, const ChallengeSession& session) const {
    const double target = configured_limit(session.profit_target, session.profit_target_type, session.starting_balance);
    if (target <= 0.0) {
        return not_configured(RULE_NAME, RULE_ID, "Profit target is not configured.");
    }
    const double profit = session.current_profit;
    return judge_goal(RULE_NAME, RULE_ID, profit >= target, "Profit target reached.",
                      "Profit target has not been reached yet.", profit, target, result_percentage(profit, target),
                      std::max(0.0, target - profit));
}

std::vector<ChallengeEventKind> MinimumTradingDaysRule::supported_event_types() const {
    return {Kind::SESSION_STARTED, Kind::REPLAY_RESET, Kind::TRADE_CLOSED, Kind::TRADE_OPENED,
            Kind::TRADING_DAY_CHANGED};
}

RuleResultPtr MinimumTradingDaysRule::handle_event(const ChallengeEvent&, const ChallengeSession& session) const {
    const int minimum = session.minimum_trading_days;
    if (minimum <= 0) {
        return not_configured(RULE_NAME, RULE_ID, "Minimum trading days requirement is not configured.");
    }
    const int days = session.trading_days;
    return judge_goal(RULE_NAME, RULE_ID, days >= minimum, "Minimum trading days requirement met.",
                      "Minimum trading days requirement has not been met yet.", days, minimum,
                      result_percentage(days, minimum), std::max(0, minimum - days));
}

std::vector<ChallengeRulePtr> make_core_challenge_rules() {
    return {std::make_shared<const DailyLossRule>(), std::make_shared<const MaxDrawdownRule>(),
            std::make_shared<const ProfitTargetRule>(), std::make_shared<const MinimumTradingDaysRule>()};
}

}  // namespace tav::challenge
