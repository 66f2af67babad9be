// The core rules, their limit arithmetic, the drawdown formulas and the rule
// engine's routing, seeding and failure paths.
#include <gtest/gtest.h>

#include "challenge/ChallengeRuleEngine.hpp"
#include "challenge/ChallengeRules.hpp"
#include "challenge/DrawdownPolicy.hpp"
#include "core/Errors.hpp"

namespace tav::challenge {
namespace {

using core::Json;

ChallengeSession session_with_limits() {
    ChallengeSession s;
    s.status = "ACTIVE";
    s.starting_balance = 10000.0;
    s.daily_loss_limit = 500.0;
    s.maximum_drawdown = 1000.0;
    s.profit_target = 1000.0;
    s.minimum_trading_days = 3;
    return s;
}

RuleResultPtr run(const ChallengeRule& rule, const ChallengeSession& s) {
    return rule.handle_event(SessionStartedEvent{}, s);
}

TEST(ChallengeLimitTest, ConfiguredLimitAndPercentage) {
    EXPECT_EQ(configured_limit(5, "Percentage ", 10000), 500.0);
    EXPECT_EQ(configured_limit(5, "%", 10000), 500.0);
    EXPECT_EQ(configured_limit(5, "pct", 10000), 5.0);
    EXPECT_EQ(configured_limit(5, "", 10000), 5.0);
    // The percent is divided first: 7 % of 10000 is the double just above 700.
    EXPECT_GT(configured_limit(7, "percent", 10000), 700.0);
    EXPECT_GT(configured_limit(3.5, "percent", 5000), 175.0);

    EXPECT_EQ(result_percentage(2, 3), 66.6667);
    EXPECT_EQ(result_percentage(-250, 1000), -25.0);
    EXPECT_EQ(result_percentage(1500, 1000), 150.0);
    EXPECT_EQ(result_percentage(1, 0), std::nullopt);
    EXPECT_EQ(result_percentage(1, -5), std::nullopt);
    // 0.00005 of the limit lies just below the tie in binary: round(x, 4) keeps 0.0.
    EXPECT_EQ(result_percentage(0.0000005, 1.0), 0.0);
}

TEST(DailyLossRuleTest, LimitEdges) {
    struct Case {
        double loss;
        RuleStatus status;
        double remaining;
        std::optional<double> percentage;
    };
    const Case cases[] = {
        {500.0, RuleStatus::PASSED, 0.0, 100.0},
        {500.01, RuleStatus::FAILED, 0.0, 100.002},
        {125.0, RuleStatus::PASSED, 375.0, 25.0},
    };
    ChallengeSession s = session_with_limits();
    for (const Case& c : cases) {
        s.current_daily_loss = c.loss;
        const RuleResultPtr r = run(DailyLossRule{}, s);
        EXPECT_EQ(r->status, c.status) << c.loss;
        EXPECT_EQ(r->remaining_value, c.remaining) << c.loss;
        EXPECT_EQ(r->percentage, c.percentage) << c.loss;
        EXPECT_EQ(r->current_value, c.loss);
        EXPECT_EQ(r->limit_value, 500.0);
        EXPECT_EQ(r->violation.has_value(), c.status == RuleStatus::FAILED);
    }
    s.current_daily_loss = 700.0;
    s.daily_loss_limit = 7;
    s.daily_loss_limit_type = "percent";
    EXPECT_EQ(run(DailyLossRule{}, s)->status, RuleStatus::PASSED);

    s.current_daily_loss = 900.0;
    const RuleResultPtr failed = run(DailyLossRule{}, s);
    EXPECT_EQ(failed->message, "Daily loss limit exceeded.");
    EXPECT_EQ(failed->severity, RuleSeverity::FAILURE);
    EXPECT_FALSE(failed->passed);
    ASSERT_TRUE(failed->violation.has_value());
    EXPECT_EQ(failed->violation->message, "Daily loss limit exceeded.");
    EXPECT_EQ(failed->violation->current_value, 900.0);
}

TEST(CoreRulesTest, UnconfiguredLimitsAreNotApplicable) {
    ChallengeSession s = session_with_limits();
    s.daily_loss_limit = 0.0;
    s.maximum_drawdown = -10.0;
    s.profit_target = 10;
    s.profit_target_type = "%";
    s.starting_balance = 0.0;
    s.minimum_trading_days = 0;
    const std::pair<RuleResultPtr, std::string_view> cases[] = {
        {run(DailyLossRule{}, s), "Daily loss limit is not configured."},
        {run(MaxDrawdownRule{}, s), "Maximum drawdown limit is not configured."},
        {run(ProfitTargetRule{}, s), "Profit target is not configured."},
        {run(MinimumTradingDaysRule{}, s), "Minimum trading days requirement is not configured."},
    };
    for (const auto& [r, message] : cases) {
        EXPECT_EQ(r->status, RuleStatus::NOT_APPLICABLE) << message;
        EXPECT_EQ(r->severity, RuleSeverity::INFO);
        EXPECT_TRUE(r->passed);
        EXPECT_EQ(r->message, message);
        EXPECT_TRUE(r->current_value.is_null());
        EXPECT_EQ(r->percentage, std::nullopt);
    }
}

TEST(CoreRulesTest, GoalsWarnUntilReached) {
    ChallengeSession s = session_with_limits();
    s.current_profit = -250.0;
    RuleResultPtr profit = run(ProfitTargetRule{}, s);
    EXPECT_EQ(profit->status, RuleStatus::WARNING);
    EXPECT_EQ(profit->severity, RuleSeverity::WARNING);
    EXPECT_EQ(profit->percentage, -25.0);
    EXPECT_EQ(profit->remaining_value, 1250.0);
    EXPECT_EQ(profit->message, "Profit target has not been reached yet.");
    EXPECT_FALSE(profit->violation.has_value());
    s.current_profit = 1000.0;
    profit = run(ProfitTargetRule{}, s);
    EXPECT_EQ(profit->status, RuleStatus::PASSED);
    EXPECT_EQ(profit->message, "Profit target reached.");

    s.trading_days = 2;
    RuleResultPtr days = run(MinimumTradingDaysRule{}, s);
    EXPECT_EQ(days->status, RuleStatus::WARNING);
    EXPECT_EQ(days->percentage, 66.6667);
    EXPECT_TRUE(days->current_value.is_number_integer());
    EXPECT_TRUE(days->limit_value.is_number_integer());
    EXPECT_TRUE(days->remaining_value.is_number_integer());
    EXPECT_EQ(days->remaining_value, 1);
    EXPECT_EQ(days->message, "Minimum trading days requirement has not been met yet.");
    s.trading_days = 3;
    EXPECT_EQ(run(MinimumTradingDaysRule{}, s)->message, "Minimum trading days requirement met.");
}

TEST(DrawdownPolicyTest, TrailingAndStaticSequences) {
    struct Step {
        double equity;
        double peak;
        double current;
        double maximum;
        double judged;
    };
    const auto walk = [](std::string_view policy, std::initializer_list<Step> steps) {
        DrawdownState state{.peak_equity = 100.0};
        for (const Step& step : steps) {
            state = calculate_drawdown_state(policy, 100.0, state.peak_equity, step.equity,
                                             state.maximum_drawdown_reached);
            EXPECT_EQ(state, (DrawdownState{step.peak, step.current, step.maximum})) << policy << " " << step.equity;
            EXPECT_EQ(drawdown_rule_value(policy, state.current_drawdown, state.maximum_drawdown_reached), step.judged)
                << policy << " " << step.equity;
        }
    };
    walk("TRAILING", {{108, 108, 0, 0, 0}, {103, 108, 5, 5, 5}, {109, 109, 0, 5, 5}});
    walk("static", {{94, 100, 6, 6, 6}, {98, 100, 2, 6, 2}, {103, 103, 0, 6, 0}});
    EXPECT_THROW((void)calculate_drawdown_state("daily", 100, 100, 90, 0), core::ValueError);

    ChallengeSession s = session_with_limits();
    s.drawdown_policy = "STATIC";
    s.maximum_drawdown = 5.0;
    s.current_drawdown = 2.0;
    s.maximum_drawdown_reached = 6.0;
    EXPECT_EQ(run(MaxDrawdownRule{}, s)->status, RuleStatus::PASSED);
    s.drawdown_policy = "TRAILING";
    EXPECT_EQ(run(MaxDrawdownRule{}, s)->status, RuleStatus::FAILED);
    EXPECT_EQ(run(MaxDrawdownRule{}, s)->message, "Maximum drawdown limit exceeded.");
}

std::vector<std::string> identifiers(const std::vector<RuleResultPtr>& results) {
    std::vector<std::string> out;
    for (const auto& r : results) {
        out.push_back(r->rule_identifier);
    }
    return out;
}

const std::vector<std::string> CORE_ORDER = {"daily-loss", "maximum-drawdown", "profit-target",
                                             "minimum-trading-days"};

TEST(ChallengeRuleEngineTest, RoutingRunsOnlyTheRulesAnEventReaches) {
    ChallengeRuleEngine engine = ChallengeRuleEngine::with_core_rules();
    const ChallengeSession s = session_with_limits();
    // Nothing seeded: an equity change reaches only the daily-loss and drawdown rules.
    EXPECT_EQ(identifiers(engine.process_event(EquityChangedEvent{}, s)),
              (std::vector<std::string>{"daily-loss", "maximum-drawdown"}));
    EXPECT_EQ(identifiers(engine.process_event(SessionStartedEvent{}, s)), CORE_ORDER);
    engine.reset_dispatch_metrics();

    const std::vector<RuleResultPtr> before = engine.process_event(TradeClosedEvent{}, s);
    const std::vector<RuleResultPtr> after = engine.process_event(EquityChangedEvent{}, s);
    EXPECT_EQ(identifiers(after), CORE_ORDER);
    EXPECT_EQ(after[2], before[2]) << "results of rules not reached are reused";
    EXPECT_NE(after[0], before[0]);
    EXPECT_NE(after[1], before[1]);

    const std::pair<ChallengeEvent, std::vector<std::string>> routes[] = {
        {BalanceChangedEvent{}, {"daily-loss", "profit-target"}},
        {TradingDayChangedEvent{}, {"daily-loss", "minimum-trading-days"}},
        {ChallengeWorkspaceRestoredEvent{}, {}},
        {ReplayResetEvent{}, CORE_ORDER},
    };
    for (const auto& [event, expected] : routes) {
        std::vector<std::string> reached;
        for (const auto& rule : engine.rules_for_event(event)) {
            reached.push_back(ChallengeRuleRegistry::identifier_of(*rule));
        }
        EXPECT_EQ(reached, expected) << event_type_name(event);
    }

    const RuleDispatchMetrics metrics = engine.dispatch_metrics();
    EXPECT_EQ(metrics.events_processed, 2U);
    EXPECT_EQ(metrics.rules_executed, 6U);
    EXPECT_EQ(metrics.rule_results_allocated, 6U);
    EXPECT_EQ(metrics.registered_rules, 4U);
    EXPECT_EQ(metrics.dispatch_counts_by_event,
              (std::map<std::string, std::size_t, std::less<>>{{"TradeClosedEvent", 4}, {"EquityChangedEvent", 2}}));
}

// A rule under test's control: an identifier, the kinds it accepts and what it answers.
class ScriptedRule final : public ChallengeRule {
public:
    ScriptedRule(std::string id, std::vector<ChallengeEventKind> kinds, std::function<RuleResultPtr()> answer)
        : id_(std::move(id)), kinds_(std::move(kinds)), answer_(std::move(answer)) {}
    std::string rule_id() const override { return id_; }
    std::string_view type_name() const override { return "ScriptedRule"; }
    std::vector<ChallengeEventKind> supported_event_types() const override { return kinds_; }
    RuleResultPtr handle_event(const ChallengeEvent&, const ChallengeSession&) const override { return answer_(); }

private:
    std::string id_;
    std::vector<ChallengeEventKind> kinds_;
    std::function<RuleResultPtr()> answer_;
};

RuleResultPtr answer_as(std::string id, RuleStatus status = RuleStatus::PASSED) {
    RuleResult r;
    r.rule_identifier = std::move(id);
    r.status = status;
    return std::make_shared<const RuleResult>(r);
}

TEST(ChallengeRuleEngineTest, RegistrationReplacesInPlaceAndOrdersSpecificKindsFirst) {
    ChallengeRuleEngine engine = ChallengeRuleEngine::with_core_rules();
    engine.register_rule(std::make_shared<ScriptedRule>("profit-target", std::vector<ChallengeEventKind>{},
                                                        [] { return answer_as("profit-target"); }));
    engine.register_rule(
        std::make_shared<ScriptedRule>("", std::vector<ChallengeEventKind>{}, [] { return answer_as("any"); }));
    engine.register_rule(std::make_shared<ScriptedRule>("closing", std::vector{ChallengeEventKind::TRADE_CLOSED},
                                                        [] { return answer_as("closing"); }));
    std::vector<std::string> order;
    for (const auto& entry : engine.registry().entries()) {
        order.push_back(entry.identifier);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"daily-loss", "maximum-drawdown", "profit-target",
                                               "minimum-trading-days", "ScriptedRule", "closing"}));

