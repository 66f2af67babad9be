// trading/VersionedPolicyRegistry.hpp
//
// The registries of execution and lifecycle policies: (identifier, version)
// to policy, plus each identifier's current version. The current version is
// the one registered LAST under the identifier, not the highest: a registry
// that receives 2.0 and then 1.5 answers 1.5 for a lookup without version.
// A registry only grows; nothing is ever removed or replaced.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "trading/ExecutionPolicy.hpp"
#include "trading/LifecyclePolicyError.hpp"
#include "trading/PositionLifecyclePolicy.hpp"
#include "trading/policy_identifier.hpp"

namespace tav::trading {

//! The version word of the miss message when an identifier has no current
//! version (no version was asked for and none was ever registered).
inline constexpr std::string_view NO_CURRENT_VERSION = "current";

template <class Policy>
class VersionedPolicyRegistry {
public:
    VersionedPolicyRegistry() = default;
    //! Registers each policy in turn (and so throws what `register_policy` throws).
    explicit VersionedPolicyRegistry(std::vector<Policy> policies) {
        for (auto& policy : policies) {
            register_policy(std::move(policy));
        }
    }

    //! Stores the policy and makes its version the identifier's current one.
    //! Throws DuplicatePolicyError "Policy '{id}' version '{version}' is already registered.".
    const Policy& register_policy(Policy policy) {
        const std::string id = policy.policy_id();
        const std::string version = policy.version();
        auto [it, inserted] = policies_.try_emplace(std::pair{id, version}, std::move(policy));
        if (!inserted) {
            throw DuplicatePolicyError(
                fmt::format("Policy '{}' version '{}' is already registered.", id, version));
        }
        current_versions_[id] = version;
        return it->second;
    }

    //! The policy under the normalised identifier and `version` (the current
    //! version when empty). Throws LifecyclePolicyError "Policy ID is
    //! required." and UnknownPolicyError "Policy '{policy_id}' version
    //! '{version}' is not registered." with the identifier as passed in.
    [[nodiscard]] const Policy& get(std::string_view policy_id, std::string_view version = {}) const {
        const std::string id = normalize_policy_id(policy_id);
        std::string resolved(version);
        if (resolved.empty()) {
            const auto current = current_versions_.find(id);
            if (current == current_versions_.end()) {
                throw UnknownPolicyError(fmt::format("Policy '{}' version '{}' is not registered.", policy_id,
                                                     NO_CURRENT_VERSION));
            }
            resolved = current->second;
        }
        const auto it = policies_.find(std::pair{id, resolved});
        if (it == policies_.end()) {
            throw UnknownPolicyError(
                fmt::format("Policy '{}' version '{}' is not registered.", policy_id, resolved));
        }
        return it->second;
    }

    //! Every policy, ordered by (identifier, version) compared as text.
    [[nodiscard]] std::vector<Policy> all() const {
        std::vector<Policy> out;
        out.reserve(policies_.size());
        for (const auto& [key, policy] : policies_) {
            out.push_back(policy);
        }
        return out;
    }

    [[nodiscard]] std::size_t size() const noexcept { return policies_.size(); }

private:
    std::map<std::pair<std::string, std::string>, Policy> policies_;
    std::map<std::string, std::string> current_versions_;
};

using ExecutionPolicyRegistry = VersionedPolicyRegistry<ExecutionPolicy>;
using PositionLifecyclePolicyRegistry = VersionedPolicyRegistry<PositionLifecyclePolicy>;

}  // namespace tav::trading
