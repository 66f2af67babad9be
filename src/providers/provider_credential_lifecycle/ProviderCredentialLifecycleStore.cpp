#include "providers/provider_credential_lifecycle/ProviderCredentialLifecycleStore.hpp"

#include <sodium.h>

#include <fstream>
#include <iterator>

#include "core/AtomicFile.hpp"
#include "core/Json.hpp"
#include "core/Log.hpp"
#include "providers/provider_sdk/HistoricalDataProvider.hpp"

namespace tav::providers {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view PROVIDER_CREDENTIAL_LIFECYCLE_STORE_LOGGER_NAME = "tav.providers.credentials";

spdlog::logger& provider_credential_lifecycle_store_logger() {
    static const auto instance = core::get_logger(PROVIDER_CREDENTIAL_LIFECYCLE_STORE_LOGGER_NAME);
    return *instance;
}

std::string reference_or_default(std::string_view credential_ref) {
    return credential_ref.empty() ? std::string(DEFAULT_CREDENTIAL_REF) : std::string(credential_ref);
}

storage::MetadataMap remembered_metadata() {
    storage::MetadataMap metadata;
    metadata["source"] = std::string(DEFAULT_CREDENTIAL_PROTECTOR_NAME);
    metadata["credential_scope"] = "long_lived";
    return metadata;
}

//! Overwrites a buffer that held plaintext credentials before it is released.
void wipe(std::string& text) noexcept {
    sodium_memzero(text.data(), text.size());
    text.clear();
}

void wipe(core::Json& document) noexcept {
    if (document.is_string()) {
        wipe(document.get_ref<std::string&>());
    } else if (document.is_structured()) {
        for (auto& child : document) {
            wipe(child);
        }
    }
}

ProtectedBytes read_all_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw core::OsError("Could not open " + path.string());
    }
    std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        throw core::OsError("Could not read " + path.string());
    }
    ProtectedBytes bytes(raw.size());
    if (!raw.empty()) {  // an empty vector's data() may be null, which memcpy must not see
        std::memcpy(bytes.data(), raw.data(), raw.size());
    }
    return bytes;
}

std::string string_member(const core::Json& object, std::string_view key) {
    const core::Json* member = core::find_key(object, key);
    return member != nullptr && member->is_string() ? member->get<std::string>() : std::string{};
}

}  // namespace

ProviderCredentialLifecycleStore::ProviderCredentialLifecycleStore(fs::path storage_path,
                                                                   std::unique_ptr<CredentialProtector> protector)
    : storage_path_(std::move(storage_path)),
      protector_(protector ? std::move(protector) : make_default_credential_protector()) {
    load();
}

ProviderCredentialLifecycleStore::~ProviderCredentialLifecycleStore() = default;

void ProviderCredentialLifecycleStore::load() {
    std::lock_guard lock(mutex_);
    std::error_code error;
    const fs::path staging = fs::path(storage_path_.string() + ".tmp");
    if (fs::symlink_status(staging, error).type() != fs::file_type::not_found && !error) {
        if (!fs::remove(staging, error) || error) {
            provider_credential_lifecycle_store_logger().warn("A stale protected credential temporary file could not be removed.");
        }
    }
    if (!fs::exists(storage_path_, error)) {
        return;
    }
    std::string plain;
    core::Json document;
    try {
        plain = protector_->unprotect(read_all_bytes(storage_path_));
        document = core::parse_json(plain);
        wipe(plain);
        const core::Json* version = core::find_key(document, "schema_version");
        if (version == nullptr || !version->is_number_integer() || version->get<std::int64_t>() != SCHEMA_VERSION) {
            throw core::ValueError("Unsupported credential storage schema.");
        }
        if (const core::Json* entries = core::find_key(document, "credentials"); entries != nullptr) {
            if (!entries->is_array()) {
                throw core::ValueError("The credential list is not a list.");
            }
            for (const core::Json& entry : *entries) {
                if (!entry.is_object()) {
                    throw core::ValueError("A saved credential is not an object.");
                }
                const std::string provider = normalize_provider_key(string_member(entry, "provider_id"));
                const core::Json* values = core::find_key(entry, "values");
                if (provider.empty() || values == nullptr || !values->is_object()) {
                    continue;
                }
                ProviderCredential credential;
                credential.metadata.provider_id = provider;
                credential.metadata.credential_ref = reference_or_default(string_member(entry, "credential_ref"));
                credential.metadata.account_label = string_member(entry, "account_label");
                const std::string type = string_member(entry, "authentication_type");
                credential.metadata.authentication_type = type.empty() ? AuthenticationTypeValue("unknown")
                                                                       : AuthenticationTypeValue(type);
                credential.metadata.metadata = remembered_metadata();
                for (const auto& [field, value] : values->items()) {
                    if (value.is_string()) {
                        credential.values.insert_or_assign(field, Secret(value.get<std::string>()));
                    }
                }
                remembered_.insert_or_assign(Key{provider, credential.metadata.credential_ref}, credential);
                sessions_.set(std::move(credential));
                states_[provider] = ProviderSessionState::CREDENTIALS_AVAILABLE;
            }
        }
        wipe(document);
    } catch (const std::exception& failure) {
        wipe(plain);
        wipe(document);
        remembered_.clear();
        sessions_.clear();
        states_.clear();
        // A key that cannot be used here, a file sealed under another key or
        // for another owner, or a file that cannot be read now: the file may
        // open again where it belongs, so it stays untouched.
        if (dynamic_cast<const CredentialKeyUnavailableError*>(&failure) != nullptr ||
            dynamic_cast<const core::OsError*>(&failure) != nullptr) {
            unavailable_reason_ = failure.what();
            provider_credential_lifecycle_store_logger().warn(
                "Saved provider credentials cannot be opened here and are kept unopened: {}", failure.what());
            return;
        }
        // The right key cannot open it: damaged. Kept for the user, set aside.
        provider_credential_lifecycle_store_logger().warn(
            "Saved provider credentials could not be loaded; the protected store was set aside and reset.");
        try {
            (void)damaged_files_.set_aside(storage_path_);
        } catch (const std::exception& aside) {
            unavailable_reason_ = aside.what();
            provider_credential_lifecycle_store_logger().warn(
                "The unreadable protected credential store could not be set aside.");
        }
    }
}