    // Rules naming the event's kind run first; the replaced profit target now accepts every event.
    std::vector<std::string> reached;
    for (const auto& rule : engine.rules_for_event(TradeClosedEvent{})) {
        reached.push_back(ChallengeRuleRegistry::identifier_of(*rule));
    }
    EXPECT_EQ(reached, (std::vector<std::string>{"daily-loss", "maximum-drawdown", "minimum-trading-days", "closing",
                                                 "profit-target", "ScriptedRule"}));

    engine.unregister_rule("closing");
    engine.unregister_rule("no-such-rule");
    EXPECT_EQ(engine.registry().size(), 5U);

    EXPECT_THROW(
        engine.register_rule(std::make_shared<ScriptedRule>("bad", std::vector{static_cast<ChallengeEventKind>(99)},
                                                            [] { return answer_as("bad"); })),
        core::TypeError);
    EXPECT_EQ(engine.registry().size(), 5U) << "a refused rule is not kept";
}

TEST(ChallengeRuleEngineTest, ViolationsCarryTheEventTimestamp) {
    ChallengeRuleEngine engine;
    engine.register_rule(std::make_shared<ScriptedRule>("limit", std::vector<ChallengeEventKind>{}, [] {
        RuleResult r = *answer_as("limit", RuleStatus::FAILED);
        r.violation = RuleViolation{.rule_identifier = "limit", .timestamp = "1999-01-01T00:00:00+00:00"};
        return std::make_shared<const RuleResult>(r);
    }));
    const auto results =
        engine.process_event(EquityChangedEvent{.timestamp = "2024-03-05T14:30:00+00:00"}, ChallengeSession{});
    ASSERT_EQ(results.size(), 1U);
    EXPECT_EQ(results[0]->violation->timestamp, "2024-03-05T14:30:00+00:00");
}

