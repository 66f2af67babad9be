// The state manager's transitions and the challenge engine's publication:
// figures, rules, decisions, writes and notifications.
#include <gtest/gtest.h>

#include "challenge/ChallengeEngine.hpp"
#include "challenge/ChallengeRules.hpp"
#include "ChallengeFileFixture.hpp"

namespace tav::challenge {
namespace {

using core::Json;
namespace fs = std::filesystem;

RuleResultPtr result(std::string id, RuleStatus status, std::string message) {
    RuleResult r;
    r.rule_name = id + " rule";
    r.rule_identifier = std::move(id);
    r.status = status;
    r.message = std::move(message);
    r.current_value = 1.5;
    r.limit_value = 5;
    return std::make_shared<const RuleResult>(r);
}

class ChallengeRuntimeTest : public testing::ChallengeFileTest {
protected:
    void SetUp() override {
        ChallengeFileTest::SetUp();
        sessions_.emplace(folder_ / "challenge_sessions.json");
        states_.emplace(*sessions_);
        states_->subscribe([this](const ChallengeLifecycleEvent& e) { lifecycle_.push_back(e); });
    }

    static ChallengeDefinition definition(double daily_loss, double drawdown, double target, int days = 0,
                                          std::string policy = "TRAILING") {
        ChallengeDefinition d;
        d.challenge_name = "Test";
        d.starting_balance = 100.0;
        d.daily_loss_limit = daily_loss;
        d.maximum_drawdown = drawdown;
        d.profit_target = target;
        d.minimum_trading_days = days;
        d.drawdown_policy = std::move(policy);
        return d;
    }
    ChallengeSession active(const ChallengeDefinition& d, std::string start = "2024-03-04T09:00:00+00:00") {
        return states_->activate_session(sessions_->create_session(d, start));
    }
    std::size_t writes() const { return sessions_->persistence_metrics().writes; }

