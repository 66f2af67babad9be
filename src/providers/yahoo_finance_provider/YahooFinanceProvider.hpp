// providers/yahoo_finance_provider/YahooFinanceProvider.hpp
//
// A credential-free, experimental source of NSE and BSE candles from Yahoo
// Finance. It keeps no symbol master: a symbol becomes its Yahoo ticker by the
// exchange suffix (".NS" for NSE, ".BO" for BSE). Plans come from the
// framework's planner over the descriptor's limits; each window is one
// transport call whose table is normalised into an OHLCV dataset.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "providers/provider_sdk/HistoricalDataProvider.hpp"
#include "providers/provider_sdk/ProviderRegistry.hpp"
#include "providers/yahoo_finance_provider/YahooChartTable.hpp"

namespace tav::providers::yahoo {

inline constexpr std::string_view YAHOO_FINANCE_PROVIDER_ID = "yahoo_finance";
inline constexpr std::string_view YAHOO_FINANCE_DISPLAY_NAME = "Yahoo Finance - Experimental";
inline constexpr std::string_view YAHOO_FINANCE_NOTICE =
    "Yahoo Finance is an experimental source intended for testing and personal research. Availability, coverage "
    "and accuracy are not guaranteed.";

[[nodiscard]] ProviderDescriptor yahoo_finance_descriptor();

//! The Yahoo ticker of a symbol on NSE or BSE. Throws YahooUnsupportedRequest
//! (unsupported_market) for another exchange, YahooInvalidSymbol for an empty
//! symbol or a suffix of the other exchange. Only exact lower-case exchange
//! texts count ("NSE" is no exchange).
[[nodiscard]] std::string map_symbol(std::string_view symbol, const storage::ExchangeIdValue& exchange);

class YahooFinanceProvider final : public HistoricalDataProvider,
                                   public ProviderLifecycle,
                                   public WindowDownloadOperation {
public:
    //! Without a transport, the HTTPS chart transport at its default address.
    explicit YahooFinanceProvider(std::shared_ptr<YahooFinanceTransport> transport = nullptr);

    [[nodiscard]] const ProviderDescriptor& descriptor() const override { return descriptor_; }
    [[nodiscard]] const ProviderCredentialSpec& credential_spec() const override { return credential_spec_; }
    [[nodiscard]] ProviderLifecycleStateValue lifecycle_state() const override;
    [[nodiscard]] ProviderDiagnostics diagnostics() const override;

    void initialize(const ProviderLifecycleContext& context) override;
    void configure(const ProviderLifecycleContext& context) override;
    void connect(const ProviderLifecycleContext& context) override;
    void authenticate(const ProviderCredential* credential, const ProviderLifecycleContext& context) override;
    void disconnect() override;
    void dispose() override;

    [[nodiscard]] std::vector<ProviderSymbolSearchResult> search_symbols(
        const ProviderSymbolSearchRequest& request) override;
    [[nodiscard]] ProviderSymbolResolution resolve_symbol(const instruments::CanonicalSymbol& symbol) override;
    [[nodiscard]] HistoricalDataPlan plan_historical_data(const storage::HistoricalDataRequest& request) override;
    [[nodiscard]] HistoricalDataResult download_historical_data_window(const HistoricalDataPlan& plan,
                                                                       const HistoricalDataPlanWindow& window,
                                                                       const ProviderProgressCallback& progress,
                                                                       const ProviderCancellationToken& token) override;

private:
    void set_state(ProviderLifecycleStateValue state);

    std::shared_ptr<YahooFinanceTransport> transport_;
    ProviderDescriptor descriptor_;
    ProviderCredentialSpec credential_spec_;
    //! Guards the state and the last window's metadata (the provider is shared across threads).
    mutable std::mutex mutex_;
    ProviderLifecycleStateValue state_ = ProviderLifecycleState::DISCONNECTED;
    storage::MetadataMap last_window_metadata_;
};

//! Registers a new provider over `transport` (none: the default transport) and returns it.
std::shared_ptr<YahooFinanceProvider> register_yahoo_finance_provider(
    ProviderRegistry& registry, std::shared_ptr<YahooFinanceTransport> transport = nullptr);

//! The module's own registry, made with one registered provider on first use.
[[nodiscard]] ProviderRegistry& default_yahoo_provider_registry();

}  // namespace tav::providers::yahoo
