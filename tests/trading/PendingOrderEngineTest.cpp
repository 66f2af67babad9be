// Pending-order engine: triggers by price source, crossing on the bar range,
// expiry by time and by session, idempotent events, cancel and the mapping form.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "core/Errors.hpp"
#include "instruments/MarketCalendar.hpp"
#include "support/ExceptionMessage.hpp"
#include "trading/PendingOrderEngine.hpp"
#include "trading/default_execution_policies.hpp"

namespace tav::trading {
namespace {

using namespace std::chrono;
using instruments::PositionQuantity;
using test_support::message_of;

const core::UtcTime PENDING_ORDER_ENGINE_TEST_T0 = sys_days{2026y / 1 / 5} + 4h;  // Monday, 09:30 IST

std::optional<core::Decimal> dec(const char* text) {
    return text ? std::optional<core::Decimal>(core::Decimal(text)) : std::nullopt;
}

UniversalOrderRequest pending_order_engine_order(const char* id, OrderType type, const char* side, const char* price,
                            std::optional<TimeInForce> tif = std::nullopt,
                            std::optional<core::UtcTime> expires = std::nullopt) {
    UniversalOrderRequestFields f;
    f.order_id = id;
    f.side = side;
    f.order_type = type;
    f.quantity = PositionQuantity("0.10");
    f.submitted_at = PENDING_ORDER_ENGINE_TEST_T0;
    if (type == OrderType::LIMIT || type == OrderType::STOP_LIMIT) {
        f.limit_price = dec(price);
    }
    if (type != OrderType::LIMIT) {
        f.stop_price = dec(price);
    }
    f.time_in_force = tif;
    f.expires_at = expires;
    return UniversalOrderRequest(std::move(f));
}

OrderSnapshot pending_snapshot(const UniversalOrderRequest& request) {
    OrderSnapshotFields f;
    f.order_id = request.order_id();
    f.state = OrderState::PENDING;
    f.requested_quantity = request.quantity();
    f.remaining_quantity = request.quantity();
    f.submitted_at = request.submitted_at();
    return OrderSnapshot(std::move(f));
}

PriceEvent bar(const char* id, core::UtcTime at, const char* high, const char* low) {
    PriceEvent event;
    event.event_id = id;
    event.timestamp = at;
    event.bar_high = dec(high);
    event.bar_low = dec(low);
    return event;
}

PriceEvent quote(const char* id, core::UtcTime at, const char* bid, const char* ask) {
    PriceEvent event;
    event.event_id = id;
    event.timestamp = at;
    event.bid = dec(bid);
    event.ask = dec(ask);
    return event;
}

ExecutionPolicy with_trigger_source(PriceSource source) {
    ExecutionPolicyFields f = default_execution_policy_registry().get("FOREX_STANDARD_EXECUTION").fields();
    f.execution_policy_id = "CUSTOM_EXECUTION";
    f.trigger_price_source = source;
    return ExecutionPolicy(std::move(f));
}

struct PendingOrderEngineTest : ::testing::Test {
    ExecutionPolicyRegistry registry = default_execution_policy_registry();
    const ExecutionPolicy& forex = registry.get("FOREX_STANDARD_EXECUTION");
    PendingOrderEngine engine;

