// providers/market_data_library/ProviderCredentialGate.cpp
#include "providers/market_data_library/ProviderCredentialGate.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include "core/IsoTime.hpp"
#include "core/Log.hpp"
#include "providers/interactive_authentication/InteractiveAuthenticationErrors.hpp"
#include "providers/market_data_library/ProviderManagerRules.hpp"
#include "providers/provider_credential_lifecycle/CredentialProtector.hpp"
#include "providers/provider_credential_lifecycle/ProviderCredentialLifecycleStore.hpp"
#include "providers/provider_runtime/ProviderCredential.hpp"
#include "providers/provider_runtime/ProviderMessageRedaction.hpp"
#include "providers/provider_sdk/RecordTimeText.hpp"

namespace tav::providers {
namespace {

constexpr std::string_view BROKER_CONNECTION = "Broker Connection";
constexpr std::string_view AUTHENTICATION_FAILED = "Provider Authentication Failed";
constexpr std::string_view CREDENTIAL_STORAGE = "Credential Storage";
constexpr std::string_view CANCELLED_CATEGORY = "authentication_cancelled";

spdlog::logger& provider_credential_gate_logger() {
    static const auto instance = core::get_logger("ovt.historical_data_manager");
    return *instance;
}

bool blank(const SecretMap& values, std::string_view field_id) {
    const auto found = values.find(field_id);
    return found == values.end() || core::trim_ascii(found->second.reveal()).empty();
}

std::string provider_credential_gate_joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string text;
    for (const std::string& part : parts) {
        if (!text.empty()) text += separator;
        text += part;
    }
    return text;
}

std::string field_ids(const std::vector<ProviderCredentialField>& fields) {
    std::vector<std::string> ids;
    for (const auto& field : fields) ids.push_back(field.field_id);
    return "[" + provider_credential_gate_joined(ids, ", ") + "]";
}

const char* yes_no(bool value) { return value ? "true" : "false"; }

//! Marks the provider's gate as running for the gate's lifetime.
class RunningMark {
public:
    RunningMark(RunningGates& running, std::string id) : running_(running), id_(std::move(id)) { running_.insert(id_); }
    ~RunningMark() { running_.erase(id_); }
    RunningMark(const RunningMark&) = delete;
    RunningMark& operator=(const RunningMark&) = delete;

private:
    RunningGates& running_;
    std::string id_;
};

}  // namespace

CredentialFieldRoles credential_field_roles(const ProviderCredentialSpec& needs) {
    CredentialFieldRoles roles;
    for (const ProviderCredentialField& field : needs.all_fields()) {
        (metadata_flag(field.metadata, SESSION_VALUE_KEY) ? roles.session_field_ids : roles.long_lived_field_ids)
            .push_back(field.field_id);
    }
    return roles;
}

std::vector<std::string> missing_required_fields(const ProviderCredentialSpec& needs, const SecretMap& values) {
    std::vector<std::string> names;
    for (const ProviderCredentialField& field : needs.required_fields) {
        if (field.required && blank(values, field.field_id)) {
            names.push_back(field.display_name);
        }
    }
    return names;
}

ProviderCredentialGate::ProviderCredentialGate(const ProviderRegistry& registry,
                                               std::shared_ptr<ProviderCredentialLifecycleStore> store,
                                               std::shared_ptr<ProviderGatePorts> ports,
                                               std::shared_ptr<RunningGates> running)
    : registry_(registry),
      store_(std::move(store)),
      ports_(std::move(ports)),
      running_(running ? std::move(running) : std::make_shared<RunningGates>()) {}

bool ProviderCredentialGate::ensure(const ProviderDescriptor& provider, bool show_success,
                                    std::string_view entry_point) {
    if (running_->contains(provider.provider_id)) {
        provider_credential_gate_logger().info("Provider authentication already running provider={} entry_point={}", provider.provider_id,
                      entry_point);
        return false;
    }
    // The mark and the ports outlive a window closed during a nested loop.
    const auto running = running_;
    const auto ports = ports_;
    const RunningMark mark(*running, provider.provider_id);
    return run(provider, show_success, entry_point);
}

