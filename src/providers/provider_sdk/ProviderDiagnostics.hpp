// providers/provider_sdk/ProviderDiagnostics.hpp
//
// A provider's own account of its state (lifecycle, health, authentication,
// rate limits and diagnostic items), produced without provider logging. The
// errors and warnings views select items whose severity equals the value
// exactly: "error" as text counts, "ERROR" belongs to neither view.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "providers/provider_sdk/InteractiveAuthentication.hpp"
#include "providers/provider_sdk/ProviderEnums.hpp"
#include "storage/MetadataMap.hpp"
#include "storage/RecordTimestamp.hpp"

namespace tav::providers {

struct ProviderRateLimitState {
    //! The request may not be made now.
    bool limited = false;
    std::optional<std::int64_t> limit{};
    std::optional<std::int64_t> remaining{};
    std::optional<storage::RecordTimestamp> reset_at{};
    std::optional<double> retry_after_seconds{};
    std::optional<std::int64_t> request_weight{};
    storage::MetadataMap metadata{};

    bool operator==(const ProviderRateLimitState&) const = default;
};

struct ProviderDiagnostic {
    //! A short snake-case code.
    std::string code{};
    std::string message{};
    DiagnosticSeverityValue severity = DiagnosticSeverity::INFO;
    std::optional<storage::RecordTimestamp> timestamp{};
    storage::MetadataMap metadata{};

    bool operator==(const ProviderDiagnostic&) const = default;
};

//! The items of `items` whose severity is exactly `severity`, in their order.
template <class Item>
[[nodiscard]] std::vector<Item> with_severity(const std::vector<Item>& items, DiagnosticSeverity severity) {
    std::vector<Item> selected{};
    for (const auto& item : items) {
        if (item.severity == DiagnosticSeverityValue(severity)) {
            selected.push_back(item);
        }
    }
    return selected;
}

struct ProviderDiagnostics {
    std::string provider_id{};
    ProviderLifecycleStateValue lifecycle_state = ProviderLifecycleState::DISCONNECTED;
    HealthStateValue health_state = HealthState::UNKNOWN;
    ProviderAuthenticationStatus authentication{};
    ProviderRateLimitState rate_limit{};
    std::vector<ProviderDiagnostic> diagnostics{};
    std::string version{};
    std::optional<storage::RecordTimestamp> checked_at{};
    //! Provider figures.
    storage::MetadataMap metadata{};

    [[nodiscard]] std::vector<ProviderDiagnostic> warnings() const {
        return with_severity(diagnostics, DiagnosticSeverity::WARNING);
    }
    [[nodiscard]] std::vector<ProviderDiagnostic> errors() const {
        return with_severity(diagnostics, DiagnosticSeverity::ERROR);
    }

    bool operator==(const ProviderDiagnostics&) const = default;
};

}  // namespace tav::providers
