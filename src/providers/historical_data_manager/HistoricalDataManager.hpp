// providers/historical_data_manager/HistoricalDataManager.hpp
//
// The application service behind the Historical Data Manager window: the
// provider registry, the planner, the dataset catalogue and the in-memory
// histories of downloads, imports and verifications, over an optional
// market-data repository. Downloads are planned here, executed by the provider runtime on
// a worker thread and handed back to publish_download_result, which verifies,
// registers or publishes the produced file, prepares forex conversion
// coverage and finalises the provider's checkpoints. Imports run through an
// import session over the repository, with the manager's adapters and saved
// import profiles.
//
// Threads: the manager is made and read on the GUI thread while status
// updates, publications and imports run on worker threads; the histories and
// the profile registry sit behind one mutex, and readers get snapshots.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Cancellation.hpp"
#include "core/Json.hpp"
#include "instruments/FxcpNativeTrace.hpp"
#include "instruments/FxcpPreparationService.hpp"
#include "providers/historical_data_manager/HistoricalDatasetCatalog.hpp"
#include "providers/historical_download_planner/HistoricalDownloadPlanner.hpp"
#include "providers/imports/ImportAdapterRegistry.hpp"
#include "providers/imports/ImportProfile.hpp"
#include "providers/imports/ImportSession.hpp"
#include "providers/historical_data_manager/ImportHistoryStore.hpp"
#include "providers/provider_runtime/ProviderRuntime.hpp"
#include "providers/provider_sdk/ProviderRegistry.hpp"
#include "storage/DatasetCatalogue.hpp"

namespace tav::storage {
class DataRepository;
}

namespace tav::providers {

//! A plan and the serial of its history record (0 for an invalid plan, which is not recorded).
struct PlannedDownload {
    HistoricalDataPlan plan;
    std::uint64_t serial = 0;
};

//! Receives the publication's stage payloads.
using PublicationProgressCallback = std::function<void(const core::Json&)>;

using ImportSessionFactory = std::function<std::unique_ptr<imports::ImportSession>(const imports::ImportSource&)>;

//! Everything of run_import but the source; all optional.
struct ImportRun {
    std::optional<imports::ImportOptions> options;
    //! A stable digest of the source's name and paths when empty.
    std::string request_id;
    bool register_dataset = true;
    //! Used instead of a new session; the caller keeps it alive during the run.
    imports::ImportSession* session = nullptr;
    imports::ImportProgressCallback progress_callback;
    const core::CancellationToken* cancellation_token = nullptr;
};

class HistoricalDataManager {
public:
    struct Collaborators {
        HistoricalDatasetCatalog catalog;
        std::shared_ptr<ProviderRegistry> provider_registry;
        HistoricalDownloadPlanner planner;
        //! Absent: a session over the repository with the manager's registries.
        ImportSessionFactory import_session_factory;
        //! Absent: the default adapters.
        std::shared_ptr<const imports::ImportAdapterRegistry> import_adapter_registry;
        //! Absent: loaded from the store.
        std::optional<imports::ImportProfileRegistry> import_profile_registry;
        //! Absent: "import_profiles.json" in the repository's configuration folder.
        std::optional<imports::ImportProfileStore> import_profile_store;
        //! Absent: "import_history.json" in the repository's configuration
        //! folder; no repository and no store: the history lives in memory.
        std::optional<ImportHistoryStore> import_history_store;
        //! The caller keeps it alive for the manager's lifetime.
        storage::DataRepository* repository = nullptr;
        //! Absent: no conversion coverage is prepared or checked.
        std::shared_ptr<instruments::FxcpPreparationService> conversion_pack_preparer;
    };

    HistoricalDataManager() : HistoricalDataManager(Collaborators{}) {}
    explicit HistoricalDataManager(Collaborators collaborators);

    [[nodiscard]] storage::DataRepository* repository() const noexcept { return repository_; }
    [[nodiscard]] ProviderRegistry& provider_registry() noexcept { return *provider_registry_; }
    [[nodiscard]] const std::shared_ptr<instruments::FxcpPreparationService>& conversion_pack_preparer()
        const noexcept {
        return conversion_pack_preparer_;
    }

