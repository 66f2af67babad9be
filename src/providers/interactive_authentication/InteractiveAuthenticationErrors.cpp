#include "providers/interactive_authentication/InteractiveAuthenticationErrors.hpp"

#include "providers/provider_runtime/ProviderMessageRedaction.hpp"

namespace tav::providers {

std::string sanitize_authentication_message(std::optional<std::string_view> message,
                                            const SecretMap& credential_values) {
    if (!message || message->empty()) {
        return "Unexpected broker authentication error.";
    }
    return redact_credentials(*message, &credential_values);
}

}  // namespace tav::providers
