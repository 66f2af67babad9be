// Execution and lifecycle policies: identifiers, construction rules, mapping
// forms, registries and the resolvers over product declarations.
#include <gtest/gtest.h>

#include <chrono>

#include "core/Json.hpp"
#include "instruments/default_trading_products.hpp"
#include "support/ExceptionMessage.hpp"
#include "trading/PolicyResolver.hpp"
#include "trading/default_execution_policies.hpp"

namespace tav::trading {
namespace {

using namespace std::chrono_literals;
using test_support::message_of;

instruments::TradingProduct product_with(core::Json metadata) {
    return instruments::TradingProduct("TEST_PRODUCT", "Test", instruments::TradingProductCategory::FOREX, "1.0", {},
                                       {}, {}, std::move(metadata));
}

instruments::TradingProduct built_in_product(std::string_view id) {
    for (auto& product : instruments::default_trading_products()) {
        if (product.product_id() == id) {
            return product;
        }
    }
    throw std::runtime_error("no such product");
}

ExecutionPolicy execution(std::string id, std::string version) {
    ExecutionPolicyFields f;
    f.execution_policy_id = std::move(id);
    f.version = std::move(version);
    f.display_name = "Custom";
    return ExecutionPolicy(std::move(f));
}

TEST(PolicyIdentifier, NormalFormJoinsSpellingsAndRefusesEmpty) {
    EXPECT_EQ(normalize_policy_id("  forex-standard execution "), "FOREX_STANDARD_EXECUTION");
    EXPECT_EQ(execution("nse-mis execution", "").version(), "1.0");
    EXPECT_EQ(execution("nse-mis execution", "").execution_policy_id(), "NSE_MIS_EXECUTION");
    EXPECT_EQ(message_of<LifecyclePolicyError>([] { (void)normalize_policy_id("   "); }), "Policy ID is required.");
    EXPECT_EQ(policy_display_name("FOREX_ECN_EXECUTION"), "Forex Ecn Execution");
}

TEST(PositionLifecyclePolicy, ConstructionRulesInOrder) {
    PositionLifecyclePolicyFields both;
    both.lifecycle_policy_id = "X";
    both.can_hold_overnight = true;
    both.requires_same_session_close = true;
    both.supports_auto_square_off = true;  // would break rule 2 as well; rule 1 is reported
    EXPECT_EQ(message_of<LifecyclePolicyError>([&] { PositionLifecyclePolicy p(both); }),
              "Same-session positions cannot also permit overnight holding.");

    PositionLifecyclePolicyFields no_deadline;
    no_deadline.lifecycle_policy_id = "X";
    no_deadline.supports_auto_square_off = true;
    EXPECT_EQ(message_of<LifecyclePolicyError>([&] { PositionLifecyclePolicy p(no_deadline); }),
              "Auto square-off requires a local time or close offset.");

    // A zero-length offset is still an offset: valid, and written as null.
    no_deadline.auto_square_off_offset_before_close = core::Microseconds{0};
    const PositionLifecyclePolicy zero(no_deadline);
    EXPECT_TRUE(zero.to_dict()["auto_square_off_offset_seconds"].is_null());
    no_deadline.auto_square_off_offset_before_close = 15min;
    EXPECT_EQ(core::dump_json(PositionLifecyclePolicy(no_deadline).to_dict()["auto_square_off_offset_seconds"]),
              "900.0");
}

TEST(DefaultPolicies, BuiltInsAndTheirMappingForms) {
    const auto executions = default_execution_policy_registry();
    const auto lifecycles = default_lifecycle_policy_registry();
    EXPECT_EQ(executions.size(), 12U);
    EXPECT_EQ(lifecycles.size(), 11U);

    const ExecutionPolicy& forex = executions.get("FOREX_STANDARD_EXECUTION");
    const auto forex_form = forex.to_dict();
    EXPECT_EQ(forex_form["display_name"], "Forex Standard Execution");
    EXPECT_EQ(core::dump_json(forex_form["supported_order_types"]), R"(["limit", "market", "stop"])");
    EXPECT_EQ(core::dump_json(forex_form["supported_time_in_force"]), R"(["day", "gtc", "immediate", "session"])");
    EXPECT_EQ(forex_form["trigger_price_source"], "bar_high_low");
    EXPECT_EQ(forex_form["capabilities"].size(), 13U);
    EXPECT_TRUE(forex.supports("hedging"));
    EXPECT_FALSE(forex.supports("netting"));
    EXPECT_FALSE(forex.supports("no_such_capability"));
    EXPECT_EQ(executions.get("crypto_spot_execution").trigger_price_source(), PriceSource::LAST);

    const ExecutionPolicy& options = executions.get("OPTIONS_GENERIC_EXECUTION");
    EXPECT_TRUE(options.experimental());
    EXPECT_TRUE(options.supported_order_types().empty());
    EXPECT_TRUE(options.capabilities().supported().empty());

    const auto mis = lifecycles.get("NSE_MIS_LIFECYCLE").to_dict();
    EXPECT_EQ(mis["auto_square_off_time"], "15:15:00");
    EXPECT_EQ(mis["auto_square_off_timezone"], "Asia/Kolkata");
    EXPECT_TRUE(mis["auto_square_off_offset_seconds"].is_null());
    EXPECT_EQ(mis["can_hold_overnight"], false);
    EXPECT_EQ(mis["supports_holiday_holding"], false);
    EXPECT_EQ(core::dump_json(mis["metadata"]),
              R"({"deadline_source": "project_configurable_default", "broker_override_required_for_certification": true})");
    EXPECT_EQ(lifecycles.get("FUTURES_GENERIC_LIFECYCLE").fields().supports_expiry, true);
    EXPECT_EQ(lifecycles.get("NSE_DELIVERY_LIFECYCLE").fields().supports_settlement, true);
}

TEST(VersionedPolicyRegistry, CurrentVersionIsTheOneRegisteredLast) {
    ExecutionPolicyRegistry registry;
    registry.register_policy(execution("CUSTOM", "2.0"));
    registry.register_policy(execution("custom", "1.5"));
    EXPECT_EQ(registry.get("Custom").version(), "1.5");
    EXPECT_EQ(registry.get("CUSTOM", "2.0").version(), "2.0");
    ASSERT_EQ(registry.all().size(), 2U);
    EXPECT_EQ(registry.all()[0].version(), "1.5");  // ordered by (identifier, version) as text

    EXPECT_EQ(message_of<DuplicatePolicyError>([&] { registry.register_policy(execution("CUSTOM", "2.0")); }),
              "Policy 'CUSTOM' version '2.0' is already registered.");
    EXPECT_EQ(message_of<UnknownPolicyError>([&] { (void)registry.get("custom", "3.0"); }),
              "Policy 'custom' version '3.0' is not registered.");
    EXPECT_EQ(message_of<UnknownPolicyError>([&] { (void)registry.get("other"); }),
              "Policy 'other' version 'current' is not registered.");
}

TEST(PolicyResolver, FirstDeclaringCandidateDecides) {
    const ExecutionPolicyResolver resolver;
    const auto forex = built_in_product("FOREX_STANDARD");

    const auto from_product = resolver.resolve(forex);
    ASSERT_TRUE(from_product.supported);
    EXPECT_EQ(from_product.source, "trading_product");
    EXPECT_EQ(from_product.policy->execution_policy_id(), "FOREX_STANDARD_EXECUTION");

    // A broken override is not masked by the product's valid declaration.
    const core::Json override_missing{{"execution_policy_id", "NO_SUCH_EXECUTION"}};
    PolicyDeclarationSources with_override;
    with_override.order_override = &override_missing;
    const auto broken = resolver.resolve(forex, with_override);
    EXPECT_FALSE(broken.supported);
    EXPECT_EQ(broken.source, "order_override");
    EXPECT_FALSE(broken.policy.has_value());
    EXPECT_EQ(broken.diagnostic, "Policy 'NO_SUCH_EXECUTION' version 'current' is not registered.");

    // Empty mappings and empty values are skipped.
    const core::Json empty = core::Json::object();
    const core::Json blank{{"execution_policy_id", ""}};
    const core::Json simulation{{"execution_policy_id", "cfd-standard execution"}};
    PolicyDeclarationSources sources;
    sources.order_override = &empty;
    sources.account_configuration = &blank;
    sources.simulation_configuration = &simulation;
    const auto later = resolver.resolve(forex, sources);
    ASSERT_TRUE(later.supported);
    EXPECT_EQ(later.source, "simulation_configuration");
    EXPECT_EQ(later.policy->execution_policy_id(), "CFD_STANDARD_EXECUTION");

    const auto nothing = PositionLifecyclePolicyResolver().resolve(product_with(core::Json::object()));
    EXPECT_FALSE(nothing.supported);
    EXPECT_EQ(nothing.source, "unresolved");
    EXPECT_EQ(nothing.diagnostic, "No lifecycle_policy_id declaration was provided.");
}

TEST(PolicyResolver, VersionedDeclarations) {
    const ExecutionPolicyResolver resolver;
    const auto unknown_version = resolver.resolve(product_with({{"execution_policy_id", "forex_standard_execution@2.0"}}));
    EXPECT_FALSE(unknown_version.supported);
    EXPECT_EQ(unknown_version.diagnostic, "Policy 'forex_standard_execution' version '2.0' is not registered.");

    for (const char* declaration : {"forex_standard_execution", "FOREX_STANDARD_EXECUTION@", "FOREX_STANDARD_EXECUTION@1.0"}) {
        const auto resolved = resolver.resolve(product_with({{"execution_policy_id", declaration}}));
        ASSERT_TRUE(resolved.supported) << declaration;
        EXPECT_EQ(resolved.policy->version(), "1.0");
    }

    // An empty identifier part is a broken declaration, not a miss.
    EXPECT_EQ(message_of<LifecyclePolicyError>(
                  [&] { (void)resolver.resolve(product_with({{"execution_policy_id", "@1.0"}})); }),
              "Policy ID is required.");
}

TEST(PolicyResolver, BuiltInProductsResolveBothPolicies) {
    const ExecutionPolicyResolver executions;
    const PositionLifecyclePolicyResolver lifecycles;
    for (const auto& product : instruments::default_trading_products()) {
        const auto execution_resolution = executions.resolve(product);
        const auto lifecycle_resolution = lifecycles.resolve(product);
        EXPECT_TRUE(execution_resolution.supported) << product.product_id() << ": " << execution_resolution.diagnostic;
        EXPECT_TRUE(lifecycle_resolution.supported) << product.product_id() << ": " << lifecycle_resolution.diagnostic;
    }
    EXPECT_EQ(lifecycles.resolve(built_in_product("NSE_MIS")).policy->lifecycle_policy_id(), "NSE_MIS_LIFECYCLE");
    EXPECT_EQ(executions.resolve(built_in_product("FOREX_ECN")).policy->execution_policy_id(), "FOREX_ECN_EXECUTION");
}

}  // namespace
}  // namespace tav::trading
