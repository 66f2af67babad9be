// providers/provider_runtime/ProviderCredential.hpp
//
// One credential with its secrets, the store contract, the in-memory store
// and the resolver that decides before a download whether a provider's
// credentials are usable. Values live only in `Secret`s; the printed form of
// a credential names its field ids, never its values.
#pragma once

#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Cancellation.hpp"
#include "providers/provider_sdk/InteractiveAuthentication.hpp"
#include "providers/provider_sdk/ProviderCredentialSpec.hpp"
#include "providers/provider_sdk/Secret.hpp"
#include "storage/RecordTimestamp.hpp"

namespace tav::providers {

//! Set once, never cleared; the GUI thread cancels, workers and providers poll.
using ProviderRuntimeCancellationToken = core::CancellationFlag;

//! The reference an empty credential reference stands for.
inline constexpr std::string_view DEFAULT_CREDENTIAL_REF = "default";

struct ProviderCredential {
    ProviderCredentialMetadata metadata;
    SecretMap values{};

    //! The value stored under exactly that field id, or nothing.
    [[nodiscard]] const Secret* value(std::string_view field_id) const noexcept;

    bool operator==(const ProviderCredential&) const = default;
};

//! Provider, reference and field ids; the values are left out.
[[nodiscard]] std::string to_string(const ProviderCredential& credential);
std::ostream& operator<<(std::ostream& out, const ProviderCredential& credential);

class ProviderCredentialStore {
public:
    virtual ~ProviderCredentialStore() = default;
    //! The credential under the reference (empty for the default one), or nothing.
    [[nodiscard]] virtual std::optional<ProviderCredential> get(std::string_view provider_id,
                                                                std::string_view credential_ref = {}) const = 0;
};

//! Trimmed, lower case, spaces turned into "_".
[[nodiscard]] std::string normalize_provider_key(std::string_view provider_id);
//! The member for a member or its exact value, `UNKNOWN` for anything else.
[[nodiscard]] AuthenticationType normalize_authentication_type(const AuthenticationTypeValue& value) noexcept;

//! Credentials by (provider key, reference); an empty reference is stored as "default". No lock.
class InMemoryProviderCredentialStore : public ProviderCredentialStore {
public:
    explicit InMemoryProviderCredentialStore(std::vector<ProviderCredential> credentials = {});

    //! Stores or replaces.
    void set(ProviderCredential credential);
    //! Drops every credential of the provider.
    void remove_provider(std::string_view provider_id);
    void clear() noexcept { credentials_.clear(); }
    //! The reference asked for, else the provider's "default" one, else nothing.
    [[nodiscard]] std::optional<ProviderCredential> get(std::string_view provider_id,
                                                        std::string_view credential_ref = {}) const override;

private:
    std::map<std::pair<std::string, std::string>, ProviderCredential> credentials_;
};

struct CredentialResolution {
    ProviderAuthenticationStatus status;
    //! The credential found, also when it is unusable.
    std::optional<ProviderCredential> credential{};
    std::vector<std::string> warnings{};
    //! Reasons the credential is unusable.
    std::vector<std::string> errors{};

    //! A usable state and no errors.
    [[nodiscard]] bool valid() const noexcept;
};

class ProviderCredentialResolver {
public:
    //! Without a store, a new empty in-memory store.
    explicit ProviderCredentialResolver(std::shared_ptr<const ProviderCredentialStore> store = nullptr);

    //! Never fails. `now` must be in the same form as the credentials' expiry times;
    //! without it the current time is taken in the expiry's form (UTC for a zone-aware
    //! expiry, the machine's wall clock for a naive one).
    [[nodiscard]] CredentialResolution resolve(std::string_view provider_id, const ProviderCredentialSpec& needs,
                                               std::string_view credential_ref = {},
                                               std::optional<storage::RecordTimestamp> now = std::nullopt) const;

    [[nodiscard]] const ProviderCredentialStore& credential_store() const noexcept { return *store_; }

private:
    std::shared_ptr<const ProviderCredentialStore> store_;
};

}  // namespace tav::providers
