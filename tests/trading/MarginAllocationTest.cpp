// Per-trade margin allocations, the account margin state rebuilt from them,
// admission, reconciliation with saved figures and the validator.
#include <gtest/gtest.h>

#include <vector>

#include "instruments/TradingPolicyRegistry.hpp"
#include "support/ExceptionMessage.hpp"
#include "trading/margin_model.hpp"

namespace tav::trading {
namespace {

using core::Decimal;
using core::Json;
using test_support::message_of;

MarginRequirement requirement(const char* initial, const char* currency = "USD",
                              MarginModelType type = MarginModelType::LEVERAGE_BASED, const char* reserved = "0.00") {
    MarginRequirementFields fields;
    fields.initial_margin = Decimal(initial);
    fields.maintenance_margin = Decimal(initial);
    fields.reserved_margin = Decimal(reserved);
    fields.margin_currency = currency;
    fields.margin_model_type = type;
    fields.leverage_snapshot = LeverageRatio(100);
    fields.margin_profile_id = "FOREX_STANDARD_MARGIN";
    fields.margin_profile_version = "1.0";
    fields.notional_reference = Decimal("110000.00");
    fields.calculation_metadata = Json{{"rounding_mode", "ROUND_HALF_UP"}};
    return MarginRequirement(fields);
}

TEST(TradeMarginAllocationRelease, ProportionalFromTheOriginalAllocation) {
    const auto allocated = TradeMarginAllocation::allocate("t1", "1.00", requirement("1100.00"));
    EXPECT_EQ(allocated.active_initial_margin().to_string(), "1100.00");
    EXPECT_EQ(allocated.released_margin().to_string(), "0");

    const auto third = allocated.release_to("0.33");
    EXPECT_EQ(third.active_initial_margin().to_string(), "363.00");
    EXPECT_EQ(third.released_margin().to_string(), "737.00");
    EXPECT_EQ(third.active_maintenance_margin().to_string(), "363.00");

    const auto small = third.release_to("0.07");
    EXPECT_EQ(small.active_initial_margin().to_string(), "77.00");
    EXPECT_EQ(small.released_margin().to_string(), "1023.00");

    const auto none = small.release_to(0);
    EXPECT_EQ(none.active_initial_margin().to_string(), "0.00");
    EXPECT_EQ(none.released_margin().to_string(), "1100.00");
    EXPECT_EQ(none.active_maintenance_margin().to_string(), "0.00");

    EXPECT_EQ(message_of<MarginError>([&] { (void)small.release_to("0.5"); }),
              "Margin release quantity transition is invalid.");
    EXPECT_THROW((void)small.release_to(-1), core::ValueError);

    const auto thirds = TradeMarginAllocation::allocate("t2", 3, requirement("100.00")).release_to(1);
    EXPECT_EQ(thirds.active_initial_margin().to_string(), "33.33");
    EXPECT_EQ(thirds.released_margin().to_string(), "66.67");
}

TEST(TradeMarginAllocationRelease, ConstructionChecks) {
    TradeMarginAllocationFields fields = TradeMarginAllocation::allocate("t", 1, requirement("10.00")).fields();
    fields.released_margin = Decimal("-1");
    EXPECT_EQ(message_of<MarginError>([&] { (void)TradeMarginAllocation(fields); }),
              "released_margin cannot be negative.");
    fields.released_margin = Decimal();
    fields.remaining_quantity = instruments::PositionQuantity(2);
    EXPECT_EQ(message_of<MarginError>([&] { (void)TradeMarginAllocation(fields); }),
              "Remaining allocation quantity cannot exceed original quantity.");
}

TEST(TradeMarginAllocationForm, RoundTripAndDefaults) {
    const auto allocation = TradeMarginAllocation::allocate("abc", "0.50", requirement("600.00")).release_to("0.2");
    const Json form = allocation.to_dict();
    EXPECT_EQ(form["initial_margin_allocated"], "600");
    EXPECT_EQ(form["released_margin"], "360");
    EXPECT_EQ(form["original_quantity"], "0.5");
    EXPECT_EQ(form["remaining_quantity"], "0.2");
    EXPECT_EQ(form["leverage_snapshot"]["display"], "1:100");
    EXPECT_EQ(TradeMarginAllocation::from_dict(form), allocation);
    EXPECT_EQ(TradeMarginAllocation::from_dict(form).active_initial_margin(), Decimal("240.00"));

    const auto sparse = TradeMarginAllocation::from_dict(Json{{"trade_id", "x"}, {"leverage_snapshot", "1:30"}});
    EXPECT_EQ(sparse.margin_model_type(), MarginModelType::LEVERAGE_BASED);
    EXPECT_EQ(sparse.margin_profile_version(), "1.0");
    EXPECT_EQ(sparse.leverage_snapshot(), LeverageRatio(30));
    EXPECT_TRUE(sparse.original_quantity().is_zero());
    EXPECT_FALSE(TradeMarginAllocation::from_dict(Json{{"leverage_snapshot", ""}}).leverage_snapshot());
}

TEST(AccountMarginStateRebuild, FiguresFromAllocations) {
    const std::vector<TradeMarginAllocation> one{TradeMarginAllocation::allocate("t", "1.00", requirement("1100.00"))};
    const auto state = AccountMarginState::reconstruct(one, 10000.0, 10000.0, "usd", "2024-01-02T10:00:00+00:00");
    EXPECT_EQ(state.used_initial_margin.to_string(), "1100.00");
    EXPECT_EQ(state.reserved_margin.to_string(), "0.00");
    EXPECT_EQ(state.free_margin.to_string(), "8900.00");
    ASSERT_TRUE(state.margin_level);
    EXPECT_EQ(state.margin_level->to_string(), "909.09");
    EXPECT_EQ(state.open_position_count, 1);
    EXPECT_EQ(state.margin_currency, "USD");
    const Json form = state.to_dict();
    EXPECT_EQ(form["free_margin"], "8900");
    EXPECT_EQ(form["margin_level"], "909.09");
    EXPECT_EQ(form["calculation_timestamp"], "2024-01-02T10:00:00+00:00");

    const auto poor = AccountMarginState::reconstruct(one, 1000, 1000, "USD");
    EXPECT_EQ(poor.margin_level->to_string(), "90.91");
    EXPECT_EQ(poor.free_margin.to_string(), "-100.00");
    EXPECT_TRUE(poor.calculation_timestamp.ends_with("+00:00"));

    const std::vector<TradeMarginAllocation> released{one.front().release_to(0)};
    for (const auto& allocations : {std::vector<TradeMarginAllocation>{}, released}) {
        const auto empty = AccountMarginState::reconstruct(allocations, 10000.0, 9000.0, "USD");
        EXPECT_FALSE(empty.margin_level);
        EXPECT_EQ(empty.free_margin, Decimal(10000));
        EXPECT_EQ(empty.open_position_count, 0);
        EXPECT_EQ(empty.to_dict()["margin_level"], nullptr);
    }

    const std::vector<TradeMarginAllocation> mixed{one.front(),
                                                   TradeMarginAllocation::allocate("e", 1, requirement("5.00", "EUR"))};
    EXPECT_EQ(message_of<MarginError>([&] { (void)AccountMarginState::reconstruct(mixed, 1, 1, "USD"); }),
              "Mixed allocation currencies require a currency conversion engine.");
}

TEST(MarginAdmission, ChecksInOrder) {
    const auto policies = instruments::default_trading_policy_registry();
    const auto& forex = policies.get("FOREX_STANDARD_POLICY");
    const auto& cash = policies.get("NSE_DELIVERY_POLICY");
    const std::vector<TradeMarginAllocation> one{TradeMarginAllocation::allocate("t", "1.00", requirement("1100.00"))};
    const auto state = AccountMarginState::reconstruct(one, 10000.0, 10000.0, "USD");
    const MarginAdmissionService service;

    const auto exact = service.evaluate(requirement("8900.00"), state, forex);
    EXPECT_TRUE(exact.accepted);
    EXPECT_EQ(exact.shortfall, Decimal(0));
    EXPECT_EQ(exact.available_margin.to_string(), "8900.00");
    EXPECT_EQ(exact.margin_profile_id, "FOREX_STANDARD_MARGIN");

    const auto short_by_100 = service.evaluate(requirement("9000.00"), state, forex);
    EXPECT_FALSE(short_by_100.accepted);
    EXPECT_EQ(short_by_100.rejection_code, MarginRejectionCode::INSUFFICIENT_FREE_MARGIN);
    EXPECT_EQ(short_by_100.shortfall->to_string(), "100.00");

    // The reserve counts in the required margin.
    EXPECT_FALSE(service.evaluate(requirement("8899.00", "USD", MarginModelType::LEVERAGE_BASED, "1.50"), state, forex)
                     .accepted);

    // Currency first, even when the policy lacks margin; then the policy.
    const auto euro = service.evaluate(requirement("1.00", "EUR"), state, cash);
    EXPECT_EQ(euro.rejection_code, MarginRejectionCode::CURRENCY_CONVERSION_REQUIRED);
    EXPECT_EQ(euro.shortfall, Decimal(0));
    EXPECT_EQ(service.evaluate(requirement("1.00"), state, cash).rejection_code,
              MarginRejectionCode::MARGIN_NOT_SUPPORTED);
    EXPECT_TRUE(service.evaluate(requirement("1.00", "USD", MarginModelType::FULL_NOTIONAL), state, cash).accepted);
}

TEST(MarginReconciliation, ComparesOnlyTheSavedKeys) {
    const std::vector<TradeMarginAllocation> one{TradeMarginAllocation::allocate("t", "1.00", requirement("1100.00"))};
    const auto matches = reconcile_margin_state(one, Json{{"free_margin", "8900"}, {"used_initial_margin", 1100}},
                                                10000.0, 10000.0, "USD");
    EXPECT_TRUE(matches.matches_persisted);
    EXPECT_EQ(matches.authority, "per_trade_allocations");
    EXPECT_TRUE(reconcile_margin_state(one, Json{{"other", 1}}, 10000.0, 10000.0, "USD").matches_persisted);
    EXPECT_TRUE(reconcile_margin_state(one, nullptr, 10000.0, 10000.0, "USD").matches_persisted);

    const auto drifted = reconcile_margin_state(
        one, Json{{"free_margin", "8000"}, {"reserved_margin", "0"}, {"used_initial_margin", "1000"}}, 10000.0,
        10000.0, "USD");
    EXPECT_FALSE(drifted.matches_persisted);
    EXPECT_EQ(drifted.discrepancies, (std::vector<std::string>{"used_initial_margin", "free_margin"}));
    EXPECT_EQ(message_of<MarginError>(
                  [&] { (void)reconcile_margin_state(one, Json{{"free_margin", "lots"}}, 1, 1, "USD"); }),
              "Invalid decimal value: 'lots'.");

    const MarginValidator validator;
    EXPECT_EQ(validator.observe_reconciliation(drifted),
              (MarginValidationObservation{false, "reconciliation_warning", "aggregate_mismatch", {}}));
    EXPECT_EQ(validator.observe_reconciliation(drifted).metadata["fields"],
              (Json{"used_initial_margin", "free_margin"}));
    EXPECT_TRUE(validator.observe_reconciliation(matches).valid);
    EXPECT_EQ(validator.observe_allocation(nullptr).reason, "missing_allocation");
    EXPECT_EQ(validator.observe_profile(nullptr).reason, "missing_profile");
    TradeMarginAllocationFields over = one.front().fields();
    over.released_margin = Decimal("2000");
    const TradeMarginAllocation broken(over);
    EXPECT_EQ(validator.observe_allocation(&broken).reason, "released_margin_exceeds_allocation");
    EXPECT_EQ(validator.observe_allocation(&one.front()).category, "valid");
}

}  // namespace
}  // namespace tav::trading
