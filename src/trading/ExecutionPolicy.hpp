// trading/ExecutionPolicy.hpp
//
// How orders for an instrument may be placed and filled: the order types,
// times in force and fill policies that exist, the price sources, and the
// capability set. An immutable, versioned record identified by
// (execution_policy_id, version) and kept in an ExecutionPolicyRegistry.
//
// Nothing ties the defaults to the supported sets: a policy may name a
// default time in force it does not support, and admission then rejects the
// orders that rely on that default.
#pragma once

#include <set>
#include <string>

#include "core/Json.hpp"
#include "trading/ExecutionPolicyCapability.hpp"
#include "trading/execution_vocabulary.hpp"

namespace tav::trading {

//! The version of the execution and lifecycle engines, stored by saved simulations.
inline constexpr std::string_view ENGINE_VERSION = "215.0";

struct ExecutionPolicyFields {
    std::string execution_policy_id;
    std::string version;
    std::string display_name;
    ExecutionPolicyCapabilities capabilities;
    std::set<OrderType> supported_order_types;
    std::set<TimeInForce> supported_time_in_force;
    std::set<FillPolicy> supported_fill_policies;
    PriceSource execution_price_source = PriceSource::LAST;
    PriceSource trigger_price_source = PriceSource::BAR_HIGH_LOW;
    TimeInForce default_time_in_force = TimeInForce::GTC;
    FillPolicy default_fill_policy = FillPolicy::SIMULATED_FULL_FILL;
    core::Json metadata = core::Json::object();
    std::string source = "built-in";
    bool experimental = false;
};

class ExecutionPolicy {
public:
    //! Normalises the identifier (LifecyclePolicyError "Policy ID is required.")
    //! and turns an empty version into "1.0".
    explicit ExecutionPolicy(ExecutionPolicyFields fields);

    [[nodiscard]] const ExecutionPolicyFields& fields() const noexcept { return fields_; }
    [[nodiscard]] const std::string& execution_policy_id() const noexcept { return fields_.execution_policy_id; }
    [[nodiscard]] const std::string& policy_id() const noexcept { return fields_.execution_policy_id; }
    [[nodiscard]] const std::string& version() const noexcept { return fields_.version; }
    [[nodiscard]] const std::string& display_name() const noexcept { return fields_.display_name; }
    [[nodiscard]] const ExecutionPolicyCapabilities& capabilities() const noexcept { return fields_.capabilities; }
    [[nodiscard]] const std::set<OrderType>& supported_order_types() const noexcept {
        return fields_.supported_order_types;
    }
    [[nodiscard]] const std::set<TimeInForce>& supported_time_in_force() const noexcept {
        return fields_.supported_time_in_force;
    }
    [[nodiscard]] const std::set<FillPolicy>& supported_fill_policies() const noexcept {
        return fields_.supported_fill_policies;
    }
    [[nodiscard]] PriceSource execution_price_source() const noexcept { return fields_.execution_price_source; }
    [[nodiscard]] PriceSource trigger_price_source() const noexcept { return fields_.trigger_price_source; }
    [[nodiscard]] TimeInForce default_time_in_force() const noexcept { return fields_.default_time_in_force; }
    [[nodiscard]] FillPolicy default_fill_policy() const noexcept { return fields_.default_fill_policy; }
    [[nodiscard]] const core::Json& metadata() const noexcept { return fields_.metadata; }
    [[nodiscard]] const std::string& source() const noexcept { return fields_.source; }
    [[nodiscard]] bool experimental() const noexcept { return fields_.experimental; }

    [[nodiscard]] bool supports(ExecutionPolicyCapability capability) const noexcept {
        return fields_.capabilities.supports(capability);
    }
    [[nodiscard]] bool supports(std::string_view capability) const noexcept {
        return fields_.capabilities.supports(capability);
    }

    //! "execution_policy_id", "version", "display_name", then "capabilities",
    //! "supported_order_types", "supported_time_in_force",
    //! "supported_fill_policies" (value lists sorted as text), the two price
    //! sources and two defaults (values), "metadata", "source", "experimental".
    [[nodiscard]] core::Json to_dict() const;

    //! Every field but the metadata (of the policy and of its capabilities).
    friend bool operator==(const ExecutionPolicy& a, const ExecutionPolicy& b) noexcept;

private:
    ExecutionPolicyFields fields_;
};

}  // namespace tav::trading
