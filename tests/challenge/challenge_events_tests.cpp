// Challenge events and lifecycle events; rule results, evaluations and reports
// with their stored forms.
#include <gtest/gtest.h>

#include <regex>

#include "challenge/ChallengeEvents.hpp"
#include "challenge/ChallengeLifecycleEvents.hpp"
#include "challenge/RuleResult.hpp"
#include "core/Errors.hpp"

namespace tav::challenge {
namespace {

using core::Json;

TEST(ChallengeEventsTest, EventsBuiltAlikeDifferOnlyInAVersion4Identity) {
    const ChallengeEvent a = TradeClosedEvent{.timestamp = "2024-03-05T14:30:00+00:00", .session_id = "s1"};
    const ChallengeEvent b = TradeClosedEvent{.timestamp = "2024-03-05T14:30:00+00:00", .session_id = "s1"};
    EXPECT_NE(a, b);
    const std::regex uuid4("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    EXPECT_TRUE(std::regex_match(event_id(a), uuid4)) << event_id(a);
    auto same_id = std::get<TradeClosedEvent>(b);
    same_id.event_id = event_id(a);
    EXPECT_EQ(ChallengeEvent(same_id), a);

    const auto& closed = std::get<TradeClosedEvent>(a);
    EXPECT_EQ(closed.trade_id, "");
    EXPECT_EQ(closed.balance, 0.0);
    EXPECT_EQ(closed.equity, 0.0);
    EXPECT_EQ(closed.closed_profit, 0.0);
    EXPECT_EQ(closed.open_trades, 0);
    EXPECT_EQ(closed.closed_trades, 0);
}

TEST(ChallengeEventsTest, IdentitiesComeFromTheInjectedSource) {
    int n = 0;
    const ScopedChallengeIdSource ids([&n] { return "id-" + std::to_string(++n); });
    EXPECT_EQ(event_id(EquityChangedEvent{}), "id-1");
    EXPECT_EQ(ChallengeLifecycleEvent{}.event_id, "id-2");
}

TEST(ChallengeEventsTest, TypeNamesAndKindChains) {
    struct Case {
        ChallengeEvent event;
        std::string_view type_name;
        bool trade;
    };
    const Case cases[] = {
        {SessionStartedEvent{}, "SessionStartedEvent", false},
        {ChallengeWorkspaceRestoredEvent{}, "ChallengeWorkspaceRestoredEvent", false},
        {ReplayResetEvent{.reason = "reset"}, "ReplayResetEvent", false},
        {TradeOpenedEvent{}, "TradeOpenedEvent", true},
        {TradeClosedEvent{}, "TradeClosedEvent", true},
        {BalanceChangedEvent{}, "BalanceChangedEvent", false},
        {EquityChangedEvent{}, "EquityChangedEvent", false},
        {TradingDayChangedEvent{}, "TradingDayChangedEvent", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(event_type_name(c.event), c.type_name);
        EXPECT_EQ(is_trade_event(c.event), c.trade) << c.type_name;
        const auto chain = challenge_event_kind_chain(event_kind(c.event));
        ASSERT_EQ(chain.size(), 2U) << c.type_name;
        EXPECT_EQ(chain[0], event_kind(c.event));
        EXPECT_EQ(chain[1], ChallengeEventKind::CHALLENGE_EVENT);
    }
    EXPECT_EQ(challenge_event_kind_chain(ChallengeEventKind::CHALLENGE_EVENT).size(), 1U);
    EXPECT_EQ(challenge_event_type_name(ChallengeEventKind::CHALLENGE_EVENT), "ChallengeEvent");
    EXPECT_TRUE(challenge_event_kind_chain(static_cast<ChallengeEventKind>(40)).empty());
}

TEST(ChallengeLifecycleEventsTest, KindFollowsTheNewStatus) {
    const ChallengeLifecycleEvent blank;
    EXPECT_EQ(blank.type_name(), "ChallengeStateChangedEvent");
    EXPECT_EQ(blank.timestamp, "");
    EXPECT_EQ(blank.final_balance, 0.0);
    EXPECT_EQ(blank.trading_days, 0);
    EXPECT_TRUE(blank.primary_reasons.empty());
    EXPECT_TRUE(blank.rule_details.empty());

    const std::pair<std::string_view, std::string_view> cases[] = {
        {"PASSED", "ChallengePassedEvent"},
        {"FAILED", "ChallengeFailedEvent"},
        {"CANCELLED", "ChallengeCancelledEvent"},
        {"ACTIVE", "ChallengeStateChangedEvent"},
    };
    for (const auto& [status, name] : cases) {
        EXPECT_EQ(lifecycle_event_type_name(lifecycle_kind_for_status(status)), name);
    }
}

RuleResultPtr result_with(RuleStatus status) {
    RuleResult r;
    r.rule_name = "Rule";
    r.rule_identifier = "rule";
    r.status = status;
    return std::make_shared<const RuleResult>(r);
}

TEST(RuleEvaluationReportTest, LatestAndWholeHistoryQueries) {
    RuleEvaluationReport report;
    EXPECT_EQ(report.latest(), nullptr);
    EXPECT_TRUE(report.latest_failures().empty());
    EXPECT_FALSE(report.has_active_failure());
    EXPECT_EQ(report.summary(), RuleReportSummary{});

    report.add({.rule_results = {result_with(RuleStatus::FAILED), result_with(RuleStatus::PASSED)}});
    report.add({.rule_results = {result_with(RuleStatus::PASSED), result_with(RuleStatus::PASSED)}});
    EXPECT_TRUE(report.latest_failures().empty());
    EXPECT_TRUE(report.has_active_failure());
    EXPECT_EQ(report.summary(), (RuleReportSummary{.evaluations = 2, .results = 4, .passed = 3, .failures = 1}));

    report.add({.rule_results = {result_with(RuleStatus::WARNING), result_with(RuleStatus::NOT_APPLICABLE)}});
    EXPECT_EQ(report.latest_warnings().size(), 1U);
    EXPECT_TRUE(report.latest()->has_warnings());
    EXPECT_EQ(report.summary().not_applicable, 1U);
    report.clear();
    EXPECT_TRUE(report.history().empty());
}

RuleResult failed_result() {
    RuleResult r;
    r.rule_name = "Daily Loss Rule";
    r.rule_identifier = "daily-loss";
    r.status = RuleStatus::FAILED;
    r.severity = RuleSeverity::FAILURE;
    r.message = "Daily loss limit exceeded.";
    r.current_value = 612.5;
    r.limit_value = 500;
    r.percentage = 122.5;
    r.remaining_value = 0.0;
    r.violation = RuleViolation{.rule_name = r.rule_name,
                                .rule_identifier = r.rule_identifier,
                                .message = r.message,
                                .current_value = 612.5,
                                .limit_value = 500,
                                .timestamp = "2024-03-05T14:30:00+00:00"};
    return r;
}

TEST(RuleResultSerialisationTest, RoundTripKeepsViolationAndIntegerValues) {
    const RuleResult r = failed_result();
    const Json stored = serialize_rule_result(r);
    std::vector<std::string> keys;
    for (const auto& item : stored.items()) {
        keys.push_back(item.key());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"rule_name", "rule_identifier", "status", "severity", "passed", "message",
                                              "current_value", "limit_value", "percentage", "remaining_value",
                                              "violation"}));
    EXPECT_EQ(stored["status"], "FAILED");
    EXPECT_TRUE(stored["limit_value"].is_number_integer());
    EXPECT_EQ(stored["violation"]["severity"], "FAILURE");
    EXPECT_EQ(deserialize_rule_result(stored), r);

    const RuleEvaluation evaluation{.evaluation_time = "2024-03-05T14:30:00+00:00",
                                    .event_type = "TradeClosedEvent",
                                    .session_id = "s1",
                                    .rule_results = {std::make_shared<const RuleResult>(r)}};
    EXPECT_EQ(deserialize_rule_evaluation(serialize_rule_evaluation(evaluation)), evaluation);
}

TEST(RuleResultSerialisationTest, TolerantReading) {
    const RuleResult empty = deserialize_rule_result(Json::object());
    EXPECT_EQ(empty.rule_name, "");
    EXPECT_EQ(empty.status, RuleStatus::NOT_APPLICABLE);
    EXPECT_EQ(empty.severity, RuleSeverity::INFO);
    EXPECT_FALSE(empty.passed);
    EXPECT_TRUE(empty.current_value.is_null());
    EXPECT_EQ(empty.percentage, std::nullopt);
    EXPECT_TRUE(RuleResult::not_applicable("Rule", "rule").passed);

    EXPECT_EQ(deserialize_rule_result({{"violation", "broken"}}).violation, std::nullopt);
    EXPECT_EQ(deserialize_rule_result({{"violation", Json::array()}}).violation, std::nullopt);
    const auto violation = deserialize_rule_result({{"violation", Json::object()}}).violation;
    ASSERT_TRUE(violation.has_value());
    EXPECT_EQ(violation->severity, RuleSeverity::FAILURE);
    EXPECT_EQ(deserialize_rule_result({{"current_value", "12 days"}}).current_value, "12 days");

    try {
        (void)deserialize_rule_result({{"status", "BROKEN"}});
        FAIL() << "BROKEN accepted";
    } catch (const core::ValueError& e) {
        EXPECT_STREQ(e.what(), "'BROKEN' is not a valid RuleStatus");
    }
    EXPECT_THROW((void)deserialize_rule_result({{"severity", "LOUD"}}), core::ValueError);

    for (const Json& event_type : {Json(""), Json(), Json("missing")}) {
        Json stored = {{"evaluation_time", nullptr}, {"rule_results", Json::object()}};
        if (event_type != "missing") {
            stored["event_type"] = event_type;
        }
        const RuleEvaluation e = deserialize_rule_evaluation(stored);
        EXPECT_EQ(e.event_type, "RecoveredSession");
        EXPECT_EQ(e.evaluation_time, "");
        EXPECT_TRUE(e.rule_results.empty());
    }
    const RuleEvaluation mixed =
        deserialize_rule_evaluation({{"rule_results", {7, Json{{"status", "PASSED"}}, "x"}}});
    ASSERT_EQ(mixed.rule_results.size(), 1U);
    EXPECT_EQ(mixed.rule_results[0]->status, RuleStatus::PASSED);
}

}  // namespace
}  // namespace tav::challenge
