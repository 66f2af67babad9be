// providers/provider_runtime/ProviderRuntimeError.cpp
#include "providers/provider_runtime/ProviderRuntimeError.hpp"

#include <charconv>
#include <cmath>

#include "core/IsoTime.hpp"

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

std::optional<long long> status_code_number(const core::Json& status_code) noexcept {
    if (status_code.is_number_integer()) {
        return status_code.get<long long>();
    }
    if (status_code.is_number_float()) {
        const double value = status_code.get<double>();
        if (!std::isfinite(value) || std::fabs(value) > 9.0e18) {
            return std::nullopt;
        }
        return static_cast<long long>(std::trunc(value));
    }
    if (status_code.is_string()) {
        std::string_view text = core::trim_ascii(status_code.get_ref<const std::string&>());
        if (!text.empty() && text.front() == '+') {
            text.remove_prefix(1);
        }
        long long number = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        if (error == std::errc() && end == text.data() + text.size() && !text.empty()) {
            return number;
        }
    }
    return std::nullopt;
}

}  // namespace tav::providers