TEST(ChallengeRuleEngineTest, SeededResultsStandInForRulesNotReached) {
    ChallengeRuleEngine engine = ChallengeRuleEngine::with_core_rules();
    engine.seed_latest_results(std::vector{answer_as("profit-target", RuleStatus::WARNING), answer_as("retired")});
    const auto results = engine.process_event(EquityChangedEvent{}, session_with_limits());
    EXPECT_EQ(identifiers(results), (std::vector<std::string>{"daily-loss", "maximum-drawdown", "profit-target"}));
    EXPECT_EQ(results[2]->status, RuleStatus::WARNING);
    // A seeded result waits for the rule it belongs to.
    engine.register_rule(std::make_shared<ScriptedRule>("retired", std::vector{ChallengeEventKind::TRADE_CLOSED},
                                                        [] { return answer_as("retired"); }));
    EXPECT_EQ(engine.process_event(EquityChangedEvent{}, session_with_limits()).size(), 4U);
}

TEST(ChallengeRuleEngineTest, FailingRulesPropagateAfterEarlierResultsAreKept) {
    ChallengeRuleEngine engine;
    engine.register_rule(std::make_shared<ScriptedRule>("first", std::vector<ChallengeEventKind>{},
                                                        [] { return answer_as("first"); }));
    engine.register_rule(
        std::make_shared<ScriptedRule>("silent", std::vector<ChallengeEventKind>{}, [] { return RuleResultPtr(); }));
    try {
        (void)engine.process_event(SessionStartedEvent{}, ChallengeSession{});
        FAIL() << "an empty answer was accepted";
    } catch (const core::TypeError& e) {
        EXPECT_STREQ(e.what(), "ScriptedRule.handle_event must return RuleResult.");
    }
    EXPECT_EQ(engine.dispatch_metrics().rules_executed, 2U);
    engine.unregister_rule("silent");
    EXPECT_EQ(identifiers(engine.process_events(std::vector<ChallengeEvent>{TradeOpenedEvent{}, TradeClosedEvent{}},
                                                ChallengeSession{})),
              (std::vector<std::string>{"first", "first"}));
}

}  // namespace
}  // namespace tav::challenge