    // --- Catalogue -----------------------------------------------------------
    //! Rebuilds the catalogue from the repository's datasets (unchanged without one).
    const HistoricalDatasetCatalog& refresh_catalog_from_repository();
    //! Rebuilds it from the tick containers found below `root`.
    const HistoricalDatasetCatalog& refresh_catalog_from_path(const std::filesystem::path& root);
    const HistoricalDatasetCatalog& load_catalogue(const storage::DatasetCatalogue& catalogue);
    [[nodiscard]] const HistoricalDatasetCatalog& catalog() const noexcept { return catalog_; }
    [[nodiscard]] std::vector<HistoricalDatasetMetadata> datasets(const DatasetQuery& query = {}) const {
        return catalog_.query(query);
    }
    //! The registry's descriptors ordered by normalised id.
    [[nodiscard]] std::vector<ProviderDescriptor> providers() const { return provider_registry_->descriptors(); }
    //! Sorted, distinct: the catalogue's symbols, with the repository's managed symbols too.
    [[nodiscard]] std::vector<std::string> managed_symbols() const;

    // --- Downloads -----------------------------------------------------------
    //! core::KeyError "Provider descriptor is not registered: {provider_id}".
    [[nodiscard]] ProviderDescriptor provider_for_request(const storage::HistoricalDataRequest& request) const;
    //! Plans; a valid plan is recorded "planned" under `request_id` (a stable
    //! digest of provider, symbol and range when empty).
    PlannedDownload plan_download(const storage::HistoricalDataRequest& request,
                                  const std::optional<ProviderDescriptor>& provider = std::nullopt,
                                  const std::optional<ProviderCredentialMetadata>& credential = std::nullopt,
                                  std::string request_id = {});
    struct SymbolDownload {
        std::string symbol;
        std::string provider_id;
        storage::MarketIdValue market_id;
        storage::ExchangeIdValue exchange_id;
        storage::RecordTypeValue data_type;
        std::string timeframe;
        storage::RecordTimestamp start_datetime = storage::RecordTimestamp::aware(core::UtcTime{});
        storage::RecordTimestamp end_datetime = storage::RecordTimestamp::aware(core::UtcTime{});
        std::string provider_symbol;
        std::optional<std::filesystem::path> destination;
        storage::MetadataMap options;
        std::optional<ProviderCredentialMetadata> credential;
    };
    //! The window's download action: the request with the trimmed upper-cased symbol, planned.
    PlannedDownload plan_symbol_download(const SymbolDownload& download);
    //! Replaces the record of that serial with its new status and the metadata
    //! merged in (new keys win). An unknown serial changes nothing;
    //! core::ValueError for a status text outside the lifecycle.
    void update_download_status(std::uint64_t serial, const core::EnumOrText<DownloadLifecycleStatus>& status,
                                const storage::MetadataMap& metadata = {});
    //! Verifies and registers (ticks) or publishes (candles) a completed or
    //! partial runtime result, prepares conversion coverage, finalises the
    //! provider and records the outcome; returns the published file. Failures
    //! before the conversion step propagate; a conversion failure is recorded
    //! and the publication still succeeds.
    std::filesystem::path publish_download_result(const PlannedDownload& planned,
                                                  const ProviderRuntimeExecutionResult& runtime_result,
                                                  const core::CancellationToken* cancellation_token = nullptr,
                                                  const PublicationProgressCallback& progress_callback = {});
    //! The provider's checkpoint status of the plan; empty without a checkpoint store.
    [[nodiscard]] storage::MetadataMap download_checkpoint_status(const HistoricalDataPlan& plan) const;
    //! A snapshot of the download history.
    [[nodiscard]] std::vector<DownloadRequestRecord> download_history() const;

