// The per-position cost ledger: idempotent booking, projection on the
// position, currency refusals, reconciliation, migration and the stored form.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "support/ExceptionMessage.hpp"
#include "trading/CostModelError.hpp"
#include "trading/TradeCostAllocation.hpp"
#include "trading/TradeCostApplicationService.hpp"
#include "trading/cost_money.hpp"
#include "trading/trade_cost_reconciliation.hpp"

namespace tav::trading {
namespace {

using namespace std::chrono;
using core::Decimal;
using test_support::message_of;

ChargeBreakdown charges(std::string amount, std::string currency = "USD") {
    ChargeBreakdown b;
    b.charge_profile_id = "LEGACY_FOREX_COMMISSION";
    b.charge_profile_version = "1.0";
    b.currency = currency;
    if (!amount.empty()) {
        ChargeComponent c;
        c.rule_id = "LEGACY_COMMISSION";
        c.category = ChargeCategory::COMMISSION;
        c.authoritative_amount = money(amount);
        c.currency = currency;
        b.components.push_back(ChargeComponent::create(c));
    }
    return b;
}

FinancingAccrual accrual(std::string amount, std::string end = "2026-01-06T00:00:00+00:00") {
    FinancingAccrual a;
    a.financing_profile_id = "LEGACY_FOREX_FINANCING";
    a.financing_profile_version = "1.0";
    a.trade_id = "t1";
    a.accrual_period_end = std::move(end);
    a.amount = money(amount);
    a.currency = "USD";
    a.model_type = FinancingModelType::FIXED_PER_LOT_PER_DAY;
    return a;
}

struct LedgerFixture : ::testing::Test {
    LedgerFixture() {
        account.set_account_currency("USD");
        Trade fields;
        fields.trade_id = "t1";
        fields.direction = "BUY";
        fields.entry_price = 1.1;
        fields.charge_profile_id = "FOREX_STANDARD_CHARGES";
        fields.tax_profile_id = "FOREX_STANDARD_TAXES";
        fields.financing_profile_id = "FOREX_STANDARD_FINANCING";
        trade = Trade::from_fields(fields);
    }
    AccountManager account{10000.0};
    Trade trade;
    TradeCostApplicationService service;
};

TEST_F(LedgerFixture, BookingTwiceChargesOnceAndProjectsTheBookedProfiles) {
    const ChargeBreakdown b = charges("0.07");
    const CostApplicationResult first = service.apply(account, trade, "t1:commission:open", {&b});
    EXPECT_TRUE(first.applied);
    EXPECT_EQ(first.amount.to_string(), "0.07");
    EXPECT_DOUBLE_EQ(account.balance(), 9999.93);
    EXPECT_EQ(trade.charge_profile_id, "LEGACY_FOREX_COMMISSION");
    EXPECT_EQ(trade.charge_profile_version, "1.0");
    EXPECT_EQ(trade.tax_profile_id, "");
    EXPECT_EQ(trade.financing_profile_id, "");
    const auto ledger = trade.cost_allocation;

    const CostApplicationResult again = service.apply(account, trade, "t1:commission:open", {&b});
    EXPECT_FALSE(again.applied);
    EXPECT_EQ(again.reason, "duplicate_event");
    EXPECT_TRUE(again.amount.is_zero());
    EXPECT_EQ(trade.cost_allocation.get(), ledger.get());
    EXPECT_DOUBLE_EQ(account.balance(), 9999.93);

    const FinancingAccrual a = accrual("-0.50");
    service.apply(account, trade, a.accrual_id(), {nullptr, nullptr, &a});
    EXPECT_EQ(trade.financing_profile_id, "LEGACY_FOREX_FINANCING");
    EXPECT_EQ(trade.total_charges_exact, "0.07");
    EXPECT_EQ(trade.total_financing_exact, "-0.5");
    EXPECT_EQ(trade.total_cost_exact, "-0.43");
    EXPECT_DOUBLE_EQ(account.balance(), 10000.43);
    // The earlier ledger, shared with whoever kept it, did not change.
    EXPECT_EQ(ledger->applied_event_ids.size(), 1U);
}

TEST_F(LedgerFixture, AnEmptyBreakdownStillCreatesTheLedger) {
    const ChargeBreakdown empty = charges("");
    const CostApplicationResult r = service.apply(account, trade, "t1:commission:open", {&empty});
    EXPECT_TRUE(r.applied);
    ASSERT_TRUE(trade.cost_allocation);
    EXPECT_TRUE(trade.cost_allocation->has_applied("t1:commission:open"));
    EXPECT_EQ(trade.cost_allocation->currency, "USD");
    EXPECT_EQ(trade.total_cost_exact, "0");
    EXPECT_EQ(trade.charge_profile_id, "LEGACY_FOREX_COMMISSION");
    EXPECT_DOUBLE_EQ(account.balance(), 10000.0);
}

TEST_F(LedgerFixture, MismatchingCurrenciesTouchNothing) {
    const ChargeBreakdown eur = charges("1", "EUR");
    EXPECT_EQ(message_of<CurrencyConversionRequiredError>([&] { service.apply(account, trade, "e", {&eur}); }),
              "Currency conversion required: EUR -> USD.");
    EXPECT_FALSE(trade.cost_allocation);
    EXPECT_EQ(trade.charge_profile_id, "FOREX_STANDARD_CHARGES");
    EXPECT_DOUBLE_EQ(account.balance(), 10000.0);
}

TEST(TradeCostReconciliation, ReportsOnlyTheStoredKeysThatDiffer) {
    TradeCostAllocation one, two;
    one.charge_breakdowns.push_back(charges("1.5"));
    two.charge_breakdowns.push_back(charges("2"));
    const std::vector<core::SharedValue<TradeCostAllocation>> ledgers{
        core::SharedValue<TradeCostAllocation>::make(one), core::SharedValue<TradeCostAllocation>::make(two), {}};
    const core::Json stored{{"account_total_charges", "3.50"}, {"account_total_financing", 1}};
    const TradeCostReconciliationResult r = reconcile_trade_costs(ledgers, &stored);
    EXPECT_EQ(r.total_charges.to_string(), "3.5");
    EXPECT_EQ(r.total_cost.to_string(), "3.5");
    EXPECT_EQ(r.discrepancies, std::vector<std::string>{"account_total_financing"});
    EXPECT_FALSE(r.matches_persisted);
    EXPECT_EQ(r.authority, "applied_component_records");
    EXPECT_TRUE(reconcile_trade_costs(ledgers).matches_persisted);
    const core::Json bad{{"account_total_taxes", "n/a"}};
    EXPECT_THROW((void)reconcile_trade_costs(ledgers, &bad), CostModelError);
}

TEST(TradeCostMigration, BuildsAnAlreadyAppliedLedgerFromScalars) {
    Trade t;
    t.trade_id = "old";
    t.direction = "SELL";
    t.entry_commission = 0.7;
    const TradeCostAllocation ledger = migrate_legacy_trade_costs(t);
    ASSERT_EQ(ledger.charge_breakdowns.size(), 1U);
    const ChargeComponent& c = ledger.charge_breakdowns[0].components.at(0);
    EXPECT_EQ(c.component_id, "old:LEGACY_ENTRY_COMMISSION");
    EXPECT_EQ(c.description, "Legacy Entry Commission");
    EXPECT_EQ(c.authoritative_amount.to_string(), "0.7");
    EXPECT_TRUE(ledger.financing_accruals.empty());
    EXPECT_EQ(ledger.applied_event_ids, std::set<std::string>{"old:legacy:commission"});
    EXPECT_EQ(ledger.migration_metadata["already_applied"], true);
    EXPECT_EQ(ledger.tax_profile_id, "FOREX_STANDARD_TAXES");

    t.entry_commission = 0.0;
    t.total_swap = 3.75;
    t.swap_days = 3;
    t.swap_rate = -1.25;
    t.initial_volume = 1.0;
    const TradeCostAllocation swap_only = migrate_legacy_trade_costs(t, "EUR");
    ASSERT_EQ(swap_only.financing_accruals.size(), 1U);
    EXPECT_EQ(swap_only.financing_accruals[0].day_multiplier, 3);
    EXPECT_EQ(swap_only.financing_accruals[0].accrual_period_start, "legacy");
    EXPECT_EQ(swap_only.total_financing().to_string(), "3.75");
    EXPECT_EQ(swap_only.applied_event_ids, std::set<std::string>{"old:legacy:financing"});

    t.exit_commission = -1.0;
    EXPECT_EQ(message_of<CostModelError>([&] { (void)migrate_legacy_trade_costs(t); }),
              "Charge components cannot be negative.");
}

TEST(TradeCostAllocationForm, RoundTripsWithSortedEventIds) {
    TradeCostAllocation ledger;
    ledger.trade_id = "t1";
    ledger.currency = "USD";
    const ChargeBreakdown b = charges("0.07");
    const FinancingAccrual a = accrual("-0.5");
    ledger = ledger.add("t1:commission:open", &b).add("a:swap", nullptr, nullptr, &a);
    EXPECT_EQ(ledger.add("a:swap", &b).charge_breakdowns.size(), 1U);
    const core::Json form = ledger.to_dict();
    EXPECT_EQ(form["applied_event_ids"], (core::Json{"a:swap", "t1:commission:open"}));
    EXPECT_EQ(form["total_cost"], "-0.43");
    const TradeCostAllocation back = TradeCostAllocation::from_dict(form);
    EXPECT_EQ(back, ledger);
    EXPECT_EQ(back.total_cost().to_string(), "-0.43");
}

}  // namespace
}  // namespace tav::trading
