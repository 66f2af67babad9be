// providers/dukascopy_provider/DukascopyHistoricalDataProvider.hpp
//
// Dukascopy as a provider of the Historical Data Manager. It adds no download
// logic of its own: every window goes to a fresh data source manager's
// `download_missing_history`, which plans the missing hours, routes them to a
// backend and merges one tick file per symbol. The provider brings the
// descriptor, a lifecycle without credentials, symbol search and resolution
// over the forex catalogue and the hourly downloader's instrument table, a
// one-window plan, the dataset, statistics, diagnostics and the translation of
// failures; the catalogue refresh is its instrument-master refresh.
//
// Where a window's manager works: a window that prepares a conversion source
// (option `internal_fxcp_source` true) with a destination is always staged
// beside that destination (manager over its folder, tick and candle files in
// its "Tick" and "Candle" subfolders), whatever data folder the provider has,
// so such ticks never reach the user's library. Otherwise the provider's data
// folder, else the destination's folder, else the default folder.
//
// Threads: any number of windows and first-generation downloads run at once,
// each on its caller's thread; the instrument-master refresh runs on its own
// thread. Each call makes its own manager and keeps it to itself until it
// returns, so no call can free the downloader of another. The catalogue state
// and the symbol registry are swapped whole, so a translation or search sees
// the old or the new list; the lifecycle state, the statistics and the
// refresh entries are guarded by locks.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/SharedSnapshot.hpp"
#include "instruments/SymbolRegistry.hpp"
#include "providers/data_providers/DownloadProviderRecords.hpp"
#include "providers/dukascopy_forex_catalog/DukascopyForexCatalog.hpp"
#include "providers/dukascopy_provider/DukascopyWindowManager.hpp"
#include "providers/provider_sdk/HistoricalDataProvider.hpp"
#include "providers/provider_sdk/ProviderRegistry.hpp"
#include "storage/UserDataManager.hpp"

