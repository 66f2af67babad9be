// providers/data_source_manager/DataSourceManager.hpp
//
// Runs Dukascopy tick-download jobs and offers a few helpers over local
// files. A job covers one symbol and one requested range: it reads what the
// tick folder already covers, plans only the missing hours the provider can
// deliver, drives the hourly datafeed and the Rezir backend through the
// per-job router, folds every tick file of the symbol into one canonical file,
// keeps a resume plan and the dataset catalogue on disk, and leaves its
// outcome in the last_* fields. It does no network work of its own and starts
// no thread: the job runs on the caller's thread and blocks until it ends.
//
// Symbols become file names and request paths, so after normalisation only
// [A-Z0-9.-]{1,32} (and not "." or "..") is accepted, before any folder or
// file is made. Two jobs on one symbol and tick folder never overlap: the
// second waits (checking its token) from its first look at the tick folder
// until the first has merged.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Cancellation.hpp"
#include "core/CandleSeries.hpp"
#include "core/Errors.hpp"
#include "core/Json.hpp"
#include "core/UtcTime.hpp"
#include "providers/data_providers/IDukascopyOrchestrator.hpp"
#include "providers/data_source_manager/CanonicalTickMerge.hpp"
#include "providers/data_source_manager/DukascopyBackend.hpp"
#include "providers/data_source_manager/DukascopyFallbackOrchestrator.hpp"
#include "providers/data_source_manager/IRezirDownloader.hpp"
#include "providers/data_source_manager/MergeTempCleanup.hpp"
#include "providers/data_source_manager/SymbolHistoryLocks.hpp"
#include "providers/data_source_manager/UnavailableRezirDownloader.hpp"
#include "providers/dukascopy_downloader/DukascopyDownloader.hpp"
#include "storage/DatasetCatalogue.hpp"
#include "storage/DownloadPlan.hpp"
#include "storage/RecordTimestamp.hpp"
#include "storage/TickStore.hpp"
#include "storage/UserDataManager.hpp"

namespace tav::storage {
class DatasetSourceCoordinator;
}

namespace tav::providers::dukascopy {

//! Data older than an existing dataset's start is never added.
class EarlierDateExtensionNotAvailable : public core::ValueError {
public:
    EarlierDateExtensionNotAvailable(core::UtcTimeNs existing_start, core::UtcTimeNs requested_start);
    core::UtcTimeNs existing_start;
    core::UtcTimeNs requested_start;
};

//! A CSV file read whole: its header row and its rows as text.
struct LocalCSVTable {
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;
};

class LocalCSVSource {
public:
    //! ValueError "Choose a CSV file first." for an empty path,
    //! core::FileNotFoundError "CSV file was not found: {path}" for a missing one.
    [[nodiscard]] LocalCSVTable load(const std::filesystem::path& path) const;
};

//! The download source "Dukascopy": the datafeed and the Rezir downloader.
class DukascopyDownloadSource {
public:
    enum class Current { LEGACY, REZIR };

    DukascopyDownloadSource(DukascopyBackend preferred_backend, std::unique_ptr<DukascopyDownloader> legacy,
                            std::unique_ptr<IRezirDownloader> rezir);

    //! LEGACY and AUTO: the datafeed; REZIR: the Rezir downloader.
    core::CandleSeries download(const std::string& symbol, const std::string& timeframe, core::UtcTimeNs start,
                                core::UtcTimeNs end, bool zoned, const ProgressCallback& progress,
                                const core::CancellationToken* cancellation);
    core::CandleSeries download_legacy(const std::string& symbol, const std::string& timeframe,
                                       core::UtcTimeNs start, core::UtcTimeNs end, bool zoned,
                                       const ProgressCallback& progress, const core::CancellationToken* cancellation);
    //! Nothing, switching nothing, when the token is already cancelled.
    std::optional<core::CandleSeries> download_rezir(const std::string& symbol, const std::string& timeframe,
                                                     core::UtcTimeNs start, core::UtcTimeNs end, bool zoned,
                                                     const ProgressCallback& progress,
                                                     const core::CancellationToken* cancellation);

    [[nodiscard]] DukascopyBackend preferred_backend() const noexcept { return preferred_; }
    [[nodiscard]] DukascopyDownloader& legacy_downloader() noexcept { return *legacy_; }
    [[nodiscard]] IRezirDownloader& rezir_downloader() noexcept { return *rezir_; }
    [[nodiscard]] Current current() const noexcept { return current_; }
    //! "LEGACY" or "REZIR": the backend of the latest call.
    [[nodiscard]] const std::string& last_backend() const noexcept { return last_backend_; }