void ProviderCredentialLifecycleStore::save() {
    std::lock_guard lock(mutex_);
    if (unavailable_reason_) {
        // Writing now would replace credentials that only wait for their key.
        throw SecureStorageUnavailableError(
            "The saved provider credentials cannot be opened here and are kept; nothing is saved until they can be.");
    }
    if (remembered_.empty()) {
        std::error_code error;
        fs::remove(storage_path_, error);
        if (error) {
            throw core::OsError("Could not remove " + storage_path_.string() + ": " + error.message());
        }
        return;
    }
    core::Json document = core::Json::object();
    document["schema_version"] = SCHEMA_VERSION;
    core::Json entries = core::Json::array();
    for (const auto& [key, credential] : remembered_) {
        core::Json values = core::Json::object();
        for (const auto& [field, value] : credential.values) {
            values[field] = value.reveal();
        }
        entries.push_back({{"provider_id", credential.metadata.provider_id},
                           {"credential_ref", key.second},
                           {"account_label", credential.metadata.account_label},
                           {"authentication_type", std::string(credential.metadata.authentication_type.text())},
                           {"values", std::move(values)}});
    }
    document["credentials"] = std::move(entries);
    core::JsonStyle style = core::JsonStyle::python_default();
    style.item_separator = ",";
    style.key_separator = ":";
    std::string plain = core::dump_json(document, style);
    wipe(document);
    ProtectedBytes sealed;
    try {
        sealed = protector_->protect(plain);
    } catch (...) {
        wipe(plain);
        throw;
    }
    wipe(plain);
    fs::create_directories(storage_path_.parent_path());
    core::publish_bytes_atomically(storage_path_, sealed,
                                   core::AtomicFileOptions{}
                                       .with_temp_name(core::temp_names::suffix(".tmp"))
                                       .with_sync(true)
                                       .with_exclusive(true)
                                       .with_file_mode(0600));
}

void ProviderCredentialLifecycleStore::set(ProviderCredential credential) {
    std::lock_guard lock(mutex_);
    sessions_.set(std::move(credential));
}

std::optional<ProviderCredential> ProviderCredentialLifecycleStore::get(std::string_view provider_id,
                                                                        std::string_view credential_ref) const {
    std::lock_guard lock(mutex_);
    return sessions_.get(provider_id, credential_ref);
}

void ProviderCredentialLifecycleStore::set_state(std::string_view provider_id, ProviderSessionState state) {
    std::lock_guard lock(mutex_);
    states_.insert_or_assign(normalize_provider_key(provider_id), state);
}

ProviderSessionState ProviderCredentialLifecycleStore::state(std::string_view provider_id) const {
    std::lock_guard lock(mutex_);
    const auto held = states_.find(normalize_provider_key(provider_id));
    return held == states_.end() ? ProviderSessionState::UNAUTHENTICATED : held->second;
}

