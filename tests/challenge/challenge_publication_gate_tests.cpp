// The publication gate between the workspace's floating valuations and the
// challenge engine: what it lets through, and that the attempt it feeds is
// judged as if every valuation had reached the engine.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fmt/format.h>
#include <functional>
#include <limits>
#include <random>

#include "challenge/ChallengeEngine.hpp"
#include "challenge/ChallengePublicationGate.hpp"
#include "ChallengeFileFixture.hpp"

namespace tav::challenge {
namespace {

using core::Json;

constexpr const char* GATE_TEST_START = "2024-03-04T09:00:00+00:00";

//! An ACTIVE attempt at 10,000 with a 500 daily loss limit and a trailing
//! drawdown: peak 10,200, low 9,900, 300 at the deepest.
ChallengeSession gate_test_session() {
    ChallengeSession session;
    session.session_id = "s1";
    session.status = "ACTIVE";
    session.starting_balance = session.starting_equity = session.current_balance = session.current_equity =
        session.daily_start_balance = 10000;
    session.peak_equity = 10200;
    session.lowest_equity = 9900;
    session.maximum_drawdown_reached = session.current_drawdown = 300;
    session.drawdown_policy = "TRAILING";
    session.daily_loss_limit = 500;
    session.daily_loss_limit_type = "currency";
    session.start_timestamp = GATE_TEST_START;
    return session;
}

TEST(ChallengePublicationGate, LetsThroughEveryValuationThatCanChangeAVerdict) {
    const ChallengeSession base = gate_test_session();
    struct Case {
        const char* name;
        std::function<void(ChallengeSession&)> tweak;
        double equity;
    };
    const auto none = [](ChallengeSession&) {};
    // The extremes far from the valuation: only the day's loss can let it through.
    const auto day_loss_only = [](std::function<void(ChallengeSession&)> day_start) {
        return [day_start = std::move(day_start)](ChallengeSession& x) {
            day_start(x);
            x.lowest_equity = 9000;
            x.maximum_drawdown_reached = 2000;
        };
    };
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
        {"the day's loss over its limit", day_loss_only([](ChallengeSession& x) { x.daily_start_balance = 10600; }),
         10050},
        // The next event may be the first of a new day, which starts the day from the balance.
        {"over the limit from the balance a new day would start at",
         day_loss_only([](ChallengeSession& x) { x.current_balance = 10600; }), 10050},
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

// The quiet range the tick replay skips valuations within: every equity in it
// is refused, the neighbouring doubles outside it are let through, and an
// attempt the gate lets every valuation through for has none. Random attempts
// of both policies, with and without a daily limit, around awkward amounts;
// some at their deepest drawdown, as a price that keeps going back to the same
// low leaves them, are quiet down to that low.
TEST(ChallengePublicationGate, EquitiesInsideTheQuietRangeAreRefusedAndItsEdgesAreTight) {
    std::mt19937_64 random(20240304);
    const auto uniform = [&random](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };
    for (int round = 0; round < 400; ++round) {
        ChallengeSession session = gate_test_session();
        session.drawdown_policy = round % 2 == 0 ? "TRAILING" : "STATIC";
        session.starting_balance = uniform(5000.0, 200000.0) + 0.1;
        // A new attempt may start with a loss floating: its drawdown runs from that equity.
        session.starting_equity = session.starting_balance - (round % 3 == 1 ? uniform(0.0, 400.0) : 0.0);
        session.current_balance = session.starting_balance + uniform(-800.0, 800.0);
        session.daily_start_balance = session.current_balance + uniform(-300.0, 300.0);
        session.peak_equity = std::max(session.starting_equity, session.current_balance) + uniform(0.0, 900.0);
        session.lowest_equity = std::min(session.starting_equity, session.current_balance) - uniform(0.0, 900.0);
        session.maximum_drawdown_reached = uniform(0.0, 1500.0) + 0.3;
        session.daily_loss_limit = round % 3 == 0 ? 0.0 : uniform(50.0, 1000.0) + 0.7;
        const bool at_deepest = round % 4 == 0;
        if (at_deepest) {
            session.maximum_drawdown_reached = session.peak_equity - session.lowest_equity;
            session.daily_loss_limit = 0.0;
        }
        SCOPED_TRACE(fmt::format("round {}", round));
        ChallengePublicationGate gate;
        const std::optional<trading::QuietEquityRange> range = gate.quiet_equity_range(session);
        ASSERT_TRUE(range);
        EXPECT_EQ(range->highest, session.peak_equity);
        EXPECT_GE(range->lowest, session.lowest_equity);
        if (at_deepest) {
            EXPECT_EQ(range->lowest, session.lowest_equity);
        }
        const auto let_through = [&](double equity) {
            ChallengePublicationGate fresh;
            fresh.seed_session(&session);
            return fresh.should_publish_equity_change(session, equity, equity - session.current_balance);
        };
        if (range->lowest > range->highest) {
            // Nothing is quiet: the day's limit or the drawdown lets even the peak through.
            EXPECT_TRUE(let_through(range->highest));
            continue;
        }
        for (int i = 0; i < 40; ++i) {
            const double equity = i == 0 ? range->lowest : i == 1 ? range->highest : uniform(range->lowest, range->highest);
            EXPECT_FALSE(let_through(equity)) << fmt::format("{:.17g} in [{:.17g}, {:.17g}]", equity, range->lowest,
                                                              range->highest);
        }
        const double inf = std::numeric_limits<double>::infinity();
        EXPECT_TRUE(let_through(std::nextafter(range->highest, inf)));
        // Below the range by more than the rounding its bounds keep clear of.
        EXPECT_TRUE(let_through(range->lowest - std::fabs(range->lowest) * 1e-12));
        // The range is exact: the double just below it is let through.
        EXPECT_TRUE(let_through(std::nextafter(range->lowest, -inf)))
            << fmt::format("{:.17g} below [{:.17g}, {:.17g}]", std::nextafter(range->lowest, -inf), range->lowest,
                           range->highest);
    }

    ChallengeSession ended = gate_test_session();
    ended.status = "FAILED";
    EXPECT_FALSE(ChallengePublicationGate().quiet_equity_range(ended));
    ChallengeSession unseen = gate_test_session();
    unseen.lowest_equity = 0.0;
    EXPECT_FALSE(ChallengePublicationGate().quiet_equity_range(unseen)) << "every valuation is let through";
}

// The gate works a session's limits out once; a changed limit or policy is
// judged afresh.
TEST(ChallengePublicationGate, JudgesAChangedLimitAfresh) {
    ChallengeSession session = gate_test_session();
    session.daily_start_balance = 10600;
    session.peak_equity = 10700;
    session.lowest_equity = 9000;
    session.maximum_drawdown_reached = 2000;
    ChallengePublicationGate gate;
    gate.seed_session(&session);
    EXPECT_TRUE(gate.should_publish_equity_change(session, 10050, 50)) << "550 lost against 500";
    session.daily_loss_limit = 1000;
    EXPECT_FALSE(gate.should_publish_equity_change(session, 10040, 40)) << "560 lost against 1000";
    session.daily_loss_limit = 5;
    session.daily_loss_limit_type = "Percent";
    EXPECT_TRUE(gate.should_publish_equity_change(session, 10030, 30)) << "570 lost against 5 % of 10000";
    session.daily_loss_limit = 0;  // not configured
    session.maximum_drawdown_reached = 300;
    session.drawdown_policy = " static ";
    EXPECT_FALSE(gate.should_publish_equity_change(session, 10020, 20)) << "static: above the starting balance";
    session.drawdown_policy = "TRAILING";
    EXPECT_TRUE(gate.should_publish_equity_change(session, 10010, 10)) << "trailing: 690 below the peak, past 300";
}

// What the gate refuses it keeps, the latest only, until the engine is given
// that valuation or the account as it stands (a later let-through, a trade's
// seeding) or the session is forgotten.
TEST(ChallengePublicationGate, HoldsBackTheLatestRefusedValuationUntilTheEngineHasItOrALaterOne) {
    const ChallengeSession session = gate_test_session();
    ChallengePublicationGate gate;
    gate.seed_session(&session);
    const auto refuse = [&](double equity) {
        EXPECT_FALSE(gate.should_publish_equity_change(session, equity, equity - 10000)) << equity;
    };
    const auto held = [&] { return gate.held_valuation("s1"); };

    refuse(10050);
    refuse(10040);
    EXPECT_EQ(held(), (HeldValuation{10040, 40})) << "the latest";
    EXPECT_TRUE(gate.should_publish_equity_change(session, 10200.01, 200.01));
    EXPECT_EQ(held(), std::nullopt) << "a later valuation reached the engine";

    refuse(10050);
    gate.seed_session(&session);
    EXPECT_EQ(held(), std::nullopt) << "the engine was given the account as it stands";
    refuse(10050);
    gate.reset("s1");
    EXPECT_EQ(held(), std::nullopt);
    EXPECT_EQ(gate.snapshot("s1"), nullptr);

    refuse(10030);  // never seeded: the engine holds the session's own figures
    const std::size_t published = gate.metrics().challenge_events_published;
    EXPECT_EQ(gate.release_held_valuation(session), (HeldValuation{10030, 30}));
    EXPECT_EQ(gate.metrics().challenge_events_published, published + 1);
    ASSERT_NE(gate.snapshot("s1"), nullptr);
    EXPECT_EQ(gate.snapshot("s1")->equity, 10030) << "what the engine holds now";
    EXPECT_EQ(gate.release_held_valuation(session), std::nullopt) << "handed on once";
    ChallengeSession other = session;
    other.session_id = "s2";
    refuse(10020);
    EXPECT_EQ(gate.release_held_valuation(other), std::nullopt) << "another session holds nothing";
    EXPECT_EQ(held(), (HeldValuation{10020, 20}));
}

// One attempt judged on every replay unit's valuation, its twin only on those
// the gate lets through; both hear the same trades. Over three UTC days of
// five-minute units the twins reach the same verdicts: the same lifecycle
// events (times, reasons, final figures, rule details), the same results and
// extremes after every trade, the same end. The valuation the gate held back
// last is handed on before a trade's events and when the units stop, as the
// workspace does; the twins then stand on the same figures, ended or not.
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
    //! The account as the attempt last saw it.
    static std::string figures(const ChallengeEngine& engine) {
        const ChallengeSession& s = *engine.active_session();
        return fmt::format("balance {} equity {} floating {} drawdown {} day loss {} profit {}", s.current_balance,
                           s.current_equity, s.floating_profit, s.current_drawdown, s.current_daily_loss,
                           s.current_profit);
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
    int released = 0;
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
        std::string held_time;
        const auto hand_on_held = [&] {
            const ChallengeSession& s = *gated.engine->active_session();
            const std::optional<HeldValuation> held = gate.release_held_valuation(s);
            if (held) {
                gated.engine->publish(EquityChangedEvent{.timestamp = held_time, .session_id = s.session_id,
                                                         .equity = held->equity, .floating_profit = held->floating_profit});
            }
            return held.has_value();
        };
        double balance = 10000.0;
        int closed = 0;
        for (int i = 0; i < UNITS; ++i) {
            const core::UtcTime at = first + minutes{5 * i};
            const std::string time = stamp(at);
            const double equity = 10000.0 + trend(i) + 140.0 * std::sin(i * 0.37);
            const auto both = [&](const ChallengeEvent& event) {
                // The workspace hands on the valuation held back before a trade's events.
                released += hand_on_held() ? 1 : 0;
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
                // As the workspace follows a close: the account's valuation without the position.
                both(EquityChangedEvent{.timestamp = time, .equity = balance, .floating_profit = 0.0});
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
                    held_time = time;
                    continue;
                }
                EquityChangedEvent own = unit;
                own.session_id = s.session_id;
                twin->engine->publish(own);
            }
        }
        EXPECT_EQ(verdict(*gated.engine), verdict(*every.engine));
        // Units stop arriving: the valuation held back last is handed on, and
        // the gated attempt stands on the account's exact figures.
        released += hand_on_held() ? 1 : 0;
        EXPECT_EQ(figures(*gated.engine), figures(*every.engine));
        EXPECT_EQ(verdict(*gated.engine), verdict(*every.engine));
        EXPECT_EQ(gate.held_valuation(gated.engine->active_session()->session_id), std::nullopt);
        EXPECT_EQ(gated.lifecycle, every.lifecycle);
        ASSERT_FALSE(every.lifecycle.empty());
        EXPECT_EQ(every.lifecycle.back().new_status, c.status);
        if (std::string_view(c.status) != "ACTIVE") {
            EXPECT_EQ(every.lifecycle.back().reason, c.reason);
        }
    }
    EXPECT_GT(released, 0) << "valuations were held back and handed on";
}

}  // namespace
}  // namespace tav::challenge
