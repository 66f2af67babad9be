// providers/provider_credential_lifecycle/ProviderCredentialLifecycleStore.hpp
//
// The process-wide store of provider credentials. It keeps apart
//   - session credentials: every field of each provider's credential (an
//     access token included), in memory for this run only; the credential
//     resolver reads these through `get`;
//   - remembered entries: the long-lived fields (API key, secret, callback
//     URL) of providers whose user asked to keep them, sealed by the
//     CredentialProtector into "<Config>/provider_credentials.dpapi";
//   - a session state per provider, in memory only.
// One re-entrant lock guards all three, so the store may be shared by the GUI
// thread and download workers; file writes happen under it.
//
// The credential file is the sealed form of one compact, ASCII-escaped JSON
// document: {"schema_version":1,"credentials":[{"provider_id",
// "credential_ref","account_label","authentication_type","values"}...]},
// sorted by (provider key, reference). A file that cannot be opened here (the
// key missing, unreadable or open to others, another key, user or machine, the
// file unreadable now) is kept untouched: the store starts empty, reports why,
// and refuses to save over it. A file the right key cannot open (damaged,
// wrong schema) is set aside beside itself and the store starts empty.
#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/DamagedFiles.hpp"
#include "core/EnumText.hpp"
#include "providers/provider_credential_lifecycle/CredentialProtector.hpp"
#include "providers/provider_runtime/ProviderCredential.hpp"

namespace tav::providers {

class HistoricalDataProvider;

enum class ProviderSessionState {
    UNAUTHENTICATED,
    CREDENTIALS_AVAILABLE,
    AUTHENTICATING,
    AUTHENTICATED,
    SESSION_EXPIRED,
    SESSION_INVALID,
    AUTHENTICATION_FAILED,
    LOGGED_OUT,
};

}  // namespace tav::providers

namespace tav::core {
template <>
struct EnumText<providers::ProviderSessionState> {
    static constexpr std::string_view TYPE_NAME = "ProviderSessionState";
    static constexpr std::array<std::pair<providers::ProviderSessionState, std::string_view>, 8> VALUES{{
        {providers::ProviderSessionState::UNAUTHENTICATED, "unauthenticated"},
        {providers::ProviderSessionState::CREDENTIALS_AVAILABLE, "credentials_available"},
        {providers::ProviderSessionState::AUTHENTICATING, "authenticating"},
        {providers::ProviderSessionState::AUTHENTICATED, "authenticated"},
        {providers::ProviderSessionState::SESSION_EXPIRED, "session_expired"},
        {providers::ProviderSessionState::SESSION_INVALID, "session_invalid"},
        {providers::ProviderSessionState::AUTHENTICATION_FAILED, "authentication_failed"},
        {providers::ProviderSessionState::LOGGED_OUT, "logged_out"},
    }};
};
}  // namespace tav::core

namespace tav::providers {

//! The credential file's name in the workspace's Config folder.
inline constexpr std::string_view CREDENTIAL_FILE_NAME = "provider_credentials.dpapi";

struct CredentialLifecycleSnapshot {
    std::string provider_id;
    ProviderSessionState state = ProviderSessionState::UNAUTHENTICATED;
    //! A remembered entry exists for the provider.
    bool credentials_remembered = false;
    //! The session credential holds at least one value.
    bool has_credentials = false;
    //! Session field ids were given and each has a non-empty value.
    bool has_session = false;

    bool operator==(const CredentialLifecycleSnapshot&) const = default;
};

class ProviderCredentialLifecycleStore final : public ProviderCredentialStore {
public:
    static constexpr int SCHEMA_VERSION = 1;

    //! Loads the file at `storage_path`; without a protector, the default one.
    //! Never fails on an unreadable file (it is kept or set aside, see above).
    explicit ProviderCredentialLifecycleStore(std::filesystem::path storage_path,
                                              std::unique_ptr<CredentialProtector> protector = nullptr);
    ~ProviderCredentialLifecycleStore() override;
    ProviderCredentialLifecycleStore(const ProviderCredentialLifecycleStore&) = delete;
    ProviderCredentialLifecycleStore& operator=(const ProviderCredentialLifecycleStore&) = delete;

