// Order and position snapshots: the transition tables, idempotent events,
// quantity conservation, mapping forms and the session state of a calendar.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <tuple>

#include "core/Errors.hpp"
#include "instruments/MarketCalendar.hpp"
#include "support/ExceptionMessage.hpp"
#include "trading/ExecutionSessionState.hpp"
#include "trading/LifecyclePolicyError.hpp"
#include "trading/OrderSnapshot.hpp"
#include "trading/PositionSnapshot.hpp"
#include "trading/UniversalOrderRequest.hpp"

namespace tav::trading {
namespace {

using namespace std::chrono;
using instruments::PositionQuantity;
using test_support::message_of;

PositionSnapshot position(PositionState state, const char* original, const char* remaining, const char* closed) {
    PositionSnapshotFields f;
    f.position_id = "p1";
    f.state = state;
    f.original_quantity = PositionQuantity(original);
    f.remaining_quantity = PositionQuantity(remaining);
    f.closed_quantity = PositionQuantity(closed);
    f.lifecycle_policy_id = "FOREX_STANDARD_LIFECYCLE";
    f.lifecycle_policy_version = "1.0";
    return PositionSnapshot(std::move(f));
}

OrderSnapshot order(OrderState state, const char* requested = "1", const char* filled = "0",
                    const char* remaining = "1") {
    OrderSnapshotFields f;
    f.order_id = "o1";
    f.state = state;
    f.requested_quantity = PositionQuantity(requested);
    f.filled_quantity = PositionQuantity(filled);
    f.remaining_quantity = PositionQuantity(remaining);
    return OrderSnapshot(std::move(f));
}

TEST(LifecycleTransitions, TablesAllowOnlyTheirPairs) {
    const std::tuple<OrderState, OrderState, bool> order_cases[] = {
        {OrderState::CREATED, OrderState::VALIDATING, true},
        {OrderState::VALIDATING, OrderState::REJECTED, true},
        {OrderState::ACCEPTED, OrderState::FILLED, true},
        {OrderState::PENDING, OrderState::EXPIRED, true},
        {OrderState::PENDING, OrderState::FILLED, false},
        {OrderState::CANCEL_REQUESTED, OrderState::FAILED, true},
        {OrderState::FILLED, OrderState::CANCELLED, false},
        {OrderState::CREATED, OrderState::CREATED, false},
    };
    for (const auto& [from, to, allowed] : order_cases) {
        if (allowed) {
            EXPECT_NO_THROW(check_order_transition(from, to));
        } else {
            EXPECT_THROW(check_order_transition(from, to), InvalidStateTransition);
        }
    }
    const std::tuple<PositionState, PositionState, bool> position_cases[] = {
        {PositionState::OPEN, PositionState::EXPIRED, true},
        {PositionState::PARTIALLY_CLOSED, PositionState::EXPIRED, false},
        {PositionState::PARTIALLY_CLOSED, PositionState::PARTIALLY_CLOSED, true},
        {PositionState::CLOSE_PENDING, PositionState::CLOSED, false},
        {PositionState::FORCE_CLOSE_PENDING, PositionState::CLOSING, true},
        {PositionState::EXPIRED, PositionState::SETTLEMENT_PENDING, true},
        {PositionState::SETTLED, PositionState::FAILED, false},
    };
    for (const auto& [from, to, allowed] : position_cases) {
        EXPECT_EQ(allowed, (position_transition_targets(from).end() !=
                            std::find(position_transition_targets(from).begin(), position_transition_targets(from).end(), to)));
    }
    EXPECT_EQ(message_of<InvalidStateTransition>(
                  [] { check_order_transition(OrderState::FILLED, OrderState::CANCELLED); }),
              "Invalid state transition filled -> cancelled.");
    EXPECT_TRUE(is_terminal_order_state(OrderState::REJECTED));
    EXPECT_FALSE(is_terminal_order_state(OrderState::PENDING));
}

TEST(OrderSnapshot, AppliedEventReturnsUnchangedEvenWhenIllegal) {
    const core::UtcTime t = sys_days{2026y / 1 / 5} + 10h;
    const OrderSnapshot pending = order(OrderState::PENDING);
    const OrderSnapshot triggered =
        pending.transition(OrderState::TRIGGERED, "e1", [&](OrderSnapshotFields& f) { f.triggered_at = t; });
    EXPECT_EQ(triggered.state(), OrderState::TRIGGERED);
    EXPECT_EQ(triggered.fields().triggered_at, t);
    EXPECT_TRUE(triggered.has_applied("e1"));
    // triggered -> pending is not in the table, yet the applied event wins.
    EXPECT_EQ(triggered.transition(OrderState::PENDING, "e1"), triggered);
    EXPECT_THROW((void)triggered.transition(OrderState::PENDING, "e2"), InvalidStateTransition);
}

TEST(OrderSnapshot, QuantityConservation) {
    EXPECT_NO_THROW(order(OrderState::PARTIALLY_FILLED, "1", "0.4", "0.6"));
    EXPECT_EQ(message_of<LifecyclePolicyError>([] { order(OrderState::PARTIALLY_FILLED, "1", "0.4", "0.5"); }),
              "Order quantity conservation failed.");
    EXPECT_EQ(message_of<LifecyclePolicyError>([] { order(OrderState::FILLED, "1", "1.5", "0"); }),
              "Order quantity conservation failed.");
    // Changes are re-checked on the new snapshot.
    EXPECT_THROW((void)order(OrderState::TRIGGERED).transition(OrderState::FILLED, "fill",
                                                               [](OrderSnapshotFields& f) {
                                                                   f.filled_quantity = PositionQuantity("1");
                                                               }),
                 LifecyclePolicyError);
}

TEST(PositionSnapshot, CloseQuantityBooksPartAndWhole) {
    const auto open = position(PositionState::OPEN, "1.00", "1.00", "0");
    const auto part = open.close_quantity("0.40", "c1", "manual");
    EXPECT_EQ(part.state(), PositionState::PARTIALLY_CLOSED);
    EXPECT_EQ(part.fields().remaining_quantity, PositionQuantity("0.6"));
    EXPECT_EQ(part.fields().closed_quantity, PositionQuantity("0.4"));
    EXPECT_EQ(part.fields().close_reason, "manual");
    EXPECT_EQ(part.close_quantity("0.40", "c1", "manual"), part);  // replayed event

    const auto whole = part.close_quantity("0.6", "c2", "auto_square_off");
    EXPECT_EQ(whole.state(), PositionState::CLOSED);
    EXPECT_TRUE(whole.remaining_quantity().is_zero());

    EXPECT_EQ(message_of<LifecyclePolicyError>([&] { (void)open.close_quantity("1.01", "c3", "manual"); }),
              "Close quantity must be positive and no greater than remaining quantity.");
    EXPECT_EQ(message_of<LifecyclePolicyError>([&] { (void)open.close_quantity(0, "c3", "manual"); }),
              "Close quantity must be positive and no greater than remaining quantity.");
    EXPECT_EQ(message_of<core::ValueError>([&] { (void)open.close_quantity(-1, "c3", "manual"); }),
              "Position quantity cannot be negative.");

    const auto pending = position(PositionState::CLOSE_PENDING, "1", "1", "0");
    EXPECT_EQ(message_of<InvalidStateTransition>([&] { (void)pending.close_quantity("1", "c4", "manual"); }),
              "Invalid state transition close_pending -> closed.");
    EXPECT_EQ(message_of<InvalidStateTransition>([&] { (void)pending.close_quantity("0.5", "c4", "manual"); }),
              "Invalid state transition close_pending -> partially_closed.");
    // A closing position may only be closed in full.
    const auto closing = position(PositionState::CLOSING, "1", "1", "0");
    EXPECT_EQ(closing.close_quantity("1", "c5", "manual").state(), PositionState::CLOSED);
    EXPECT_THROW((void)closing.close_quantity("0.5", "c5", "manual"), InvalidStateTransition);

    EXPECT_EQ(message_of<LifecyclePolicyError>([] { position(PositionState::OPEN, "1", "0.6", "0.3"); }),
              "Position quantity conservation failed.");
}

TEST(PositionSnapshot, TransitionWithoutEventIsNeverRecorded) {
    const auto partial = position(PositionState::PARTIALLY_CLOSED, "1", "0.5", "0.5");
    const auto again = partial.transition(PositionState::PARTIALLY_CLOSED);
    EXPECT_TRUE(again.fields().applied_event_ids.empty());
    EXPECT_NO_THROW((void)again.transition(PositionState::PARTIALLY_CLOSED));
    EXPECT_THROW((void)position(PositionState::OPEN, "1", "1", "0").transition(PositionState::OPEN),
                 InvalidStateTransition);
}

TEST(ExecutionRecordForms, PersistedValuesAndRoundTrips) {
    UniversalOrderRequestFields f;
    f.order_id = "o1";
    f.side = "buy";
    f.order_type = OrderType::LIMIT;
    f.quantity = PositionQuantity("1.50");
    f.submitted_at = sys_days{2026y / 1 / 5} + 9h + 30min + 500ms;
    f.limit_price = core::Decimal("1.50");
    f.time_in_force = TimeInForce::DAY;
    f.linked_order_ids = {"sl1", "tp1"};
    const UniversalOrderRequest request(f);
    EXPECT_EQ(request.side(), "BUY");
    const auto form = request.to_dict();
    EXPECT_EQ(core::dump_json(form),
              R"({"order_id": "o1", "side": "BUY", "order_type": "limit", "quantity": "1.5", )"
              R"("submitted_at": "2026-01-05T09:30:00.500000+00:00", "limit_price": "1.50", "stop_price": null, )"
              R"("trailing_offset": null, "time_in_force": "day", "fill_policy": null, "expires_at": null, )"
              R"("metadata": {}, "parent_order_id": "", "linked_order_ids": ["sl1", "tp1"], "simulation_event_id": ""})");
    EXPECT_EQ(UniversalOrderRequest::from_dict(form), request);

    const core::Json minimal{{"order_id", "o2"},
                             {"side", "sell"},
                             {"order_type", "stop"},
                             {"quantity", 2},
                             {"submitted_at", "2026-01-05T10:00:00"},
                             {"stop_price", 1.2}};
    const auto read = UniversalOrderRequest::from_dict(minimal);
    EXPECT_EQ(read.stop_price()->to_string(), "1.2");
    EXPECT_EQ(read.submitted_at(), sys_days{2026y / 1 / 5} + 10h);
    EXPECT_FALSE(read.time_in_force().has_value());
    EXPECT_EQ(message_of<core::KeyError>([] {
                  (void)UniversalOrderRequest::from_dict(core::Json{{"order_id", "x"}, {"side", "BUY"}});
              }),
              "'order_type'");
    EXPECT_THROW((void)UniversalOrderRequest::from_dict(core::Json{{"order_id", "x"},
                                                                   {"side", "BUY"},
                                                                   {"order_type", "iceberg"},
                                                                   {"quantity", 1},
                                                                   {"submitted_at", "2026-01-05"}}),
                 core::ValueError);

    auto snapshot = order(OrderState::PENDING).transition(OrderState::TRIGGERED, "b", [](OrderSnapshotFields& s) {
        s.average_fill_price = core::Decimal("1.1000");
    });
    snapshot = snapshot.transition(OrderState::FILLED, "a", [](OrderSnapshotFields& s) {
        s.filled_quantity = PositionQuantity("1");
        s.remaining_quantity = PositionQuantity("0");
    });
    const auto order_form = snapshot.to_dict();
    EXPECT_EQ(order_form["average_fill_price"], "1.1000");
    EXPECT_EQ(core::dump_json(order_form["applied_event_ids"]), R"(["a", "b"])");
    EXPECT_EQ(OrderSnapshot::from_dict(order_form), snapshot);

    const auto closed = position(PositionState::OPEN, "1.00", "1.00", "0").close_quantity("1", "z", "manual");
    EXPECT_EQ(PositionSnapshot::from_dict(closed.to_dict()), closed);
    EXPECT_EQ(message_of<core::KeyError>([] {
                  (void)PositionSnapshot::from_dict(core::Json{{"position_id", "p"}, {"state", "open"}});
              }),
              "'original_quantity'");
}

TEST(ExecutionSessionState, PhasesOfAnIndianTradingDay) {
    const auto calendar = instruments::indian_equity_calendar();
    // 2026-01-05 is a Monday; the session runs 09:15-15:30 IST (03:45-10:00 UTC).
    const core::UtcTime inside = sys_days{2026y / 1 / 5} + 5h;
    const auto regular = ExecutionSessionState::from_calendar(calendar, inside);
    EXPECT_EQ(regular.current_session_phase, "regular");
    EXPECT_TRUE(regular.order_entry_permitted);
    EXPECT_TRUE(regular.pending_order_trigger_permitted);
    EXPECT_EQ(regular.trading_date, local_days{2026y / 1 / 5});
    ASSERT_TRUE(regular.next_transition_timestamp.has_value());
    EXPECT_EQ(regular.next_transition_timestamp->iso_text(), "2026-01-05T15:30:00+05:30");
    EXPECT_EQ(regular.session_close->iso_text(), "2026-01-05T15:30:00+05:30");
    EXPECT_EQ(regular.local_exchange_timestamp.iso_text(), "2026-01-05T10:30:00+05:30");
    EXPECT_FALSE(regular.special_session);

    const auto before = ExecutionSessionState::from_calendar(calendar, sys_days{2026y / 1 / 5} + 3h);
    EXPECT_EQ(before.current_session_phase, "pre_open");
    EXPECT_FALSE(before.market_order_permitted);
    EXPECT_EQ(before.next_transition_timestamp->iso_text(), "2026-01-05T09:15:00+05:30");

    const auto after = ExecutionSessionState::from_calendar(calendar, sys_days{2026y / 1 / 5} + 11h);
    EXPECT_EQ(after.current_session_phase, "post_close");
    EXPECT_FALSE(after.regular_trading_permitted);
    EXPECT_FALSE(after.next_transition_timestamp.has_value());

    const auto saturday = ExecutionSessionState::from_calendar(calendar, sys_days{2026y / 1 / 10} + 5h);
    EXPECT_EQ(saturday.session_type, "closed");
    EXPECT_FALSE(saturday.holiday);
    EXPECT_TRUE(saturday.special_session);
    EXPECT_FALSE(saturday.session_close.has_value());

    const auto holiday_calendar = instruments::indian_equity_calendar("india", {local_days{2026y / 1 / 26}});
    const auto holiday = ExecutionSessionState::from_calendar(holiday_calendar, sys_days{2026y / 1 / 26} + 5h);
    EXPECT_TRUE(holiday.holiday);
    EXPECT_TRUE(holiday.special_session);
    EXPECT_FALSE(holiday.order_entry_permitted);
}

}  // namespace
}  // namespace tav::trading
