// providers/provider_runtime/ProviderCredential.cpp
#include "providers/provider_runtime/ProviderCredential.hpp"

#include <fmt/format.h>

#include <ostream>

#include "providers/provider_sdk/ProviderNormalizers.hpp"
#include "providers/provider_sdk/RecordTimeText.hpp"

namespace tav::providers {
namespace {

std::string provider_credential_reference_or_default(std::string_view credential_ref) {
    return credential_ref.empty() ? std::string(DEFAULT_CREDENTIAL_REF) : std::string(credential_ref);
}

ProviderAuthenticationStatus status_of(AuthenticationStateValue state, AuthenticationType type, std::string message,
                                       const ProviderCredential* credential, std::string credential_ref) {
    ProviderAuthenticationStatus status{.state = std::move(state), .message = std::move(message)};
    status.credential_ref = std::move(credential_ref);
    if (credential != nullptr) {
        status.credential_ref = credential->metadata.credential_ref;
        status.expires_at = credential->metadata.expires_at;
        status.scopes = credential->metadata.scopes;
    }
    status.metadata[std::string(AUTHENTICATION_TYPE_KEY)] = std::string(core::enum_text(type));
    return status;
}

}  // namespace

const Secret* ProviderCredential::value(std::string_view field_id) const noexcept {
    const auto held = values.find(field_id);
    return held == values.end() ? nullptr : &held->second;
}

std::string to_string(const ProviderCredential& credential) {
    return fmt::format("ProviderCredential(provider_id='{}', credential_ref='{}', values=[{}])",
                       credential.metadata.provider_id, credential.metadata.credential_ref,
                       secret_keys(credential.values));
}

std::ostream& operator<<(std::ostream& out, const ProviderCredential& credential) {
    return out << to_string(credential);
}

std::string normalize_provider_key(std::string_view provider_id) {
    return normalize_provider_id(provider_id);
}

AuthenticationType normalize_authentication_type(const AuthenticationTypeValue& value) noexcept {
    return normalize_enum(value, AuthenticationType::UNKNOWN);
}

InMemoryProviderCredentialStore::InMemoryProviderCredentialStore(std::vector<ProviderCredential> credentials) {
    for (auto& credential : credentials) {
        set(std::move(credential));
    }
}

void InMemoryProviderCredentialStore::set(ProviderCredential credential) {
    auto key = std::pair(normalize_provider_key(credential.metadata.provider_id),
                         provider_credential_reference_or_default(credential.metadata.credential_ref));
    credentials_.insert_or_assign(std::move(key), std::move(credential));
}

void InMemoryProviderCredentialStore::remove_provider(std::string_view provider_id) {
    const std::string provider = normalize_provider_key(provider_id);
    std::erase_if(credentials_, [&](const auto& entry) { return entry.first.first == provider; });
}

std::optional<ProviderCredential> InMemoryProviderCredentialStore::get(std::string_view provider_id,
                                                                       std::string_view credential_ref) const {
    const std::string provider = normalize_provider_key(provider_id);
    if (const auto held = credentials_.find({provider, provider_credential_reference_or_default(credential_ref)});
        held != credentials_.end()) {
        return held->second;
    }
    if (const auto fallback = credentials_.find({provider, std::string(DEFAULT_CREDENTIAL_REF)});
        fallback != credentials_.end()) {
        return fallback->second;
    }
    return std::nullopt;
}

bool CredentialResolution::valid() const noexcept {
    const auto state = status.state.member();
    const bool usable = state == AuthenticationState::NOT_REQUIRED || state == AuthenticationState::CONFIGURED ||
                        state == AuthenticationState::AUTHENTICATED;
    return usable && errors.empty();
}

ProviderCredentialResolver::ProviderCredentialResolver(std::shared_ptr<const ProviderCredentialStore> store)
    : store_(store ? std::move(store) : std::make_shared<InMemoryProviderCredentialStore>()) {}

CredentialResolution ProviderCredentialResolver::resolve(std::string_view provider_id,
                                                         const ProviderCredentialSpec& needs,
                                                         std::string_view credential_ref,
                                                         std::optional<storage::RecordTimestamp> now) const {
    const AuthenticationType type = normalize_authentication_type(needs.authentication_type);
    if (type == AuthenticationType::PUBLIC) {
        return {.status = status_of(AuthenticationState::NOT_REQUIRED, type,
                                    "Provider does not require credentials.", nullptr, {})};
    }
    std::optional<ProviderCredential> credential = store_->get(provider_id, credential_ref);
    if (!credential) {
        const std::string message = "Provider credentials are missing.";
        return {.status = status_of(AuthenticationState::MISSING, type, message, nullptr, std::string(credential_ref)),
                .errors = {message}};
    }

    std::string missing;
    for (const auto& field : needs.required_fields) {
        const Secret* value = field.required ? credential->value(field.field_id) : nullptr;
        if (field.required && (value == nullptr || value->empty())) {
            missing += missing.empty() ? field.field_id : ", " + field.field_id;
        }
    }
    const auto ending = [&](AuthenticationState state, std::string message, bool failed) {
        CredentialResolution resolution{
            .status = status_of(state, type, message, &*credential, {}), .credential = credential};
        if (failed) {
            resolution.errors.push_back(std::move(message));
        }
        return resolution;
    };
    if (!missing.empty()) {
        return ending(AuthenticationState::MISSING, "Provider credentials are incomplete: " + missing + ".", true);
    }
    const auto& expires_at = credential->metadata.expires_at;
    if (expires_at) {
        const storage::RecordTimestamp moment = now ? *now : current_time_like(*expires_at);
        if (expires_at->epoch_us() <= moment.epoch_us()) {
            return ending(AuthenticationState::EXPIRED, "Provider credentials are expired.", true);
        }
    }
    return ending(AuthenticationState::CONFIGURED, "Provider credentials resolved.", false);
}

}  // namespace tav::providers
