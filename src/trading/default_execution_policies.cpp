// trading/default_execution_policies.cpp
#include "trading/default_execution_policies.hpp"

#include <chrono>
#include <initializer_list>

#include "trading/policy_identifier.hpp"

namespace tav::trading {

namespace {

using C = ExecutionPolicyCapability;

ExecutionPolicy built_in_execution(std::string id, std::initializer_list<C> additions,
                                   PriceSource trigger = PriceSource::BAR_HIGH_LOW) {
    std::set<C> capabilities{C::MARKET_ORDER, C::LIMIT_ORDER,  C::STOP_ORDER,    C::PENDING_ORDER,
                             C::ORDER_CANCELLATION, C::PARTIAL_CLOSE, C::STOP_LOSS, C::TAKE_PROFIT,
                             C::TRAILING_STOP, C::GAP_TRIGGER};
    capabilities.insert(additions);
    ExecutionPolicyFields f;
    f.display_name = policy_display_name(id);
    f.execution_policy_id = std::move(id);
    f.version = "1.0";
    f.capabilities = ExecutionPolicyCapabilities(std::move(capabilities));
    f.supported_order_types = {OrderType::MARKET, OrderType::LIMIT, OrderType::STOP};
    f.supported_time_in_force = {TimeInForce::GTC, TimeInForce::DAY, TimeInForce::SESSION, TimeInForce::IMMEDIATE};
    f.supported_fill_policies = {FillPolicy::SIMULATED_FULL_FILL};
    f.trigger_price_source = trigger;
    return ExecutionPolicy(std::move(f));
}

PositionLifecyclePolicyFields holding(std::string id) {
    PositionLifecyclePolicyFields f;
    f.display_name = policy_display_name(id);
    f.lifecycle_policy_id = std::move(id);
    f.version = "1.0";
    f.can_hold_overnight = true;
    return f;
}

PositionLifecyclePolicyFields intraday(std::string id) {
    using namespace std::chrono_literals;
    PositionLifecyclePolicyFields f;
    f.display_name = policy_display_name(id);
    f.lifecycle_policy_id = std::move(id);
    f.version = "1.0";
    f.can_hold_overnight = false;
    f.requires_same_session_close = true;
    f.supports_auto_square_off = true;
    f.auto_square_off_time = std::chrono::duration_cast<core::Microseconds>(15h + 15min);
    f.auto_square_off_timezone = "Asia/Kolkata";
    f.supports_session_close_checks = true;
    f.supports_weekend_holding = false;
    f.supports_holiday_holding = false;
    f.metadata = core::Json{{"deadline_source", "project_configurable_default"},
                            {"broker_override_required_for_certification", true}};
    return f;
}

}  // namespace

std::vector<ExecutionPolicy> default_execution_policies() {
    const std::initializer_list<C> hedging{C::SHORT_SELLING, C::HEDGING, C::OVERNIGHT_HOLDING};
    const std::initializer_list<C> delivery{C::NETTING, C::OVERNIGHT_HOLDING, C::SESSION_RESTRICTION};
    const std::initializer_list<C> intraday_caps{C::NETTING, C::SHORT_SELLING, C::SESSION_RESTRICTION,
                                                 C::AUTO_SQUARE_OFF};
    std::vector<ExecutionPolicy> policies;
    policies.push_back(built_in_execution("FOREX_STANDARD_EXECUTION", hedging));
    policies.push_back(built_in_execution("FOREX_ECN_EXECUTION", hedging));
    policies.push_back(built_in_execution("CFD_STANDARD_EXECUTION", hedging));
    policies.push_back(built_in_execution("NSE_DELIVERY_EXECUTION", delivery));
    policies.push_back(built_in_execution("BSE_DELIVERY_EXECUTION", delivery));
    policies.push_back(built_in_execution("NSE_MIS_EXECUTION", intraday_caps));
    policies.push_back(built_in_execution("BSE_MIS_EXECUTION", intraday_caps));
    policies.push_back(built_in_execution("NSE_MTF_EXECUTION", delivery));
    policies.push_back(built_in_execution("BSE_MTF_EXECUTION", delivery));
    policies.push_back(built_in_execution("CRYPTO_SPOT_EXECUTION", hedging, PriceSource::LAST));
    policies.push_back(built_in_execution("FUTURES_GENERIC_EXECUTION", intraday_caps));

    ExecutionPolicyFields options;
    options.execution_policy_id = "OPTIONS_GENERIC_EXECUTION";
    options.version = "1.0";
    options.display_name = "Options Generic Execution";
    options.experimental = true;
    policies.emplace_back(std::move(options));
    return policies;
}

std::vector<PositionLifecyclePolicy> default_lifecycle_policies() {
    std::vector<PositionLifecyclePolicy> policies;
    policies.emplace_back(holding("FOREX_STANDARD_LIFECYCLE"));
    policies.emplace_back(holding("CFD_STANDARD_LIFECYCLE"));
    for (const char* id : {"NSE_DELIVERY_LIFECYCLE", "BSE_DELIVERY_LIFECYCLE"}) {
        auto f = holding(id);
        f.supports_settlement = true;
        policies.emplace_back(std::move(f));
    }
    policies.emplace_back(intraday("NSE_MIS_LIFECYCLE"));
    policies.emplace_back(intraday("BSE_MIS_LIFECYCLE"));
    policies.emplace_back(holding("NSE_MTF_LIFECYCLE"));
    policies.emplace_back(holding("BSE_MTF_LIFECYCLE"));
    policies.emplace_back(holding("CRYPTO_SPOT_LIFECYCLE"));
    auto futures = holding("FUTURES_GENERIC_LIFECYCLE");
    futures.supports_expiry = true;
    futures.supports_settlement = true;
    policies.emplace_back(std::move(futures));
    auto options = holding("OPTIONS_GENERIC_LIFECYCLE");
    options.supports_expiry = true;
    options.supports_settlement = true;
    options.experimental = true;
    policies.emplace_back(std::move(options));
    return policies;
}

ExecutionPolicyRegistry default_execution_policy_registry() {
    return ExecutionPolicyRegistry(default_execution_policies());
}

PositionLifecyclePolicyRegistry default_lifecycle_policy_registry() {
    return PositionLifecyclePolicyRegistry(default_lifecycle_policies());
}

}  // namespace tav::trading
