// providers/provider_runtime/ProviderRuntimeError.cpp
#include "providers/provider_runtime/ProviderRuntimeError.hpp"

namespace tav::providers {

FailureProperties failure_properties(const std::exception& failure) {
    if (const auto* carrier = dynamic_cast<const FailurePropertyCarrier*>(&failure)) {
        return carrier->properties();
    }
    return {};
}

bool is_failure_kind(const std::exception& failure, FailureKind kind) noexcept {
    switch (kind) {
        case FailureKind::TIMEOUT:
            return dynamic_cast<const core::TimeoutError*>(&failure) != nullptr;
        case FailureKind::CONNECTION:
            return dynamic_cast<const core::ConnectionError*>(&failure) != nullptr;
        case FailureKind::INVALID_VALUE:
            return dynamic_cast<const core::ValueError*>(&failure) != nullptr;
        case FailureKind::LOOKUP:
            return dynamic_cast<const core::KeyError*>(&failure) != nullptr ||
                   dynamic_cast<const core::IndexError*>(&failure) != nullptr;
        case FailureKind::PERMISSION:
            return dynamic_cast<const core::PermissionError*>(&failure) != nullptr;
        case FailureKind::RATE_LIMIT_EXCEEDED:
            return dynamic_cast<const ProviderRateLimitExceeded*>(&failure) != nullptr;
    }
    return false;
}

}  // namespace tav::providers