bool ProviderCredentialGate::run(const ProviderDescriptor& provider, bool show_success,
                                 std::string_view entry_point) {
    const std::string& id = provider.provider_id;
    ProviderGatePorts& ports = *ports_;

    // 1. The provider object and what it needs.
    std::shared_ptr<HistoricalDataProvider> object;
    try {
        object = registry_.get(id);
    } catch (const std::exception& failure) {
        const std::string reason = sanitize_provider_message(failure);
        provider_credential_gate_logger().warn("Provider authentication unavailable provider={} entry_point={}: {}", id, entry_point, reason);
        ports.warning(std::string(BROKER_CONNECTION), "Provider implementation is unavailable.\n\n" + reason);
        return false;
    }
    const ProviderCredentialSpec needs = object->credential_spec();
    const std::vector<ProviderCredentialField> fields = needs.all_fields();
    provider_credential_gate_logger().info("Provider authentication requested provider={} entry_point={} credential_fields={}", id,
                  entry_point, field_ids(fields));

    // 2-3. Nothing to collect.
    if (fields.empty()) {
        ports.refresh_provider_table();
        if (show_success) {
            ports.information(std::string(BROKER_CONNECTION), provider.display_name + " does not require credentials.");
        }
        return true;
    }
    if (store_ == nullptr) {
        ports.warning(std::string(CREDENTIAL_STORAGE), "The provider credential store is unavailable.");
        return false;
    }
    ProviderCredentialLifecycleStore& store = *store_;
    const ProviderCredentialResolver resolver(store_);

    // 4. What is stored.
    bool remember = store.remembers(id);
    const CredentialResolution resolution = resolver.resolve(id, needs);
    std::optional<ProviderCredential> stored = store.get(id);
    SecretMap values = stored ? stored->values : SecretMap{};
    bool required_present = missing_required_fields(needs, values).empty();
    const CredentialFieldRoles roles = credential_field_roles(needs);
    const bool has_session =
        !roles.session_field_ids.empty() &&
        std::all_of(roles.session_field_ids.begin(), roles.session_field_ids.end(), [&](const std::string& field) {
            const auto found = values.find(field);
            return found != values.end() && !found->second.empty();
        });
    const auto* login = offered<InteractiveAuthenticationOperations>(*object);
    const bool interactive = provider.capabilities.supports(ProviderCapability::INTERACTIVE_AUTHENTICATION) &&
                             login != nullptr && login->supports_interactive_authentication();
    provider_credential_gate_logger().info(
        "Provider authentication state provider={} entry_point={} credentials_present={} session_present={} "
        "interactive={}",
        id, entry_point, yes_no(required_present), yes_no(has_session), yes_no(interactive));

    // 5. A stored broker session is reused while the broker accepts it.
    if (interactive && has_session) {
        const auto& expiry = stored->metadata.expires_at;
        const bool expired = expiry && expiry->epoch_us() <= current_time_like(*expiry).epoch_us();
        bool valid = false;
        if (!expired) {
            valid = ports.validate_session(object, values);
            if (!ports.still_open()) {
                return false;
            }
        }
        provider_credential_gate_logger().info("Provider session validation provider={} entry_point={} valid={}", id, entry_point,
                      yes_no(valid));
        if (valid) {
            store.set_state(id, ProviderSessionState::AUTHENTICATED);
            return mark_connected(provider, show_success, "session is already authenticated");
        }
        store.invalidate_session(id, roles.session_field_ids,
                                 expired ? ProviderSessionState::SESSION_EXPIRED : ProviderSessionState::SESSION_INVALID);
        stored = store.get(id);
        values = stored ? stored->values : SecretMap{};
        required_present = missing_required_fields(needs, values).empty();
    }

    // 6. Configured credentials of a provider without a browser login.
    if (!interactive && resolution.valid()) {
        return mark_connected(provider, show_success, "credentials are already configured for this session");
    }

    // 7-8. The broker connection dialog collects what is missing.
    SecretMap candidate = required_present ? values : SecretMap{};
    if (!required_present) {
        std::optional<CollectedCredentials> collected = ports.collect_credentials(provider, needs);
        if (!ports.still_open()) {
            return false;
        }
        if (!collected) {
            provider_credential_gate_logger().info("Provider credential collection cancelled provider={} entry_point={}", id, entry_point);
            return false;
        }
        candidate = std::move(collected->values);
        remember = collected->remember;
        const std::vector<std::string> missing = missing_required_fields(needs, candidate);
        if (!missing.empty()) {
            ports.warning(std::string(AUTHENTICATION_FAILED),
                          "Enter required credential fields: " + provider_credential_gate_joined(missing, ", ") + ".");
            return false;
        }
    }

    // 9. The browser login.
    if (interactive) {
        store.set_state(id, ProviderSessionState::AUTHENTICATING);
        ports.refresh_provider_table();
        provider_credential_gate_logger().info("Interactive provider login required provider={} entry_point={}", id, entry_point);
        const std::optional<AuthenticatedSessionResult> result = ports.run_interactive_login(object, candidate);
        if (!ports.still_open()) {
            return false;
        }
        if (!result || !result->success) {
            const std::string message = result && !result->message.empty()
                                            ? sanitize_authentication_message(result->message, candidate)
                                            : std::string("Broker authentication was cancelled.");
            const std::string category =
                result && !result->error_category.empty() ? result->error_category : std::string(CANCELLED_CATEGORY);
            provider_credential_gate_logger().warn("Interactive provider login failed provider={} entry_point={} category={}", id, entry_point,
                          category);
            if (category != CANCELLED_CATEGORY) {
                store.set_state(id, ProviderSessionState::AUTHENTICATION_FAILED);
                ports.warning(std::string(AUTHENTICATION_FAILED), message);
            } else {
                store.set_state(id, store.get(id) ? ProviderSessionState::CREDENTIALS_AVAILABLE
                                                  : ProviderSessionState::UNAUTHENTICATED);
            }
            if (ports.still_open()) {
                ports.refresh_provider_table();
            }
            return false;
        }
        ProviderCredential credential;
        credential.values = candidate;
        for (const auto& [field, value] : result->credential_values) {
            credential.values.insert_or_assign(field, value);
        }
        credential.metadata = ProviderCredentialMetadata{
            .provider_id = id,
            .credential_ref = std::string(DEFAULT_CREDENTIAL_REF),
            .account_label = provider.display_name,
            .authentication_type = needs.authentication_type,
            .expires_at = result->expires_at,
            .metadata = {{"source", std::string(INTERACTIVE_AUTHENTICATION_SOURCE)}},
        };
        for (const auto& [key, value] : result->metadata) {
            credential.metadata.metadata.insert_or_assign(key, value);
        }
        try {
            store.store_authenticated(credential, roles.long_lived_field_ids, remember);
        } catch (const SecureStorageUnavailableError&) {
            provider_credential_gate_logger().warn("Authenticated provider credentials could not be persisted provider={}", id);
            store.set(credential);
            store.set_state(id, ProviderSessionState::AUTHENTICATED);
            ports.warning(std::string(CREDENTIAL_STORAGE),
                          "The broker session is active, but API credentials could not be saved securely.");
            if (!ports.still_open()) {
                return false;
            }
        }
        provider_credential_gate_logger().info("Authenticated provider session stored provider={} entry_point={}", id, entry_point);
        return mark_connected(provider, show_success, "is connected");
    }

    // 10. Credentials typed for a provider without a browser login.
    ProviderCredential credential;
    credential.values = std::move(candidate);
    credential.metadata = ProviderCredentialMetadata{
        .provider_id = id,
        .credential_ref = std::string(DEFAULT_CREDENTIAL_REF),
        .account_label = provider.display_name,
        .authentication_type = needs.authentication_type,
        .metadata = {{"source", std::string(BROKER_CONNECTION_SOURCE)}},
    };
    try {
        store.store_authenticated(credential, roles.long_lived_field_ids, remember);
    } catch (const SecureStorageUnavailableError&) {
        provider_credential_gate_logger().warn("Provider credentials could not be persisted provider={}", id);
        store.set(credential);
        store.set_state(id, ProviderSessionState::AUTHENTICATED);
        ports.warning(std::string(CREDENTIAL_STORAGE),
                      "Credentials are available for this session, but could not be saved securely.");
        if (!ports.still_open()) {
            return false;
        }
    }
    const CredentialResolution checked = resolver.resolve(id, needs);
    if (!checked.valid()) {
        store.forget(id);
        const std::string reason = checked.errors.empty() ? checked.status.message : provider_credential_gate_joined(checked.errors, "; ");
        ports.warning(std::string(AUTHENTICATION_FAILED), provider.display_name +
                                                              " credentials could not be validated.\n\n" +
                                                              sanitize_provider_message(reason, &credential));
        return false;
    }
    return mark_connected(provider, show_success, "credentials are configured for this session");
}

bool ProviderCredentialGate::mark_connected(const ProviderDescriptor& provider, bool show_success,
                                            std::string_view status_text) {
    store_->set_state(provider.provider_id, ProviderSessionState::AUTHENTICATED);
    ports_->refresh_provider_table();
    if (show_success) {
        ports_->information(std::string(BROKER_CONNECTION),
                            provider.display_name + " " + std::string(status_text) + ".");
    }
    return true;
}

}  // namespace tav::providers
