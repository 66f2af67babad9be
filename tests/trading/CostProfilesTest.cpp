// Cost model vocabulary: money values, charge rules, profiles, registries,
// resolvers and the set-up profiles.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "instruments/TradingProduct.hpp"
#include "support/ExceptionMessage.hpp"
#include "trading/CostModelError.hpp"
#include "trading/ProfileResolver.hpp"
#include "trading/cost_money.hpp"
#include "trading/default_cost_profiles.hpp"

namespace tav::trading {
namespace {

using core::Decimal;
using test_support::message_of;

ChargeRule rule(std::string id, ChargeBasis basis = ChargeBasis::FIXED) {
    ChargeRule r;
    r.charge_rule_id = std::move(id);
    r.category = ChargeCategory::BROKERAGE;
    r.basis = basis;
    r.timing = ChargeTiming::ON_BOTH_SIDES;
    r.fixed_amount = Decimal(1);
    return r;
}

instruments::TradingProduct product(std::string_view id, core::Json metadata = core::Json::object()) {
    return instruments::TradingProduct(id, std::string(id), instruments::TradingProductCategory::FOREX, "1.0", {}, {},
                                       instruments::ProductCapabilities{}, std::move(metadata));
}

TEST(CostMoney, ConvertsThroughShortestTextAndWritesPlainText) {
    EXPECT_EQ(money(0.1).to_string(), "0.1");
    EXPECT_EQ(money(MoneyInput{std::int64_t{5}}).to_string(), "5");
    EXPECT_EQ(money("-2.50").to_string(), "-2.50");
    struct Case {
        const char* in;
        const char* text;
    };
    for (const Case c : {Case{"2.50", "2.5"}, {"3.00", "3"}, {"0.000100", "0.0001"}, {"1E+3", "1000"}, {"-0", "0"}}) {
        EXPECT_EQ(money_text(money(c.in)), c.text) << c.in;
    }
}

TEST(CostMoney, RefusesTextThatIsNoNumberAndNonFiniteValues) {
    EXPECT_EQ(message_of<CostModelError>([] { (void)money("abc"); }), "Invalid monetary value 'abc'.");
    EXPECT_EQ(message_of<CostModelError>([] { (void)money(MoneyInput{}); }), "Invalid monetary value None.");
    for (const char* text : {"NaN", "Infinity", "-inf"}) {
        EXPECT_EQ(message_of<CostModelError>([&] { (void)money(text); }), "Monetary values must be finite.") << text;
    }
    EXPECT_EQ(message_of<CostModelError>([] { (void)money(std::numeric_limits<double>::infinity()); }),
              "Monetary values must be finite.");
    // The whole family is an invalid value.
    EXPECT_THROW((void)money("x"), core::ValueError);
}

TEST(ChargeRuleValidation, NormalisesIdVersionNameAndCurrency) {
    ChargeRule r = rule("  brokerage ");
    r.currency = "usd";
    r.dependencies = {"commission"};
    r.rate = money(0.1);
    const ChargeRule made = ChargeRule::create(r);
    EXPECT_EQ(made.charge_rule_id, "BROKERAGE");
    EXPECT_EQ(made.version, "1.0");
    EXPECT_EQ(made.display_name, "BROKERAGE");
    EXPECT_EQ(made.currency, "USD");
    EXPECT_EQ(made.dependencies, std::vector<std::string>{"COMMISSION"});
    EXPECT_EQ(made.rate->to_string(), "0.1");
    EXPECT_EQ(made.quantize(money("0.125")).to_string(), "0.13");
    EXPECT_EQ(made.quantize(money("-0.125")).to_string(), "-0.13");
}

TEST(ChargeRuleValidation, RefusesEachInvalidFieldWithItsMessage) {
    struct Case {
        const char* name;
        std::function<void(ChargeRule&)> spoil;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"blank id", [](ChargeRule& r) { r.charge_rule_id = "   "; }, "Charge rule ID is required."},
        {"precision", [](ChargeRule& r) { r.precision = -1; }, "Precision cannot be negative."},
        {"rounding", [](ChargeRule& r) { r.rounding_mode = "ROUND_HALF_EVEN"; }, "Only ROUND_HALF_UP is supported."},
        {"negative rate", [](ChargeRule& r) { r.rate = Decimal(-1); }, "rate cannot be negative."},
        {"negative minimum", [](ChargeRule& r) { r.minimum_amount = Decimal(-1); }, "minimum_amount cannot be negative."},
        {"rate above 1", [](ChargeRule& r) { r.rate = money("1.0001"); },
         "Percentage rates use decimal fractions and cannot exceed 1."},
        {"min above max",
         [](ChargeRule& r) {
             r.minimum_amount = Decimal(3);
             r.maximum_amount = Decimal(2);
         },
         "Minimum cannot exceed maximum."},
        {"fixed without amount", [](ChargeRule& r) { r.fixed_amount.reset(); }, "Fixed bases require fixed_amount."},
        {"per lot without amount", [](ChargeRule& r) { r.basis = ChargeBasis::PER_LOT; },
         "Per-unit bases require per_unit_amount."},
        {"percentage without rate", [](ChargeRule& r) { r.basis = ChargeBasis::PERCENTAGE_OF_NOTIONAL; },
         "Percentage bases require rate."},
    };
    for (const auto& c : cases) {
        ChargeRule r = rule("R");
        c.spoil(r);
        EXPECT_EQ(message_of<InvalidChargeRuleError>([&] { (void)ChargeRule::create(r); }), c.message) << c.name;
    }
    ChargeRule edge = rule("R");
    edge.rate = Decimal(1);
    edge.minimum_amount = Decimal(2);
    edge.maximum_amount = Decimal(2);
    EXPECT_NO_THROW((void)ChargeRule::create(edge));
}

TEST(ChargeRuleValidation, EnumerationTextsAreExact) {
    EXPECT_EQ(core::parse_enum_strict<ChargeBasis>("per_lot"), ChargeBasis::PER_LOT);
    EXPECT_EQ(core::enum_text(ChargeTiming::DAILY_ACCRUAL), "daily_accrual");
    EXPECT_THROW((void)core::parse_enum_strict<ChargeCategory>("Commission"), core::ValueError);
    try {
        (void)core::parse_enum_strict<ChargeCategory>("x");
    } catch (const CostModelError&) {
        ADD_FAILURE() << "an unknown enumeration value is not a cost-model error";
    } catch (const core::ValueError&) {
    }
}

TEST(ChargeProfiles, SortRulesAndRefuseDuplicatesAndCycles) {
    ChargeProfile p;
    p.charge_profile_id = "demo";
    ChargeRule b = rule("B"), z = rule("Z"), a = rule("A");
    b.calculation_order = 5;
    a.calculation_order = 5;
    p.rules = {b, z, a};
    const ChargeProfile made = ChargeProfile::create(p);
    ASSERT_EQ(made.rules.size(), 3U);
    EXPECT_EQ(made.rules[0].charge_rule_id, "Z");
    EXPECT_EQ(made.rules[1].charge_rule_id, "A");
    EXPECT_EQ(made.rules[2].charge_rule_id, "B");
    EXPECT_EQ(made.charge_profile_id, "DEMO");
    EXPECT_EQ(made.display_name, "DEMO");

    ChargeProfile twins;
    twins.rules = {rule("fee"), rule("FEE")};
    EXPECT_EQ(message_of<InvalidChargeRuleError>([&] { (void)ChargeProfile::create(twins); }),
              "Duplicate charge rule in profile.");
    TaxProfile tax_twins;
    tax_twins.rules = twins.rules;
    EXPECT_NO_THROW((void)TaxProfile::create(tax_twins));

    ChargeProfile cycle;
    ChargeRule x = rule("A"), y = rule("B");
    x.dependencies = {"B"};
    y.dependencies = {"A"};
    cycle.rules = {x, y};
    EXPECT_EQ(message_of<InvalidChargeRuleError>([&] { (void)ChargeProfile::create(cycle); }),
              "Circular charge dependency.");
    ChargeRule self = rule("S");
    self.dependencies = {"S"};
    TaxProfile self_cycle;
    self_cycle.rules = {self};
    EXPECT_THROW((void)TaxProfile::create(self_cycle), InvalidChargeRuleError);
    ChargeRule on_category = rule("A");
    on_category.dependencies = {"BROKERAGE"};
    ChargeProfile fine;
    fine.rules = {on_category};
    EXPECT_NO_THROW((void)ChargeProfile::create(fine));
}

TEST(ProfileRegistries, GetIgnoresCaseAndPicksTheGreatestVersionText) {
    const ChargeProfileRegistry builtin = default_charge_profile_registry();
    EXPECT_EQ(builtin.size(), 11U);
    const auto found = builtin.get("forex_standard_charges");
    EXPECT_EQ(found->charge_profile_id, "FOREX_STANDARD_CHARGES");
    EXPECT_EQ(found->version, "1.0");
    EXPECT_EQ(found->display_name, "FOREX STANDARD CHARGES");
    EXPECT_FALSE(found->experimental);
    EXPECT_TRUE(builtin.get("CFD_STANDARD_CHARGES")->experimental);
    EXPECT_EQ(message_of<ProfileVersionError>([&] { (void)builtin.get("FOREX_STANDARD_CHARGES", "2.0"); }),
              "Profile FOREX_STANDARD_CHARGES version 2.0 is unavailable.");
    EXPECT_EQ(message_of<UnknownProfileError>([&] { (void)builtin.get("nothing"); }), "Profile NOTHING is unknown.");

    const auto versions = [](std::vector<std::string> list) {
        ChargeProfileRegistry r;
        for (auto& v : list) {
            ChargeProfile p;
            p.charge_profile_id = "P";
            p.version = v;
            r.register_profile(ChargeProfile::create(p));
        }
        return r.get("P")->version;
    };
    EXPECT_EQ(versions({"1.10", "1.9"}), "1.9");
    EXPECT_EQ(versions({"10.0", "2.0"}), "2.0");

    ChargeProfileRegistry twice;
    ChargeProfile p;
    p.charge_profile_id = "FOREX_STANDARD_CHARGES";
    twice.register_profile(ChargeProfile::create(p));
    EXPECT_EQ(message_of<DuplicateProfileError>([&] { twice.register_profile(ChargeProfile::create(p)); }),
              "Duplicate profile ('FOREX_STANDARD_CHARGES', '1.0').");
}

TEST(ProfileResolvers, ChooseFromConfigurationMetadataAndDefaultTables) {
    const ChargeProfileResolver charges;
    const TaxProfileResolver taxes;
    const FinancingProfileResolver financing;
    const auto micro = product("FOREX_MICRO");
    EXPECT_EQ(charges.resolve(nullptr, micro, nullptr)->charge_profile_id, "FOREX_STANDARD_CHARGES");
    EXPECT_EQ(taxes.resolve(nullptr, micro, nullptr)->tax_profile_id, "FOREX_STANDARD_TAXES");
    EXPECT_EQ(financing.resolve(nullptr, micro, nullptr)->financing_profile_id, "FOREX_STANDARD_FINANCING");
    EXPECT_EQ(financing.resolve(nullptr, product("CRYPTO_SPOT"), nullptr)->model_type, FinancingModelType::NONE);
    EXPECT_EQ(financing.resolve(nullptr, product("FUTURES_CONTRACT"), nullptr)->model_type,
              FinancingModelType::EXTERNAL_RULESET);

    // The product's metadata names a profile; a configuration entry wins over it, an empty one does not.
    const auto cfd = product("SOMETHING", core::Json{{"charge_profile_id", "cfd_standard_charges"}});
    EXPECT_EQ(charges.resolve(nullptr, cfd, nullptr)->charge_profile_id, "CFD_STANDARD_CHARGES");
    const core::Json config{{"charge_profile_id", "FOREX_ECN_CHARGES"}};
    EXPECT_EQ(charges.resolve(nullptr, cfd, nullptr, &config)->charge_profile_id, "FOREX_ECN_CHARGES");
    const core::Json empty{{"charge_profile_id", ""}, {"charge_profile_id_version", "3.0"}};
    EXPECT_THROW((void)charges.resolve(nullptr, cfd, nullptr, &empty), ProfileVersionError);

    EXPECT_EQ(message_of<UnknownProfileError>([&] { (void)financing.resolve(nullptr, product("OTC_SWAP"), nullptr); }),
              "No financing_profile_id for product 'OTC_SWAP'.");
}

TEST(SetUpProfiles, CommissionSettingsBecomeOneRuleOrNone) {
    const ChargeProfile per_trade = legacy_commission_profile(true, "Per Trade", 5.0);
    EXPECT_EQ(per_trade, legacy_commission_profile(true, "Fixed Per Trade", 5.0));
    ASSERT_EQ(per_trade.rules.size(), 1U);
    const ChargeRule& r = per_trade.rules[0];
    EXPECT_EQ(r.charge_rule_id, "LEGACY_COMMISSION");
    EXPECT_EQ(r.display_name, "Commission");
    EXPECT_EQ(r.category, ChargeCategory::COMMISSION);
    EXPECT_EQ(r.timing, ChargeTiming::ON_BOTH_SIDES);
    EXPECT_EQ(r.basis, ChargeBasis::FIXED);
    EXPECT_EQ(r.currency, "USD");
    EXPECT_EQ(per_trade.charge_profile_id, "LEGACY_FOREX_COMMISSION");
    EXPECT_EQ(per_trade.display_name, "Legacy Forex Commission");
    EXPECT_EQ(per_trade.source, "legacy_configuration");

    EXPECT_EQ(legacy_commission_profile(true, "Percentage", 0.5).rules.at(0).rate->to_string(), "0.005");
    EXPECT_EQ(legacy_commission_profile(true, "Per Lot", 7.0, "eur").rules.at(0).per_unit_amount, Decimal(7));
    for (const auto& none : {legacy_commission_profile(true, "per lot", 7.0), legacy_commission_profile(true, "Per Lot", 0.0),
                             legacy_commission_profile(false, "Per Lot", 7.0), legacy_commission_profile(true, "None", 3.0)}) {
        EXPECT_TRUE(none.rules.empty());
        EXPECT_EQ(none.source, "built_in");
    }
    EXPECT_EQ(message_of<InvalidChargeRuleError>([] { (void)legacy_commission_profile(true, "Percentage", 150.0); }),
              "Percentage rates use decimal fractions and cannot exceed 1.");
}

TEST(SetUpProfiles, FinancingSettingsBecomePerLotRatesZeroWhenDisabled) {
    const FinancingProfile on = legacy_financing_profile(true, 3.0, -2.0);
    EXPECT_EQ(on.financing_profile_id, "LEGACY_FOREX_FINANCING");
    EXPECT_EQ(on.model_type, FinancingModelType::FIXED_PER_LOT_PER_DAY);
    EXPECT_EQ(on.rate_basis, "legacy_per_lot");
    EXPECT_EQ(on.long_rate, Decimal(3));
    EXPECT_EQ(on.short_rate, Decimal(-2));
    const FinancingProfile off = legacy_financing_profile(false, 3.0, -2.0);
    ASSERT_TRUE(off.long_rate && off.short_rate);
    EXPECT_TRUE(off.long_rate->is_zero());
    EXPECT_TRUE(off.short_rate->is_zero());
}

TEST(SetUpProfiles, DefaultTablesAgree) {
    for (std::size_t i = 0; i < PRODUCT_CHARGE_DEFAULTS.size(); ++i) {
        std::string expected(PRODUCT_CHARGE_DEFAULTS[i].second);
        expected.replace(expected.find("CHARGES"), 7, "TAXES");
        EXPECT_EQ(PRODUCT_TAX_DEFAULTS[i].first, PRODUCT_CHARGE_DEFAULTS[i].first);
        EXPECT_EQ(PRODUCT_TAX_DEFAULTS[i].second, expected);
    }
    const auto financing = default_financing_profile_registry();
    EXPECT_EQ(financing.size(), 11U);
    EXPECT_EQ(financing.get("BSE_MIS_NO_FINANCING")->model_type, FinancingModelType::NONE);
    EXPECT_FALSE(financing.get("BSE_MIS_NO_FINANCING")->experimental);
    EXPECT_TRUE(financing.get("NSE_MTF_CONFIGURABLE_FINANCING")->experimental);
    EXPECT_EQ(default_tax_profile_registry().size(), 11U);
}

}  // namespace
}  // namespace tav::trading
