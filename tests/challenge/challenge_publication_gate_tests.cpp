// The publication gate between the workspace's floating valuations and the
// challenge engine: what it lets through, and that the attempt it feeds is
// judged as if every valuation had reached the engine.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fmt/format.h>
#include <functional>

#include "challenge/ChallengeEngine.hpp"
#include "challenge/ChallengePublicationGate.hpp"
#include "ChallengeFileFixture.hpp"

namespace tav::challenge {
namespace {

using core::Json;

constexpr const char* GATE_TEST_START = "2024-03-04T09:00:00+00:00";

TEST(ChallengePublicationGate, LetsThroughEveryValuationThatCanChangeAVerdict) {
    ChallengeSession base;
    base.session_id = "s1";
    base.status = "ACTIVE";
    base.starting_balance = base.current_balance = base.current_equity = base.daily_start_balance = 10000;
    base.peak_equity = 10200;
    base.lowest_equity = 9900;
    base.maximum_drawdown_reached = base.current_drawdown = 300;
    base.drawdown_policy = "TRAILING";
    base.daily_loss_limit = 500;
    base.daily_loss_limit_type = "currency";
    base.start_timestamp = GATE_TEST_START;
    struct Case {
        const char* name;
        std::function<void(ChallengeSession&)> tweak;
        double equity;
    };
    const auto none = [](ChallengeSession&) {};
    const std::vector<Case> cases = {
        {"a new peak", none, 10200.01},
        {"a new low", none, 9899.99},
        {"a deeper trailing drawdown above the low", [](ChallengeSession& x) { x.lowest_equity = 9800; }, 9890},
        {"a deeper static drawdown above the low",
         [](ChallengeSession& x) {
             x.drawdown_policy = "STATIC";
             x.lowest_equity = 9600;
         },
         9690},
        {"the day's loss over its limit",
         [](ChallengeSession& x) {
             x.daily_start_balance = 10600;
             x.lowest_equity = 9000;
             x.maximum_drawdown_reached = 2000;
         },
         10050},
        // The next event may be the first of a new day, which starts the day from the balance.
        {"over the limit from the balance a new day would start at",
         [](ChallengeSession& x) {
             x.current_balance = 10600;
             x.lowest_equity = 9000;
             x.maximum_drawdown_reached = 2000;
         },
         10050},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChallengeSession session = base;
        c.tweak(session);
        ChallengePublicationGate gate;
        gate.seed_session(&session);
        EXPECT_TRUE(gate.should_publish_equity_change(session, c.equity, c.equity - 10000));
        EXPECT_EQ(gate.metrics().full_evaluations, 1U);
    }
}

// One attempt judged on every replay unit's valuation, its twin only on those
// the gate lets through; both hear the same trades. Over three UTC days of
// five-minute units the twins reach the same verdicts: the same lifecycle
// events (times, reasons, final figures, rule details), the same results and
// extremes after every trade, the same end.
class ChallengeGateVerdictTest : public testing::ChallengeFileTest {
protected:
    struct Twin {
        std::optional<ChallengeSessionManager> sessions;
        std::optional<ChallengeStateManager> states;
        std::optional<ChallengeEngine> engine;
        std::vector<ChallengeLifecycleEvent> lifecycle;
    };
    void open(Twin& twin, const std::string& name, const ChallengeDefinition& definition) {
        twin.sessions.emplace(folder_ / (name + ".json"));
        twin.states.emplace(*twin.sessions);
        twin.engine.emplace(*twin.sessions, ChallengeRuleEngine::with_core_rules(), &*twin.states);
        twin.states->subscribe([&twin](const ChallengeLifecycleEvent& e) {
            ChallengeLifecycleEvent seen = e;
            seen.event_id.clear();
            seen.session_id.clear();
            twin.lifecycle.push_back(std::move(seen));
        });
        twin.engine->start(twin.states->activate_session(twin.sessions->create_session(definition, GATE_TEST_START)));
    }
    static std::string stamp(core::UtcTime at) {
        using namespace std::chrono;
        const sys_days day = floor<days>(at);
        const year_month_day date{day};
        const hh_mm_ss clock{floor<seconds>(at - day)};
        return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}+00:00", static_cast<int>(date.year()),
                           static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                           clock.hours().count(), clock.minutes().count(), clock.seconds().count());
    }
    //! What a verdict is made of, after a trade and at the end.
    static std::vector<std::string> verdict(const ChallengeEngine& engine) {
        const ChallengeSession& s = *engine.active_session();
        std::vector<std::string> out{s.status,
                                     fmt::format("peak {} low {} deepest {} day start {} day loss {} days {}",
                                                 s.peak_equity, s.lowest_equity, s.maximum_drawdown_reached,
                                                 s.daily_start_balance, s.current_daily_loss, s.trading_days)};
        for (const Json& result : s.latest_rule_results) {
            out.push_back(result.dump());
        }
        return out;
    }
};

