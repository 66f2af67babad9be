// The services the workspace drives: the fresh start, the restart after an
// ended attempt, the enforcer, the publication gate and the saved
// simulation's challenge part.
#include <gtest/gtest.h>

#include <cmath>

#include "challenge/ChallengePublicationGate.hpp"
#include "challenge/ChallengeRuntime.hpp"
#include "challenge/ChallengeWorkspacePersistence.hpp"
#include "ChallengeFileFixture.hpp"

namespace tav::challenge {
namespace {

using core::Json;
using ChallengeRuntimeServicesCode = ChallengePermissionReasonCode;

constexpr const char* START = "2024-03-04T09:00:00+00:00";

class ChallengeServicesTest : public testing::ChallengeFileTest {
protected:
    void SetUp() override {
        ChallengeFileTest::SetUp();
        definitions_.emplace(folder_ / "prop_firm_challenges.json");
        sessions_.emplace(folder_ / "challenge_sessions.json");
        states_.emplace(*sessions_);
        engine_.emplace(*sessions_, ChallengeRuleEngine::with_core_rules(), &*states_);
        definitions_->set_access_policy(engine_->access_policy());
        restart_.emplace(*definitions_, *sessions_, *engine_, engine_->access_policy(), *states_);
        states_->subscribe([this](const ChallengeLifecycleEvent& e) { lifecycle_.push_back(e); });
    }

    ChallengeDefinition stored_definition(double balance = 10000, double daily_limit = 500) {
        ChallengeDefinition d;
        d.challenge_name = "Evaluation";
        d.starting_balance = balance;
        d.account_size = balance;
        d.daily_loss_limit = daily_limit;
        d.maximum_drawdown = 1000;
        d.profit_target = 1000;
        return definitions_->create_challenge(d);
    }
    ChallengeSession ended(const ChallengeDefinition& d) {
        const ChallengeSession s = start_fresh_challenge_session(d, *sessions_, *states_, *engine_, START);
        engine_->session_ended("CANCELLED", "2024-03-04T12:00:00+00:00");
        return *sessions_->get_session(s.session_id);
    }

