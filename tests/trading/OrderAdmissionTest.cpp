// Order admission, partial-close validation, the square-off deadline and its
// execution, reconciliation and the migration of legacy position records.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "instruments/MarketCalendar.hpp"
#include "instruments/QuantitySpecification.hpp"
#include "support/ExceptionMessage.hpp"
#include "trading/AutoSquareOffScheduler.hpp"
#include "trading/AutoSquareOffService.hpp"
#include "trading/OrderAdmissionService.hpp"
#include "trading/PositionLifecycleService.hpp"
#include "trading/default_execution_policies.hpp"
#include "trading/lifecycle_reconciliation.hpp"
#include "trading/order_admission_inputs.hpp"

namespace tav::trading {
namespace {

using namespace std::chrono;
using instruments::PositionQuantity;
using test_support::message_of;

const core::UtcTime ORDER_ADMISSION_TEST_T0 = sys_days{2026y / 1 / 5} + 5h;  // Monday, 10:30 IST

struct Policies {
    ExecutionPolicyRegistry executions = default_execution_policy_registry();
    PositionLifecyclePolicyRegistry lifecycles = default_lifecycle_policy_registry();
    const ExecutionPolicy& forex = executions.get("FOREX_STANDARD_EXECUTION");
    const ExecutionPolicy& nse_mis = executions.get("NSE_MIS_EXECUTION");
    const ExecutionPolicy& options = executions.get("OPTIONS_GENERIC_EXECUTION");
    const PositionLifecyclePolicy& holding = lifecycles.get("FOREX_STANDARD_LIFECYCLE");
    const PositionLifecyclePolicy& intraday = lifecycles.get("NSE_MIS_LIFECYCLE");
};

UniversalOrderRequest request(OrderType type, const char* quantity, std::optional<const char*> limit = std::nullopt,
                              std::optional<const char*> stop = std::nullopt, std::string side = "BUY") {
    UniversalOrderRequestFields f;
    f.order_id = "o1";
    f.side = std::move(side);
    f.order_type = type;
    f.quantity = PositionQuantity(quantity);
    f.submitted_at = ORDER_ADMISSION_TEST_T0;
    if (limit) {
        f.limit_price = core::Decimal(*limit);
    }
    if (stop) {
        f.stop_price = core::Decimal(*stop);
    }
    return UniversalOrderRequest(std::move(f));
}

PositionSnapshot order_admission_position(std::string id, PositionState state, const char* original, const char* remaining,
                          std::string lifecycle = "FOREX_STANDARD_LIFECYCLE") {
    PositionSnapshotFields f;
    f.position_id = std::move(id);
    f.state = state;
    f.original_quantity = PositionQuantity(original);
    f.remaining_quantity = PositionQuantity(remaining);
    f.closed_quantity = PositionQuantity(core::Decimal(original) - core::Decimal(remaining));
    f.lifecycle_policy_id = std::move(lifecycle);
    f.lifecycle_policy_version = "1.0";
    return PositionSnapshot(std::move(f));
}

TEST(OrderAdmission, MarketOrdersAsTheAdapterBuildsThem) {
    const Policies p;
    const OrderAdmissionService admission;
    const auto forex = instruments::forex_quantity_specification();

    const auto ok = admission.validate(market_order_request("", "BUY", 0.1, forex, ORDER_ADMISSION_TEST_T0), p.forex, p.holding, forex);
    EXPECT_TRUE(ok.accepted);
    EXPECT_FALSE(ok.rejection_code.has_value());
    EXPECT_EQ(ok.message, "");
    EXPECT_EQ(ok.execution_policy_id, "FOREX_STANDARD_EXECUTION");
    EXPECT_EQ(ok.lifecycle_policy_version, "1.0");
    EXPECT_EQ(ok.normalized_time_in_force, TimeInForce::IMMEDIATE);
    EXPECT_EQ(ok.normalized_fill_policy, FillPolicy::SIMULATED_FULL_FILL);

    // 0.004 lots normalise to zero, which the forex minimum refuses.
    const auto tiny_request = market_order_request("", "SELL", 0.004, forex, ORDER_ADMISSION_TEST_T0);
    EXPECT_EQ(tiny_request.order_id(), "market:2026-01-05T05:00:00+00:00:SELL");
    const auto tiny = admission.validate(tiny_request, p.forex, p.holding, forex);
    EXPECT_FALSE(tiny.accepted);
    EXPECT_EQ(tiny.rejection_code, RejectionCode::INVALID_QUANTITY);
    EXPECT_EQ(tiny.message, "below_minimum");
    EXPECT_EQ(tiny.execution_policy_id, "FOREX_STANDARD_EXECUTION");  // rejections name the policies too

    const auto options = admission.validate(market_order_request("t1", "BUY", 1, forex, ORDER_ADMISSION_TEST_T0), p.options, p.holding, forex);
    EXPECT_EQ(options.rejection_code, RejectionCode::ORDER_TYPE_NOT_SUPPORTED);
    EXPECT_EQ(options.message, "Order type is not supported.");

    // A zero quantity under a specification that allows it has no reason of its own.
    const instruments::QuantitySpecification zero_minimum(0, std::nullopt, "0.01", 2, true, 2, "lots");
    EXPECT_EQ(admission.validate(request(OrderType::MARKET, "0"), p.forex, p.holding, zero_minimum).message,
              "Quantity must be positive.");
}

template <class F>
OrderAdmissionContext context_with(F&& set) {
    OrderAdmissionContext context;
    set(context);
    return context;
}

TEST(OrderAdmission, ChecksRunInOrder) {
    const Policies p;
    const OrderAdmissionService admission;
    const auto forex = instruments::forex_quantity_specification();
    struct Case {
        UniversalOrderRequest order;
        const ExecutionPolicy* policy;
        OrderAdmissionContext context;
        std::optional<RejectionCode> code;
        const char* message;
    };
    auto session = ExecutionSessionState::from_calendar(instruments::indian_equity_calendar(),
                                                        sys_days{2026y / 1 / 5} + 12h);  // after the close
    UniversalOrderRequestFields gtd = request(OrderType::MARKET, "1").fields();
    gtd.time_in_force = TimeInForce::GTD;
    UniversalOrderRequestFields fok = request(OrderType::MARKET, "1").fields();
    fok.fill_policy = FillPolicy::FULL_FILL_ONLY;

    const std::vector<Case> cases = {
        {request(OrderType::STOP_LIMIT, "1", "1.1"), &p.forex, {}, RejectionCode::ORDER_TYPE_NOT_SUPPORTED,
         "Order type is not supported."},
        {UniversalOrderRequest(gtd), &p.forex, {}, RejectionCode::TIME_IN_FORCE_NOT_SUPPORTED,
         "Time in force is not supported."},
        {UniversalOrderRequest(fok), &p.forex, {}, RejectionCode::FILL_POLICY_NOT_SUPPORTED,
         "Fill policy is not supported."},
        {request(OrderType::LIMIT, "1"), &p.forex, {}, RejectionCode::INVALID_PRICE,
         "A positive limit price is required."},
        {request(OrderType::LIMIT, "1", "0"), &p.forex, {}, RejectionCode::INVALID_PRICE,
         "A positive limit price is required."},
        {request(OrderType::STOP, "1", std::nullopt, "-1"), &p.forex, {}, RejectionCode::INVALID_TRIGGER_PRICE,
         "A positive stop price is required."},
        {request(OrderType::MARKET, "1"), &p.nse_mis, context_with([&](auto& c) { c.session_state = &session; }), RejectionCode::MARKET_CLOSED,
         "Order entry is not permitted in the current session."},
        {request(OrderType::MARKET, "1"), &p.forex, context_with([&](auto& c) { c.session_state = &session; }), std::nullopt, ""},
        {request(OrderType::MARKET, "1"), &p.executions.get("NSE_DELIVERY_EXECUTION"),
         context_with([](auto& c) { c.opens_short_exposure = true; }), RejectionCode::SHORT_SELLING_NOT_SUPPORTED,
         "Opening short exposure is not supported."},
        {request(OrderType::MARKET, "1"), &p.nse_mis, context_with([](auto& c) { c.creates_hedge = true; }), RejectionCode::HEDGING_NOT_SUPPORTED,
         "Hedging is not supported."},
        {request(OrderType::MARKET, "1"), &p.forex,
         context_with([](auto& c) { c.margin_admission = MarginAdmissionVerdict{false, "currency_conversion_required"}; }),
         RejectionCode::CURRENCY_CONVERSION_REQUIRED, "Margin admission rejected the order."},
        {request(OrderType::MARKET, "1"), &p.forex,
         context_with([](auto& c) { c.margin_admission = MarginAdmissionVerdict{false, "insufficient_free_margin"}; }),
         RejectionCode::INSUFFICIENT_MARGIN, "Margin admission rejected the order."},
        {request(OrderType::MARKET, "1"), &p.forex, context_with([](auto& c) { c.margin_admission = MarginAdmissionVerdict{true, ""}; }),
         std::nullopt, ""},
        {request(OrderType::MARKET, "1"), &p.forex, context_with([](auto& c) { c.cost_profiles_ready = false; }),
         RejectionCode::CURRENCY_CONVERSION_REQUIRED, "Cost profile or currency conversion is unresolved."},
        {request(OrderType::STOP, "1", std::nullopt, "1.2"), &p.forex, {}, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        const auto decision = admission.validate(c.order, *c.policy, p.holding, forex, c.context);
        EXPECT_EQ(decision.accepted, !c.code.has_value()) << c.message;
        EXPECT_EQ(decision.rejection_code, c.code) << c.message;
        EXPECT_EQ(decision.message, c.message);
    }

    // Without pending-order support a limit order stops at step 5, before its price is looked at.
    ExecutionPolicyFields no_pending = p.forex.fields();
    no_pending.execution_policy_id = "NO_PENDING";
    no_pending.capabilities = ExecutionPolicyCapabilities({ExecutionPolicyCapability::MARKET_ORDER});
    const auto decision = admission.validate(request(OrderType::LIMIT, "1"), ExecutionPolicy(no_pending), p.holding, forex);
    EXPECT_EQ(decision.rejection_code, RejectionCode::PENDING_ORDER_NOT_SUPPORTED);
    EXPECT_EQ(decision.message, "Pending orders are not supported.");
    // A stop-limit with its limit but no stop price, under a policy that takes stop-limits.
    ExecutionPolicyFields stop_limits = p.forex.fields();
    stop_limits.supported_order_types.insert(OrderType::STOP_LIMIT);
    EXPECT_EQ(admission.validate(request(OrderType::STOP_LIMIT, "1", "1.1"), ExecutionPolicy(stop_limits), p.holding, forex)
                  .message,
              "A positive stop price is required.");
}

TEST(PartialCloseValidation, QuantitiesAndRemainders) {
    const Policies p;
    const PositionLifecycleService service;
    const auto forex = instruments::forex_quantity_specification();
    const auto shares = instruments::share_quantity_specification();
    struct Case {
        PositionSnapshot position;
        instruments::QuantityInput quantity;
        const instruments::QuantitySpecification* specification;
        bool accepted;
        const char* message;
    };
    const Case cases[] = {
        {order_admission_position("p", PositionState::OPEN, "1.00", "1.00"), "1.00", &forex, true, ""},
        {order_admission_position("p", PositionState::OPEN, "1.00", "1.00"), "0.99", &forex, true, ""},
        {order_admission_position("p", PositionState::OPEN, "1.00", "1.00"), "0.995", &forex, false, "step_mismatch"},
        {order_admission_position("p", PositionState::OPEN, "1.00", "1.00"), "1.01", &forex, false, "Invalid close quantity."},
        {order_admission_position("p", PositionState::OPEN, "1.00", "1.00"), "-0.1", &forex, false,
         "Position quantity cannot be negative."},
        {order_admission_position("p", PositionState::OPEN, "1.00", "1.00"), "lots", &forex, false,
         "Position quantity must be a decimal number, not 'lots'."},
        {order_admission_position("p", PositionState::PARTIALLY_CLOSED, "1.00", "0.505"), "0.50", &forex, false,
         "Resulting remaining quantity is invalid."},
        {order_admission_position("p", PositionState::OPEN, "10", "10"), "2.5", &shares, false, "fraction_not_supported"},
        {order_admission_position("p", PositionState::CLOSED, "1", "0"), "5", &forex, false,
         "Position state does not permit partial close."},
    };
    for (const auto& c : cases) {
        const auto decision = service.validate_partial_close(c.position, c.quantity, p.forex, p.holding, *c.specification);
        EXPECT_EQ(decision.accepted, c.accepted) << c.message;
        EXPECT_EQ(decision.message, c.message);
        if (!c.accepted && std::string(c.message) != "Position state does not permit partial close.") {
            EXPECT_EQ(decision.rejection_code, RejectionCode::INVALID_QUANTITY) << c.message;
        }
        EXPECT_TRUE(decision.execution_policy_id.empty());
        EXPECT_FALSE(decision.normalized_order_type.has_value());
    }
    // The remainder check reports the close quantity's own validation.
    const auto remainder = service.validate_partial_close(order_admission_position("p", PositionState::OPEN, "1.00", "0.505"), "0.50",
                                                          p.forex, p.holding, forex);
    ASSERT_TRUE(remainder.quantity_validation_result.has_value());
    EXPECT_TRUE(remainder.quantity_validation_result->is_valid);

    PositionLifecyclePolicyFields no_partial = p.holding.fields();
    no_partial.supports_partial_close = false;
    const auto refused = service.validate_partial_close(order_admission_position("p", PositionState::CLOSED, "1", "0"), "0.1", p.forex,
                                                        PositionLifecyclePolicy(no_partial), forex);
    EXPECT_EQ(refused.rejection_code, RejectionCode::PARTIAL_CLOSE_NOT_SUPPORTED);
    EXPECT_EQ(refused.message, "Partial close is not supported.");

    const auto external = service.unsupported_expiry_or_settlement(order_admission_position("p9", PositionState::OPEN, "1", "1"), "expiry");
    EXPECT_EQ(external.action_id, "position:p9:expiry");
    EXPECT_EQ(external.status, LifecycleActionStatus::EXTERNAL_ACTION_REQUIRED);
    EXPECT_EQ(external.message, "expiry requires an external implementation.");
}

TEST(PartialCloseValidation, SnapshotOfAPositionRecord) {
    Trade fields;
    fields.direction = "BUY";
    fields.entry_price = 1.1;
    fields.current_volume = 1.0;
    fields.initial_volume = 1.0;
    Trade trade = Trade::from_fields(fields);
    trade.synchronize_quantity(0.4);
    trade.position_state = "partially_closed";
    trade.applied_lifecycle_event_ids = {"close:1"};
    const auto snapshot = partial_close_snapshot(trade);
    EXPECT_EQ(snapshot.position_id(), trade.trade_id);
    EXPECT_EQ(snapshot.state(), PositionState::PARTIALLY_CLOSED);
    EXPECT_EQ(snapshot.remaining_quantity(), PositionQuantity("0.4"));
    EXPECT_EQ(snapshot.fields().closed_quantity, PositionQuantity("0.6"));
    EXPECT_TRUE(snapshot.has_applied("close:1"));
}

instruments::MarketCalendar early_close_calendar() {
    auto fields = instruments::indian_equity_calendar().fields();
    fields.early_closes[local_days{2026y / 1 / 6}] = 15h;
    return instruments::MarketCalendar(std::move(fields));
}

TEST(AutoSquareOff, DeadlineIsTheEarlierOfSquareOffTimeAndClose) {
    const Policies p;
    const AutoSquareOffScheduler scheduler;
    const auto calendar = early_close_calendar();

    const auto normal = ExecutionSessionState::from_calendar(calendar, sys_days{2026y / 1 / 5} + 5h);
    EXPECT_EQ(scheduler.deadline(p.intraday, normal)->iso_text(), "2026-01-05T15:15:00+05:30");
    const auto early = ExecutionSessionState::from_calendar(calendar, sys_days{2026y / 1 / 6} + 5h);
    EXPECT_EQ(scheduler.deadline(p.intraday, early)->iso_text(), "2026-01-06T15:00:00+05:30");

    const auto holiday_calendar = instruments::indian_equity_calendar("india", {local_days{2026y / 1 / 26}});
    const auto holiday = ExecutionSessionState::from_calendar(holiday_calendar, sys_days{2026y / 1 / 26} + 5h);
    EXPECT_FALSE(scheduler.deadline(p.intraday, holiday).has_value());
    EXPECT_FALSE(scheduler.deadline(p.holding, normal).has_value());

    PositionLifecyclePolicyFields offset;
    offset.lifecycle_policy_id = "OFFSET";
    offset.supports_auto_square_off = true;
    offset.auto_square_off_offset_before_close = 20min;
    EXPECT_EQ(scheduler.deadline(PositionLifecyclePolicy(offset), normal)->iso_text(), "2026-01-05T15:10:00+05:30");
}

TEST(AutoSquareOff, DueActionsAndTheirExecution) {
    const Policies p;
    const AutoSquareOffScheduler scheduler;
    const auto session = ExecutionSessionState::from_calendar(instruments::indian_equity_calendar(),
                                                              sys_days{2026y / 1 / 5} + 5h);
    const std::vector<PositionSnapshot> positions = {
        order_admission_position("b", PositionState::OPEN, "10", "10", "NSE_MIS_LIFECYCLE"),
        order_admission_position("a", PositionState::PARTIALLY_CLOSED, "10", "4", "NSE_MIS_LIFECYCLE"),
        order_admission_position("c", PositionState::CLOSED, "10", "0", "NSE_MIS_LIFECYCLE"),
        order_admission_position("d", PositionState::OPEN, "10", "10", "NSE_DELIVERY_LIFECYCLE"),
    };
    const LifecyclePolicyLookup policy_for = [&p](const PositionSnapshot& s) {
        return p.lifecycles.get(s.fields().lifecycle_policy_id, s.fields().lifecycle_policy_version);
    };
    const core::UtcTime deadline = sys_days{2026y / 1 / 5} + 9h + 45min;  // 15:15 IST
    EXPECT_TRUE(scheduler.due_actions(positions, policy_for, session, deadline - 1s).empty());
    const auto due = scheduler.due_actions(positions, policy_for, session, deadline);
    ASSERT_EQ(due.size(), 2U);
    EXPECT_EQ(due[0].action_id, "position:a:auto-square-off:2026-01-05T15:15:00+05:30");
    EXPECT_EQ(due[0].quantity, PositionQuantity("4"));
    EXPECT_EQ(due[0].priority, 30);
    EXPECT_EQ(due[1].position_id, "b");

    // Two actions on one position with the same priority run by identifier;
    // the second finds the position closed.
    std::vector<LifecycleAction> actions = due;
    LifecycleAction twin = due[1];
    twin.action_id = due[1].action_id + ":again";
    actions.push_back(twin);
    LifecycleAction missing = due[0];
    missing.action_id = "position:zz:auto-square-off";
    missing.position_id = "zz";
    actions.push_back(missing);
    std::map<std::string, PositionSnapshot> by_id;
    for (const auto& s : positions) {
        by_id.emplace(s.position_id(), s);
    }
    std::vector<std::string> closed_calls;
    const AutoSquareOffService service;
    const auto batch = service.execute(actions, by_id, [&](const LifecycleAction& action) {
        closed_calls.push_back(action.action_id);
        if (action.position_id == "a") {
            throw std::runtime_error("No market price available");
        }
        return SquareOffCloseOutcome{true, "CLOSED"};
    });
    ASSERT_EQ(batch.results.size(), 4U);
    EXPECT_EQ(batch.results[0].position_id, "a");
    EXPECT_EQ(batch.results[0].status, LifecycleActionStatus::RETRYABLE_FAILURE);
    EXPECT_EQ(batch.results[0].message, "No market price available");
    EXPECT_EQ(batch.results[1].status, LifecycleActionStatus::COMPLETED);
    EXPECT_EQ(batch.results[2].status, LifecycleActionStatus::ALREADY_COMPLETED);
    EXPECT_EQ(batch.results[2].message, "");
    EXPECT_EQ(batch.results[3].status, LifecycleActionStatus::TERMINAL_FAILURE);
    EXPECT_EQ(batch.results[3].message, "Position was not found.");
    EXPECT_EQ(closed_calls.size(), 2U);
    EXPECT_EQ(batch.positions.at("a"), by_id.at("a"));  // untouched by the failed close
    EXPECT_EQ(batch.positions.at("b").state(), PositionState::CLOSED);
    EXPECT_EQ(batch.positions.at("b").fields().close_reason, "auto_square_off");
    EXPECT_EQ(by_id.at("b").state(), PositionState::OPEN);  // the caller's mapping is a different copy

    // The applied square-off is never proposed again.
    const std::vector<PositionSnapshot> after{batch.positions.at("b").transition(PositionState::CLOSED, due[1].action_id)};
    EXPECT_TRUE(scheduler.due_actions(after, policy_for, session, deadline).empty());

    const auto rejected = service.execute({due[1]}, by_id, [](const LifecycleAction&) {
        return SquareOffCloseOutcome{true, "REJECTED"};
    });
    EXPECT_EQ(rejected.results[0].status, LifecycleActionStatus::RETRYABLE_FAILURE);
    EXPECT_EQ(rejected.results[0].message, "Close execution did not complete.");
    EXPECT_EQ(service.execute({due[1]}, by_id, [](const LifecycleAction&) { return SquareOffCloseOutcome{true, ""}; })
                  .results[0]
                  .status,
              LifecycleActionStatus::COMPLETED);
}

TEST(LifecycleReconciliation, WarningsInOrder) {
    OrderSnapshotFields pending;
    pending.order_id = "o1";
    pending.state = OrderState::PENDING;
    pending.requested_quantity = pending.remaining_quantity = PositionQuantity(1);
    OrderSnapshotFields filled = pending;
    filled.order_id = "o2";
    filled.state = OrderState::FILLED;
    filled.filled_quantity = PositionQuantity(1);
    filled.remaining_quantity = PositionQuantity(0);
    const std::vector<OrderSnapshot> orders{OrderSnapshot(pending), OrderSnapshot(filled)};
    const std::vector<PositionSnapshot> positions{order_admission_position("p1", PositionState::OPEN, "1", "1"),
                                                  order_admission_position("p2", PositionState::CLOSED, "1", "0"),
                                                  order_admission_position("p3", PositionState::PARTIALLY_CLOSED, "1", "0.5")};

    const auto result = reconcile_lifecycle(orders, positions, {"p2", "p3"}, {});
    EXPECT_FALSE(result.reconciled);
    EXPECT_EQ(result.warnings, (std::vector<std::string>{
                                   "Pending order o1 is missing from the pending-order registry.",
                                   "Open position p1 is missing from the trade engine.",
                                   "Closed position p2 remains open in the trade engine.",
                               }));
    EXPECT_EQ(result.positions.size(), 3U);
    EXPECT_TRUE(reconcile_lifecycle(orders, positions, {"p1", "p3"}, {"o1"}).reconciled);
}

TEST(LifecycleMigration, LegacyRecords) {
    Trade closed;
    closed.trade_id = "t1";
    closed.status = "closed";
    closed.lot_size = 0.5;
    const auto migrated_closed = migrate_legacy_position(closed);
    EXPECT_EQ(migrated_closed.state(), PositionState::CLOSED);
    EXPECT_TRUE(migrated_closed.remaining_quantity().is_zero());
    EXPECT_EQ(migrated_closed.fields().closed_quantity, PositionQuantity("0.5"));
    EXPECT_EQ(migrated_closed.fields().close_reason, "unknown_legacy");
    EXPECT_EQ(migrated_closed.fields().lifecycle_policy_id, "FOREX_STANDARD_LIFECYCLE");
    EXPECT_EQ(migrated_closed.fields().diagnostics,
              std::vector<std::string>{"Migrated from legacy trade status and lot_size fields."});

    Trade partial;
    partial.trade_id = "t2";
    partial.status = "OPEN";
    partial.initial_volume = 1.0;
    partial.current_volume = 0.4;
    const auto migrated_partial = migrate_legacy_position(partial, "NSE_MIS_LIFECYCLE", "1.0");
    EXPECT_EQ(migrated_partial.state(), PositionState::PARTIALLY_CLOSED);
    EXPECT_EQ(migrated_partial.fields().closed_quantity, PositionQuantity("0.6"));
    EXPECT_EQ(migrated_partial.fields().close_reason, "");
    EXPECT_EQ(migrated_partial.fields().lifecycle_policy_id, "NSE_MIS_LIFECYCLE");

    Trade no_status;
    no_status.status = "";
    no_status.lot_size = 0.2;
    EXPECT_EQ(migrate_legacy_position(no_status).state(), PositionState::OPEN);

    Trade grown = partial;
    grown.current_volume = 1.5;
    EXPECT_EQ(message_of<core::ValueError>([&] { (void)migrate_legacy_position(grown); }),
              "Position quantity cannot be negative.");
}

}  // namespace
}  // namespace tav::trading
