// providers/indian_market_provider/IndianMarketHistoricalDataProvider.hpp
//
// The historical data provider for NSE and BSE. Everything broker-specific
// stays behind an optional adapter: the provider translates each window into
// an Indian request, resumes windows from candle checkpoints, validates every
// window's candles and returns a dataset with Indian metadata. Without an
// adapter it still describes itself, searches a small built-in symbol list
// and resolves symbols, but every download fails.
//
// One provider object is shared by download workers, the instrument-master
// thread, the login thread and session checks, so its lifecycle state,
// counters and last warnings sit behind one internal mutex (never held while
// the adapter or the store is called); the counters belong to whichever
// window finished last. The store and the adapter guard their own state.
#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "providers/indian_market_provider/IndianExchangeRegistry.hpp"
#include "providers/indian_market_provider/IndianMarketDescriptor.hpp"
#include "providers/indian_market_provider/IndianSymbolTranslator.hpp"
#include "providers/indian_market_provider/IndianTradingCalendar.hpp"
#include "providers/provider_sdk/HistoricalDataProvider.hpp"
#include "providers/provider_sdk/ProviderRegistry.hpp"
#include "providers/zerodha/HistoricalCandleCheckpointStore.hpp"
#include "providers/zerodha/IndianProviderAdapter.hpp"

