// trading/PolicyResolver.hpp
//
// Finds the execution or lifecycle policy of a trade operation from the
// declarations around it. The candidates are consulted in a fixed order
// (order override, account configuration, simulation configuration, the
// trading product's metadata, the trading policy's metadata) and the FIRST
// that declares the key decides, even when the policy it names is not
// registered: a later valid declaration never masks a broken earlier one.
//
// A declaration is "ID" or "ID@VERSION"; without a version (or with nothing
// after "@") the identifier's current version is used. A declaration whose
// identifier part is empty ("@1.0") is a broken declaration, not a miss: the
// registry's LifecyclePolicyError "Policy ID is required." leaves resolve.
#pragma once

#include <memory>
#include <string_view>

#include "core/Json.hpp"
#include "instruments/TradingPolicy.hpp"
#include "instruments/TradingProduct.hpp"
#include "trading/PolicyResolution.hpp"
#include "trading/VersionedPolicyRegistry.hpp"

namespace tav::trading {

//! The optional declaration sources of one resolution; each JSON source that
//! is null or not an object is skipped.
struct PolicyDeclarationSources {
    const instruments::TradingPolicy* trading_policy = nullptr;
    const core::Json* order_override = nullptr;
    const core::Json* account_configuration = nullptr;
    const core::Json* simulation_configuration = nullptr;
};

template <class Policy>
class PolicyResolver {
public:
    using Registry = VersionedPolicyRegistry<Policy>;

    //! Holds `registry`, or a fresh default registry when none is given.
    explicit PolicyResolver(std::shared_ptr<const Registry> registry = nullptr);

    [[nodiscard]] const Registry& registry() const noexcept { return *registry_; }
    //! "execution_policy_id" or "lifecycle_policy_id".
    [[nodiscard]] static std::string_view declaration_key() noexcept;

    [[nodiscard]] PolicyResolution<Policy> resolve(const instruments::TradingProduct& trading_product,
                                                   const PolicyDeclarationSources& sources = {}) const;

private:
    std::shared_ptr<const Registry> registry_;
};

using ExecutionPolicyResolver = PolicyResolver<ExecutionPolicy>;
using PositionLifecyclePolicyResolver = PolicyResolver<PositionLifecyclePolicy>;

extern template class PolicyResolver<ExecutionPolicy>;
extern template class PolicyResolver<PositionLifecyclePolicy>;

}  // namespace tav::trading