    std::optional<ChallengeSessionManager> sessions_;
    std::optional<ChallengeStateManager> states_;
    std::vector<ChallengeLifecycleEvent> lifecycle_;
};

TEST_F(ChallengeRuntimeTest, DecisionsFromTheLatestEvaluation) {
    struct Case {
        std::vector<RuleResultPtr> latest;
        std::string status;
    };
    const auto dl_failed = result("daily-loss", RuleStatus::FAILED, "Daily loss limit exceeded.");
    const auto dd_failed = result("maximum-drawdown", RuleStatus::FAILED, "Maximum drawdown limit exceeded.");
    const auto passed = result("a", RuleStatus::PASSED, "A holds.");
    const auto warning = result("b", RuleStatus::WARNING, "B pending.");
    const auto na = result("c", RuleStatus::NOT_APPLICABLE, "");
    const Case cases[] = {
        {{passed, passed, warning, na}, "ACTIVE"},
        {{na, na, na, na}, "ACTIVE"},
        {{}, "ACTIVE"},
        {{passed, passed, passed, na}, "PASSED"},
        {{dl_failed, dd_failed, warning, na}, "FAILED"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const ChallengeSession s = active(definition(5, 10, 10), "2024-03-0" + std::to_string(++n) + "T09:00:00+00:00");
        lifecycle_.clear();
        RuleEvaluationReport report;
        report.add({.rule_results = {dl_failed}});  // only the latest evaluation counts
        report.add({.evaluation_time = "2024-03-09T12:00:00+00:00", .rule_results = c.latest});
        const std::optional<ChallengeSession> decided = states_->evaluate_report(s, report);
        if (c.status == "ACTIVE") {
            EXPECT_EQ(decided, std::nullopt);
            EXPECT_TRUE(lifecycle_.empty());
            states_->cancel_session(s);
            continue;
        }
        ASSERT_TRUE(decided.has_value());
        const ChallengeSession& out = *decided;
        EXPECT_EQ(out.status, c.status);
        EXPECT_EQ(out.end_timestamp, "2024-03-09T12:00:00+00:00");
        EXPECT_EQ(sessions_->get_session(s.session_id), out) << "stored before it is announced";
        ASSERT_EQ(lifecycle_.size(), 1U);
        if (c.status == "FAILED") {
            EXPECT_EQ(out.failure_reason, "Daily loss limit exceeded.; Maximum drawdown limit exceeded.");
            EXPECT_EQ(out.completion_reasons,
                      (std::vector<std::string>{"Daily loss limit exceeded.", "Maximum drawdown limit exceeded."}));
            ASSERT_EQ(out.completion_rule_details.size(), 2U);
            EXPECT_EQ(out.completion_rule_details[0],
                      (Json{{"rule_name", "daily-loss rule"}, {"rule_identifier", "daily-loss"}, {"status", "FAILED"},
                            {"message", "Daily loss limit exceeded."}, {"current_value", 1.5}, {"limit_value", 5}}));
            EXPECT_EQ(lifecycle_[0].type_name(), "ChallengeFailedEvent");
            EXPECT_EQ(lifecycle_[0].primary_reasons, out.completion_reasons);
        } else {
            EXPECT_EQ(out.failure_reason, std::nullopt);
            EXPECT_EQ(out.completion_reasons.size(), 3U);
            EXPECT_EQ(lifecycle_[0].reason, "All challenge rules satisfied.");
            EXPECT_TRUE(lifecycle_[0].is_passed());
        }
        EXPECT_EQ(states_->evaluate_report(out, report), std::nullopt) << "an ended session never changes";
    }
}

TEST_F(ChallengeRuntimeTest, TransitionsTheirTimesAndRefusals) {
    const ChallengeSession created = sessions_->create_session(definition(5, 10, 10), "2024-03-04T09:00:00+00:00");
    try {
        (void)states_->cancel_session(created);
        FAIL() << "a created session was cancelled";
    } catch (const core::ValueError& e) {
        EXPECT_STREQ(e.what(), "Illegal challenge state transition: CREATED -> CANCELLED");
    }
    const ChallengeSession s = states_->activate_session(created);
    EXPECT_EQ(s.status, "ACTIVE");
    EXPECT_EQ(s.end_timestamp, std::nullopt);
    ASSERT_EQ(lifecycle_.size(), 1U);
    EXPECT_EQ(lifecycle_[0].type_name(), "ChallengeStateChangedEvent");
    EXPECT_EQ(lifecycle_[0].timestamp, "2024-03-04T09:00:00+00:00");
    EXPECT_EQ(lifecycle_[0].previous_status, "CREATED");
    EXPECT_EQ(lifecycle_[0].primary_reasons, std::vector<std::string>{"Challenge session started."});
    try {
        (void)states_->activate_session(s);
        FAIL() << "activated twice";
    } catch (const core::ValueError& e) {
        EXPECT_STREQ(e.what(), "Illegal challenge state transition: ACTIVE -> ACTIVE");
    }

    // A date-time is stored to whole seconds; "passed" is a status in any case.
    const core::UtcTime at = std::chrono::sys_days(std::chrono::year(2024) / 3 / 6) + std::chrono::hours(15) +
                             std::chrono::microseconds(750000);
    const ChallengeSession passed = states_->transition(s, "passed", "Done.", at);
    EXPECT_EQ(passed.status, "PASSED");
    EXPECT_EQ(passed.end_timestamp, "2024-03-06T15:00:00+00:00");
    EXPECT_EQ(passed.completion_reasons, std::vector<std::string>{"Done."});

    ChallengeSession other = active(definition(5, 10, 10), "2024-03-07T09:00:00+00:00");
    const ChallengeSession cancelled = states_->cancel_session(other, "", "");
    EXPECT_EQ(cancelled.end_timestamp, "2024-03-07T09:00:00+00:00");
    EXPECT_EQ(cancelled.failure_reason, std::nullopt);
    EXPECT_TRUE(cancelled.completion_reasons.empty());

    ChallengeSession timeless = sessions_->create_session(definition(5, 10, 10), "x");
    timeless.start_timestamp.clear();
    EXPECT_THROW((void)states_->activate_session(timeless), core::ValueError);
}

TEST_F(ChallengeRuntimeTest, SubscribersMayLeaveDuringDelivery) {
    std::vector<std::string> calls;
    std::function<bool()> leave;
    leave = states_->subscribe([&](const ChallengeLifecycleEvent&) {
        calls.push_back("leaving");
        EXPECT_TRUE(leave());
        EXPECT_FALSE(leave());
    });
    states_->subscribe([&](const ChallengeLifecycleEvent&) { calls.push_back("staying"); });
    const ChallengeSession s = active(definition(5, 10, 10));
    states_->cancel_session(s);
    EXPECT_EQ(calls, (std::vector<std::string>{"leaving", "staying", "staying"}));
}

struct Row {
    ChallengeEvent event;
    double balance, equity, peak, drawdown, maximum, lowest, daily_start, daily_loss;
    int days;
    std::size_t writes_after;
};

void walk(ChallengeEngine& engine, ChallengeSessionManager& sessions, const std::vector<Row>& rows,
          const std::string& policy) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        engine.publish(r.event);
        const ChallengeSession& s = *engine.active_session();
        const std::string where = policy + " row " + std::to_string(i + 1);
        EXPECT_EQ(s.current_balance, r.balance) << where;
        EXPECT_EQ(s.current_equity, r.equity) << where;
        EXPECT_EQ(s.peak_equity, r.peak) << where;
        EXPECT_EQ(s.current_drawdown, r.drawdown) << where;
        EXPECT_EQ(s.maximum_drawdown_reached, r.maximum) << where;
        EXPECT_EQ(s.lowest_equity, r.lowest) << where;
        EXPECT_EQ(s.daily_start_balance, r.daily_start) << where;
        EXPECT_EQ(s.current_daily_loss, r.daily_loss) << where;
        EXPECT_EQ(s.trading_days, r.days) << where;
        EXPECT_EQ(sessions.persistence_metrics().writes, r.writes_after) << where;
        EXPECT_EQ(s.status, "ACTIVE") << where;
    }
}

TEST_F(ChallengeRuntimeTest, WorkedExampleRowByRow) {
    for (const std::string policy : {"TRAILING", "STATIC"}) {
        ChallengeEngine engine(*sessions_, ChallengeRuleEngine::with_core_rules(), &*states_);
        const ChallengeSession s = active(definition(5, 10, 10, 0, policy));
        engine.start(s);
        const std::string id = s.session_id;
        sessions_->reset_persistence_metrics();
        const double static_drawdown = policy == "STATIC" ? 1.0 : 2.5;
        walk(engine, *sessions_,
             {
                 {TradeOpenedEvent{.timestamp = "2024-03-04T10:00:00+00:00", .session_id = id, .balance = 100,
                                   .equity = 100, .open_trades = 1},
                  100, 100, 100, 0, 0, 100, 100, 0, 1, 1},
                 {EquityChangedEvent{.timestamp = "2024-03-04T11:00:00+00:00", .session_id = id, .equity = 101.5},
                  100, 101.5, 101.5, 0, 0, 100, 100, 0, 1, 1},
                 {EquityChangedEvent{.timestamp = "2024-03-04T12:00:00+00:00", .session_id = id, .equity = 99},
                  100, 99, 101.5, static_drawdown, static_drawdown, 99, 100, 1, 1, 1},
                 {TradeClosedEvent{.timestamp = "2024-03-05T09:00:00+00:00", .session_id = id, .balance = 99,
                                   .equity = 99, .closed_trades = 1, .closed_profit = -1},
                  99, 99, 101.5, policy == "STATIC" ? 1.0 : 2.5, static_drawdown, 99, 100, 1, 2, 2},
                 {BalanceChangedEvent{.timestamp = "2024-03-05T09:00:00+00:00", .session_id = id, .balance = 99,
                                      .closed_profit = -1},
                  99, 99, 101.5, policy == "STATIC" ? 1.0 : 2.5, static_drawdown, 99, 100, 1, 2, 2},
             },
             policy);
        EXPECT_EQ(sessions_->persistence_metrics().writes_by_reason,
                  (std::map<std::string, std::size_t, std::less<>>{{"TradeOpenedEvent", 1}, {"TradeClosedEvent", 1}}));
        // The written close carries the equity figures of the runs before it.
        EXPECT_EQ(sessions_->get_session(id)->peak_equity, 101.5);
        EXPECT_EQ(engine.active_session()->current_profit, -1.0);
        states_->cancel_session(*engine.active_session());
        engine.shutdown(false);
    }
}

TEST_F(ChallengeRuntimeTest, MismatchedAndUnstampedEvents) {
    ChallengeEngine engine(*sessions_, ChallengeRuleEngine::with_core_rules(), &*states_);
    const ChallengeSession s = active(definition(5, 10, 10));
    engine.start(s);
    int delivered = 0;
    engine.subscribe([&delivered](const ChallengeEvent&) { ++delivered; });
    try {
        engine.publish(EquityChangedEvent{.equity = 50});
        FAIL() << "an event without a session was applied";
    } catch (const ChallengeEventSessionMismatchError& e) {
        EXPECT_EQ(std::string(e.what()), "Rejected challenge event EquityChangedEvent for session <missing>; "
                                         "active session is " + s.session_id + ".");
    }
    EXPECT_EQ(engine.active_session()->current_equity, 100.0);
    engine.publish(BalanceChangedEvent{.session_id = s.session_id, .balance = 102});
    EXPECT_EQ(engine.evaluation_report().latest()->evaluation_time, "2024-03-04T09:00:00+00:00");
    EXPECT_EQ(delivered, 1);

    // Detached or ended: ignored without error.
    engine.shutdown();
    engine.publish(EquityChangedEvent{.session_id = "anything", .equity = 1});
    EXPECT_EQ(delivered, 1);
}

TEST_F(ChallengeRuntimeTest, WritesOnlyWhatIsMaterial) {
    ChallengeEngine engine(*sessions_, ChallengeRuleEngine::with_core_rules(), &*states_);
    const ChallengeSession s = active(definition(5, 10, 10));
    engine.start(s);
    const std::size_t after_start = writes();
    const auto balance = BalanceChangedEvent{.timestamp = "2024-03-04T10:00:00+00:00", .session_id = s.session_id,
                                             .balance = 101, .closed_profit = 1};
    engine.publish(balance);
    EXPECT_EQ(writes(), after_start + 1);
    engine.publish(balance);
    EXPECT_EQ(writes(), after_start + 1) << "a repeated balance event is not written";
    for (int i = 0; i < 50; ++i) {
        engine.publish(EquityChangedEvent{.timestamp = "2024-03-04T10:30:00+00:00", .session_id = s.session_id,
                                          .equity = 101 + 0.01 * i});
    }
    EXPECT_EQ(writes(), after_start + 1);
    EXPECT_TRUE(engine.flush_runtime_state("workspace_save")) << "the equity figures reach the file by a flush";
    EXPECT_EQ(sessions_->get_session(s.session_id)->current_equity, engine.active_session()->current_equity);
    EXPECT_FALSE(engine.flush_runtime_state()) << "an unchanged session is not written again";

    // A moving rule status is written at once, under its own reason.
    engine.publish(EquityChangedEvent{.timestamp = "2024-03-04T11:00:00+00:00", .session_id = s.session_id,
                                      .equity = 95});
    EXPECT_EQ(engine.active_session()->status, "ACTIVE");
    engine.publish(EquityChangedEvent{.timestamp = "2024-03-04T11:05:00+00:00", .session_id = s.session_id,
                                      .equity = 90});
    EXPECT_EQ(engine.active_session()->status, "FAILED");
    EXPECT_EQ(sessions_->get_session(s.session_id)->status, "FAILED");
    EXPECT_EQ(engine.active_session()->failure_reason,
              "Daily loss limit exceeded.; Maximum drawdown limit exceeded.");
}

TEST_F(ChallengeRuntimeTest, EquityRunsKeepTheReportSmallAndTheSnapshotCurrent) {
    ChallengeEngine engine(*sessions_, ChallengeRuleEngine::with_core_rules(), &*states_);
    const ChallengeSession s = active(definition(5, 10, 10));
    engine.start(s);
    for (int i = 0; i < 1000; ++i) {
        engine.publish(EquityChangedEvent{.timestamp = "2024-03-04T10:00:00+00:00", .session_id = s.session_id,
                                          .equity = 99.0 - 0.001 * i});
    }
    const RuleEvaluationReport& report = engine.evaluation_report();
    ASSERT_EQ(report.history().size(), 2U) << "start, then one equity evaluation for the whole run";
    EXPECT_EQ(report.latest()->event_type, "EquityChangedEvent");
    const ChallengeSession& now = *engine.active_session();
    ASSERT_EQ(now.latest_rule_results.size(), 4U);
    // Only the daily-loss and drawdown entries moved; each equals a fresh serialisation of the latest result.
    EXPECT_EQ(now.latest_rule_results[0], serialize_rule_result(*report.latest()->rule_results[0]));
    EXPECT_EQ(now.latest_rule_results[1], serialize_rule_result(*report.latest()->rule_results[1]));
    EXPECT_EQ(now.latest_rule_results[2], serialize_rule_result(*report.history()[0].rule_results[2]));
    EXPECT_EQ(ChallengeSession::from_dict(now.to_dict()), now);

    engine.publish(TradeClosedEvent{.timestamp = "2024-03-04T12:00:00+00:00", .session_id = s.session_id,
                                    .balance = 99, .equity = 99});
    EXPECT_EQ(report.history().size(), 3U) << "trade evaluations are all kept";
}

TEST_F(ChallengeRuntimeTest, DailyLossCountsEquityAndEveryResultOfTheUtcDay) {
    struct Case {
        const char* what;
        std::vector<ChallengeEvent> events;  // the session id is filled in
        double daily_start, daily_loss;
        std::string status;
    };
    const Case cases[] = {
        {"a floating loss beyond the limit fails at once",
         {TradeOpenedEvent{.timestamp = "2024-03-04T10:00:00+00:00", .balance = 100, .equity = 100, .open_trades = 1},
          EquityChangedEvent{.timestamp = "2024-03-04T10:05:00+00:00", .equity = 94.9, .floating_profit = -5.1}},
         100, 100 - 94.9, "FAILED"},
        {"a loss realised on a new day counts toward that day",
         {TradeOpenedEvent{.timestamp = "2024-03-04T22:00:00+00:00", .balance = 100, .equity = 100, .open_trades = 1},
          TradeClosedEvent{.timestamp = "2024-03-05T01:00:00+00:00", .balance = 93, .equity = 93, .closed_trades = 1,
                           .closed_profit = -7}},
         100, 7, "FAILED"},
        {"the day rolls at midnight from the balance carried into it",
         {TradeClosedEvent{.timestamp = "2024-03-04T20:00:00+00:00", .balance = 96, .equity = 96, .closed_trades = 1,
                           .closed_profit = -4},
          TradeOpenedEvent{.timestamp = "2024-03-05T08:00:00+00:00", .balance = 96, .equity = 96, .open_trades = 1},
          EquityChangedEvent{.timestamp = "2024-03-05T09:00:00+00:00", .equity = 92, .floating_profit = -4}},
         96, 4, "ACTIVE"},
        {"a charge on the balance keeps the floating result",
         {TradeOpenedEvent{.timestamp = "2024-03-04T10:00:00+00:00", .balance = 100, .equity = 100, .open_trades = 1},
          EquityChangedEvent{.timestamp = "2024-03-04T10:05:00+00:00", .equity = 97, .floating_profit = -3},
          BalanceChangedEvent{.timestamp = "2024-03-04T10:06:00+00:00", .balance = 99.5}},
         100, 3.5, "ACTIVE"},
    };
    for (const Case& c : cases) {
        ChallengeEngine engine(*sessions_, ChallengeRuleEngine::with_core_rules(), &*states_);
        const ChallengeSession s = active(definition(5, 50, 50));
        engine.start(s);
        for (ChallengeEvent event : c.events) {
            std::visit([&s](auto& e) { e.session_id = s.session_id; }, event);
            engine.publish(event);
        }
        const ChallengeSession& now = *engine.active_session();
        EXPECT_EQ(now.daily_start_balance, c.daily_start) << c.what;
        EXPECT_NEAR(now.current_daily_loss, c.daily_loss, 1e-9) << c.what;
        EXPECT_EQ(now.status, c.status) << c.what;
        if (c.status == "FAILED") {
            EXPECT_EQ(now.failure_reason, "Daily loss limit exceeded.") << c.what;
        } else {
            states_->cancel_session(now);
        }
        engine.shutdown(false);
    }
}

TEST_F(ChallengeRuntimeTest, NoGoalsPassAtStart) {
    ChallengeEngine engine(*sessions_, ChallengeRuleEngine::with_core_rules(), &*states_);
    const ChallengeSession s = active(definition(5, 10, 0, 0));
    const std::size_t before = writes();
    engine.start(s);
    EXPECT_EQ(engine.active_session()->status, "PASSED");
    EXPECT_EQ(writes(), before + 1) << "only the transition is written";
    EXPECT_FALSE(engine.flush_runtime_state());
}

TEST_F(ChallengeRuntimeTest, FlushAdoptsAnEndedStoredCopyAndRestartKeepsTheReport) {
    ChallengeEngine engine(*sessions_, ChallengeRuleEngine::with_core_rules(), &*states_);
    const ChallengeSession s = active(definition(5, 10, 10));
    engine.start(s);
    engine.publish(EquityChangedEvent{.timestamp = "2024-03-04T10:00:00+00:00", .session_id = s.session_id,
                                      .equity = 100.5});
    EXPECT_EQ(engine.start(*engine.active_session())->session_id, s.session_id);
    EXPECT_EQ(engine.evaluation_report().history().size(), 3U);

    states_->cancel_session(*sessions_->get_session(s.session_id), "Elsewhere.", "2024-03-04T11:00:00+00:00");
    EXPECT_FALSE(engine.flush_runtime_state());
    EXPECT_EQ(engine.active_session()->status, "CANCELLED");
    EXPECT_THROW(engine.start(*engine.active_session()), core::ValueError);
}

TEST_F(ChallengeRuntimeTest, ReplayResetIsWrittenAndSessionEndedDetaches) {
    ChallengeEngine engine(*sessions_, ChallengeRuleEngine::with_core_rules(), &*states_);
    const ChallengeSession s = active(definition(5, 10, 10));
    engine.start(s);
    sessions_->reset_persistence_metrics();
    engine.replay_reset("rewound");
    EXPECT_EQ(sessions_->persistence_metrics().writes_by_reason,
              (std::map<std::string, std::size_t, std::less<>>{{"ReplayResetEvent", 1}}));
    EXPECT_EQ(engine.evaluation_report().latest()->event_type, "ReplayResetEvent");

    engine.session_ended("cancelled", "2024-03-04T12:00:00+00:00");
    EXPECT_EQ(engine.active_session(), nullptr);
    const ChallengeSession ended = *sessions_->get_session(s.session_id);
    EXPECT_EQ(ended.status, "CANCELLED");
    EXPECT_EQ(ended.failure_reason, "Challenge session ended with status cancelled.");

    // Attaching an ended session rebuilds its report from the stored results.
    engine.attach_session(ended);
    EXPECT_EQ(engine.evaluation_report().history().size(), 1U);
    EXPECT_EQ(engine.evaluation_report().latest()->event_type, "ReplayResetEvent");
    EXPECT_EQ(engine.access_policy()->can_restart_current_challenge().allowed, true);
}

// A rule that fails on demand, to interrupt publication after the figures are applied.
class ExplodingRule final : public ChallengeRule {
public:
    std::string rule_id() const override { return "exploding"; }
    std::string_view type_name() const override { return "ExplodingRule"; }
    RuleResultPtr handle_event(const ChallengeEvent& event, const ChallengeSession&) const override {
        if (event_kind(event) == ChallengeEventKind::EQUITY_CHANGED) {
            throw core::RuntimeError("rule broke");
        }
        return std::make_shared<const RuleResult>(RuleResult::not_applicable("Exploding", "exploding"));
    }
};

TEST_F(ChallengeRuntimeTest, AnErrorInTheRulesLeavesTheEventAppliedAndNobodyNotified) {
    ChallengeRuleEngine rules = ChallengeRuleEngine::with_core_rules();
    rules.register_rule(std::make_shared<ExplodingRule>());
    ChallengeEngine engine(*sessions_, std::move(rules), &*states_);
    const ChallengeSession s = active(definition(5, 10, 10));
    engine.start(s);
    int delivered = 0;
    engine.subscribe([&delivered](const ChallengeEvent&) { ++delivered; });
    EXPECT_THROW(engine.publish(EquityChangedEvent{.timestamp = "2024-03-04T10:00:00+00:00",
                                                   .session_id = s.session_id, .equity = 97}),
                 core::RuntimeError);
    EXPECT_EQ(engine.active_session()->current_equity, 97.0);
    EXPECT_EQ(delivered, 0);
}

TEST_F(ChallengeRuntimeTest, ARestoredNeverEvaluatedSessionIsJudgedOnAllItsRules) {
    // As a saved simulation's created session is left after its activation:
    // no evaluations and no stored rule results.
    ChallengeEngine engine(*sessions_, ChallengeRuleEngine::with_core_rules(), &*states_);
    int delivered = 0;
    engine.subscribe([&delivered](const ChallengeEvent&) { ++delivered; });
    const ChallengeSession s = active(definition(5, 10, 10));
    lifecycle_.clear();
    const std::size_t before = writes();
    engine.restore_session(s);
    const RuleEvaluationReport& report = engine.evaluation_report();
    ASSERT_EQ(report.history().size(), 1U);
    EXPECT_EQ(report.latest()->event_type, "RecoveredSession");
    EXPECT_EQ(report.latest()->evaluation_time, s.start_timestamp);
    EXPECT_EQ(report.latest()->rule_results.size(), 4U);
    EXPECT_EQ(writes(), before);
    EXPECT_EQ(delivered, 0);
    EXPECT_TRUE(lifecycle_.empty());

    engine.publish(EquityChangedEvent{.timestamp = "2024-03-04T10:00:00+00:00", .session_id = s.session_id,
                                      .equity = 98});
    EXPECT_EQ(engine.active_session()->status, "ACTIVE") << "a drawdown within its limit is no pass";
    EXPECT_EQ(engine.evaluation_report().latest()->rule_results.size(), 4U);

    // Saved evaluations of the session are taken as they are.
    const std::vector<RuleEvaluation> saved = engine.evaluation_report().history();
    engine.restore_session(*engine.active_session(), saved);
    EXPECT_EQ(engine.evaluation_report().history(), saved);
}

}  // namespace
}  // namespace tav::challenge
