// providers/interactive_authentication/InteractiveAuthenticationErrors.hpp
//
// The failures of a browser login, each with the fixed category the login
// result carries, and the cleaner every login text passes through before it
// is shown or logged.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/Errors.hpp"
#include "providers/provider_sdk/Secret.hpp"

namespace tav::providers {

class InteractiveAuthenticationError : public core::RuntimeError {
public:
    explicit InteractiveAuthenticationError(const std::string& message,
                                            std::string_view category = "unexpected_authentication_error")
        : core::RuntimeError(message), category_(category) {}
    [[nodiscard]] const std::string& category() const noexcept { return category_; }

private:
    std::string category_;
};

class CallbackConfigurationError : public InteractiveAuthenticationError {
public:
    explicit CallbackConfigurationError(const std::string& message)
        : InteractiveAuthenticationError(message, "invalid_callback_configuration") {}
};

class CallbackListenerError : public InteractiveAuthenticationError {
public:
    explicit CallbackListenerError(const std::string& message)
        : InteractiveAuthenticationError(message, "callback_listener_start_failed") {}
};

class BrowserLaunchError : public InteractiveAuthenticationError {
public:
    explicit BrowserLaunchError(const std::string& message)
        : InteractiveAuthenticationError(message, "browser_launch_failed") {}
};

class AuthenticationCancelledError : public InteractiveAuthenticationError {
public:
    explicit AuthenticationCancelledError(const std::string& message)
        : InteractiveAuthenticationError(message, "authentication_cancelled") {}
};

class AuthenticationTimeoutError : public InteractiveAuthenticationError {
public:
    explicit AuthenticationTimeoutError(const std::string& message)
        : InteractiveAuthenticationError(message, "authentication_timeout") {}
};

//! The message with credential values, credential-like pairs and web-address
//! queries redacted; nothing or empty text gives "Unexpected broker authentication error.".
[[nodiscard]] std::string sanitize_authentication_message(std::optional<std::string_view> message,
                                                          const SecretMap& credential_values);

}  // namespace tav::providers