    // --- Imports -------------------------------------------------------------
    //! A snapshot of the saved import profiles.
    [[nodiscard]] std::shared_ptr<const imports::ImportProfileRegistry> import_profile_registry() const;
    [[nodiscard]] const std::optional<imports::ImportProfileStore>& import_profile_store() const noexcept {
        return import_profile_store_;
    }
    //! Registers the profile (its validation failures propagate) and saves
    //! every profile when there is a store.
    void save_import_profile(const imports::ImportProfile& profile);
    //! core::ValueError "A repository is required to create ImportSession
    //! instances." from the default factory without a repository.
    [[nodiscard]] std::unique_ptr<imports::ImportSession> create_import_session(
        const imports::ImportSource& source) const;
    //! Runs the import, prepares conversion coverage for a successful one and
    //! records every run that returned a result; returns that result.
    imports::ImportResult run_import(const imports::ImportSource& source, const ImportRun& run = {});
    imports::ImportResult run_import_path(const std::filesystem::path& path, const ImportRun& run = {});
    //! A snapshot of the import history, oldest first: the runs of this and
    //! earlier starts of the application.
    [[nodiscard]] std::vector<ImportRequestRecord> import_history() const;
    //! Records a source that was refused before any import could start (no
    //! supported file, an unsafe archive, an unreadable file...): a failed
    //! run whose only error is `reason`, of that import error category
    //! ("validation_failed" when empty); returns the record.
    ImportRequestRecord record_refused_import(const imports::ImportSource& source,
                                              const imports::ImportOptions& options, const std::string& reason,
                                              const std::string& category = {});

    // --- Forex conversion coverage -------------------------------------------
    //! A forex instrument: market "forex" (trimmed, any case) and a symbol of
    //! exactly six letters once "/" and "_" are removed.
    [[nodiscard]] static bool is_forex_identity(std::string_view symbol, std::string_view market_id);
    //! Makes an earlier import or download trade-ready for the account
    //! currencies ("USD" when none are given) without importing it again;
    //! stores the readiness record under `dataset_key` when one is given.
    //! core::ValueError "Historical conversion preparation is not configured."
    //! without a preparer. Runs on the caller's thread and may download.
    instruments::FxcpPreparationResult prepare_forex_conversion_coverage(
        std::string_view symbol, storage::RecordTimestamp start_datetime, storage::RecordTimestamp end_datetime,
        std::vector<std::string> account_currencies = {"USD"}, std::string_view dataset_key = {},
        std::string_view primary_provider_id = {});
    //! The interval a catalogue entry needs conversion coverage for: its
    //! coverage bounds, for a forex tick container the file's own bounds
    //! floored to the microsecond (UTC); nothing without both bounds.
    [[nodiscard]] std::optional<TimeRange> conversion_coverage_range(const HistoricalDatasetMetadata& dataset) const;
    //! The key of an entry's readiness record: its resolved file, else its id.
    [[nodiscard]] static std::string readiness_key(const HistoricalDatasetMetadata& dataset);
    //! The conversion pairs whose stored rates leave part of a forex tick
    //! entry's range uncovered for an account in `account_currency`: what a
    //! replay of it in that currency still lacks. Empty for an entry quoted in
    //! that currency, one that is covered, and without a preparer. Reads the
    //! conversion index only: no download, no trace.
    [[nodiscard]] std::vector<std::string> missing_conversion_pairs(const HistoricalDatasetMetadata& entry,
                                                                    std::string_view account_currency) const;