    void add(const UniversalOrderRequest& request, std::optional<ExecutionPolicy> policy = std::nullopt) {
        engine.add(request, pending_snapshot(request), policy.value_or(forex));
    }
};

TEST_F(PendingOrderEngineTest, BuyLimitTriggersOnTheBarLowAtItsOwnPriceOnce) {
    add(pending_order_engine_order("b-limit", OrderType::LIMIT, "BUY", "1.100"));
    EXPECT_TRUE(engine.evaluate(bar("e0", PENDING_ORDER_ENGINE_TEST_T0 + 1min, "1.120", "1.101")).empty());

    const auto event = bar("e1", PENDING_ORDER_ENGINE_TEST_T0 + 2min, "1.110", "1.095");
    const auto decisions = engine.evaluate(event);
    ASSERT_EQ(decisions.size(), 1U);
    const auto& d = decisions[0].fields();
    EXPECT_TRUE(d.executable);
    EXPECT_EQ(d.decision_code, ExecutionDecisionCode::EXECUTE_FULL);
    EXPECT_EQ(d.execution_event_id, "order:b-limit:trigger:e1");
    EXPECT_EQ(d.execution_price->to_string(), "1.100");
    EXPECT_EQ(d.trigger_price->to_string(), "1.100");
    EXPECT_EQ(d.price_source, PriceSource::BAR_HIGH_LOW);
    EXPECT_EQ(d.executable_quantity, PositionQuantity("0.1"));
    EXPECT_TRUE(d.remaining_quantity.is_zero());
    EXPECT_EQ(engine.snapshot("b-limit").state(), OrderState::TRIGGERED);
    EXPECT_EQ(engine.snapshot("b-limit").fields().triggered_at, PENDING_ORDER_ENGINE_TEST_T0 + 2min);

    EXPECT_TRUE(engine.evaluate(event).empty());
}

TEST_F(PendingOrderEngineTest, CrossingRulesBySideAndType) {
    add(pending_order_engine_order("s-limit", OrderType::LIMIT, "SELL", "1.200"));
    add(pending_order_engine_order("b-stop", OrderType::STOP, "BUY", "1.150"));
    add(pending_order_engine_order("s-stop", OrderType::STOP, "SELL", "1.050"));
    add(pending_order_engine_order("stop-limit", OrderType::STOP_LIMIT, "BUY", "1.100"));
    add(pending_order_engine_order("b-stop-far", OrderType::STOP, "BUY", "1.300"));
    const auto decisions = engine.evaluate(bar("e1", PENDING_ORDER_ENGINE_TEST_T0 + 1min, "1.250", "1.000"));
    std::vector<std::string> triggered;
    for (const auto& d : decisions) {
        triggered.push_back(d.order_id());
    }
    EXPECT_EQ(triggered, (std::vector<std::string>{"b-stop", "s-limit", "s-stop"}));  // ascending identifiers
    EXPECT_EQ(engine.snapshot("stop-limit").state(), OrderState::PENDING);  // never triggers
}

TEST_F(PendingOrderEngineTest, TriggerPriceSources) {
    add(pending_order_engine_order("s-stop", OrderType::STOP, "SELL", "1.200"), with_trigger_source(PriceSource::BID));
    add(pending_order_engine_order("b-mid", OrderType::LIMIT, "BUY", "1.100"), with_trigger_source(PriceSource::MID));
    add(pending_order_engine_order("ext", OrderType::LIMIT, "BUY", "9.000"), with_trigger_source(PriceSource::EXTERNAL));

    // Only a bid: the mid source has no price and its order stays pending.
    const auto first = engine.evaluate(quote("q1", PENDING_ORDER_ENGINE_TEST_T0 + 1min, "1.199", nullptr));
    ASSERT_EQ(first.size(), 1U);
    EXPECT_EQ(first[0].order_id(), "s-stop");
    EXPECT_EQ(first[0].execution_price()->to_string(), "1.199");
    EXPECT_EQ(first[0].fields().price_source, PriceSource::BID);

    const auto second = engine.evaluate(quote("q2", PENDING_ORDER_ENGINE_TEST_T0 + 2min, "1.0995", "1.1000"));
    ASSERT_EQ(second.size(), 1U);
    EXPECT_EQ(second[0].order_id(), "b-mid");
    EXPECT_EQ(second[0].execution_price()->to_string(), "1.09975");
    EXPECT_EQ(engine.snapshot("ext").state(), OrderState::PENDING);

    // Under bar_high_low an event without a range triggers at the order's own price.
    PendingOrderEngine plain;
    const auto limit = pending_order_engine_order("l", OrderType::LIMIT, "BUY", "1.0");
    plain.add(limit, pending_snapshot(limit), forex);
    const auto decisions = plain.evaluate(quote("q3", PENDING_ORDER_ENGINE_TEST_T0, "5", "5"));
    ASSERT_EQ(decisions.size(), 1U);
    EXPECT_EQ(decisions[0].execution_price()->to_string(), "1.0");
}

TEST_F(PendingOrderEngineTest, ExpiryByTimeComesBeforeTheTrigger) {
    const core::UtcTime expiry = PENDING_ORDER_ENGINE_TEST_T0 + 10min;
    add(pending_order_engine_order("gtd", OrderType::LIMIT, "BUY", "1.100", TimeInForce::GTD, expiry));
    EXPECT_TRUE(engine.evaluate(bar("e1", expiry - 1min, "1.2", "1.15")).empty());
    const auto decisions = engine.evaluate(bar("e2", expiry, "1.2", "1.0"));  // would cross, but expires
    ASSERT_EQ(decisions.size(), 1U);
    const auto& d = decisions[0].fields();
    EXPECT_FALSE(d.executable);
    EXPECT_EQ(d.decision_code, ExecutionDecisionCode::EXPIRE);
    EXPECT_EQ(d.execution_event_id, "order:gtd:expiry:2026-01-05T04:10:00+00:00");
    EXPECT_TRUE(d.executable_quantity.is_zero());
    EXPECT_EQ(d.remaining_quantity, PositionQuantity("0.1"));
    EXPECT_FALSE(d.execution_price.has_value());
    EXPECT_EQ(engine.snapshot("gtd").state(), OrderState::EXPIRED);
    EXPECT_EQ(engine.snapshot("gtd").fields().expired_at, expiry);
    EXPECT_TRUE(engine.evaluate(bar("e3", expiry + 1min, "1.2", "1.0")).empty());
}

TEST_F(PendingOrderEngineTest, SessionExpiryAndTriggerPermission) {
    const auto calendar = instruments::indian_equity_calendar();
    add(pending_order_engine_order("day", OrderType::LIMIT, "BUY", "1.000", TimeInForce::DAY));
    add(pending_order_engine_order("session", OrderType::LIMIT, "BUY", "1.000", TimeInForce::SESSION));
    add(pending_order_engine_order("gtc", OrderType::LIMIT, "BUY", "1.100"));

    // Same trading day, inside the session, price far away: nothing.
    const auto monday = ExecutionSessionState::from_calendar(calendar, PENDING_ORDER_ENGINE_TEST_T0 + 1h);
    EXPECT_TRUE(engine.evaluate(bar("e1", PENDING_ORDER_ENGINE_TEST_T0 + 1h, "1.5", "1.4"), &monday).empty());

    // Closed session: a crossing order stays pending and the session order expires at the close.
    const core::UtcTime after_close = sys_days{2026y / 1 / 5} + 10h + 5min;
    const auto closed = ExecutionSessionState::from_calendar(calendar, after_close);
    const auto at_close = engine.evaluate(bar("e2", after_close, "1.2", "1.05"), &closed);
    ASSERT_EQ(at_close.size(), 1U);
    EXPECT_EQ(at_close[0].order_id(), "session");
    EXPECT_EQ(at_close[0].decision_code(), ExecutionDecisionCode::EXPIRE);
    EXPECT_EQ(engine.snapshot("gtc").state(), OrderState::PENDING);

    // Without session state a day order never expires by day.
    const core::UtcTime tuesday = sys_days{2026y / 1 / 6} + 5h;
    EXPECT_TRUE(engine.evaluate(bar("e3", tuesday, "1.5", "1.4")).empty());
    const auto next_day = ExecutionSessionState::from_calendar(calendar, tuesday);
    const auto decisions = engine.evaluate(bar("e4", tuesday, "1.5", "1.4"), &next_day);
    ASSERT_EQ(decisions.size(), 1U);
    EXPECT_EQ(decisions[0].order_id(), "day");
    EXPECT_EQ(decisions[0].execution_event_id(), "order:day:expiry:none");
}

TEST_F(PendingOrderEngineTest, AddCancelAndMisuse) {
    const auto request = pending_order_engine_order("o1", OrderType::LIMIT, "BUY", "1.1");
    add(request);
    EXPECT_EQ(message_of<LifecyclePolicyError>([&] { add(request); }), "Pending order 'o1' already exists.");
    OrderSnapshotFields accepted = pending_snapshot(request).fields();
    accepted.order_id = "o2";
    accepted.state = OrderState::ACCEPTED;
    EXPECT_EQ(message_of<InvalidStateTransition>([&] {
                  engine.add(pending_order_engine_order("o2", OrderType::LIMIT, "BUY", "1.1"), OrderSnapshot(accepted), forex);
              }),
              "Only pending order snapshots can enter the pending engine.");

    const auto cancelled = engine.cancel("o1", PENDING_ORDER_ENGINE_TEST_T0 + 1min, "cancel-1");
    EXPECT_EQ(cancelled.state(), OrderState::CANCELLED);
    EXPECT_EQ(cancelled.fields().cancelled_at, PENDING_ORDER_ENGINE_TEST_T0 + 1min);
    EXPECT_EQ(engine.cancel("o1", PENDING_ORDER_ENGINE_TEST_T0 + 2min, "cancel-1"), cancelled);  // replayed
    EXPECT_EQ(message_of<InvalidStateTransition>([&] { (void)engine.cancel("o1", PENDING_ORDER_ENGINE_TEST_T0, "cancel-2"); }),
              "Invalid state transition cancelled -> cancelled.");
    EXPECT_EQ(message_of<core::KeyError>([&] { (void)engine.cancel("nope", PENDING_ORDER_ENGINE_TEST_T0, "x"); }), "'nope'");
    EXPECT_TRUE(engine.evaluate(bar("e1", PENDING_ORDER_ENGINE_TEST_T0 + 3min, "2", "0.5")).empty());  // cancelled orders are skipped
    EXPECT_EQ(engine.snapshots().size(), 1U);

    EXPECT_EQ(message_of<LifecyclePolicyError>([] {
                  ExecutionDecisionFields f;
                  f.requested_quantity = PositionQuantity(1);
                  f.executable_quantity = PositionQuantity(1);
                  f.remaining_quantity = PositionQuantity(1);
                  ExecutionDecision d(f);
              }),
              "Execution decision quantity conservation failed.");
}

TEST_F(PendingOrderEngineTest, MappingFormRebuildsAnEqualEngine) {
    add(pending_order_engine_order("b", OrderType::STOP, "BUY", "1.150"));
    add(pending_order_engine_order("a", OrderType::LIMIT, "SELL", "1.250", TimeInForce::GTD, PENDING_ORDER_ENGINE_TEST_T0 + 1h));
    (void)engine.evaluate(bar("e1", PENDING_ORDER_ENGINE_TEST_T0 + 1min, "1.2", "1.1"));  // triggers b

    const core::Json form = engine.to_dicts();
    ASSERT_EQ(form.size(), 2U);
    EXPECT_EQ(form[0]["request"]["order_id"], "a");
    EXPECT_EQ(form[1]["snapshot"]["state"], "triggered");
    EXPECT_EQ(form[1]["execution_policy_id"], "FOREX_STANDARD_EXECUTION");
    EXPECT_EQ(form[1]["execution_policy_version"], "1.0");

    PendingOrderEngine rebuilt = PendingOrderEngine::from_dicts(form);
    EXPECT_EQ(rebuilt.snapshots(), engine.snapshots());
    EXPECT_EQ(core::dump_json(rebuilt.to_dicts()), core::dump_json(form));
    // The rebuilt engine remembers the applied trigger.
    EXPECT_TRUE(rebuilt.evaluate(bar("e1", PENDING_ORDER_ENGINE_TEST_T0 + 1min, "1.2", "1.1")).empty());

    core::Json unknown = form;
    unknown[0]["execution_policy_version"] = "9.9";
    EXPECT_EQ(message_of<UnknownPolicyError>([&] { (void)PendingOrderEngine::from_dicts(unknown, &registry); }),
              "Policy 'FOREX_STANDARD_EXECUTION' version '9.9' is not registered.");
    core::Json missing = form;
    missing[1].erase("snapshot");
    EXPECT_EQ(message_of<core::KeyError>([&] { (void)PendingOrderEngine::from_dicts(missing); }), "'snapshot'");
}

}  // namespace
}  // namespace tav::trading
