// instruments/TradingPolicyRegistry.hpp
//
// Trading policies by normalised id, and the built-in policies. Built once and
// then only read; no lock, used on the GUI thread.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "instruments/TradingPolicy.hpp"
#include "instruments/TradingPolicyErrors.hpp"

namespace tav::instruments {

class TradingPolicyRegistry {
public:
    //! Registers each policy in order. Throws DuplicateTradingPolicyError.
    explicit TradingPolicyRegistry(std::vector<TradingPolicy> policies = {});

    //! Throws DuplicateTradingPolicyError "Trading policy '{policy_id}' is
    //! already registered." (the normalised id); the registry keeps its content.
    const TradingPolicy& register_policy(TradingPolicy policy);
    //! Looked up by normalised id. Throws UnknownTradingPolicyError "Trading
    //! policy '{policy_id}' is not registered." (the id as given).
    [[nodiscard]] const TradingPolicy& get(std::string_view policy_id) const&;
    //! A copy, so that a lookup in a temporary registry leaves nothing dangling.
    [[nodiscard]] TradingPolicy get(std::string_view policy_id) && {
        return static_cast<const TradingPolicyRegistry&>(*this).get(policy_id);
    }
    [[nodiscard]] bool contains(std::string_view policy_id) const;
    //! Every policy, ordered by id.
    [[nodiscard]] std::vector<TradingPolicy> all() const;
    [[nodiscard]] std::size_t size() const noexcept { return policies_.size(); }

private:
    std::map<std::string, TradingPolicy, std::less<>> policies_;
};

//! The nine built-in policies, version "1.0", metadata "policy_type"
//! "behavior_declaration": FOREX_STANDARD_POLICY, FOREX_ECN_POLICY,
//! CFD_STANDARD_POLICY, NSE_DELIVERY_POLICY, NSE_MIS_POLICY, NSE_MTF_POLICY,
//! CRYPTO_SPOT_POLICY, FUTURES_POLICY, OPTIONS_POLICY.
[[nodiscard]] std::vector<TradingPolicy> default_trading_policies();
//! A fresh registry of `default_trading_policies()`.
[[nodiscard]] TradingPolicyRegistry default_trading_policy_registry();

}  // namespace tav::instruments
