// The presentation feed over a hand-driven frame timer, and the bridge that
// feeds it from the engine and the state manager.
#include <gtest/gtest.h>

#include "challenge/ChallengeDashboardFeedCore.hpp"
#include "challenge/ChallengePresentationBridge.hpp"
#include "challenge/ChallengeRuntime.hpp"
#include "ChallengeFileFixture.hpp"

namespace tav::challenge {
namespace {

class FakeScheduler final : public FrameScheduler {
public:
    void start(int interval_ms) override {
        active = true;
        ++starts;
        last_interval = interval_ms;
    }
    void stop() override { active = false; }
    [[nodiscard]] bool is_active() const override { return active; }
    bool active = false;
    int starts = 0;
    int last_interval = -1;
};

ChallengeSession session(double equity, std::string status = "ACTIVE") {
    ChallengeSession s;
    s.session_id = "s1";
    s.challenge_name = "Evaluation";
    s.start_timestamp = "2024-03-04T09:00:00+00:00";
    s.status = std::move(status);
    s.current_equity = equity;
    return s;
}

class FeedTest : public ::testing::Test {
protected:
    FeedTest() {
        unsubscribe_ = feed_.subscribe([this](const ChallengeDashboardUpdate& u) { emitted_.push_back(u); });
    }
    std::vector<double> equities() const {
        std::vector<double> out;
        for (const auto& u : emitted_) {
            out.push_back(u.session ? u.session->current_equity : -1);
        }
        return out;
    }
    FakeScheduler scheduler_;
    ChallengeDashboardFeedCore feed_{scheduler_};
    std::vector<ChallengeDashboardUpdate> emitted_;
    std::function<bool()> unsubscribe_;
};

TEST_F(FeedTest, OrdinaryChangesEmitOncePerFrameAndOnlyWhenVisible) {
    const ChallengeSession a = session(100), b = session(90);
    feed_.publish(&a, nullptr);
    feed_.publish(&a, nullptr);  // the same state again
    EXPECT_EQ(scheduler_.starts, 1);
    EXPECT_EQ(scheduler_.last_interval, 16);
    feed_.flush_pending();
    EXPECT_EQ(equities(), (std::vector<double>{100}));

    feed_.publish(&b, nullptr);  // a change and back within one frame
    feed_.publish(&a, nullptr);
    EXPECT_FALSE(feed_.flush_pending());
    EXPECT_EQ(emitted_.size(), 1U);

    ChallengeSession hidden = a;  // values outside the signature are no visible change
    hidden.peak_equity = 500;
    hidden.open_trades = 3;
    feed_.publish(&hidden, nullptr);
    EXPECT_FALSE(feed_.flush_pending());
    EXPECT_EQ(feed_.latest_update()->session->peak_equity, 500);  // but it is the latest

    // A running timer is not restarted; the update pending when it fires is emitted.
    const ChallengeSession c = session(80), d = session(70);
    feed_.publish(&c, nullptr);
    feed_.publish(&d, nullptr);
    EXPECT_EQ(scheduler_.starts, 3);
    feed_.flush_pending();
    EXPECT_EQ(equities(), (std::vector<double>{100, 70}));
}

TEST_F(FeedTest, ImmediateKindsEmitAtOnceUnlessUnchanged) {
    const ChallengeSession a = session(100), b = session(90), failed = session(90, "FAILED");
    const ChallengeEvent started = SessionStartedEvent{.timestamp = "2024-03-04T09:00:00+00:00", .session_id = "s1"};
    const ChallengeLifecycleEvent cancelled{.kind = LifecycleEventKind::CANCELLED, .timestamp = "2024-03-04T11:00:00+00:00"};

    feed_.publish(&a, nullptr, {&started, nullptr});
    EXPECT_EQ(equities(), (std::vector<double>{100}));
    EXPECT_EQ(emitted_.back().observed_at, "2024-03-04T09:00:00+00:00");
    feed_.publish(&a, nullptr, {nullptr, &cancelled});  // unchanged: nothing
    EXPECT_EQ(emitted_.size(), 1U);

    feed_.publish(&b, nullptr);  // pending ...
    EXPECT_TRUE(scheduler_.active);
    feed_.publish(&failed, nullptr);  // ... dropped by a terminal status
    EXPECT_FALSE(scheduler_.active);
    EXPECT_FALSE(feed_.flush_pending());
    EXPECT_EQ(emitted_.back().session->status, "FAILED");
    EXPECT_EQ(emitted_.size(), 2U);
}

TEST_F(FeedTest, SubscribersAreHydratedOrWaitForTheNextEmission) {
    unsubscribe_();
    const ChallengeSession a = session(100), b = session(90);
    feed_.publish(&a, nullptr);
    feed_.flush_pending();  // emitted with nobody listening: lost
    EXPECT_TRUE(emitted_.empty());

    std::vector<ChallengeDashboardUpdate> late, quiet;
    auto u1 = feed_.subscribe([&](const ChallengeDashboardUpdate& u) { late.push_back(u); });
    auto u2 = feed_.subscribe([&](const ChallengeDashboardUpdate& u) { quiet.push_back(u); }, false);
    ASSERT_EQ(late.size(), 1U);
    EXPECT_EQ(late[0].session->current_equity, 100);
    EXPECT_TRUE(quiet.empty());
    feed_.publish(&b, nullptr);
    feed_.flush_pending();
    EXPECT_EQ(quiet.size(), 1U);
    EXPECT_TRUE(u1());
    EXPECT_FALSE(u1());
}

TEST(ChallengeDashboardFeedCore, NegativeFrameIntervalCountsAsZero) {
    FakeScheduler scheduler;
    ChallengeDashboardFeedCore feed(scheduler, -5);
    const ChallengeSession a = session(100);
    feed.publish(&a, nullptr);
    EXPECT_EQ(scheduler.last_interval, 0);
}

TEST(ChallengeDashboardFeedCore, RuleResultsArePartOfTheSignature) {
    FakeScheduler scheduler;
    ChallengeDashboardFeedCore feed(scheduler);
    int emitted = 0;
    auto unsubscribe = feed.subscribe([&](const ChallengeDashboardUpdate&) { ++emitted; });
    const ChallengeSession a = session(100);
    RuleResult r;
    r.rule_identifier = "daily-loss";
    r.current_value = 10.0;
    RuleEvaluation e{.evaluation_time = "t", .rule_results = {std::make_shared<const RuleResult>(r)}};
    feed.publish(&a, &e);
    feed.flush_pending();
    r.current_value = 12.5;
    e.rule_results = {std::make_shared<const RuleResult>(r)};
    feed.publish(&a, &e);
    feed.flush_pending();
    EXPECT_EQ(emitted, 2);
    const core::Json json = feed.latest_update()->to_json();
    EXPECT_EQ(json.at("evaluation").at("rule_results").at(0).at("current_value"), 12.5);
    EXPECT_EQ(json.at("session").at("session_id"), "s1");
}

class BridgeTest : public testing::ChallengeFileTest {
protected:
    void SetUp() override {
        ChallengeFileTest::SetUp();
        sessions_.emplace(folder_ / "challenge_sessions.json");
        states_.emplace(*sessions_);
        engine_.emplace(*sessions_, ChallengeRuleEngine::with_core_rules(), &*states_);
        feed_.emplace(scheduler_);
        bridge_.emplace(*feed_, *engine_, *states_, [this] { return provided_; });
        feed_->subscribe([this](const ChallengeDashboardUpdate& u) { emitted_.push_back(u); });
    }
    FakeScheduler scheduler_;
    std::optional<ChallengeSessionManager> sessions_;
    std::optional<ChallengeStateManager> states_;
    std::optional<ChallengeEngine> engine_;
    std::optional<ChallengeDashboardFeedCore> feed_;
    std::optional<ChallengePresentationBridge> bridge_;
    std::optional<ChallengeSession> provided_;
    std::vector<ChallengeDashboardUpdate> emitted_;
};

TEST_F(BridgeTest, PresentsTheStoredSessionAtTransitionsAndIgnoresEventsAfterTheEnd) {
    ChallengeDefinition d;
    d.daily_loss_limit = 500;
    d.starting_balance = 10000;
    const ChallengeSession s =
        start_fresh_challenge_session(d, *sessions_, *states_, *engine_, "2024-03-04T09:00:00+00:00");
    ASSERT_FALSE(emitted_.empty());
    EXPECT_EQ(emitted_.back().session->status, "ACTIVE");

    const std::size_t before = emitted_.size();
    engine_->publish(TradeClosedEvent{.timestamp = "2024-03-04T10:00:00+00:00", .session_id = s.session_id,
                                      .balance = 9300, .equity = 9300, .closed_trades = 1, .closed_profit = -700});
    // The failure emits at once with the stored FAILED session; the engine's own event after it is ignored.
    ASSERT_EQ(emitted_.size(), before + 1);
    EXPECT_EQ(emitted_.back().session->status, "FAILED");
    EXPECT_EQ(emitted_.back().session->current_balance, 9300);
    EXPECT_FALSE(scheduler_.active);
}

TEST_F(BridgeTest, FallsBackToTheProviderWithoutAnAttachedOrStoredSession) {
    provided_ = session(42, "CREATED");
    const ChallengeLifecycleEvent unknown{.kind = LifecycleEventKind::STATE_CHANGED, .session_id = "missing"};
    const ChallengeDashboardUpdate& update = bridge_->publish_current({nullptr, &unknown});
    ASSERT_TRUE(update.session);
    EXPECT_EQ(update.session->current_equity, 42);
    ASSERT_EQ(emitted_.size(), 1U);

    bridge_->close();
    bridge_->close();
    provided_.reset();
    EXPECT_FALSE(bridge_->publish_current().session);
}

}  // namespace
}  // namespace tav::challenge
