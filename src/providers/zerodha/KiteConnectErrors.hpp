// providers/zerodha/KiteConnectErrors.hpp
//
// The failures of the Kite Connect adapter. Their kinds and properties decide
// what the provider runtime does next: a lapsed session asks for a new login,
// rate limits and temporary outages are retried, lookups and bad values are not.
#pragma once

#include <optional>
#include <string>

#include "core/Errors.hpp"
#include "core/FailureKinds.hpp"
#include "providers/provider_runtime/ProviderRuntimeError.hpp"

namespace tav::providers::zerodha {

//! Key or secret missing, or the adapter has no session.
class ZerodhaAuthenticationError : public core::PermissionError, public FailurePropertyCarrier {
public:
    explicit ZerodhaAuthenticationError(const std::string& message, FailureProperties properties = {})
        : core::PermissionError(message), FailurePropertyCarrier(std::move(properties)) {}
};

//! The broker refused the session (HTTP 401 or 403) or there is no access token.
class ZerodhaSessionExpiredError : public ZerodhaAuthenticationError {
public:
    explicit ZerodhaSessionExpiredError(const std::string& message)
        : ZerodhaAuthenticationError(message, FailureProperties{.authentication_required = true}) {}
};

class ZerodhaSymbolNotFoundError : public core::KeyError {
public:
    using core::KeyError::KeyError;
};

class ZerodhaUnsupportedTimeframeError : public core::ValueError {
public:
    using core::ValueError::ValueError;
};

class ZerodhaRateLimitError : public core::ConnectionError, public FailurePropertyCarrier {
public:
    ZerodhaRateLimitError(const std::string& message, std::optional<double> retry_after_seconds)
        : core::ConnectionError(message),
          FailurePropertyCarrier(FailureProperties{.status_code = core::Json(429),
                                                   .retry_after_seconds = retry_after_seconds}) {}
};

class ZerodhaTemporaryProviderError : public core::ConnectionError, public FailurePropertyCarrier {
public:
    ZerodhaTemporaryProviderError(const std::string& message, std::optional<int> status_code)
        : core::ConnectionError(message),
          FailurePropertyCarrier(FailureProperties{
              .status_code = status_code ? std::optional<core::Json>(*status_code) : std::nullopt}) {}
};

}  // namespace tav::providers::zerodha
