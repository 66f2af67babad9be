// providers/provider_sdk/InteractiveAuthentication.cpp
#include "providers/provider_sdk/InteractiveAuthentication.hpp"

#include <fmt/format.h>

#include <ostream>

#include "providers/provider_sdk/RecordTimeText.hpp"

namespace tav::providers {

std::string to_string(const InteractiveAuthenticationCallback& callback) {
    return fmt::format("InteractiveAuthenticationCallback(provider_id='{}', callback_path='{}', parameters=[{}], "
                       "received_at={})",
                       callback.provider_id, callback.callback_path, secret_keys(callback.parameters),
                       iso_text(callback.received_at));
}

std::string to_string(const AuthenticatedSessionResult& session) {
    return fmt::format("AuthenticatedSessionResult(provider_id='{}', success={}, credential_values=[{}], "
                       "expires_at={}, error_category='{}', message='{}')",
                       session.provider_id, session.success, secret_keys(session.credential_values),
                       iso_text(session.expires_at), session.error_category, session.message);
}

std::ostream& operator<<(std::ostream& out, const InteractiveAuthenticationCallback& callback) {
    return out << to_string(callback);
}

std::ostream& operator<<(std::ostream& out, const AuthenticatedSessionResult& session) {
    return out << to_string(session);
}

}  // namespace tav::providers