namespace tav::providers::indian {

struct IndianMarketProviderOptions {
    std::shared_ptr<IndianProviderAdapter> adapter{};
    std::string provider_id = std::string(INDIAN_MARKET_PROVIDER_ID);
    std::string display_name = std::string(INDIAN_MARKET_DISPLAY_NAME);
    std::string version = "1.0";
    AuthenticationTypeValue authentication_type = AuthenticationType::API_KEY;
    //! None: NSE and BSE.
    std::shared_ptr<IndianExchangeRegistry> exchange_registry{};
    //! None: the packaged calendar (its errors fail construction).
    std::shared_ptr<IndianTradingCalendar> trading_calendar{};
    //! None: a translator over the adapter.
    std::shared_ptr<IndianSymbolTranslator> translator{};
    //! None: on disk for a Kite Connect adapter on the network transport, else in memory.
    std::shared_ptr<zerodha::HistoricalCandleCheckpointStore> checkpoint_store{};
};

class IndianMarketHistoricalDataProvider final : public HistoricalDataProvider,
                                                 public ProviderLifecycle,
                                                 public WindowDownloadOperation,
                                                 public DownloadCompletionOperation,
                                                 public CheckpointStoreOperation,
                                                 public InstrumentMasterOperations,
                                                 public InteractiveAuthenticationOperations,
                                                 public SessionValidationOperation,
                                                 public LogoutOperation {
public:
    explicit IndianMarketHistoricalDataProvider(IndianMarketProviderOptions options = {});

    [[nodiscard]] const ProviderDescriptor& descriptor() const override { return descriptor_; }
    [[nodiscard]] const ProviderCredentialSpec& credential_spec() const override { return credential_spec_; }
    [[nodiscard]] ProviderLifecycleStateValue lifecycle_state() const override;
    [[nodiscard]] ProviderDiagnostics diagnostics() const override;
    //! The Kite Connect registration replaces both.
    void set_descriptor(ProviderDescriptor descriptor) { descriptor_ = std::move(descriptor); }
    void set_credential_spec(ProviderCredentialSpec needs) { credential_spec_ = std::move(needs); }
    [[nodiscard]] const std::shared_ptr<IndianProviderAdapter>& adapter() const noexcept { return adapter_; }

    void initialize(const ProviderLifecycleContext& context) override;
    void configure(const ProviderLifecycleContext& context) override;
    void connect(const ProviderLifecycleContext& context) override;
    //! Hands the credential's values to the adapter; its failure leaves the state as it was.
    void authenticate(const ProviderCredential* credential, const ProviderLifecycleContext& context) override;
    void disconnect() override;
    void dispose() override;
    //! False only when the adapter said the broker did not confirm.
    [[nodiscard]] std::optional<bool> logout() override;

    //! The adapter's instrument-list status; empty when it keeps none.
    [[nodiscard]] storage::MetadataMap instrument_master_status() const override;
    //! Throws core::ValueError "This provider does not expose an Instrument Master refresh
    //! operation." when the adapter keeps no instrument list.
    std::shared_ptr<const zerodha::InstrumentMasterSnapshot> refresh_instrument_master_snapshot(bool force = true);
    //! The refreshed list's summary: provider_id, record_count, downloaded_at, checksum.
    [[nodiscard]] core::Json refresh_instrument_master(bool force) override;

    [[nodiscard]] bool supports_interactive_authentication() const override;
    //! Throw core::ValueError "This provider does not support interactive authentication."
    //! when the adapter has no browser login.
    [[nodiscard]] InteractiveAuthenticationChallenge begin_interactive_authentication(
        const SecretMap& credential_values, const std::string& callback_url) override;
    [[nodiscard]] AuthenticatedSessionResult complete_interactive_authentication(
        const SecretMap& credential_values, const InteractiveAuthenticationCallback& callback) override;
    void cancel_interactive_authentication(const InteractiveAuthenticationChallenge& challenge) override;
    using SessionValidationOperation::validate_authenticated_session;
    [[nodiscard]] bool validate_authenticated_session(const SecretMap& credential_values) override;

    [[nodiscard]] std::vector<ProviderSymbolSearchResult> search_symbols(
        const ProviderSymbolSearchRequest& request) override;
    [[nodiscard]] ProviderSymbolResolution resolve_symbol(const instruments::CanonicalSymbol& symbol) override;
    [[nodiscard]] HistoricalDataPlan plan_historical_data(const storage::HistoricalDataRequest& request) override;
    [[nodiscard]] HistoricalDataResult download_historical_data_window(const HistoricalDataPlan& plan,
                                                                       const HistoricalDataPlanWindow& window,
                                                                       const ProviderProgressCallback& progress,
                                                                       const ProviderCancellationToken& token) override;
    //! Deletes the plan's checkpoints and lets its next execution restart again.
    void complete_historical_download(const HistoricalDataPlan& plan) override;
    [[nodiscard]] const zerodha::HistoricalCandleCheckpointStore& checkpoint_store() const override {
        return *checkpoint_store_;
    }

    [[nodiscard]] std::int64_t downloaded_sessions() const;
    [[nodiscard]] std::int64_t downloaded_records() const;
    [[nodiscard]] std::vector<Date> skipped_holidays() const;

private:
    void set_state(ProviderLifecycleStateValue state);

    std::shared_ptr<IndianProviderAdapter> adapter_;
    std::shared_ptr<IndianExchangeRegistry> exchange_registry_;
    std::shared_ptr<IndianTradingCalendar> calendar_;
    std::shared_ptr<IndianSymbolTranslator> translator_;
    std::shared_ptr<zerodha::HistoricalCandleCheckpointStore> checkpoint_store_;
    ProviderDescriptor descriptor_;
    ProviderCredentialSpec credential_spec_;
    //! Guards everything below.
    mutable std::mutex mutex_;
    ProviderLifecycleStateValue state_ = ProviderLifecycleState::DISCONNECTED;
    std::set<std::string> restarted_identities_;
    std::int64_t downloaded_sessions_ = 0;
    std::int64_t downloaded_records_ = 0;
    std::vector<Date> skipped_holidays_;
    std::vector<std::string> last_warnings_;
    std::vector<std::string> last_errors_;
};

//! Builds a provider from the options and registers it; returns it.
std::shared_ptr<IndianMarketHistoricalDataProvider> register_indian_market_provider(
    ProviderRegistry& registry, IndianMarketProviderOptions options = {});
//! The public provider ("indian_market", no adapter) with the given authentication.
std::shared_ptr<IndianMarketHistoricalDataProvider> register_indian_market_provider(
    ProviderRegistry& registry, AuthenticationTypeValue authentication_type);

//! The module's own registry, made with the public provider on first use.
[[nodiscard]] ProviderRegistry& default_indian_provider_registry();

}  // namespace tav::providers::indian
