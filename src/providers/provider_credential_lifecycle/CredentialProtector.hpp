// providers/provider_credential_lifecycle/CredentialProtector.hpp
//
// Seals the remembered provider credentials for the current user on the
// current machine. The default protector encrypts with XChaCha20-Poly1305
// under a 32-byte key kept outside the workspace
// ("$XDG_DATA_HOME/tavrello/credential.key", mode 0600 in a 0700 folder) and
// binds every sealed file to the user id and the machine id through the
// associated data, so a workspace copied to another account or machine cannot
// be opened there.
//
// A sealed file starts with "TAVCRED2", a 16-byte fingerprint of the key and
// one of the owner binding, then the nonce and the ciphertext with its tag.
// The fingerprints tell a file sealed under another key or for another owner
// (kept: it opens again where it belongs) from a damaged one.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/Errors.hpp"

namespace tav::providers {

//! Protected storage cannot be used: the key is unusable, sealing or opening
//! failed, or a save of the credential file failed.
class SecureStorageUnavailableError : public core::RuntimeError {
public:
    using core::RuntimeError::RuntimeError;
};

//! The sealed bytes may be sound but cannot be opened here: the key is missing,
//! unreadable or open to other users, or the file was sealed under another
//! key or for another user or machine. The file must be kept.
class CredentialKeyUnavailableError : public SecureStorageUnavailableError {
public:
    using SecureStorageUnavailableError::SecureStorageUnavailableError;
};

using ProtectedBytes = std::vector<std::byte>;

class CredentialProtector {
public:
    virtual ~CredentialProtector() = default;
    //! SecureStorageUnavailableError when the payload cannot be sealed.
    [[nodiscard]] virtual ProtectedBytes protect(std::string_view payload) = 0;
    //! The payload; CredentialKeyUnavailableError when the key cannot be used or
    //! the bytes were sealed under another key or owner, SecureStorageUnavailableError
    //! for damaged bytes.
    [[nodiscard]] virtual std::string unprotect(const ProtectedBytes& sealed) = 0;
};

//! XChaCha20-Poly1305 under a per-user key file. The key is created on the
//! first `protect`, never by `unprotect`; an existing key file must belong to
//! the user and be closed to everyone else.
class SodiumCredentialProtector final : public CredentialProtector {
public:
    //! The key lives in `key_file`; `associated_data` binds sealed files to their owner.
    SodiumCredentialProtector(std::filesystem::path key_file, std::string associated_data);
    ~SodiumCredentialProtector() override;
    SodiumCredentialProtector(const SodiumCredentialProtector&) = delete;
    SodiumCredentialProtector& operator=(const SodiumCredentialProtector&) = delete;

    [[nodiscard]] ProtectedBytes protect(std::string_view payload) override;
    [[nodiscard]] std::string unprotect(const ProtectedBytes& sealed) override;

private:
    //! Loads the key, creating it first when `create` is set; false when there is none.
    bool load_key(bool create);

    std::filesystem::path key_file_;
    std::string associated_data_;
    std::mutex mutex_;
    std::array<unsigned char, 32> key_{};
    bool key_loaded_ = false;
};

//! "$XDG_DATA_HOME/tavrello/credential.key", "~/.local/share" standing in for an unset or relative XDG_DATA_HOME.
[[nodiscard]] std::filesystem::path default_credential_key_file();
//! "tavrello-credentials-v1", the user id and the machine id.
[[nodiscard]] std::string default_credential_associated_data();
//! The name of the default protector, as remembered entries record it.
inline constexpr std::string_view DEFAULT_CREDENTIAL_PROTECTOR_NAME = "libsodium_xchacha20poly1305_key_file";
//! The protector the credential store uses when it is given none.
[[nodiscard]] std::unique_ptr<CredentialProtector> make_default_credential_protector();

}  // namespace tav::providers
