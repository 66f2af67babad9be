// providers/provider_credential_lifecycle/CredentialProtector.hpp
//
// Seals the remembered provider credentials for the current user on the
// current machine. The default protector encrypts with XChaCha20-Poly1305
// under a 32-byte key kept outside the workspace
// ("$XDG_DATA_HOME/tavrello/credential.key", mode 0600 in a 0700 folder) and
// binds every sealed file to the user id and the machine id through the
// associated data, so a workspace copied to another account or machine cannot
// be opened there.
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

using ProtectedBytes = std::vector<std::byte>;

class CredentialProtector {
public:
    virtual ~CredentialProtector() = default;
    //! SecureStorageUnavailableError when the payload cannot be sealed.
    [[nodiscard]] virtual ProtectedBytes protect(std::string_view payload) = 0;
    //! The payload; SecureStorageUnavailableError for bytes this user and machine did not seal.
    [[nodiscard]] virtual std::string unprotect(const ProtectedBytes& sealed) = 0;
};

//! XChaCha20-Poly1305 under a per-user key file. The key is created on the
//! first `protect`, never by `unprotect`.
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
//! The protector the credential store uses when it is given none.
[[nodiscard]] std::unique_ptr<CredentialProtector> make_default_credential_protector();

}  // namespace tav::providers
