// providers/provider_sdk/ProviderCredentialSpec.hpp
//
// What a provider needs in order to authenticate, and the safe metadata of a
// stored credential. None of these records ever holds a credential value.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "providers/provider_sdk/ProviderEnums.hpp"
#include "storage/MetadataMap.hpp"
#include "storage/RecordTimestamp.hpp"

namespace tav::providers {

//! Dialog hints in a field's metadata.
inline constexpr std::string_view UI_HIDDEN_KEY = "ui_hidden";
inline constexpr std::string_view DEFAULT_VALUE_KEY = "default_value";
inline constexpr std::string_view SETUP_HELP_KEY = "setup_help";
inline constexpr std::string_view SESSION_VALUE_KEY = "session_value";

//! The definition of one credential field, without any value.
struct ProviderCredentialField {
    //! Key of the value in a credential's value map.
    std::string field_id{};
    std::string display_name{};
    CredentialFieldTypeValue field_type = CredentialFieldType::TEXT;
    bool required = true;
    bool secret = false;
    std::vector<CredentialValidationRuleValue> validation_rules{};
    std::string description{};
    storage::MetadataMap metadata{};

    bool operator==(const ProviderCredentialField&) const = default;
};

struct ProviderCredentialSpec {
    //! `PUBLIC` switches credential resolution off.
    AuthenticationTypeValue authentication_type{};
    //! A field listed here whose own `required` flag is false is not enforced.
    std::vector<ProviderCredentialField> required_fields{};
    std::vector<ProviderCredentialField> optional_fields{};
    //! Further field ids to treat as secret.
    std::vector<std::string> secret_field_ids{};
    bool supports_refresh = false;
    bool refresh_required = false;
    bool expires = false;
    //! The value key that holds the expiry time.
    std::string expiry_field_id{};
    storage::MetadataMap metadata{};

    //! The required fields, then the optional ones.
    [[nodiscard]] std::vector<ProviderCredentialField> all_fields() const;
    //! Whether the field id's lookup key names a secret id or a field flagged secret.
    [[nodiscard]] bool is_secret(std::string_view field_id) const;

    bool operator==(const ProviderCredentialSpec&) const = default;
};

//! The safe metadata of one stored credential, for status and lookup only.
struct ProviderCredentialMetadata {
    std::string provider_id{};
    //! Which of the provider's credentials; empty means the default one.
    std::string credential_ref{};
    std::string account_label{};
    AuthenticationTypeValue authentication_type = AuthenticationType::UNKNOWN;
    std::vector<std::string> scopes{};
    std::optional<storage::RecordTimestamp> expires_at{};
    storage::MetadataMap metadata{};

    bool operator==(const ProviderCredentialMetadata&) const = default;
};

}  // namespace tav::providers
