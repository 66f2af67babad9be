// providers/yahoo_finance_provider/YahooFinanceErrors.hpp
//
// The failures of the Yahoo Finance provider. Each carries the failure
// category the download framework reports; a transport failure keeps the
// failure that caused it.
#pragma once

#include <exception>
#include <optional>
#include <string>

#include "providers/provider_runtime/ProviderRuntimeError.hpp"

namespace tav::providers::yahoo {

class YahooProviderError : public ProviderRuntimeError {
public:
    explicit YahooProviderError(const std::string& message, std::string category = "provider_unavailable",
                                std::optional<int> status_code = std::nullopt, std::exception_ptr cause = nullptr);

    [[nodiscard]] const std::string& category() const noexcept { return *properties().category; }
    [[nodiscard]] const std::exception_ptr& cause() const noexcept { return cause_; }

private:
    std::exception_ptr cause_;
};

//! The Yahoo transport cannot be used at all (not configured).
class YahooDependencyUnavailable : public YahooProviderError {
public:
    explicit YahooDependencyUnavailable(const std::string& message)
        : YahooProviderError(message, "dependency_unavailable") {}
};

class YahooInvalidSymbol : public YahooProviderError {
public:
    explicit YahooInvalidSymbol(const std::string& message) : YahooProviderError(message, "invalid_symbol") {}
};

class YahooUnsupportedRequest : public YahooProviderError {
public:
    explicit YahooUnsupportedRequest(const std::string& message, std::string category = "unsupported_range")
        : YahooProviderError(message, std::move(category)) {}
};

class YahooEmptyResponse : public YahooProviderError {
public:
    explicit YahooEmptyResponse(const std::string& message) : YahooProviderError(message, "empty_response") {}
};

//! The provider error a failed transport call becomes. A status carried by
//! the failure decides first (429: rate limited, kept as 429), then a
//! time-out, then the failure's text ("429", "rate limit", "too many",
//! "timeout"); anything else is "currently unavailable". Yahoo errors pass
//! through unchanged.
[[nodiscard]] std::exception_ptr yahoo_transport_failure(const std::exception_ptr& failure);

}  // namespace tav::providers::yahoo