    std::optional<ChallengeManager> definitions_;
    std::optional<ChallengeSessionManager> sessions_;
    std::optional<ChallengeStateManager> states_;
    std::optional<ChallengeEngine> engine_;
    std::optional<ChallengeRestartService> restart_;
    std::vector<ChallengeLifecycleEvent> lifecycle_;
};

TEST_F(ChallengeServicesTest, FreshStartCancelsTheActiveAttemptAtItsLastEvaluation) {
    const ChallengeDefinition d = stored_definition();
    const ChallengeSession first = start_fresh_challenge_session(d, *sessions_, *states_, *engine_, START);
    engine_->publish(TradeOpenedEvent{.timestamp = "2024-03-04T10:30:00+00:00", .session_id = first.session_id,
                                      .balance = 9950, .equity = 9940, .open_trades = 1});
    // Only the engine holds the latest equity; the cancellation must carry it.
    engine_->publish(EquityChangedEvent{.timestamp = "2024-03-04T10:45:00+00:00", .session_id = first.session_id,
                                        .equity = 9900, .floating_profit = -50});
    lifecycle_.clear();

    const ChallengeSession second =
        start_fresh_challenge_session(d, *sessions_, *states_, *engine_, "2024-03-05T09:00:00+00:00");

    const ChallengeSession cancelled = *sessions_->get_session(first.session_id);
    EXPECT_EQ(cancelled.status, "CANCELLED");
    EXPECT_EQ(cancelled.failure_reason.value_or(""), FRESH_START_CANCEL_REASON);
    EXPECT_EQ(cancelled.end_timestamp.value_or(""), "2024-03-04T10:45:00+00:00");
    EXPECT_EQ(cancelled.current_equity, 9900);
    EXPECT_EQ(second.status, "ACTIVE");
    EXPECT_EQ(second.starting_balance, 10000);
    EXPECT_EQ(engine_->active_session()->session_id, second.session_id);
    ASSERT_EQ(lifecycle_.size(), 2U);
    EXPECT_EQ(lifecycle_[0].kind, LifecycleEventKind::CANCELLED);
    EXPECT_EQ(lifecycle_[1].new_status, "ACTIVE");
}

TEST_F(ChallengeServicesTest, FreshStartCancelsAnUnattachedActiveSessionAsStored) {
    const ChallengeDefinition d = stored_definition();
    const ChallengeSession stored = states_->activate_session(sessions_->create_session(d, START));
    ChallengeSession other = stored;
    other.session_id = "not-stored";
    other.current_equity = 1;
    engine_->attach_session(other);

    (void)start_fresh_challenge_session(d, *sessions_, *states_, *engine_, "2024-03-05T09:00:00+00:00");

    const ChallengeSession cancelled = *sessions_->get_session(stored.session_id);
    EXPECT_EQ(cancelled.status, "CANCELLED");
    EXPECT_EQ(cancelled.end_timestamp.value_or(""), START);
    EXPECT_EQ(cancelled.current_equity, stored.current_equity);
    EXPECT_FALSE(sessions_->get_session("not-stored"));
}

TEST_F(ChallengeServicesTest, RestartRefusalsChangeNothing) {
    const ChallengeDefinition d = stored_definition();
    const ChallengeSession done = ended(d);
    ChallengeSession orphan = done;
    orphan.session_id = "orphan";
    orphan.challenge_definition_id = "deleted-definition";
    const ChallengeSession active = start_fresh_challenge_session(d, *sessions_, *states_, *engine_, START);

    struct Case {
        const char* name;
        const ChallengeSession* completed;
        bool cancel_active_first;
        ChallengeRuntimeServicesCode code;
        const char* message;
    };
    const Case cases[] = {
        {"no session", nullptr, false, ChallengeRuntimeServicesCode::NO_CHALLENGE_SESSION, "There is no current challenge session."},
        {"the completed one is active", &active, false, ChallengeRuntimeServicesCode::CHALLENGE_ACTIVE, "A challenge is currently active."},
        {"another one is active", &done, false, ChallengeRuntimeServicesCode::CHALLENGE_ACTIVE, "A challenge is currently active."},
        {"definition deleted", &orphan, true, ChallengeRuntimeServicesCode::CHALLENGE_DEFINITION_UNAVAILABLE,
         "Selected challenge definition is unavailable."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.cancel_active_first && sessions_->active_session()) {
            engine_->shutdown();
            (void)states_->cancel_session(*sessions_->active_session(), "Cancelled manually.");
        }
        const std::size_t stored_before = sessions_->sessions().size();
        const ChallengeRestartOutcome outcome = restart_->start_new_challenge(c.completed, START);
        EXPECT_FALSE(outcome.permission.allowed);
        EXPECT_EQ(outcome.permission.reason_code, c.code);
        EXPECT_EQ(outcome.permission.message, c.message);
        EXPECT_FALSE(outcome.session);
        EXPECT_EQ(sessions_->sessions().size(), stored_before);
    }
}

// A restart keeps the trading account as it stands: a new attempt measured
// from the definition's 10000 against an account at 9400 would be 600 down
// on a 500 daily limit and fail on its first trade.
TEST_F(ChallengeServicesTest, RestartFromTheLiveAccountDoesNotFailTheNewAttempt) {
    const ChallengeDefinition d = stored_definition(10000, 500);
    struct Case {
        std::optional<ChallengeAccountFigures> account;
        double starting;
        const char* status_after_first_trade;
    };
    const Case cases[] = {
        {ChallengeAccountFigures{9400, 9400}, 9400, "ACTIVE"},
        {std::nullopt, 10000, "FAILED"},
    };
    for (const Case& c : cases) {
        const ChallengeSession done = ended(d);
        const ChallengeRestartOutcome outcome =
            restart_->start_new_challenge(&done, "2024-03-06T09:00:00+00:00", c.account);
        ASSERT_TRUE(outcome.permission.allowed);
        ASSERT_TRUE(outcome.session);
        const ChallengeSession& s = *outcome.session;
        EXPECT_EQ(s.status, "ACTIVE");
        for (double figure : {s.starting_balance, s.current_balance, s.daily_start_balance, s.current_equity,
                              s.peak_equity, s.lowest_equity}) {
            EXPECT_EQ(figure, c.starting);
        }
        EXPECT_EQ(definitions_->selected_challenge_id(), d.challenge_id);
        engine_->publish(TradeOpenedEvent{.timestamp = "2024-03-06T10:00:00+00:00", .session_id = s.session_id,
                                          .balance = 9400, .equity = 9400, .open_trades = 1});
        EXPECT_EQ(sessions_->get_session(s.session_id)->status, c.status_after_first_trade);
        if (sessions_->active_session()) {
            engine_->shutdown();
            (void)states_->cancel_session(*sessions_->active_session(), "Cancelled manually.");
        }
    }
}

// An attempt that failed on a floating loss leaves the position open: the
// account stands at a balance of 10000 and an equity of 9390. The new attempt's
// day starts there, so a further 5 of floating loss is a day's loss of 5, not
// the 615 that would fail it again at once.
TEST_F(ChallengeServicesTest, ARestartOverAFloatingLossStartsItsDayAtTheEquity) {
    const ChallengeDefinition d = stored_definition(10000, 500);
    const ChallengeSession done = ended(d);
    const ChallengeRestartOutcome outcome = restart_->start_new_challenge(
        &done, "2024-03-06T10:29:00+00:00", ChallengeAccountFigures{10000, 9390});
    ASSERT_TRUE(outcome.session);
    const ChallengeSession& s = *outcome.session;
    EXPECT_EQ(s.starting_balance, 10000);
    EXPECT_EQ(s.daily_start_balance, 9390);
    engine_->publish(EquityChangedEvent{.timestamp = "2024-03-06T10:30:00+00:00", .session_id = s.session_id,
                                        .equity = 9385, .floating_profit = -615});
    const ChallengeSession* attached = engine_->active_session();
    ASSERT_NE(attached, nullptr);
    EXPECT_EQ(attached->status, "ACTIVE");
    EXPECT_EQ(attached->current_daily_loss, 5.0);
}

// The same restart under a static drawdown of 1000 over an account 1100 down
// in floating loss: the new attempt draws down from the equity it starts at,
// so 5 more is a drawdown of 5, under either policy, and it stays so when the
// attempt is saved and read back.
TEST_F(ChallengeServicesTest, ARestartOverAFloatingLossDrawsDownFromTheEquity) {
    for (const char* policy : {"STATIC", "TRAILING"}) {
        SCOPED_TRACE(policy);
        ChallengeDefinition d = stored_definition(10000, 5000);
        d.drawdown_policy = policy;
        (void)definitions_->update_challenge(d);
        const ChallengeSession done = ended(d);
        const ChallengeRestartOutcome outcome = restart_->start_new_challenge(
            &done, "2024-03-06T10:29:00+00:00", ChallengeAccountFigures{10000, 8900});
        ASSERT_TRUE(outcome.session);
        EXPECT_EQ(outcome.session->starting_balance, 10000);
        EXPECT_EQ(outcome.session->starting_equity, 8900);
        EXPECT_EQ(ChallengeSession::from_dict(outcome.session->to_dict()).starting_equity, 8900);
        engine_->publish(EquityChangedEvent{.timestamp = "2024-03-06T10:30:00+00:00",
                                            .session_id = outcome.session->session_id, .equity = 8895,
                                            .floating_profit = -1105});
        const ChallengeSession* attached = engine_->active_session();
        ASSERT_NE(attached, nullptr);
        EXPECT_EQ(attached->status, "ACTIVE");
        EXPECT_EQ(attached->current_drawdown, 5.0);
        engine_->shutdown();
        if (sessions_->active_session()) {
            (void)states_->cancel_session(*sessions_->active_session(), "Cancelled manually.");
        }
    }
}

TEST_F(ChallengeServicesTest, EnforcerRunsOnlyAllowedActions) {
    const ChallengeRuntimeEnforcer enforcer(engine_->access_policy());
    const ChallengeSession done = ended(stored_definition());
    engine_->attach_session(done);
    int runs = 0;
    const auto refused = enforcer.execute_if_allowed(ChallengeOperation::OPEN_TRADE, [&] { return ++runs; });
    EXPECT_FALSE(refused.executed);
    EXPECT_FALSE(refused.value);
    EXPECT_EQ(refused.permission.reason_code, ChallengeRuntimeServicesCode::CHALLENGE_CANCELLED);
    EXPECT_EQ(runs, 0);

    engine_->shutdown(false);  // no session: nothing is restricted
    const auto allowed = enforcer.execute_if_allowed(std::string_view("open_trade"), [&] { ++runs; });
    EXPECT_TRUE(allowed.executed);
    EXPECT_EQ(runs, 1);
}

TEST(ChallengePublicationGate, SuppressesOnlyUpdatesThatChangeNothing) {
    ChallengeSession s;
    s.session_id = "s1";
    s.status = "ACTIVE";
    s.starting_balance = s.starting_equity = s.current_balance = s.current_equity = s.peak_equity = 10000;
    ChallengePublicationGate gate;
    // What the engine holds once it has applied a let-through change.
    const auto apply = [&gate](ChallengeSession& x) {
        const ChallengeAccountSnapshot& snap = *gate.snapshot(x.session_id);
        x.current_equity = snap.equity;
        x.floating_profit = snap.floating_profit;
        x.peak_equity = snap.peak_equity;
        x.current_drawdown = snap.current_drawdown;
        x.maximum_drawdown_reached = snap.maximum_drawdown_reached;
    };

    EXPECT_TRUE(gate.should_publish_equity_change(s, 9990, -10));  // never seeded
    apply(s);
    EXPECT_FALSE(gate.should_publish_equity_change(s, 9990, -10));  // the same values again
    s.current_balance = 9995;                                        // a balance change in between
    EXPECT_TRUE(gate.should_publish_equity_change(s, 9990, -10));
    apply(s);
    EXPECT_TRUE(gate.should_publish_equity_change(s, std::nextafter(9990.0, 0.0), -10));  // the last bit counts
    apply(s);
    s.status = "FAILED";
    EXPECT_TRUE(gate.should_publish_equity_change(s, s.current_equity, -10));

    const ChallengeGateMetrics m = gate.metrics();
    EXPECT_EQ(m.floating_pnl_events_received, 5U);
    EXPECT_EQ(m.challenge_events_suppressed, 1U);
    EXPECT_EQ(m.fast_path_early_exits, 1U);
    EXPECT_EQ(m.full_evaluations, 4U);
    EXPECT_EQ(m.as_map().at("challenge_events_published"), 4U);

    // Seeding suppresses the session's own figures; reset forgets them.
    ChallengeSession seeded = s;
    seeded.session_id = "s2";
    seeded.floating_profit = 0;
    gate.seed_session(&seeded);
    EXPECT_FALSE(gate.should_publish_equity_change(seeded, seeded.current_equity, 0));
    gate.reset("s2");
    EXPECT_TRUE(gate.should_publish_equity_change(seeded, seeded.current_equity, 0));
    gate.reset();
    EXPECT_EQ(gate.snapshot("s1"), nullptr);
    EXPECT_EQ(gate.metrics().floating_pnl_events_received, 7U);
}

TEST_F(ChallengeServicesTest, CaptureAndRestoreAsOneIdentity) {
    EXPECT_FALSE(capture_challenge_workspace(*definitions_, *engine_));  // no session

    const ChallengeDefinition d = stored_definition();
    const ChallengeSession s = start_fresh_challenge_session(d, *sessions_, *states_, *engine_, START);
    engine_->publish(EquityChangedEvent{.timestamp = "2024-03-04T10:00:00+00:00", .session_id = s.session_id,
                                        .equity = 9980, .floating_profit = -20});
    const std::optional<Json> part = capture_challenge_workspace(*definitions_, *engine_);
    ASSERT_TRUE(part);
    EXPECT_EQ(part->at("version"), 1);
    EXPECT_EQ(part->at("active_challenge_id"), d.challenge_id);
    EXPECT_EQ(part->at("active_session_id"), s.session_id);
    EXPECT_EQ(part->at("definition"), d.to_dict());
    EXPECT_EQ(part->at("session").at("current_equity"), 9980);  // flushed and captured
    EXPECT_EQ(sessions_->get_session(s.session_id)->current_equity, 9980);
    EXPECT_FALSE(part->at("evaluation_report").empty());

    // Reopened elsewhere: another attempt is ACTIVE and the definition was deleted.
    engine_->shutdown();
    (void)states_->cancel_session(*sessions_->get_session(s.session_id), "Cancelled manually.");
    definitions_->delete_challenge(d.challenge_id);
    const ChallengeSession other = start_fresh_challenge_session(stored_definition(5000), *sessions_, *states_,
                                                                 *engine_, "2024-03-05T09:00:00+00:00");
    Json saved = *part;
    saved["version"] = "1";  // a numeric text is accepted
    saved["evaluation_report"].push_back(42);
    saved["evaluation_report"].push_back(Json{{"session_id", "foreign"}, {"rule_results", Json::array()}});

    const std::optional<ChallengeSession> restored =
        restore_challenge_workspace(saved, *definitions_, *sessions_, *engine_);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->status, "ACTIVE");
    EXPECT_EQ(sessions_->active_session()->session_id, s.session_id);
    EXPECT_FALSE(sessions_->get_session(other.session_id));  // dropped
    EXPECT_EQ(definitions_->selected_challenge_id(), d.challenge_id);
    EXPECT_EQ(engine_->active_session()->current_equity, 9980);
    for (const RuleEvaluation& e : engine_->evaluation_report().history()) {
        EXPECT_EQ(e.session_id, s.session_id);
    }
}

TEST_F(ChallengeServicesTest, UnusablePartsChangeNothing) {
    const ChallengeDefinition d = stored_definition();
    const ChallengeSession s = start_fresh_challenge_session(d, *sessions_, *states_, *engine_, START);
    Json good = *capture_challenge_workspace(*definitions_, *engine_);
    const std::string definitions_file = read(definitions_->path());
    const std::string sessions_file = read(sessions_->path());

    ChallengeDefinition changed = d;
    changed.challenge_name = "Changed by the file";
    Json bad_session = good;
    bad_session["definition"] = changed.to_dict();
    bad_session["session"]["status"] = "PAUSED";
    Json deleted_definition = good;
    deleted_definition["definition"] = nullptr;
    deleted_definition["session"]["status"] = "BOGUS";

    const auto with = [&good](const char* key, Json value) {
        Json j = good;
        j[key] = std::move(value);
        return j;
    };
    Json no_version = good;
    no_version.erase("version");
    const std::pair<const char*, Json> cases[] = {
        {"not an object", Json::array()},
        {"version 2", with("version", 2)},
        {"version missing", no_version},
        {"version null", with("version", nullptr)},
        {"version not a number", with("version", "one")},
        {"no session object", with("session", "s")},
    };
    for (const auto& [name, payload] : cases) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(restore_challenge_workspace(payload, *definitions_, *sessions_, *engine_));
    }
    // A session that does not read leaves the definition and its selection untouched.
    for (const Json& payload : {bad_session, deleted_definition}) {
        EXPECT_THROW((void)restore_challenge_workspace(payload, *definitions_, *sessions_, *engine_), core::ValueError);
    }
    EXPECT_EQ(read(definitions_->path()), definitions_file);
    EXPECT_EQ(read(sessions_->path()), sessions_file);
    EXPECT_EQ(definitions_->get_challenge(d.challenge_id)->challenge_name, d.challenge_name);
    EXPECT_EQ(engine_->active_session()->session_id, s.session_id);

    // A part whose definition was deleted before saving restores the session only.
    engine_->shutdown();
    (void)states_->cancel_session(*sessions_->active_session(), "Cancelled manually.");
    ASSERT_TRUE(definitions_->delete_challenge(d.challenge_id));
    Json without_definition = good;
    without_definition["definition"] = nullptr;
    ASSERT_TRUE(restore_challenge_workspace(without_definition, *definitions_, *sessions_, *engine_));
    EXPECT_FALSE(definitions_->get_challenge(d.challenge_id));
    EXPECT_TRUE(definitions_->all_challenges().empty());
}

}  // namespace
}  // namespace tav::challenge
