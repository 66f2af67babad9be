// providers/provider_sdk/ProviderCredentialSpec.cpp
#include "providers/provider_sdk/ProviderCredentialSpec.hpp"

#include <algorithm>

#include "providers/provider_sdk/ProviderNormalizers.hpp"

namespace tav::providers {

std::vector<ProviderCredentialField> ProviderCredentialSpec::all_fields() const {
    std::vector<ProviderCredentialField> fields = required_fields;
    fields.insert(fields.end(), optional_fields.begin(), optional_fields.end());
    return fields;
}

bool ProviderCredentialSpec::is_secret(std::string_view field_id) const {
    const std::string key = normalize_lookup_key(field_id);
    const auto names_key = [&key](std::string_view id) { return normalize_lookup_key(id) == key; };
    if (std::any_of(secret_field_ids.begin(), secret_field_ids.end(), names_key)) {
        return true;
    }
    const auto secret_field = [&names_key](const ProviderCredentialField& field) {
        return field.secret && names_key(field.field_id);
    };
    return std::any_of(required_fields.begin(), required_fields.end(), secret_field) ||
           std::any_of(optional_fields.begin(), optional_fields.end(), secret_field);
}

}  // namespace tav::providers
