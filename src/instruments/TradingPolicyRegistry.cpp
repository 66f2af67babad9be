// instruments/TradingPolicyRegistry.cpp
#include "instruments/TradingPolicyRegistry.hpp"

#include <set>

#include "instruments/registry_ids.hpp"

namespace tav::instruments {

TradingPolicyRegistry::TradingPolicyRegistry(std::vector<TradingPolicy> policies) {
    for (auto& policy : policies) {
        register_policy(std::move(policy));
    }
}

const TradingPolicy& TradingPolicyRegistry::register_policy(TradingPolicy policy) {
    const std::string id = policy.policy_id();
    if (policies_.contains(id)) {
        throw DuplicateTradingPolicyError("Trading policy '" + id + "' is already registered.");
    }
    return policies_.emplace(id, std::move(policy)).first->second;
}

const TradingPolicy& TradingPolicyRegistry::get(std::string_view policy_id) const& {
    const auto found = policies_.find(normalize_registry_id(policy_id));
    if (found == policies_.end()) {
        throw UnknownTradingPolicyError("Trading policy '" + std::string(policy_id) + "' is not registered.");
    }
    return found->second;
}

bool TradingPolicyRegistry::contains(std::string_view policy_id) const {
    return policies_.contains(normalize_registry_id(policy_id));
}

std::vector<TradingPolicy> TradingPolicyRegistry::all() const {
    std::vector<TradingPolicy> policies;
    policies.reserve(policies_.size());
    for (const auto& [id, policy] : policies_) {
        policies.push_back(policy);
    }
    return policies;
}

std::vector<TradingPolicy> default_trading_policies() {
    using C = TradingPolicyCapability;
    const std::set<C> leveraged{C::OVERNIGHT,    C::SHORT_SELLING, C::HEDGING,     C::PENDING_ORDER, C::PARTIAL_CLOSE,
                                C::TRAILING_STOP, C::MARKET_ORDER, C::LIMIT_ORDER, C::STOP_ORDER,    C::MARGIN,
                                C::LEVERAGE,     C::FINANCING,     C::BROKERAGE,   C::FRACTIONAL_QUANTITY};
    const auto policy = [](const char* id, const char* name, std::set<C> capabilities) {
        return TradingPolicy(id, "1.0", name, TradingPolicyCapabilities(std::move(capabilities)),
                             core::Json{{"policy_type", "behavior_declaration"}});
    };
    std::vector<TradingPolicy> policies;
    policies.reserve(9);
    policies.push_back(policy("FOREX_STANDARD_POLICY", "Forex Standard Policy", leveraged));
    policies.push_back(policy("FOREX_ECN_POLICY", "Forex ECN Policy", leveraged));
    policies.push_back(policy("CFD_STANDARD_POLICY", "CFD Standard Policy", leveraged));
    policies.push_back(policy("NSE_DELIVERY_POLICY", "NSE Delivery Policy",
                              {C::OVERNIGHT, C::NETTING, C::PENDING_ORDER, C::PARTIAL_CLOSE, C::MARKET_ORDER,
                               C::LIMIT_ORDER, C::STOP_ORDER, C::SETTLEMENT, C::TAXES, C::BROKERAGE, C::AUCTION}));
    policies.push_back(policy("NSE_MIS_POLICY", "NSE MIS Policy",
                              {C::NETTING, C::PENDING_ORDER, C::PARTIAL_CLOSE, C::MARKET_ORDER, C::LIMIT_ORDER,
                               C::STOP_ORDER, C::MARGIN, C::TAXES, C::BROKERAGE, C::AUCTION, C::AUTO_SQUARE_OFF}));
    policies.push_back(policy("NSE_MTF_POLICY", "NSE MTF Policy",
                              {C::OVERNIGHT, C::NETTING, C::PENDING_ORDER, C::PARTIAL_CLOSE, C::MARKET_ORDER,
                               C::LIMIT_ORDER, C::STOP_ORDER, C::MARGIN, C::LEVERAGE, C::SETTLEMENT, C::TAXES,
                               C::BROKERAGE, C::AUCTION}));
    policies.push_back(policy("CRYPTO_SPOT_POLICY", "Crypto Spot Policy",
                              {C::OVERNIGHT, C::NETTING, C::MARKET_ORDER, C::LIMIT_ORDER, C::STOP_ORDER,
                               C::FRACTIONAL_QUANTITY}));
    policies.push_back(policy("FUTURES_POLICY", "Futures Policy",
                              {C::PENDING_ORDER, C::PARTIAL_CLOSE, C::MARKET_ORDER, C::LIMIT_ORDER, C::STOP_ORDER,
                               C::MARGIN, C::LEVERAGE, C::EXPIRY}));
    policies.push_back(policy("OPTIONS_POLICY", "Options Policy",
                              {C::PENDING_ORDER, C::MARKET_ORDER, C::LIMIT_ORDER, C::STOP_ORDER, C::MARGIN,
                               C::LEVERAGE, C::EXPIRY}));
    return policies;
}

TradingPolicyRegistry default_trading_policy_registry() { return TradingPolicyRegistry(default_trading_policies()); }

}  // namespace tav::instruments
