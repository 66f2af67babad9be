// trading/LifecyclePolicyError.hpp
//
// The one error family of the execution and lifecycle models: policies,
// their registries, the order and position state machines and the pending
// engine. Refusals a trader can cause are never errors here; they come back
// as decisions. These are thrown only for misuse and broken records.
#pragma once

#include "core/Errors.hpp"

namespace tav::trading {

//! Invalid policy, identifier, quantity conservation, close quantity, pending-engine misuse.
class LifecyclePolicyError : public core::ValueError {
public:
    using core::ValueError::ValueError;
};

//! Registering an (identifier, version) that is already registered.
class DuplicatePolicyError : public LifecyclePolicyError {
public:
    using LifecyclePolicyError::LifecyclePolicyError;
};

//! Looking up an (identifier, version) that is not registered.
class UnknownPolicyError : public LifecyclePolicyError {
public:
    using LifecyclePolicyError::LifecyclePolicyError;
};

//! A state change that the order or position transition table does not allow.
class InvalidStateTransition : public LifecyclePolicyError {
public:
    using LifecyclePolicyError::LifecyclePolicyError;
};

}  // namespace tav::trading
