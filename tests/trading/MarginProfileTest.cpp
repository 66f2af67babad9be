// Margin profiles: decimals, leverage forms, profile checks, the built-in
// registry, resolution and the calculators.
#include <gtest/gtest.h>

#include "support/ExceptionMessage.hpp"
#include "trading/MarginTestSupport.hpp"
#include "trading/margin_model.hpp"

namespace tav::trading {
namespace {

using core::Decimal;
using core::Json;
using test_support::message_of;
using namespace margin_test;

TEST(MarginDecimal, ValuesAndTexts) {
    EXPECT_EQ(decimal_value(0.1).to_string(), "0.1");
    EXPECT_EQ(decimal_value(10000.0).to_string(), "10000.0");
    EXPECT_EQ(decimal_value(Json(" 2.50 ")).to_string(), "2.50");
    EXPECT_EQ(decimal_value(Json(7)).to_string(), "7");
    EXPECT_EQ(decimal_text(Decimal("100.00")), "100");
    EXPECT_EQ(decimal_text(Decimal("1E+2")), "100");
    EXPECT_EQ(decimal_text(Decimal("0.20")), "0.2");
    EXPECT_EQ(decimal_text(Decimal("2.50")), "2.5");

    EXPECT_EQ(message_of<MarginError>([] { (void)decimal_value("abc"); }), "Invalid decimal value: 'abc'.");
    EXPECT_EQ(message_of<MarginError>([] { (void)decimal_value(Json(nullptr)); }), "Invalid decimal value: None.");
    for (const char* text : {"inf", "-Infinity", "NaN"}) {
        EXPECT_EQ(message_of<MarginError>([&] { (void)decimal_value(text); }), "Margin values must be finite.") << text;
    }
    EXPECT_EQ(message_of<MarginError>([] { (void)decimal_value(std::numeric_limits<double>::quiet_NaN()); }),
              "Margin values must be finite.");
    // Every margin error is an invalid-value error.
    EXPECT_THROW((void)decimal_value("x"), core::ValueError);
}

TEST(LeverageRatioForms, EveryFormGivesTheMultiplier) {
    for (const auto& form : {Json("1:200"), Json(200), Json("200"), Json{{"leverage", 200}}, Json(" 1:200 "),
                             Json(200.0), Json{{"multiplier", "200"}}}) {
        EXPECT_EQ(LeverageRatio::from_value(form).multiplier(), Decimal(200)) << form.dump();
    }
    const LeverageRatio ratio = LeverageRatio::from_value("1:2.5");
    EXPECT_EQ(ratio.display_value(), "1:2.5");
    EXPECT_EQ(ratio.to_dict(), (Json{{"base", "1"}, {"multiplier", "2.5"}, {"display", "1:2.5"}}));
    EXPECT_EQ(LeverageRatio::from_value(100).calculation_factor().to_string(), "0.01");
    EXPECT_EQ(LeverageRatio::from_value(30).calculation_factor().to_string(), "0.03333333333333333333333333333");

    EXPECT_EQ(message_of<InvalidLeverageError>([] { (void)LeverageRatio::from_value("2:100"); }),
              "Leverage ratios must use a 1:x representation.");
    for (const auto& bad : {Json(0), Json(-5), Json("1:0")}) {
        EXPECT_EQ(message_of<InvalidLeverageError>([&] { (void)LeverageRatio::from_value(bad); }),
                  "Leverage must be positive; use 1:1 for unleveraged.");
    }
    EXPECT_EQ(message_of<MarginError>([] { (void)LeverageRatio::from_value(Json::object()); }),
              "Invalid decimal value: ''.");
}

MarginProfileFields fields_of(MarginModelType type) {
    MarginProfileFields fields;
    fields.margin_profile_id = " custom_margin ";
    fields.margin_model_type = type;
    return fields;
}

TEST(MarginProfileChecks, NormalisationAndRefusals) {
    MarginProfileFields fields = fields_of(MarginModelType::FULL_NOTIONAL);
    fields.margin_currency = "inr";
    const MarginProfile profile(fields);
    EXPECT_EQ(profile.margin_profile_id(), "CUSTOM_MARGIN");
    EXPECT_EQ(profile.version(), "1.0");
    EXPECT_EQ(profile.display_name(), "CUSTOM_MARGIN");
    EXPECT_EQ(profile.margin_currency(), "INR");
    EXPECT_EQ(profile.effective_leverage(), LeverageRatio(Decimal(1)));

    struct Case {
        const char* name;
        MarginModelType type;
        std::optional<int> leverage;
        const char* initial;
        const char* maintenance;
        int precision;
        const char* rounding;
        const char* message;
    };
    using M = MarginModelType;
    const Case cases[] = {
        {"empty id", M::NONE, {}, nullptr, nullptr, 2, "ROUND_HALF_UP", "Margin profile ID is required."},
        {"negative rate", M::NONE, {}, "-0.1", nullptr, -1, "ROUND_HALF_UP", "initial_margin_rate cannot be negative."},
        {"precision", M::NONE, {}, nullptr, nullptr, -1, "ROUND_HALF_UP", "Calculation precision cannot be negative."},
        {"rounding", M::NONE, {}, nullptr, nullptr, 2, "ROUND_HALF_EVEN", "Only deterministic ROUND_HALF_UP is supported."},
        {"no leverage", M::LEVERAGE_BASED, {}, nullptr, nullptr, 2, "ROUND_HALF_UP",
         "Leverage-based profiles require leverage_ratio."},
        {"no rate", M::PERCENTAGE_OF_NOTIONAL, {}, nullptr, nullptr, 2, "ROUND_HALF_UP",
         "Percentage profiles require initial_margin_rate."},
        {"zero rate", M::PERCENTAGE_OF_NOTIONAL, {}, "0", nullptr, 2, "ROUND_HALF_UP",
         "Percentage margin rates must be greater than zero."},
        {"rate above 1", M::NONE, {}, "1.5", nullptr, 2, "ROUND_HALF_UP", "Initial margin rate cannot exceed 1."},
        {"maintenance above 1", M::NONE, {}, nullptr, "1.01", 2, "ROUND_HALF_UP",
         "Maintenance margin rate cannot exceed 1."},
        {"maintenance above initial", M::PERCENTAGE_OF_NOTIONAL, {}, "0.5", "0.6", 2, "ROUND_HALF_UP",
         "Maintenance margin rate cannot exceed initial margin rate."},
        {"fixed", M::FIXED_PER_UNIT, {}, nullptr, nullptr, 2, "ROUND_HALF_UP",
         "Fixed profiles require fixed_margin_amount."},
    };
    for (const auto& c : cases) {
        MarginProfileFields f = fields_of(c.type);
        if (std::string_view(c.name) == "empty id") f.margin_profile_id = "  ";
        if (c.leverage) f.leverage_ratio = LeverageRatio(*c.leverage);
        if (c.initial) f.initial_margin_rate = Decimal(c.initial);
        if (c.maintenance) f.maintenance_margin_rate = Decimal(c.maintenance);
        f.calculation_precision = c.precision;
        f.rounding_mode = c.rounding;
        EXPECT_EQ(message_of<InvalidMarginProfileError>([&] { (void)MarginProfile(f); }), c.message) << c.name;
    }

    // Equal rates pass; a zero rate is refused for percentage profiles only.
    MarginProfileFields equal = fields_of(M::PERCENTAGE_OF_NOTIONAL);
    equal.initial_margin_rate = Decimal("0.5");
    equal.maintenance_margin_rate = Decimal("0.5");
    EXPECT_NO_THROW((void)MarginProfile(equal));
    MarginProfileFields levered = fields_of(M::LEVERAGE_BASED);
    levered.leverage_ratio = LeverageRatio(100);
    levered.initial_margin_rate = Decimal(0);
    EXPECT_NO_THROW((void)MarginProfile(levered));
}

TEST(MarginProfileChecks, MappingFormRoundTripAndLeverageCopy) {
    const auto registry = default_margin_profile_registry();
    for (const auto& profile : registry.all()) {
        EXPECT_EQ(MarginProfile::from_dict(profile.to_dict()), profile) << profile.margin_profile_id();
    }
    const MarginProfile& mis = registry.get("NSE_MIS_MARGIN");
    const Json form = mis.to_dict();
    EXPECT_EQ(form["initial_margin_rate"], "0.2");
    EXPECT_EQ(form["leverage_ratio"], nullptr);
    EXPECT_EQ(form["capabilities"]["supported"], (Json{"initial_margin", "maintenance_margin", "margin"}));
    EXPECT_EQ(mis.effective_leverage(), LeverageRatio(5));

    const MarginProfile levered = registry.get("FOREX_STANDARD_MARGIN").with_leverage(LeverageRatio::from_value("1:500"));
    EXPECT_EQ(levered.leverage_ratio(), LeverageRatio(500));
    EXPECT_EQ(levered.source(), "account_configuration");
    EXPECT_THROW((void)MarginProfile::from_dict(Json{{"margin_profile_id", "X"}}), core::ValueError);
}

TEST(MarginProfileRegistryLookup, LatestVersionsAndErrors) {
    const auto builtin = default_margin_profile_registry();
    EXPECT_EQ(builtin.size(), 12U);
    EXPECT_EQ(builtin.get("forex_standard_margin").margin_profile_id(), "FOREX_STANDARD_MARGIN");
    EXPECT_EQ(message_of<MarginProfileVersionError>([&] { (void)builtin.get("FOREX_STANDARD_MARGIN", "2.0"); }),
              "Margin profile 'FOREX_STANDARD_MARGIN' version '2.0' is unavailable.");
    EXPECT_EQ(message_of<UnknownMarginProfileError>([&] { (void)builtin.get("NOPE"); }),
              "Margin profile 'NOPE' is not registered.");
    EXPECT_EQ(message_of<UnknownMarginProfileError>([&] { (void)builtin.get("NOPE", "1.0"); }),
              "Margin profile 'NOPE' is not registered.");

    MarginProfileRegistry registry;
    for (const char* version : {"1.9", "1.10"}) {
        MarginProfileFields f = fields_of(MarginModelType::NONE);
        f.version = version;
        registry.register_profile(MarginProfile(f));
    }
    // Plain text order: "1.9" sorts after "1.10".
    EXPECT_EQ(registry.get("CUSTOM_MARGIN").version(), "1.9");
    EXPECT_EQ(registry.all().front().version(), "1.10");
    EXPECT_EQ(message_of<DuplicateMarginProfileError>(
                  [&] { registry.register_profile(registry.get("CUSTOM_MARGIN", "1.9")); }),
              "Margin profile ('CUSTOM_MARGIN', '1.9') is already registered.");
}

struct Resolution : ::testing::Test {
    MarginProfileResolver resolver;
    instruments::Instrument eurusd = instruments::legacy_forex_instrument("EURUSD");
    instruments::Instrument reliance = nse_equity();
};

TEST_F(Resolution, ProductDefaultsAccountLeverageAndMetadata) {
    const auto micro = traded(eurusd, "FOREX_MICRO", 0.01, 1.1);
    const auto plain = resolver.resolve(eurusd, micro->product, micro->policy);
    EXPECT_EQ(plain.profile.margin_profile_id(), "FOREX_STANDARD_MARGIN");
    EXPECT_EQ(plain.profile.leverage_ratio(), LeverageRatio(100));
    EXPECT_EQ(plain.source, "product_default");
    EXPECT_TRUE(plain.available());
    EXPECT_EQ(plain.execution_context, MarginExecutionContext::HISTORICAL_REPLAY);

    const auto levered = resolver.resolve(eurusd, micro->product, micro->policy, Json{{"account_leverage", 500}});
    EXPECT_EQ(levered.profile.leverage_ratio(), LeverageRatio(500));
    EXPECT_EQ(levered.source, "account_leverage");
    EXPECT_EQ(levered.profile.source(), "account_configuration");

    // The account's own leverage counts when the configuration has none; a
    // zero is skipped.
    const auto by_account = resolver.resolve(eurusd, micro->product, micro->policy, Json{{"account_leverage", 0}},
                                             Json{{"leverage", "1:30"}});
    EXPECT_EQ(by_account.profile.leverage_ratio(), LeverageRatio(30));

    // The CFD product names its profile in its own metadata.
    const auto cfd = traded(eurusd, "CFD_STANDARD", 1, 100);
    EXPECT_EQ(resolver.resolve(eurusd, cfd->product, cfd->policy).profile.margin_profile_id(), "CFD_STANDARD_MARGIN");

    // Earlier sources win over later ones.
    const auto chosen = resolver.resolve(eurusd, micro->product, micro->policy,
                                         Json{{"replay_session_margin_profile_id", "forex_ecn_margin"},
                                              {"margin_profile_id", "CFD_STANDARD_MARGIN"},
                                              {"margin_execution_context", "broker_integrated_simulation"}});
    EXPECT_EQ(chosen.profile.margin_profile_id(), "FOREX_ECN_MARGIN");
    EXPECT_EQ(chosen.source, "replay_session_override");
    EXPECT_EQ(chosen.execution_context, MarginExecutionContext::BROKER_INTEGRATED_SIMULATION);
}

TEST_F(Resolution, ExternalProfilesAndPolicyChecks) {
    const auto mtf = traded(reliance, "NSE_MTF", 10, 250.5);
    const auto external = resolver.resolve(reliance, mtf->product, mtf->policy);
    EXPECT_EQ(external.status, MarginPolicyStatus::EXTERNAL_REQUIRED);
    EXPECT_EQ(external.technical_code, "external_margin_not_enabled");
    EXPECT_EQ(external.user_message, "External margin is required for this product and is not enabled.");
    const auto enabled =
        resolver.resolve(reliance, mtf->product, mtf->policy, Json{{"external_margin_enabled", true}});
    EXPECT_TRUE(enabled.available());
    const MarginCalculationContext context(mtf->inputs(), 10, enabled.profile, 250.5, "BUY", "INR");
    EXPECT_EQ(message_of<UnsupportedMarginModelError>([&] { (void)MarginCalculatorRegistry().calculate(context); }),
              "Margin model 'external_ruleset' requires an external or future calculator.");

    const instruments::TradingProduct bare("BARE_PRODUCT", "Bare", instruments::TradingProductCategory::UNKNOWN, "1.0",
                                           {}, {}, {});
    EXPECT_EQ(message_of<UnknownMarginProfileError>([&] { (void)resolver.resolve(reliance, bare, mtf->policy); }),
              "No margin profile exists for product 'BARE_PRODUCT'.");

    using P = instruments::TradingPolicyCapability;
    const instruments::TradingPolicy margin_only("MARGIN_ONLY", "1.0", "", instruments::TradingPolicyCapabilities({P::MARGIN}));
    const instruments::TradingPolicy neither("CASH_ONLY");
    const auto& registry = resolver.registry();
    EXPECT_EQ(message_of<InvalidMarginProfileError>([&] {
                  MarginProfileResolver::validate_policy_profile(margin_only, registry.get("FOREX_STANDARD_MARGIN"));
              }),
              "Policy MARGIN_ONLY does not support leverage.");
    EXPECT_EQ(message_of<InvalidMarginProfileError>([&] {
                  MarginProfileResolver::validate_policy_profile(neither, registry.get("NSE_MIS_MARGIN"));
              }),
              "Policy CASH_ONLY does not support margin profile NSE_MIS_MARGIN.");
    EXPECT_NO_THROW(MarginProfileResolver::validate_policy_profile(neither, registry.get("NSE_DELIVERY_MARGIN")));
}

TEST_F(Resolution, CalculatorFigures) {
    const MarginCalculatorRegistry calculators;
    const auto forex = traded(eurusd, "FOREX_STANDARD", "0.01", 0.9);
    const auto at_100 = resolver.resolve(eurusd, forex->product, forex->policy, Json{{"account_leverage", 100}});
    const MarginRequirement requirement =
        calculators.calculate(MarginCalculationContext(forex->inputs(), "0.01", at_100.profile, 0.9, "buy", "usd"));
    EXPECT_EQ(requirement.initial_margin().to_string(), "9.00");
    EXPECT_EQ(requirement.maintenance_margin().to_string(), "9.00");
    EXPECT_EQ(requirement.reserved_margin().to_string(), "0.00");
    EXPECT_EQ(requirement.notional_reference().to_string(), "900.00");
    EXPECT_EQ(requirement.margin_currency(), "USD");
    EXPECT_EQ(requirement.display_metadata()["effective_leverage"], "100");
    EXPECT_EQ(requirement.display_metadata()["effective_leverage_display"], "100x");
    EXPECT_EQ(requirement.calculation_metadata()["policy_source"], "account_configuration");
    EXPECT_EQ(requirement.calculation_metadata()["account_conversion_rate"], "1");
    EXPECT_FALSE(requirement.calculation_metadata().contains("margin_fraction"));

    // The direction never matters.
    EXPECT_EQ(calculators.calculate(MarginCalculationContext(forex->inputs(), "0.01", at_100.profile, 0.9, "SELL", "USD")),
              requirement);

    const auto at_30 = at_100.profile.with_leverage(LeverageRatio(30));
    EXPECT_EQ(calculators.calculate(MarginCalculationContext(forex->inputs(), "0.01", at_30, 1.2, "BUY", "USD"))
                  .initial_margin()
                  .to_string(),
              "40.00");

    const auto mis = traded(reliance, "NSE_MIS", 10, 250.5);
    const auto mis_profile = resolver.resolve(reliance, mis->product, mis->policy).profile;
    const MarginRequirement intraday =
        calculators.calculate(MarginCalculationContext(mis->inputs(), 10, mis_profile, 250.5, "BUY", "INR"));
    EXPECT_EQ(intraday.initial_margin().to_string(), "501.00");
    EXPECT_EQ(intraday.leverage_snapshot(), LeverageRatio(5));
    EXPECT_EQ(intraday.display_metadata()["margin_percentage"], "20%");
    EXPECT_EQ(intraday.calculation_metadata()["margin_fraction"], "0.2");

    const auto delivery = traded(reliance, "NSE_DELIVERY", 10, 250.5);
    const auto delivery_profile = resolver.resolve(reliance, delivery->product, delivery->policy).profile;
    EXPECT_EQ(calculators.calculate(MarginCalculationContext(delivery->inputs(), 10, delivery_profile, 250.5, "BUY", "INR"))
                  .initial_margin()
                  .to_string(),
              "2505.00");

    // A conversion rate scales the notional; a rate of 0 is refused.
    const auto converted =
        calculators.calculate(MarginCalculationContext(forex->inputs(), "0.01", at_100.profile, 0.9, "BUY", "EUR",
                                                       std::nullopt, "", Decimal("0.5")));
    EXPECT_EQ(converted.initial_margin().to_string(), "4.50");
    EXPECT_EQ(message_of<MarginError>([&] {
                  (void)MarginCalculationContext(forex->inputs(), "0.01", at_100.profile, 0.9, "BUY", "USD",
                                                 std::nullopt, "", 0);
              }),
              "Account-currency conversion rate must be positive.");

    MarginProfileFields fixed = fields_of(MarginModelType::FIXED_PER_UNIT);
    fixed.fixed_margin_amount = Decimal("0.25");
    const MarginProfile per_unit(fixed);
    fixed.margin_model_type = MarginModelType::FIXED_PER_CONTRACT;
    const MarginProfile per_contract(fixed);
    EXPECT_EQ(calculators.calculate(MarginCalculationContext(forex->inputs(), 2, per_unit, 1.1, "BUY", "USD"))
                  .initial_margin()
                  .to_string(),
              "50000.00");
    EXPECT_EQ(calculators.calculate(MarginCalculationContext(forex->inputs(), 2, per_contract, 1.1, "BUY", "USD",
                                                             std::nullopt, "", 3))
                  .initial_margin()
                  .to_string(),
              "0.50");
}

}  // namespace
}  // namespace tav::trading
