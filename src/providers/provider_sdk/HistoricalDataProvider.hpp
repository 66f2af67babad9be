// providers/provider_sdk/HistoricalDataProvider.hpp
//
// The contract every historical data provider implements, and the optional
// operations a provider may offer besides. A provider offers an optional
// operation by also deriving from its interface; callers ask `offered<...>`
// first and call the operation only when it is there. The lifecycle steps are
// the exception: their interface gives every step an empty default, so a
// provider overrides only the steps it has and the others are skipped.
//
// Thread safety: one provider object is shared, at the same time, by the
// download workers, the instrument-master refresh thread, the broker login
// thread, session checks and the GUI thread. Every operation here may
// therefore be called concurrently: a provider guards its mutable state
// (lifecycle state, diagnostics, counters, adapter session) with an internal
// mutex, and does not hold it while it calls out (adapter, network, callbacks).
// The registry that holds the providers is read-only once built.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Json.hpp"
#include "instruments/CanonicalSymbol.hpp"
#include "providers/provider_sdk/HistoricalDataPlan.hpp"
#include "providers/provider_sdk/HistoricalDataResult.hpp"
#include "providers/provider_sdk/InteractiveAuthentication.hpp"
#include "providers/provider_sdk/ProviderCredentialSpec.hpp"
#include "providers/provider_sdk/ProviderDescriptor.hpp"
#include "providers/provider_sdk/ProviderDiagnostics.hpp"
#include "providers/provider_sdk/ProviderSymbol.hpp"
#include "providers/provider_sdk/Secret.hpp"
#include "storage/MetadataMap.hpp"

namespace tav::providers {

struct ProviderCredential;

//! What the runtime tells a provider's lifecycle steps about the execution.
struct ProviderLifecycleContext {
    std::string execution_id;
    const HistoricalDataPlan* plan = nullptr;
    //! The resolved credential's safe metadata; null when none was resolved.
    const ProviderCredentialMetadata* credential_metadata = nullptr;
    //! Set when `authenticate` is called again after the provider's session lapsed.
    bool reauthentication = false;
};

class HistoricalDataProvider {
public:
    virtual ~HistoricalDataProvider() = default;

    //! Identity and support statement; registration reads it.
    [[nodiscard]] virtual const ProviderDescriptor& descriptor() const = 0;
    //! What the provider needs to authenticate (`PUBLIC` for none).
    [[nodiscard]] virtual const ProviderCredentialSpec& credential_spec() const = 0;
    [[nodiscard]] virtual ProviderLifecycleStateValue lifecycle_state() const = 0;
    //! Current diagnostics; the runtime asks after every execution.
    [[nodiscard]] virtual ProviderDiagnostics diagnostics() const = 0;
    //! At most `request.limit` results.
    [[nodiscard]] virtual std::vector<ProviderSymbolSearchResult> search_symbols(
        const ProviderSymbolSearchRequest& request) = 0;
    [[nodiscard]] virtual ProviderSymbolResolution resolve_symbol(const instruments::CanonicalSymbol& symbol) = 0;
    //! The provider's own plan of a request.
    [[nodiscard]] virtual HistoricalDataPlan plan_historical_data(const storage::HistoricalDataRequest& request) = 0;
};

//! The optional operation `Operation` of the provider, or null when it does not offer it.
template <class Operation>
[[nodiscard]] Operation* offered(HistoricalDataProvider& provider) noexcept {
    return dynamic_cast<Operation*>(&provider);
}
template <class Operation>
[[nodiscard]] const Operation* offered(const HistoricalDataProvider& provider) noexcept {
    return dynamic_cast<const Operation*>(&provider);
}

//! Lifecycle steps the runtime walks a provider through.
class ProviderLifecycle {
public:
    virtual ~ProviderLifecycle() = default;
    virtual void initialize(const ProviderLifecycleContext& /*context*/) {}
    virtual void configure(const ProviderLifecycleContext& /*context*/) {}
    virtual void connect(const ProviderLifecycleContext& /*context*/) {}
    //! At the start and after each re-authentication; `credential` is null when none was resolved.
    virtual void authenticate(const ProviderCredential* /*credential*/, const ProviderLifecycleContext& /*context*/) {}
    virtual void disconnect() {}
    virtual void dispose() {}
};

//! Downloads one planned window.
class WindowDownloadOperation {
public:
    virtual ~WindowDownloadOperation() = default;
    [[nodiscard]] virtual HistoricalDataResult download_historical_data_window(
        const HistoricalDataPlan& plan, const HistoricalDataPlanWindow& window,
        const ProviderProgressCallback& progress, const ProviderCancellationToken& token) = 0;
};

//! Downloads a request narrowed to one window; used when no window operation is offered.
class RequestDownloadOperation {
public:
    virtual ~RequestDownloadOperation() = default;
    [[nodiscard]] virtual HistoricalDataResult download_historical_data(
        const storage::HistoricalDataRequest& request, const HistoricalDataPlanWindow& window,
        const ProviderProgressCallback& progress, const ProviderCancellationToken& token) = 0;
};

//! Told after a download was published.
class DownloadCompletionOperation {
public:
    virtual ~DownloadCompletionOperation() = default;
    virtual void complete_historical_download(const HistoricalDataPlan& plan) = 0;
};

struct ProviderCheckpointStatus {
    bool resumable = false;
    std::int64_t completed_windows = 0;