    // The current downloader's outcome.
    [[nodiscard]] std::optional<std::filesystem::path> last_tick_path() const;
    [[nodiscard]] std::optional<std::filesystem::path> last_tick_csv_path() const;
    [[nodiscard]] std::optional<std::filesystem::path> last_candle_path() const;
    [[nodiscard]] std::optional<std::filesystem::path> last_binary_path() const;
    [[nodiscard]] std::string last_run_status() const;
    [[nodiscard]] std::filesystem::path tick_folder() const;
    [[nodiscard]] core::Json last_benchmark_summary() const;
    [[nodiscard]] std::vector<core::Json> last_provider_request_metrics() const;

private:
    DukascopyBackend preferred_;
    std::unique_ptr<DukascopyDownloader> legacy_;
    std::unique_ptr<IRezirDownloader> rezir_;
    Current current_ = Current::LEGACY;
    std::string last_backend_ = "LEGACY";
};

struct DataSourceManagerOptions {
    //! The market-data root; absent: the data path of the workspace's storage settings.
    std::optional<std::filesystem::path> data_folder;
    //! Absent or empty: OVT_DUKASCOPY_BACKEND, then the workspace's download
    //! settings, decide (see DukascopyDownloadSettings).
    std::optional<std::string> preferred_dukascopy_backend;
    //! Null: the process-wide memory.
    DukascopyBackendHealthMemory* dukascopy_health_memory = nullptr;
    //! The workspace; absent: the running program's.
    std::optional<storage::UserDataManager> user_data;
    //! Reads OVT_DUKASCOPY_BACKEND and OVT_REZIR_SERVER_URL; the process environment when absent.
    storage::EnvironmentLookup environment;
    //! The datafeed downloader's settings before its folders are set to
    //! <data folder>/Tick and /Candle (tests point it at a loopback feed).
    std::optional<DukascopyDownloaderSettings> legacy_settings;
    //! Empty: the installed Rezir factory.
    RezirDownloaderFactory rezir_factory;
    //! Null: the process-wide per-symbol locks.
    SymbolHistoryLocks* symbol_locks = nullptr;
    //! Whose exclusive commit guards the canonical file; null: the process-wide one.
    storage::DatasetSourceCoordinator* coordinator = nullptr;
};

class DataSourceManager final : public data_providers::IDukascopyOrchestrator {
public:
    static inline const std::vector<std::string> SOURCES{"Dukascopy"};

    //! Fails with "Unsupported Dukascopy backend: {value}" for an unknown
    //! preference. Removes abandoned merge temporaries of <data folder>/Tick.
    explicit DataSourceManager(DataSourceManagerOptions options = {});

    //! One entry per backend call that returned, in call order.
    std::vector<core::CandleSeries> download_missing_history(std::string_view source, std::string_view symbol,
                                                             std::string_view timeframe,
                                                             storage::RecordTimestamp start_datetime,
                                                             storage::RecordTimestamp end_datetime,
                                                             const ProgressCallback& progress_callback = {},
                                                             const core::CancellationToken* cancellation_token =
                                                                 nullptr) override;
    //! One range through the source's own download; no planning, routing or merge.
    core::CandleSeries download_history(std::string_view source, std::string_view symbol, std::string_view timeframe,
                                        storage::RecordTimestamp start_datetime,
                                        storage::RecordTimestamp end_datetime,
                                        const ProgressCallback& progress_callback = {},
                                        const core::CancellationToken* cancellation_token = nullptr);

    // --- local helpers ---
    [[nodiscard]] LocalCSVTable load_local_csv(const std::filesystem::path& path) const;
    //! ValueError "Choose at least one CSV file first." for no path; several
    //! tables are concatenated, columns united in order of first appearance.
    [[nodiscard]] LocalCSVTable load_local_csv_components(const std::vector<std::filesystem::path>& paths) const;
    const core::TickSeries& load_tick_csv(const std::filesystem::path& path);
    std::filesystem::path import_huge_tick_csv(const std::filesystem::path& path, std::string_view symbol,
                                               std::string_view source = "local_csv");
    const core::TickSeries& load_tick_range(std::string_view symbol, const storage::TimeValue& start_datetime,
                                            const storage::TimeValue& end_datetime);
    //! The candle file of the last Dukascopy job, else a new CSV in the
    //! workspace candle folder (a name already taken gets "_1", "_2", ...).
    std::filesystem::path save_history(const core::CandleSeries& df, std::string_view symbol,
                                       std::string_view timeframe, std::string_view source);

    // --- outcome of the last job (IDukascopyOrchestrator) ---
    [[nodiscard]] data_providers::ProviderOutputPaths last_download_paths() const override { return last_paths_; }
    [[nodiscard]] std::string last_download_status() const override { return last_status_; }
    [[nodiscard]] core::Json last_job_metrics() const override { return last_job_metrics_; }
    [[nodiscard]] std::optional<storage::DownloadPlan> last_download_plan() const override { return last_plan_; }
    [[nodiscard]] const std::vector<std::string>& last_download_errors() const noexcept { return last_errors_; }
    [[nodiscard]] const std::optional<storage::DatasetCatalogue>& last_dataset_catalogue() const noexcept {
        return last_catalogue_;
    }
    [[nodiscard]] const core::Json& last_routing_trace() const noexcept { return last_routing_trace_; }
    [[nodiscard]] const core::Json& last_merge_cleanup() const noexcept { return last_merge_cleanup_; }
    [[nodiscard]] const std::optional<core::Json>& last_finalization_metrics() const noexcept {
        return last_finalization_metrics_;
    }
    //! The symbol's one candle file of the job's timeframe after the job
    //! folded the candle files of hours fetched again into it; nothing when
    //! the job published no candles or the fold failed.
    [[nodiscard]] const std::optional<std::filesystem::path>& last_candle_file() const noexcept {
        return last_candle_file_;
    }