    [[nodiscard]] const std::filesystem::path& storage_path() const noexcept { return storage_path_; }
    //! Why the saved credentials are kept unopened, when they are; saves are then refused.
    [[nodiscard]] std::optional<std::string> unavailable_reason() const {
        std::lock_guard lock(mutex_);
        return unavailable_reason_;
    }
    //! The names of the files set aside as damaged since the last call, for the user to be told.
    [[nodiscard]] std::vector<std::string> take_damaged_files() { return damaged_files_.take(); }

    //! Puts the credential into session memory.
    void set(ProviderCredential credential);
    //! The session credential for (provider, reference), else the provider's "default" one.
    [[nodiscard]] std::optional<ProviderCredential> get(std::string_view provider_id,
                                                        std::string_view credential_ref = {}) const override;
    void set_state(std::string_view provider_id, ProviderSessionState state);
    //! "unauthenticated" for a provider without a recorded state.
    [[nodiscard]] ProviderSessionState state(std::string_view provider_id) const;

    //! Keeps the whole credential for the session and marks the provider
    //! authenticated; remembers its long-lived fields when asked, else forgets
    //! the entry under its key, and saves. When the save fails the previous
    //! entry is restored and SecureStorageUnavailableError raised; the session stays.
    void store_authenticated(const ProviderCredential& credential, const std::vector<std::string>& long_lived_field_ids,
                             bool remember_credentials);
    //! Drops the session fields from the provider's "default" credential and sets the state.
    void invalidate_session(std::string_view provider_id, const std::vector<std::string>& session_field_ids,
                            ProviderSessionState state = ProviderSessionState::SESSION_INVALID);
    //! Drops the provider's session credentials, restores its remembered "default"
    //! entry into session memory and marks it logged out. The file is not touched.
    void logout(std::string_view provider_id);
    //! Drops everything of the provider, marks it unauthenticated and saves;
    //! a failed save reaches the caller.
    void forget(std::string_view provider_id);
    [[nodiscard]] bool remembers(std::string_view provider_id) const;
    [[nodiscard]] CredentialLifecycleSnapshot snapshot(std::string_view provider_id,
                                                       const std::vector<std::string>& session_field_ids = {}) const;
    //! Empties session memory (wiping the values) and marks every known provider
    //! unauthenticated; remembered entries and the file stay.
    void close();

private:
    using Key = std::pair<std::string, std::string>;

    void load();
    void save();

    std::filesystem::path storage_path_;
    std::unique_ptr<CredentialProtector> protector_;
    mutable std::recursive_mutex mutex_;
    InMemoryProviderCredentialStore sessions_;
    std::map<Key, ProviderCredential> remembered_;
    std::map<std::string, ProviderSessionState, std::less<>> states_;
    std::optional<std::string> unavailable_reason_;
    core::DamagedFileNotices damaged_files_;
};

//! The store of the process, created on the first call over the credential
//! file in `config_directory`; later calls return it whatever they pass. A
//! failed creation reaches the caller and the next call tries again. The Qt
//! side closes it when the application quits.
[[nodiscard]] std::shared_ptr<ProviderCredentialLifecycleStore> application_credential_store(
    const std::filesystem::path& config_directory);

//! Serialises session checks per provider: checks of one provider never
//! overlap, checks of different providers run in parallel.
class ProviderSessionValidationCoordinator {
public:
    //! The provider's answer to `validate_authenticated_session` with a copy of the
    //! values; false for a provider that cannot validate. Provider failures reach the caller.
    [[nodiscard]] bool validate(HistoricalDataProvider& provider, const SecretMap& credential_values);

private:
    std::mutex guard_;
    std::map<std::string, std::unique_ptr<std::mutex>, std::less<>> locks_;
};

//! The one coordinator of the process.
extern ProviderSessionValidationCoordinator SESSION_VALIDATION_COORDINATOR;

}  // namespace tav::providers