void ProviderCredentialLifecycleStore::store_authenticated(const ProviderCredential& credential,
                                                           const std::vector<std::string>& long_lived_field_ids,
                                                           bool remember_credentials) {
    std::lock_guard lock(mutex_);
    const std::string provider = normalize_provider_key(credential.metadata.provider_id);
    const Key key{provider, reference_or_default(credential.metadata.credential_ref)};
    sessions_.set(credential);
    states_.insert_or_assign(provider, ProviderSessionState::AUTHENTICATED);

    std::optional<ProviderCredential> previous;
    if (const auto held = remembered_.find(key); held != remembered_.end()) {
        previous = held->second;
    }
    if (remember_credentials) {
        ProviderCredential entry;
        entry.metadata.provider_id = credential.metadata.provider_id;
        entry.metadata.credential_ref = key.second;
        entry.metadata.account_label = credential.metadata.account_label;
        entry.metadata.authentication_type = credential.metadata.authentication_type;
        entry.metadata.metadata = remembered_metadata();
        for (const std::string& field : long_lived_field_ids) {
            if (const Secret* value = credential.value(field); value != nullptr && !value->empty()) {
                entry.values.insert_or_assign(field, *value);
            }
        }
        remembered_.insert_or_assign(key, std::move(entry));
    } else {
        remembered_.erase(key);
        if (unavailable_reason_) {
            return;  // nothing of this login is to be kept, and the kept file stays as it is
        }
    }
    try {
        save();
    } catch (const std::exception& failure) {
        if (previous) {
            remembered_.insert_or_assign(key, std::move(*previous));
        } else {
            remembered_.erase(key);
        }
        std::throw_with_nested(SecureStorageUnavailableError("Provider credentials could not be saved securely."));
    }
}

void ProviderCredentialLifecycleStore::invalidate_session(std::string_view provider_id,
                                                          const std::vector<std::string>& session_field_ids,
                                                          ProviderSessionState state) {
    std::lock_guard lock(mutex_);
    if (auto credential = sessions_.get(provider_id, DEFAULT_CREDENTIAL_REF);
        credential && reference_or_default(credential->metadata.credential_ref) == DEFAULT_CREDENTIAL_REF) {
        for (const std::string& field : session_field_ids) {
            credential->values.erase(field);
        }
        sessions_.set(std::move(*credential));
    }
    states_.insert_or_assign(normalize_provider_key(provider_id), state);
}

void ProviderCredentialLifecycleStore::logout(std::string_view provider_id) {
    std::lock_guard lock(mutex_);
    const std::string provider = normalize_provider_key(provider_id);
    sessions_.remove_provider(provider);
    if (const auto held = remembered_.find(Key{provider, std::string(DEFAULT_CREDENTIAL_REF)});
        held != remembered_.end()) {
        sessions_.set(held->second);
    }
    states_.insert_or_assign(provider, ProviderSessionState::LOGGED_OUT);
}

void ProviderCredentialLifecycleStore::forget(std::string_view provider_id) {
    std::lock_guard lock(mutex_);
    const std::string provider = normalize_provider_key(provider_id);
    sessions_.remove_provider(provider);
    std::erase_if(remembered_, [&](const auto& entry) { return entry.first.first == provider; });
    states_.insert_or_assign(provider, ProviderSessionState::UNAUTHENTICATED);
    save();
}

bool ProviderCredentialLifecycleStore::remembers(std::string_view provider_id) const {
    std::lock_guard lock(mutex_);
    const std::string provider = normalize_provider_key(provider_id);
    const auto first = remembered_.lower_bound(Key{provider, std::string{}});
    return first != remembered_.end() && first->first.first == provider;
}

CredentialLifecycleSnapshot ProviderCredentialLifecycleStore::snapshot(
    std::string_view provider_id, const std::vector<std::string>& session_field_ids) const {
    const auto credential = get(provider_id);
    CredentialLifecycleSnapshot snapshot{.provider_id = normalize_provider_key(provider_id),
                                         .state = state(provider_id),
                                         .credentials_remembered = remembers(provider_id)};
    snapshot.has_credentials = credential && !credential->values.empty();
    snapshot.has_session = credential && !session_field_ids.empty();
    for (const std::string& field : session_field_ids) {
        const Secret* value = credential ? credential->value(field) : nullptr;
        snapshot.has_session = snapshot.has_session && value != nullptr && !value->empty();
    }
    return snapshot;
}

void ProviderCredentialLifecycleStore::close() {
    std::lock_guard lock(mutex_);
    sessions_.clear();
    for (auto& [provider, state] : states_) {
        state = ProviderSessionState::UNAUTHENTICATED;
    }
}

std::shared_ptr<ProviderCredentialLifecycleStore> application_credential_store(const fs::path& config_directory) {
    static std::shared_ptr<ProviderCredentialLifecycleStore> store;
    if (!store) {
        store = std::make_shared<ProviderCredentialLifecycleStore>(config_directory / CREDENTIAL_FILE_NAME);
    }
    return store;
}

ProviderSessionValidationCoordinator SESSION_VALIDATION_COORDINATOR;

bool ProviderSessionValidationCoordinator::validate(HistoricalDataProvider& provider,
                                                    const SecretMap& credential_values) {
    const std::string provider_key = normalize_provider_key(provider.descriptor().provider_id);
    std::mutex* provider_lock = nullptr;
    {
        std::lock_guard guard(guard_);
        auto& slot = locks_[provider_key];
        if (!slot) {
            slot = std::make_unique<std::mutex>();
        }
        provider_lock = slot.get();
    }
    std::lock_guard lock(*provider_lock);
    auto* validation = offered<SessionValidationOperation>(provider);
    if (validation == nullptr) {
        return false;
    }
    const SecretMap values = credential_values;
    return validation->validate_authenticated_session(values);
}

}  // namespace tav::providers
