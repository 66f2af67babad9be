// providers/provider_runtime/ProviderFailureCategory.cpp
#include "providers/provider_runtime/ProviderFailureCategory.hpp"

#include "providers/provider_runtime/ProviderRuntimeError.hpp"
#include "providers/provider_sdk/ProviderNormalizers.hpp"

namespace tav::providers {

std::string provider_failure_category(const std::exception& failure) {
    const FailureProperties properties = failure_properties(failure);
    if (properties.category) {
        if (std::string own = normalize_lookup_key(*properties.category); !own.empty()) {
            return own;
        }
    }
    if (dynamic_cast<const ProviderRuntimeCancelled*>(&failure) != nullptr) {
        return "cancelled";
    }
    if (properties.authentication_required || dynamic_cast<const ProviderCredentialError*>(&failure) != nullptr) {
        return "authentication";
    }
    std::optional<long long> status;
    if (properties.status_code && properties.status_code->is_number_integer()) {
        status = properties.status_code->get<long long>();
    }
    if (status == 429 || is_failure_kind(failure, FailureKind::RATE_LIMIT_EXCEEDED)) {
        return "rate_limited";
    }
    if (is_failure_kind(failure, FailureKind::TIMEOUT) || status == 408) {
        return "timeout";
    }
    if (status && *status >= 500 && *status <= 599) {
        return "provider_unavailable";
    }
    if (is_failure_kind(failure, FailureKind::CONNECTION)) {
        return "network";
    }
    if (is_failure_kind(failure, FailureKind::INVALID_VALUE) || is_failure_kind(failure, FailureKind::LOOKUP)) {
        return "validation";
    }
    if (is_failure_kind(failure, FailureKind::PERMISSION)) {
        return "permission";
    }
    return "provider_failure";
}

}  // namespace tav::providers