TEST_F(ChallengeGateVerdictTest, TheGatedAttemptReachesTheVerdictsOfEveryUnit) {
    using namespace std::chrono;
    struct Case {
        const char* name;
        double daily_loss, drawdown;
        const char* policy;
        double target;
        int days;
        const char* status;  //!< how the attempt ends
        const char* reason;  //!< of its last transition
    };
    const std::vector<Case> cases = {
        {"no limit reached", 5000, 5000, "TRAILING", 5000, 0, "ACTIVE", ""},
        {"the day's loss", 500, 5000, "TRAILING", 5000, 0, "FAILED", "Daily loss limit exceeded."},
        {"a trailing drawdown", 5000, 800, "TRAILING", 5000, 0, "FAILED", "Maximum drawdown limit exceeded."},
        {"a static drawdown", 5000, 600, "STATIC", 5000, 0, "FAILED", "Maximum drawdown limit exceeded."},
        {"the profit target", 5000, 5000, "TRAILING", 300, 0, "PASSED", "All challenge rules satisfied."},
        {"the target after trading days", 5000, 5000, "TRAILING", 300, 3, "PASSED", "All challenge rules satisfied."},
    };
    const core::UtcTime first = sys_days{year{2024} / 3 / 4} + hours{9};
    constexpr int UNITS = 3 * 288 - 108;  // to 23:55 on the third day
    // Equity climbs on the first day, falls through the second and recovers on the third, wavering.
    const auto trend = [](int i) {
        return i < 180 ? 2.0 * i : i < 468 ? 360.0 - 3.5 * (i - 180) : -648.0 + 6.0 * (i - 468);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChallengeDefinition d;
        d.challenge_name = "Evaluation";
        d.daily_loss_limit = c.daily_loss;
        d.maximum_drawdown = c.drawdown;
        d.drawdown_policy = c.policy;
        d.profit_target = c.target;
        d.minimum_trading_days = c.days;
        Twin every, gated;
        open(every, std::string("every_") + std::to_string(&c - cases.data()), d);
        open(gated, std::string("gated_") + std::to_string(&c - cases.data()), d);
        ChallengePublicationGate gate;
        gate.seed_session(gated.engine->active_session());
        double balance = 10000.0;
        int closed = 0;
        for (int i = 0; i < UNITS; ++i) {
            const core::UtcTime at = first + minutes{5 * i};
            const std::string time = stamp(at);
            const double equity = 10000.0 + trend(i) + 140.0 * std::sin(i * 0.37);
            const auto both = [&](const ChallengeEvent& event) {
                for (Twin* twin : {&every, &gated}) {
                    ChallengeEvent own = event;
                    std::visit([&](auto& e) { e.session_id = twin->engine->active_session()->session_id; }, own);
                    twin->engine->publish(own);
                }
                gate.seed_session(gated.engine->active_session());
                EXPECT_EQ(verdict(*gated.engine), verdict(*every.engine)) << "after the trade at " << time;
            };
            // A position runs from the first unit; every eight hours it is closed and another opened.
            if (i > 0 && i % 96 == 0) {
                balance = equity;
                ++closed;
                both(TradeClosedEvent{.timestamp = time, .balance = balance, .equity = balance, .open_trades = 0,
                                      .closed_trades = closed, .closed_profit = balance - 10000.0});
                both(BalanceChangedEvent{.timestamp = time, .balance = balance, .closed_profit = balance - 10000.0});
            }
            if (i % 96 == 0) {
                both(TradeOpenedEvent{.timestamp = time, .balance = balance, .equity = balance, .open_trades = 1,
                                      .closed_trades = closed});
                continue;
            }
            const EquityChangedEvent unit{.timestamp = time, .equity = equity, .floating_profit = equity - balance};
            for (Twin* twin : {&every, &gated}) {
                const ChallengeSession& s = *twin->engine->active_session();
                if (twin == &gated && !gate.should_publish_equity_change(s, equity, equity - balance)) {
                    continue;
                }
                EquityChangedEvent own = unit;
                own.session_id = s.session_id;
                twin->engine->publish(own);
            }
        }
        EXPECT_EQ(verdict(*gated.engine), verdict(*every.engine));
        EXPECT_EQ(gated.lifecycle, every.lifecycle);
        ASSERT_FALSE(every.lifecycle.empty());
        EXPECT_EQ(every.lifecycle.back().new_status, c.status);
        if (std::string_view(c.status) != "ACTIVE") {
            EXPECT_EQ(every.lifecycle.back().reason, c.reason);
        }
    }
}

}  // namespace
}  // namespace tav::challenge
