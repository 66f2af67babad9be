// Charge, tax and financing calculation: rule matching, component rounding,
// currency checks, financing signs, due periods and the persisted forms.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "support/ExceptionMessage.hpp"
#include "trading/ChargeCalculator.hpp"
#include "trading/CostModelError.hpp"
#include "trading/FinancingAccrualScheduler.hpp"
#include "trading/FinancingCalculator.hpp"
#include "trading/TaxCalculator.hpp"
#include "trading/cost_money.hpp"
#include "trading/default_cost_profiles.hpp"

namespace tav::trading {
namespace {

using namespace std::chrono;
using core::Decimal;
using instruments::PositionQuantity;
using test_support::message_of;

ChargeRule make_rule(std::string id, ChargeCategory category, ChargeBasis basis, ChargeTiming timing) {
    ChargeRule r;
    r.charge_rule_id = std::move(id);
    r.category = category;
    r.basis = basis;
    r.timing = timing;
    return r;
}

std::shared_ptr<const ChargeProfile> profile_of(std::vector<ChargeRule> rules, std::string currency = {}) {
    ChargeProfile p;
    p.charge_profile_id = "TEST";
    p.rules = std::move(rules);
    p.currency = std::move(currency);
    return std::make_shared<const ChargeProfile>(ChargeProfile::create(std::move(p)));
}

ChargeCalculationContext context(std::shared_ptr<const ChargeProfile> profile, std::string quantity = "1",
                                 std::string side = "buy", ChargeTiming event = ChargeTiming::ON_POSITION_OPEN) {
    ChargeCalculationContext c;
    c.quantity = PositionQuantity(quantity);
    c.side = std::move(side);
    c.lifecycle_event = event;
    c.notional = Decimal(100000);
    c.turnover = Decimal(100000);
    c.currency = "usd";
    c.charge_profile = std::move(profile);
    c.trade_id = "a1b2";
    return ChargeCalculationContext::make(std::move(c));
}

ChargeRule per_lot(std::string amount) {
    ChargeRule r = make_rule("LOT", ChargeCategory::COMMISSION, ChargeBasis::PER_LOT, ChargeTiming::ON_BOTH_SIDES);
    r.per_unit_amount = money(amount);
    return r;
}

TEST(ChargeCalculation, PerLotComponentsRoundHalfUpOnTheirOwn) {
    const ChargeCalculator calc;
    const auto profile = profile_of({per_lot("7")});
    const ChargeBreakdown small = calc.calculate_charges(context(profile, "0.01"));
    ASSERT_EQ(small.components.size(), 1U);
    EXPECT_EQ(small.components[0].authoritative_amount.to_string(), "0.07");
    EXPECT_EQ(small.components[0].component_id, "a1b2:on_position_open:LOT");
    EXPECT_EQ(small.components[0].currency, "USD");
    EXPECT_EQ(small.components[0].basis_amount_snapshot, Decimal(PositionQuantity("0.01").amount()));
    EXPECT_EQ(calc.calculate_charges(context(profile, "0.015")).grand_total().to_string(), "0.11");
    EXPECT_EQ(small.calculation_metadata["rounding"], "component_first_round_half_up");
    EXPECT_EQ(small.commission_total(), small.grand_total());
    EXPECT_TRUE(small.brokerage_total().is_zero());
}

TEST(ChargeCalculation, MinimumAndMaximumClampBeforeRounding) {
    ChargeRule fixed = make_rule("FIX", ChargeCategory::PLATFORM_FEE, ChargeBasis::FIXED, ChargeTiming::ON_BOTH_SIDES);
    fixed.fixed_amount = Decimal(2);
    fixed.minimum_amount = Decimal(3);
    ChargeRule pct =
        make_rule("PCT", ChargeCategory::EXCHANGE_TRANSACTION, ChargeBasis::PERCENTAGE_OF_NOTIONAL, ChargeTiming::ON_BOTH_SIDES);
    pct.rate = money("0.001");
    pct.maximum_amount = Decimal(50);
    const ChargeBreakdown b = ChargeCalculator{}.calculate_charges(context(profile_of({fixed, pct})));
    ASSERT_EQ(b.components.size(), 2U);
    EXPECT_EQ(b.components[0].authoritative_amount, Decimal(3));
    EXPECT_TRUE(b.components[0].minimum_applied);
    EXPECT_EQ(b.components[1].authoritative_amount, Decimal(50));
    EXPECT_TRUE(b.components[1].maximum_applied);
    EXPECT_EQ(b.grand_total(), Decimal(53));
}

TEST(ChargeCalculation, RulesMatchBySideEventAndFlags) {
    ChargeRule on_buy = make_rule("BUYFEE", ChargeCategory::OTHER, ChargeBasis::FIXED, ChargeTiming::ON_BUY);
    on_buy.fixed_amount = Decimal(1);
    ChargeRule on_close = make_rule("CLOSEFEE", ChargeCategory::OTHER, ChargeBasis::FIXED, ChargeTiming::ON_POSITION_CLOSE);
    on_close.fixed_amount = Decimal(1);
    ChargeRule no_close = make_rule("NOCLOSE", ChargeCategory::OTHER, ChargeBasis::FIXED, ChargeTiming::ON_BOTH_SIDES);
    no_close.fixed_amount = Decimal(1);
    no_close.applies_to_close = false;
    no_close.applies_to_partial_close = true;
    const auto profile = profile_of({on_buy, on_close, no_close});
    const auto ids = [&](std::string side, ChargeTiming event) {
        std::vector<std::string> out;
        for (const auto& c : ChargeCalculator{}.calculate_charges(context(profile, "1", side, event)).components) {
            out.push_back(c.rule_id);
        }
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(ids("BUY", ChargeTiming::ON_POSITION_OPEN), (V{"BUYFEE", "NOCLOSE"}));
    EXPECT_EQ(ids("BUY", ChargeTiming::ON_PARTIAL_CLOSE), (V{"BUYFEE"}));
    EXPECT_EQ(ids("BUY", ChargeTiming::ON_POSITION_CLOSE), (V{"BUYFEE", "CLOSEFEE"}));
    EXPECT_EQ(ids("SELL", ChargeTiming::ON_POSITION_CLOSE), (V{"CLOSEFEE"}));
    EXPECT_EQ(ids("SELL", ChargeTiming::ON_PARTIAL_CLOSE), (V{}));
}

TEST(ChargeCalculation, PercentageOfBrokerageAndComponentsSeeOnlyEarlierComponents) {
    ChargeRule brokerage = make_rule("BRK", ChargeCategory::BROKERAGE, ChargeBasis::FIXED, ChargeTiming::ON_BOTH_SIDES);
    brokerage.fixed_amount = Decimal(20);
    brokerage.calculation_order = 1;
    ChargeRule early =
        make_rule("EARLY", ChargeCategory::OTHER, ChargeBasis::PERCENTAGE_OF_BROKERAGE, ChargeTiming::ON_BOTH_SIDES);
    early.rate = money("0.5");
    ChargeRule late =
        make_rule("LATE", ChargeCategory::OTHER, ChargeBasis::PERCENTAGE_OF_BROKERAGE, ChargeTiming::ON_BOTH_SIDES);
    late.rate = money("0.5");
    late.calculation_order = 2;
    const ChargeBreakdown b = ChargeCalculator{}.calculate_charges(context(profile_of({brokerage, early, late})));
    ASSERT_EQ(b.components.size(), 3U);
    EXPECT_EQ(b.components[0].rule_id, "EARLY");
    EXPECT_TRUE(b.components[0].basis_amount_snapshot.is_zero());
    EXPECT_EQ(b.components[2].authoritative_amount, Decimal(10));

    // A tax on the commission category sees the charge components of the event.
    ChargeRule gst = make_rule("GST", ChargeCategory::GST, ChargeBasis::PERCENTAGE_OF_COMPONENTS, ChargeTiming::ON_BOTH_SIDES);
    gst.rate = money("0.18");
    gst.dependencies = {"commission"};
    TaxProfile tax;
    tax.tax_profile_id = "tax";
    tax.rules = {gst};
    const auto charges_profile = profile_of({per_lot("7")});
    ChargeCalculationContext c = context(charges_profile, "1.5");
    c.tax_profile = std::make_shared<const TaxProfile>(TaxProfile::create(tax));
    const ChargeBreakdown charges = ChargeCalculator{}.calculate_charges(c);
    const TaxBreakdown taxes = TaxCalculator{}.calculate_taxes(c, charges);
    ASSERT_EQ(taxes.components.size(), 1U);
    EXPECT_EQ(taxes.total_tax().to_string(), "1.89");
    ASSERT_EQ(taxes.taxable_bases.size(), 1U);
    EXPECT_EQ(taxes.taxable_bases[0].second.to_string(), "10.50");
    EXPECT_EQ(charges.pre_tax_total(), charges.grand_total());

    ChargeCalculationContext untaxed = c;
    untaxed.tax_profile = nullptr;
    const TaxBreakdown none = TaxCalculator{}.calculate_taxes(untaxed, charges);
    EXPECT_EQ(none.tax_profile_id, "NONE");
    EXPECT_EQ(none.tax_profile_version, "1");
}

TEST(ChargeCalculation, CurrencyAndBasisFailures) {
    EXPECT_EQ(message_of<CurrencyConversionRequiredError>(
                  [] { (void)ChargeCalculator{}.calculate_charges(context(profile_of({per_lot("7")}, "EUR"))); }),
              "Currency conversion required: EUR -> USD.");
    ChargeCalculationContext no_currency = context(profile_of({per_lot("7")}));
    no_currency.currency.clear();
    EXPECT_EQ(message_of<CurrencyConversionRequiredError>([&] { (void)ChargeCalculator{}.calculate_charges(no_currency); }),
              "Explicit matching currencies are required.");
    ChargeRule custom = make_rule("X", ChargeCategory::OTHER, ChargeBasis::EXTERNAL_RULESET, ChargeTiming::ON_POSITION_CLOSE);
    const auto profile = profile_of({custom});
    // Accepted in the profile and harmless until it applies.
    EXPECT_TRUE(ChargeCalculator{}.calculate_charges(context(profile)).components.empty());
    EXPECT_EQ(message_of<UnsupportedCostModelError>([&] {
                  (void)ChargeCalculator{}.calculate_charges(
                      context(profile, "1", "BUY", ChargeTiming::ON_POSITION_CLOSE));
              }),
              "Charge basis external_ruleset is unsupported.");
}

TEST(FinancingCalculation, SignsRatesAndModels) {
    const core::UtcTime start = sys_days{2026y / 1 / 6};
    const core::UtcTime end = sys_days{2026y / 1 / 7};
    FinancingProfile p;
    p.financing_profile_id = "F";
    p.model_type = FinancingModelType::FIXED_PER_LOT_PER_DAY;
    p.long_rate = money("2.5");
    p.short_rate = money("-1.234");
    ChargeCalculationContext buy = context(nullptr, "0.1", "BUY", ChargeTiming::DAILY_ACCRUAL);
    buy.financing_profile = std::make_shared<const FinancingProfile>(FinancingProfile::create(p));
    const FinancingAccrual credit = FinancingCalculator{}.calculate(buy, start, end, 3);
    EXPECT_EQ(credit.amount.to_string(), "-0.75");
    EXPECT_EQ(credit.accrual_period_end, "2026-01-07T00:00:00+00:00");
    EXPECT_EQ(credit.accrual_id(), "a1b2:F:2026-01-07T00:00:00+00:00");
    ChargeCalculationContext sell = context(nullptr, "1", "SELL", ChargeTiming::DAILY_ACCRUAL);
    sell.financing_profile = buy.financing_profile;
    EXPECT_EQ(FinancingCalculator{}.calculate(sell, start, end).amount.to_string(), "1.23");

    const FinancingAccrual none = FinancingCalculator{}.calculate(context(nullptr), start, end);
    EXPECT_EQ(none.financing_profile_id, "NONE");
    EXPECT_EQ(none.financing_profile_version, "1");
    EXPECT_TRUE(none.amount.is_zero());

    p.short_rate.reset();
    sell.financing_profile = std::make_shared<const FinancingProfile>(FinancingProfile::create(p));
    EXPECT_EQ(message_of<UnsupportedCostModelError>([&] { (void)FinancingCalculator{}.calculate(sell, start, end); }),
              "Configured financing rate is required.");
    p.model_type = FinancingModelType::EXTERNAL_RULESET;
    sell.financing_profile = std::make_shared<const FinancingProfile>(FinancingProfile::create(p));
    EXPECT_EQ(message_of<UnsupportedCostModelError>([&] { (void)FinancingCalculator{}.calculate(sell, start, end); }),
              "Financing model external_ruleset is unsupported.");
}

TEST(FinancingCalculation, DuePeriodsSkipBookedIdsAndTripleTheWednesday) {
    const FinancingProfile profile = legacy_financing_profile(true, 1.0, 1.0);
    const core::UtcTime tuesday = sys_days{2026y / 1 / 6} + 10h + 30min;
    const core::UtcTime thursday = sys_days{2026y / 1 / 8};
    const FinancingAccrualScheduler scheduler;
    const auto periods = scheduler.due_periods(tuesday, thursday, {}, "t1", profile);
    ASSERT_EQ(periods.size(), 2U);
    EXPECT_EQ(periods[0], (FinancingPeriod{sys_days{2026y / 1 / 6}, sys_days{2026y / 1 / 7}, 3}));
    EXPECT_EQ(periods[1], (FinancingPeriod{sys_days{2026y / 1 / 7}, thursday, 1}));
    const auto rest = scheduler.due_periods(tuesday, thursday,
                                            {"t1:LEGACY_FOREX_FINANCING:2026-01-07T00:00:00+00:00"}, "t1", profile);
    ASSERT_EQ(rest.size(), 1U);
    EXPECT_EQ(rest[0].end, thursday);
}

TEST(CostRecordForms, RoundTripAndRecomputeTotals) {
    ChargeRule pct =
        make_rule("PCT", ChargeCategory::STAMP_DUTY, ChargeBasis::PERCENTAGE_OF_NOTIONAL, ChargeTiming::ON_BOTH_SIDES);
    pct.rate = money("0.00015");
    pct.taxable = true;
    pct.tax_group = "duty";
    const ChargeBreakdown b = ChargeCalculator{}.calculate_charges(context(profile_of({per_lot("7"), pct}), "1.5"));
    const core::Json form = b.to_dict();
    EXPECT_EQ(form["grand_total"], "25.5");
    EXPECT_EQ(form["pre_tax_total"], "10.5");
    EXPECT_EQ(form["components"][0]["rate_snapshot"], nullptr);
    EXPECT_EQ(form["components"][1]["rate_snapshot"], "0.00015");
    EXPECT_EQ(ChargeComponent::from_dict(form["components"][1]), b.components[1]);

    core::Json tampered = form;
    tampered["grand_total"] = "999";
    const ChargeBreakdown back = ChargeBreakdown::from_dict(tampered);
    EXPECT_EQ(back, b);
    EXPECT_EQ(money_text(back.grand_total()), "25.5");

    const ChargeComponent defaults = ChargeComponent::from_dict(core::Json::object());
    EXPECT_EQ(defaults.category, ChargeCategory::OTHER);
    EXPECT_EQ(defaults.timing, ChargeTiming::MANUAL);
    EXPECT_EQ(defaults.precision, 2);
    EXPECT_FALSE(defaults.rate_snapshot);
    EXPECT_EQ(message_of<CostModelError>(
                  [] { (void)ChargeComponent::from_dict(core::Json{{"authoritative_amount", "-1"}}); }),
              "Charge components cannot be negative.");
    EXPECT_EQ(message_of<CostModelError>(
                  [] { (void)ChargeComponent::from_dict(core::Json{{"authoritative_amount", "lots"}}); }),
              "Invalid monetary value 'lots'.");
    EXPECT_THROW((void)ChargeComponent::from_dict(core::Json{{"category", "fees"}}), core::ValueError);

    FinancingAccrual a;
    a.financing_profile_id = "LEGACY_FOREX_FINANCING";
    a.financing_profile_version = "1.0";
    a.trade_id = "t";
    a.accrual_period_end = "2026-01-07T00:00:00+00:00";
    a.amount = money("-1.25");
    a.model_type = FinancingModelType::FIXED_PER_LOT_PER_DAY;
    const core::Json af = a.to_dict();
    EXPECT_EQ(af["amount"], "-1.25");
    EXPECT_EQ(af["accrual_id"], "t:LEGACY_FOREX_FINANCING:2026-01-07T00:00:00+00:00");
    EXPECT_EQ(FinancingAccrual::from_dict(af), a);
    EXPECT_EQ(FinancingAccrual::from_dict(core::Json::object()).financing_profile_version, "1");
}

}  // namespace
}  // namespace tav::trading