    // --- Verification, repair and statistics ---------------------------------
    //! Integrity, coverage, (vaza for a container), metadata, version unless
    //! `checks` are given; core::KeyError "Unknown dataset: {id}".
    [[nodiscard]] VerificationPlan plan_verification(std::string_view dataset_id,
                                                     const std::vector<VerificationCheck>& checks = {}) const;
    //! Judges the entry against its recorded evidence (the hash check reads the
    //! whole file) and keeps the result as the dataset's latest.
    VerificationResult verify_dataset(std::string_view dataset_id, const std::vector<VerificationCheck>& checks = {});
    [[nodiscard]] std::optional<VerificationResult> latest_verification(std::string_view dataset_id) const;
    //! The kept results, one per dataset, in the order each dataset was first verified.
    [[nodiscard]] std::vector<VerificationResult> verification_history() const;
    //! Forgets every kept verification result (the library changed under them).
    void clear_verification_history();
    //! Forgets the results of datasets that are no longer in the catalogue.
    void prune_verification_history();
    //! Market-coverage and integrity issues of every entry, sorted by dataset
    //! name, type and id. Reads no dataset payload.
    [[nodiscard]] std::vector<RepairIssue> discover_repair_issues(std::string_view account_currency = "USD") const;
    //! The downloads that would fill the entry's gaps inside the requested range.
    [[nodiscard]] RepairPlan plan_repair(std::string_view dataset_id, storage::RecordTimestamp requested_start,
                                         storage::RecordTimestamp requested_end,
                                         const std::optional<ProviderDescriptor>& provider = std::nullopt) const;
    //! Removes the symbol's files through the repository and refreshes the
    //! catalogue; core::ValueError "A repository is required to delete symbol data.".
    int delete_symbol_data(std::string_view symbol);
    bool verify_symbol_data(std::string_view symbol);
    [[nodiscard]] DatasetStatistics dataset_statistics(const DatasetQuery& query = {}) const;
    //! The merged coverage of the matching entries; health MISSING when none matches.
    [[nodiscard]] DatasetCoverageSummary coverage_for(std::string_view symbol_id, std::string_view provider_id = {},
                                                      const std::optional<storage::RecordTypeValue>& data_type = {},
                                                      std::string_view timeframe = {}) const;
    //! One row per download, newest first.
    [[nodiscard]] std::vector<storage::MetadataMap> execution_history() const;
    //! Provider and dataset counts and the sizes of the histories.
    [[nodiscard]] storage::MetadataMap diagnostics() const;

private:
    //! Replaced on the GUI thread only; a worker reads it under `catalog_mutex_`,
    //! which every replacement holds.
    HistoricalDatasetCatalog catalog_;
    mutable std::mutex catalog_mutex_;
    void replace_catalog(std::vector<HistoricalDatasetMetadata> entries);
    [[nodiscard]] bool catalog_holds(std::string_view dataset_id) const;
    std::shared_ptr<ProviderRegistry> provider_registry_;
    HistoricalDownloadPlanner planner_;
    storage::DataRepository* repository_;
    std::shared_ptr<instruments::FxcpPreparationService> conversion_pack_preparer_;
    std::shared_ptr<const imports::ImportAdapterRegistry> import_adapter_registry_;
    std::optional<imports::ImportProfileStore> import_profile_store_;
    std::optional<ImportHistoryStore> import_history_store_;
    ImportSessionFactory import_session_factory_;

    void prepare_import_conversion(const ImportRun& run, imports::ImportResult& result);
    //! Appends to the import history and writes it to its store; a failed
    //! write is logged and leaves the run in memory.
    void append_import_record(ImportRequestRecord record);
    //! The forex conversion issue of a forex tick entry for one account currency, if any.
    [[nodiscard]] std::optional<RepairIssue> conversion_issue(const HistoricalDatasetMetadata& entry,
                                                              const std::string& name, const TimeRange& range,
                                                              const std::string& currency,
                                                              instruments::FxcpNativeTrace& trace) const;
    //! Nothing when the download needs no coverage; core::CancelledError when
    //! the token stops it. What its source downloads report goes to the callback.
    std::optional<instruments::FxcpPreparationResult> prepare_download_conversion(
        const HistoricalDataPlan& plan, const std::filesystem::path& published,
        const core::CancellationToken* cancellation_token, const PublicationProgressCallback& progress_callback);

    mutable std::mutex history_mutex_;
    //! Replaced whole on a save, so a session's snapshot never changes under it.
    std::shared_ptr<const imports::ImportProfileRegistry> import_profile_registry_;
    std::vector<DownloadRequestRecord> download_history_;
    std::vector<ImportRequestRecord> import_history_;
    std::map<std::string, VerificationResult, std::less<>> verification_history_;
    //! The ids of verification_history_ in the order of their first verification.
    std::vector<std::string> verification_order_;
    std::uint64_t next_serial_ = 1;
};

//! The produced tick container of a runtime result: the "ticks" (else
//! "binary") entry of the result's "paths", then of each window's, last window
//! first. core::ValueError "Tick publication path must reference an VAZA
//! dataset." for a path that is not a container; nothing when none is named.
[[nodiscard]] std::optional<std::filesystem::path> published_tick_path(const storage::MetadataMap& result_metadata);

//! The candle file a provider keeps for a candle download's symbol and
//! timeframe (PROVIDER_CANDLE_FILE_KEY at the top, else in the last window's
//! metadata); nothing when it names none.
[[nodiscard]] std::optional<std::filesystem::path> provider_candle_file(const storage::MetadataMap& result_metadata);

}  // namespace tav::providers