    [[nodiscard]] const std::filesystem::path& data_folder() const noexcept { return data_folder_; }
    [[nodiscard]] DukascopyDownloadSource& download_source(std::string_view name);
    [[nodiscard]] storage::TickStore& tick_store() noexcept { return *tick_store_; }
    //! The application shell puts the tick store of a loaded tick CSV here.
    void set_tick_store(std::unique_ptr<storage::TickStore> store) { tick_store_ = std::move(store); }
    [[nodiscard]] DukascopyBackendHealthMemory& dukascopy_health_memory() noexcept { return health_; }

    //! <workspace>/Config when the data folder is the workspace's, else <data folder>/Config.
    [[nodiscard]] std::filesystem::path config_folder() const;
    //! The current downloader's tick folder, else <data folder>/Tick.
    [[nodiscard]] std::filesystem::path tick_folder_for(DukascopyDownloadSource& source) const;
    //! `plan` without the hours the datafeed's calendar expects closed; the
    //! rest of each hour clipped to its range, pieces 1 ns apart joined.
    [[nodiscard]] storage::DownloadPlan provider_required_plan(DukascopyDownloadSource& source,
                                                               const std::string& symbol,
                                                               storage::DownloadPlan plan) const;

private:
    struct Job;
    void check_arguments(std::string_view source, std::string_view symbol, core::UtcTimeNs start,
                         core::UtcTimeNs end) const;
    [[nodiscard]] core::UtcTimeNs effective_planning_end(DukascopyDownloadSource& source, core::UtcTimeNs start,
                                                         core::UtcTimeNs end) const;
    [[nodiscard]] storage::DownloadPlan current_missing_plan(const Job& job, core::UtcTimeNs start,
                                                             core::UtcTimeNs end) const;
    [[nodiscard]] std::optional<core::UtcTimeNs> first_open_missing_hour(DukascopyDownloadSource& source,
                                                                         const std::string& symbol,
                                                                         const storage::DownloadPlan& plan) const;
    [[nodiscard]] long long missing_required_hours(DukascopyDownloadSource& source, const std::string& symbol,
                                                   const storage::DownloadPlan& plan) const;
    std::vector<core::CandleSeries> execute_plan(Job& job, const storage::DownloadPlan& initial_plan);
    std::vector<core::CandleSeries> admit_and_continue_rezir(Job& job, DukascopyFallbackOrchestrator& router);
    std::vector<core::CandleSeries> download_plan_with_backend(Job& job, DukascopyBackend backend,
                                                               const storage::DownloadPlan& plan);
    std::optional<core::CandleSeries> download_with_backend(Job& job, DukascopyBackend backend,
                                                            core::UtcTimeNs start, core::UtcTimeNs end);
    [[nodiscard]] CanonicalMergeResult canonicalize(const Job& job);
    //! Folds the candle files of the job's symbol and timeframe into one (CandleFileFold.hpp).
    void fold_job_candles(const Job& job, const std::filesystem::path& config,
                          const std::optional<std::filesystem::path>& tick_file);
    void store_job_metrics(Job& job, const storage::DownloadPlan& initial, const storage::DownloadPlan& final_plan);

    storage::UserDataManager user_data_;
    std::filesystem::path data_folder_;
    LocalCSVSource local_csv_source_;
    std::map<std::string, std::unique_ptr<DukascopyDownloadSource>, std::less<>> download_sources_;
    DukascopyBackendHealthMemory& health_;
    SymbolHistoryLocks& locks_;
    storage::DatasetSourceCoordinator* coordinator_;
    std::unique_ptr<storage::TickStore> tick_store_;

    data_providers::ProviderOutputPaths last_paths_;
    std::optional<storage::DatasetCatalogue> last_catalogue_;
    std::optional<storage::DownloadPlan> last_plan_;
    std::string last_status_ = "IDLE";
    core::Json last_job_metrics_ = core::Json::object();
    std::vector<std::string> last_errors_;
    std::vector<core::Json> backend_job_metrics_;
    core::Json last_routing_trace_ = core::Json::object();
    core::Json last_merge_cleanup_ = core::Json::object();
    std::optional<core::Json> last_finalization_metrics_;
    std::optional<std::filesystem::path> last_candle_file_;
};

//! The orchestrator factory the composition root installs for the
//! first-generation provider: a fresh manager per download.
[[nodiscard]] data_providers::DukascopyOrchestratorFactory data_source_manager_factory(
    std::optional<storage::UserDataManager> user_data = std::nullopt);

}  // namespace tav::providers::dukascopy
