// providers/provider_runtime/ProviderRuntimeError.hpp
//
// The failures that cross the provider boundary. Retries, cool-downs,
// re-authentication and failure categories depend only on a failure's kind
// and on four optional properties it may carry (`FailureProperties`):
//   - the general kinds are the kernel's (core::TimeoutError, ConnectionError,
//     PermissionError, ValueError, KeyError/IndexError); a provider attaches
//     properties to one of them by raising `ProviderFailure<Kind>`;
//   - the runtime's own family, rooted at `ProviderRuntimeError`, carries
//     properties directly.
// `failure_properties(e)` reads them from any exception (none for a failure
// that carries nothing).
#pragma once

#include <optional>
#include <string>

#include "core/Errors.hpp"
#include "core/FailureKinds.hpp"
#include "core/Json.hpp"

namespace tav::providers {

struct FailureProperties {
    //! The status of the provider's answer in HTTP terms; a number, or text as the provider gave it.
    std::optional<core::Json> status_code{};
    //! How long the provider asked to wait before the next request.
    std::optional<double> retry_after_seconds{};
    //! The provider's session lapsed; the user must authenticate again.
    bool authentication_required = false;
    //! The failure's own category; it overrides the derived one.
    std::optional<std::string> category{};

    bool operator==(const FailureProperties&) const = default;
};

//! Mixed into every failure that carries properties.
class FailurePropertyCarrier {
public:
    virtual ~FailurePropertyCarrier() = default;
    [[nodiscard]] const FailureProperties& properties() const noexcept { return properties_; }

protected:
    explicit FailurePropertyCarrier(FailureProperties properties) : properties_(std::move(properties)) {}

private:
    FailureProperties properties_;
};

//! The properties a failure carries; all absent for one that carries none.
[[nodiscard]] FailureProperties failure_properties(const std::exception& failure);

//! A general failure kind with properties attached, for example
//! `ProviderFailure<core::ConnectionError>("reset", {.status_code = 503})`.
template <class Kind>
class ProviderFailure final : public Kind, public FailurePropertyCarrier {
public:
    ProviderFailure(const std::string& message, FailureProperties properties)
        : Kind(message), FailurePropertyCarrier(std::move(properties)) {}
};

//! The runtime or a provider failed in a way of its own.
class ProviderRuntimeError : public core::Error, public FailurePropertyCarrier {
public:
    explicit ProviderRuntimeError(const std::string& message, FailureProperties properties = {})
        : core::Error(message), FailurePropertyCarrier(std::move(properties)) {}
};

//! Credentials are unusable, or re-authentication was refused or failed.
class ProviderCredentialError : public ProviderRuntimeError {
public:
    using ProviderRuntimeError::ProviderRuntimeError;
};

//! An execution noticed that it was cancelled.
class ProviderRuntimeCancelled : public ProviderRuntimeError {
public:
    using ProviderRuntimeError::ProviderRuntimeError;
};

//! A provider or the daily quota refuses a request for now. Carries only `retry_after_seconds`.
class ProviderRateLimitExceeded : public ProviderRuntimeError {
public:
    explicit ProviderRateLimitExceeded(const std::string& message, std::optional<double> retry_after_seconds = {})
        : ProviderRuntimeError(message, FailureProperties{.retry_after_seconds = retry_after_seconds}) {}

    [[nodiscard]] std::optional<double> retry_after_seconds() const noexcept {
        return properties().retry_after_seconds;
    }
};

//! The general kinds the retry policy and the categories tell apart.
enum class FailureKind { TIMEOUT, CONNECTION, INVALID_VALUE, LOOKUP, PERMISSION, RATE_LIMIT_EXCEEDED };

//! Whether the failure is of that kind (a lookup failure is a KeyError or an IndexError).
[[nodiscard]] bool is_failure_kind(const std::exception& failure, FailureKind kind) noexcept;


}  // namespace tav::providers