    bool operator==(const ProviderCheckpointStatus&) const = default;
};

class ProviderCheckpointStore {
public:
    virtual ~ProviderCheckpointStore() = default;
    [[nodiscard]] virtual ProviderCheckpointStatus status(const HistoricalDataPlan& plan) const = 0;
};

class CheckpointStoreOperation {
public:
    virtual ~CheckpointStoreOperation() = default;
    [[nodiscard]] virtual const ProviderCheckpointStore& checkpoint_store() const = 0;
};

//! An instrument master the user can refresh (its presence offers the refresh).
class InstrumentMasterOperations {
public:
    virtual ~InstrumentMasterOperations() = default;
    //! The provider's instrument-master snapshot as an object: its size as
    //! `record_count` or as the length of a `records` list, and a `metadata`
    //! object (`refresh_succeeded` false when a cached list stands in).
    [[nodiscard]] virtual core::Json refresh_instrument_master(bool force) = 0;
    //! `state`, `record_count`, `last_updated`, `using_cached_data` and the like.
    [[nodiscard]] virtual storage::MetadataMap instrument_master_status() const = 0;
};

//! A browser-based broker login.
class InteractiveAuthenticationOperations {
public:
    virtual ~InteractiveAuthenticationOperations() = default;
    [[nodiscard]] virtual bool supports_interactive_authentication() const { return true; }
    [[nodiscard]] virtual InteractiveAuthenticationChallenge begin_interactive_authentication(
        const SecretMap& credential_values, const std::string& callback_url) = 0;
    [[nodiscard]] virtual AuthenticatedSessionResult complete_interactive_authentication(
        const SecretMap& credential_values, const InteractiveAuthenticationCallback& callback) = 0;
    //! Called when a login did not succeed.
    virtual void cancel_interactive_authentication(const InteractiveAuthenticationChallenge& /*challenge*/) {}
};

class SessionValidationOperation {
public:
    virtual ~SessionValidationOperation() = default;
    [[nodiscard]] virtual bool validate_authenticated_session(const SecretMap& credential_values) = 0;
    [[nodiscard]] bool validate_authenticated_session(const AuthenticatedSessionResult& session) {
        return validate_authenticated_session(session.credential_values);
    }
};

class LogoutOperation {
public:
    virtual ~LogoutOperation() = default;
    //! False when the remote session was not invalidated; nothing when the provider cannot tell.
    [[nodiscard]] virtual std::optional<bool> logout() = 0;
};

}  // namespace tav::providers
