// providers/provider_sdk/InteractiveAuthentication.hpp
//
// Authentication status and the records of a browser-based broker login: the
// challenge a provider hands out, what arrived at the loopback callback and
// the session a completed login produced. The callback's parameters and the
// session's values are secrets: equality compares them, but the printed form
// (for debugging and logs) names their keys only.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "providers/provider_sdk/ProviderEnums.hpp"
#include "providers/provider_sdk/Secret.hpp"
#include "storage/MetadataMap.hpp"
#include "storage/RecordTimestamp.hpp"

namespace tav::providers {

//! Metadata key the credential resolver fills with the resolved authentication type.
inline constexpr std::string_view AUTHENTICATION_TYPE_KEY = "authentication_type";

struct ProviderAuthenticationStatus {
    AuthenticationStateValue state = AuthenticationState::UNKNOWN;
    std::string credential_ref{};
    std::optional<storage::RecordTimestamp> expires_at{};
    std::vector<std::string> scopes{};
    //! One user-readable sentence.
    std::string message{};
    storage::MetadataMap metadata{};

    bool operator==(const ProviderAuthenticationStatus&) const = default;
};

struct InteractiveAuthenticationChallenge {
    std::string provider_id{};
    //! The login page opened in the default browser.
    std::string authentication_url{};
    //! The loopback address the login returns to, and its path.
    std::string callback_url{};
    std::string callback_path{};
    double timeout_seconds = 180.0;
    std::string correlation_id{};
    std::string display_name = "Broker Login";
    storage::MetadataMap metadata{};

    bool operator==(const InteractiveAuthenticationChallenge&) const = default;
};

//! What arrived at the loopback address. Has no metadata.
struct InteractiveAuthenticationCallback {
    std::string provider_id{};
    std::string callback_path{};
    //! The query parameters of the return.
    SecretMap parameters{};
    std::optional<storage::RecordTimestamp> received_at{};

    bool operator==(const InteractiveAuthenticationCallback&) const = default;
};

struct AuthenticatedSessionResult {
    std::string provider_id{};
    bool success = false;
    //! The session's credential values by field id.
    SecretMap credential_values{};
    std::optional<storage::RecordTimestamp> expires_at{};
    //! A short category of the failure.
    std::string error_category{};
    std::string message{};
    storage::MetadataMap metadata{};

    bool operator==(const AuthenticatedSessionResult&) const = default;
};

//! Debugging and log forms: every field but the secret values, whose keys are listed.
[[nodiscard]] std::string to_string(const InteractiveAuthenticationCallback& callback);
[[nodiscard]] std::string to_string(const AuthenticatedSessionResult& session);
std::ostream& operator<<(std::ostream& out, const InteractiveAuthenticationCallback& callback);
std::ostream& operator<<(std::ostream& out, const AuthenticatedSessionResult& session);

}  // namespace tav::providers
