#include <gtest/gtest.h>

#include "support/ExceptionMessage.hpp"

#include <string>

#include "core/Errors.hpp"
#include "instruments/trading_policy.hpp"
#include "instruments/trading_product.hpp"

namespace tav::instruments {
namespace {

using core::Json;
using C = TradingPolicyCapability;

using test_support::message_of;

TradingProduct product_with(std::string_view id, Json metadata = Json::object()) {
    return TradingProduct(id, "Custom", TradingProductCategory::UNKNOWN, "1.0", {}, {}, ProductCapabilities(),
                          std::move(metadata));
}

TEST(TradingPolicyTest, ConstructionNormalisesIdVersionAndName) {
    const TradingPolicy policy("forex standard policy", "", "");
    EXPECT_EQ(policy.policy_id(), "FOREX_STANDARD_POLICY");
    EXPECT_EQ(policy.version(), "1.0");
    EXPECT_EQ(policy.display_name(), "FOREX_STANDARD_POLICY");

    const TradingPolicy leveraged("x", "2", "X", TradingPolicyCapabilities({C::LEVERAGE}));
    EXPECT_TRUE(leveraged.supports_fintrading());
    EXPECT_FALSE(leveraged.supports_margin());
    EXPECT_FALSE(leveraged.supports("teleport"));
    EXPECT_TRUE(leveraged.supports("leverage"));
}

TEST(TradingPolicyTest, DefaultPoliciesAndTheirFlags) {
    const auto registry = default_trading_policy_registry();
    ASSERT_EQ(registry.size(), 9u);
    const auto& forex = registry.get("FOREX_STANDARD_POLICY");
    EXPECT_EQ(forex.capabilities().supported().size(), 14u);
    EXPECT_TRUE(forex.can_short());
    EXPECT_TRUE(forex.can_hedge());
    EXPECT_TRUE(forex.supports_trailing_stop());
    EXPECT_FALSE(forex.supports_auto_square_off());
    EXPECT_EQ(forex.metadata()["policy_type"], "behavior_declaration");

    const auto& mis = registry.get("nse-mis-policy");
    EXPECT_FALSE(mis.can_hold_overnight());
    EXPECT_TRUE(mis.supports_auto_square_off());
    EXPECT_TRUE(mis.supports_margin());
    EXPECT_FALSE(mis.supports_fintrading());
    EXPECT_TRUE(registry.get("NSE_DELIVERY_POLICY").supports_settlement());
    EXPECT_TRUE(registry.get("FUTURES_POLICY").supports_expiry());
    EXPECT_TRUE(registry.get("CRYPTO_SPOT_POLICY").supports_fractional_quantity());
    for (const auto& policy : registry.all()) {
        EXPECT_FALSE(policy.supports(C::NEGATIVE_QUANTITY)) << policy.policy_id();
    }
    EXPECT_EQ(registry.all().front().policy_id(), "CFD_STANDARD_POLICY");
}

TEST(TradingPolicyTest, DictionaryFormKeyOrderAndReadBack) {
    const auto& policy = default_trading_policy_registry().get("CRYPTO_SPOT_POLICY");
    EXPECT_EQ(core::dump_json(policy.to_dict()),
              R"({"policy_id": "CRYPTO_SPOT_POLICY", "version": "1.0", "display_name": "Crypto Spot Policy", )"
              R"("capabilities": {"supported": ["fractional_quantity", "limit_order", "market_order", "netting", )"
              R"("overnight", "stop_order"], "metadata": {}}, "metadata": {"policy_type": "behavior_declaration"}})");
    EXPECT_EQ(TradingPolicy::from_dict(policy.to_dict()), policy);
    const auto sparse = TradingPolicy::from_dict(Json{{"policy_id", "mine"}, {"capabilities", "all"}});
    EXPECT_EQ(sparse.policy_id(), "MINE");
    EXPECT_EQ(sparse.display_name(), "mine");
    EXPECT_TRUE(sparse.capabilities().supported().empty());
    EXPECT_EQ(message_of<core::ValueError>(
                  [] { (void)TradingPolicy::from_dict(Json{{"capabilities", {{"supported", {"warp"}}}}}); }),
              "'warp' is not a valid TradingPolicyCapability");
}

TEST(TradingPolicyTest, RegistryRefusesIdsThatNormaliseAlike) {
    TradingPolicyRegistry registry;
    registry.register_policy(TradingPolicy("fx-1"));
    EXPECT_EQ(message_of<DuplicateTradingPolicyError>([&] { registry.register_policy(TradingPolicy("FX_1")); }),
              "Trading policy 'FX_1' is already registered.");
    EXPECT_EQ(message_of<UnknownTradingPolicyError>([&] { (void)registry.get("fx-2"); }),
              "Trading policy 'fx-2' is not registered.");
    EXPECT_EQ(registry.size(), 1u);
}

TEST(TradingPolicyResolverTest, ProductDefaultsAndConfiguredIds) {
    const TradingPolicyResolver resolver;
    const auto products = default_trading_product_registry();
    const Instrument instrument = legacy_forex_instrument();
    struct Case {
        const char* product;
        const char* policy;
    };
    const Case defaults[] = {
        {"FOREX_STANDARD", "FOREX_STANDARD_POLICY"}, {"FOREX_MICRO", "FOREX_STANDARD_POLICY"},
        {"FOREX_ECN", "FOREX_ECN_POLICY"},           {"CFD_STANDARD", "CFD_STANDARD_POLICY"},
        {"NSE_DELIVERY", "NSE_DELIVERY_POLICY"},     {"BSE_DELIVERY", "NSE_DELIVERY_POLICY"},
        {"NSE_MIS", "NSE_MIS_POLICY"},               {"BSE_MIS", "NSE_MIS_POLICY"},
        {"NSE_MTF", "NSE_MTF_POLICY"},               {"BSE_MTF", "NSE_MTF_POLICY"},
        {"CRYPTO_SPOT", "CRYPTO_SPOT_POLICY"},       {"FUTURES_CONTRACT", "FUTURES_POLICY"},
    };
    for (const auto& c : defaults) {
        const auto resolution = resolver.resolve(instrument, products.get(c.product));
        EXPECT_EQ(resolution.policy.policy_id(), c.policy);
        EXPECT_EQ(resolution.source, "product_default");
        EXPECT_EQ(resolution.migrated_from, "");
    }

    const auto& micro = products.get("FOREX_MICRO");
    auto resolution = resolver.resolve(instrument, micro, Json{{"policy_id", "BSE_MIS"}});
    EXPECT_EQ(resolution.policy.policy_id(), "NSE_MIS_POLICY");
    EXPECT_EQ(resolution.source, "configuration");
    EXPECT_EQ(resolution.migrated_from, "BSE_MIS");
    EXPECT_EQ(resolver.resolve(instrument, micro, Json{{"trading_policy_id", "options-policy"}}).policy.policy_id(),
              "OPTIONS_POLICY");
    EXPECT_EQ(resolver
                  .resolve(instrument, micro,
                           Json{{"trading_policy_id", "OPTIONS_POLICY"}, {"policy_id", "FUTURES_POLICY"}})
                  .policy.policy_id(),
              "FUTURES_POLICY");

    EXPECT_EQ(resolver.resolve(instrument, product_with("custom", Json{{"trading_policy_id", "cfd-standard-policy"}}))
                  .policy.policy_id(),
              "CFD_STANDARD_POLICY");
    EXPECT_EQ(message_of<UnknownTradingPolicyError>(
                  [&] { (void)resolver.resolve(instrument, product_with("MY_POLICY")); }),
              "Trading policy 'MY_POLICY' is not registered.");
    EXPECT_EQ(message_of<UnknownTradingPolicyError>([&] { (void)resolver.resolve(instrument, product_with("CUSTOM")); }),
              "No default trading policy exists for product 'CUSTOM'.");
}

TEST(TradingPolicyResolverTest, RestoreChecksTheSavedVersion) {
    const TradingPolicyResolver resolver;
    const Instrument instrument = legacy_forex_instrument();
    const auto& product = default_trading_product_registry().get("FOREX_STANDARD");

    const auto legacy = resolver.restore(instrument, product, Json::object());
    EXPECT_EQ(legacy.policy.policy_id(), "FOREX_STANDARD_POLICY");
    EXPECT_EQ(legacy.source, "legacy_save_default");
    EXPECT_EQ(legacy.migrated_from, "missing_policy_metadata");

    EXPECT_EQ(message_of<TradingPolicyVersionError>([&] {
                  (void)resolver.restore(instrument, product,
                                         Json{{"policy_id", "FOREX_STANDARD_POLICY"}, {"policy_version", "1.1"}});
              }),
              "Trading policy FOREX_STANDARD_POLICY version '1.1' cannot be restored with installed version '1.0'.");

    const auto migrated = resolver.restore(instrument, product, Json{{"policy_id", "FOREX_STANDARD"}});
    EXPECT_EQ(migrated.policy.policy_id(), "FOREX_STANDARD_POLICY");
    EXPECT_EQ(migrated.source, "saved_policy");
    EXPECT_EQ(migrated.migrated_from, "FOREX_STANDARD");

    const auto saved = resolver.restore(instrument, product, Json{{"policy", legacy.policy.to_dict()}});
    EXPECT_EQ(saved.source, "saved_policy");
    EXPECT_EQ(saved.policy, legacy.policy);

    const Json form = saved.to_dict();
    EXPECT_EQ(form.begin().key(), "version");
    EXPECT_EQ(form["policy_id"], "FOREX_STANDARD_POLICY");
    EXPECT_EQ(form["policy_version"], "1.0");
    EXPECT_EQ(form["capability_snapshot"], saved.policy.capabilities().to_dict());
    EXPECT_EQ(form["resolution_source"], "saved_policy");
}

TEST(TradingPolicyValidatorTest, ChecksNamesOnly) {
    const TradingPolicyValidator validator;
    const auto registry = default_trading_policy_registry();
    EXPECT_EQ(validator.observe(nullptr).reason, "missing_policy");
    const TradingPolicy unnamed("");
    EXPECT_EQ(validator.observe(&unnamed).reason, "missing_policy");
    const auto unknown = validator.observe(&registry.get("FOREX_STANDARD_POLICY"), "teleport");
    EXPECT_FALSE(unknown.valid);
    EXPECT_EQ(unknown.reason, "unknown_capability");
    EXPECT_EQ(unknown.policy_id, "FOREX_STANDARD_POLICY");
    const auto named = validator.observe(&registry.get("NSE_DELIVERY_POLICY"), "expiry");
    EXPECT_TRUE(named.valid);
    EXPECT_EQ(named.reason, "");
}

}  // namespace
}  // namespace tav::instruments