namespace tav::providers::dukascopy {

inline constexpr std::string_view DUKASCOPY_PROVIDER_ID = "dukascopy";
inline constexpr std::string_view DUKASCOPY_REFRESH_DIAGNOSTIC = "dukascopy_catalog_refresh";
//! The failure category of a symbol Dukascopy does not offer.
inline constexpr std::string_view SYMBOL_UNAVAILABLE_CATEGORY = "symbol_unavailable";

[[nodiscard]] ProviderDescriptor dukascopy_descriptor();

struct DukascopyExecutionStats {
    std::optional<storage::RecordTimestamp> started_at{};
    std::optional<storage::RecordTimestamp> completed_at{};
    std::int64_t downloaded_windows = 0;
    std::int64_t skipped_windows = 0;
    std::int64_t weekend_skips = 0;
    std::int64_t empty_responses = 0;
    std::int64_t retry_count = 0;
    //! Cumulative over the windows since `initialize`.
    std::int64_t downloaded_bytes = 0;
    double duration_seconds = 0.0;
    std::string backend{};
    data_providers::ProviderOutputPaths paths{};
};

struct DukascopyCatalogSnapshot {
    std::vector<std::string> records{};
    //! The catalogue's status plus `refresh_succeeded`.
    core::Json metadata = core::Json::object();
};

struct DukascopyProviderOptions {
    //! Folder of every manager and of the catalogue cache; absent: managers use
    //! the default folder and the cache lives in the workspace's Config folder.
    std::optional<std::filesystem::path> data_folder;
    //! Handed to every manager; absent: OVT_DUKASCOPY_BACKEND decides.
    std::optional<std::string> preferred_backend;
    //! Absent: DataSourceManagers over `user_data`.
    DukascopyManagerFactory manager_factory;
    //! Absent: built from the catalogue.
    std::shared_ptr<const instruments::SymbolRegistry> symbol_registry;
    //! The workspace; absent: the running program's.
    std::optional<storage::UserDataManager> user_data;
    //! The instrument-list service of the catalogue refresh.
    InstrumentListSettings instrument_list;
    //! Replaces the instrument-list fetch (tests).
    ForexSymbolFetcher catalog_fetcher;
};

class DukascopyHistoricalDataProvider final : public HistoricalDataProvider,
                                              public ProviderLifecycle,
                                              public WindowDownloadOperation,
                                              public InstrumentMasterOperations {
public:
    explicit DukascopyHistoricalDataProvider(DukascopyProviderOptions options = {});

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

    //! Without force, no request: counted as a success.
    DukascopyCatalogSnapshot refresh_catalog(bool force = true);
    //! {"records", "record_count", "metadata"} of `refresh_catalog`.
    [[nodiscard]] core::Json refresh_instrument_master(bool force) override;
    [[nodiscard]] storage::MetadataMap instrument_master_status() const override;

    [[nodiscard]] std::vector<ProviderSymbolSearchResult> search_symbols(
        const ProviderSymbolSearchRequest& request) override;
    [[nodiscard]] ProviderSymbolResolution resolve_symbol(const instruments::CanonicalSymbol& symbol) override;
    //! One window over the whole request.
    [[nodiscard]] HistoricalDataPlan plan_historical_data(const storage::HistoricalDataRequest& request) override;
    [[nodiscard]] HistoricalDataResult download_historical_data_window(const HistoricalDataPlan& plan,
                                                                       const HistoricalDataPlanWindow& window,
                                                                       const ProviderProgressCallback& progress,
                                                                       const ProviderCancellationToken& token) override;
    //! The first-generation download into the repository's folder (default folder without one).
    data_providers::DownloadProviderResult download_history(const data_providers::DownloadProviderRequest& request,
                                                            const data_providers::ProgressCallback& progress = {},
                                                            const core::CancellationToken* token = nullptr);

    //! The Dukascopy code of a symbol. Throws ProviderFailure<core::ValueError>
    //! with category "symbol_unavailable" when Dukascopy does not offer it.
    [[nodiscard]] std::string translate_symbol(std::string_view symbol) const;
    //! Throws as `translate_symbol`.
    [[nodiscard]] ProviderSymbol provider_symbol(const instruments::CanonicalSymbol& symbol) const;

    //! A copy: downloads on other threads go on adding to the statistics.
    [[nodiscard]] DukascopyExecutionStats statistics() const;
    [[nodiscard]] DukascopyForexCatalog& catalog() noexcept { return *catalog_; }
    [[nodiscard]] std::shared_ptr<const instruments::SymbolRegistry> symbol_registry() const {
        return registry_.load();
    }

private:
    [[nodiscard]] std::shared_ptr<const instruments::SymbolRegistry> registry_from_catalog() const;
    [[nodiscard]] std::unique_ptr<DukascopyWindowManager> manager_for(const storage::HistoricalDataRequest& request);
    [[nodiscard]] storage::UniversalDataset dataset_from_tables(const std::vector<core::CandleSeries>& tables,
                                                                const storage::HistoricalDataRequest& request,
                                                                const std::string& code) const;
    //! Adds the window to the statistics and returns them as they are then.
    DukascopyExecutionStats record_window(DukascopyWindowManager& manager,
                                          const data_providers::ProviderOutputPaths& paths, double seconds);
    void set_state(ProviderLifecycleStateValue state);

    DukascopyProviderOptions options_;
    DukascopyManagerFactory factory_;
    ProviderDescriptor descriptor_;
    ProviderCredentialSpec credential_spec_;
    std::shared_ptr<DukascopyForexCatalog> catalog_;
    core::SharedSnapshot<const instruments::SymbolRegistry> registry_;
    //! Guards `state_` and `stats_`.
    mutable std::mutex stats_mutex_;
    ProviderLifecycleStateValue state_ = ProviderLifecycleState::DISCONNECTED;
    DukascopyExecutionStats stats_;
    mutable std::mutex entries_mutex_;
    std::vector<core::Json> refresh_entries_;
};

//! Makes a provider with `options`, registers it in `registry` and returns it.
std::shared_ptr<DukascopyHistoricalDataProvider> register_dukascopy_provider(ProviderRegistry& registry,
                                                                             DukascopyProviderOptions options = {});

//! The module's own registry, made with one registered provider on first use.
[[nodiscard]] ProviderRegistry& default_dukascopy_provider_registry();

}  // namespace tav::providers::dukascopy
