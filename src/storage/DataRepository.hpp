// storage/DataRepository.hpp
//
// The system's view of its local market-data library: the candle files of
// Data/Candle and the tick files of Data/Tick, listed as logical datasets with
// the metadata file each one has under Config/metadata; the user's managed
// symbols in Config/symbols.json; deletion and verification of a symbol's
// files; and the publication of downloaded candles into one canonical candle
// file per symbol, timeframe and provider.
//
// Nothing is cached: every listing walks the folders and reads the metadata
// again, and every operation validates the workspace first. Listings of a
// workspace that cannot even be read are empty; one that can be read but not
// written (a full disk) is listed as it stands. Everything that writes raises
// StorageUnavailableError with the validation's message.
//
// Threads: the Data folder and its status are read by workers while the GUI
// thread reloads them, so both sit behind one lock and are handed out as
// copies. Listings, symbols and metadata writes take no other lock (metadata
// files are replaced atomically). Publications run on worker threads and are
// serialised per destination file by a process-wide table of re-entrant locks;
// different destinations never wait for each other.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/Cancellation.hpp"
#include "core/DamagedFiles.hpp"
#include "core/FileWriter.hpp"
#include "core/Json.hpp"
#include "core/UtcTime.hpp"
#include "storage/CoverageSegments.hpp"
#include "storage/HistoricalDataRequest.hpp"
#include "storage/MarketDatasetInfo.hpp"
#include "storage/RecordTimestamp.hpp"
#include "storage/StorageSettings.hpp"
#include "storage/StorageUnavailableError.hpp"
#include "storage/SymbolDataInfo.hpp"
#include "storage/UniversalDataset.hpp"

namespace tav::storage {

//! The dictionary form (version 2) of a dataset's replay instrument context,
//! built from the dataset with its file path as dataset id. The instruments
//! layer owns the context, so the composition root hands its builder in.
using ReplayContextFormBuilder =
    std::function<core::Json(const UniversalDataset& dataset, const std::string& dataset_id)>;

inline constexpr std::string_view PUBLICATION_CANCELLED_MESSAGE = "Historical dataset publication was cancelled.";
inline constexpr std::array<std::string_view, 6> CANDLE_FILE_COLUMNS{"time", "open", "high", "low", "close", "volume"};

//! The merge key of a dataset record: market, exchange, symbol, provider, type,
//! timeframe and the path's extension, each normalised.
using DatasetIdentity =
    std::tuple<std::string, std::string, std::string, std::string, std::string, std::string, std::string>;

//! One line of a canonical candle file: the texts as written, and the instant
//! the time text stands for (a time without zone counts as UTC for ordering).
struct CandleFileRow {
    std::string time;
    RecordTimestamp timestamp = RecordTimestamp::aware(core::UtcTime{});
    std::string open;
    std::string high;
    std::string low;
    std::string close;
    std::optional<std::string> volume;

    bool operator==(const CandleFileRow&) const = default;
};

class DataRepository {
public:
    //! Over the given settings (the running program's when none), then
    //! validates and creates the workspace tree and removes the working files
    //! of the library's writes a killed process left (remove_stale_temporaries).
    explicit DataRepository(std::optional<StorageSettings> storage_settings = std::nullopt,
                            ReplayContextFormBuilder context_form_builder = {});

    // --- Storage -----------------------------------------------------------
    //! Re-reads the Data folder, recreates the tree, validates, stores and returns the status.
    StorageValidationResult reload_storage();
    //! Re-validates the fixed workspace whatever folder is given; when valid,
    //! records it in the settings file and reloads the Data folder.
    StorageValidationResult set_storage_path(const std::filesystem::path& storage_path);
    //! Validates with creation; StorageUnavailableError with the status message when invalid.
    StorageValidationResult ensure_storage_available();

    [[nodiscard]] const StorageSettings& storage_settings() const noexcept { return storage_settings_; }
    [[nodiscard]] const UserDataManager& user_data_manager() const noexcept { return user_data_manager_; }
    //! The Data folder (a copy: another thread may reload it).
    [[nodiscard]] std::filesystem::path storage_path() const;
    [[nodiscard]] StorageValidationResult storage_status() const;
    [[nodiscard]] std::filesystem::path candle_folder() const;
    [[nodiscard]] std::filesystem::path tick_folder() const;
    [[nodiscard]] std::filesystem::path symbols_path() const;
    [[nodiscard]] std::filesystem::path metadata_folder() const;
    //! Config/metadata/<file name without its last extension>.metadata.json.
    [[nodiscard]] std::filesystem::path metadata_path(const std::filesystem::path& dataset_path) const;

    void set_context_form_builder(ReplayContextFormBuilder builder) { context_form_builder_ = std::move(builder); }

    // --- Symbols -----------------------------------------------------------
    //! Trimmed, upper case, without spaces, "/" and "_".
    [[nodiscard]] static std::string normalize_symbol(std::string_view symbol);
    //! The normalised, non-empty entries of symbols.json in file order. A
    //! symbols.json that cannot be read is set aside (see take_damaged_files)
    //! and the list starts empty.
    [[nodiscard]] std::vector<std::string> custom_symbols();
    //! Sorted union of the custom symbols and the symbols of every dataset file name.
    [[nodiscard]] std::vector<std::string> symbols();
    //! Adds and returns the normalised symbol; core::ValueError "Enter a symbol.",
    //! "Use 2-32 letters or numbers for the symbol." or "{SYMBOL} is already managed.".
    std::string add_symbol(std::string_view symbol);
    void remove_symbol(std::string_view symbol);
    //! The names of the files set aside as unreadable since the last call
    //! (shared by the copies of this repository), for the user to be told.
    [[nodiscard]] std::vector<std::string> take_damaged_files() { return damaged_files_->take(); }

    // --- Listing -----------------------------------------------------------
    //! The dataset files of one folder: for candles its ".csv" files; for
    //! ticks its ".vaza" files, then the ".csv" files without a ".vaza" of the
    //! same stem (the container shadows its CSV twin). A missing folder has none.
    [[nodiscard]] static std::vector<std::filesystem::path> candidate_dataset_files(
        const std::filesystem::path& folder, bool ticks);
    //! Symbol -> summary from the file names of both folders.
    [[nodiscard]] std::map<std::string, SymbolDataInfo, std::less<>> scan();
    [[nodiscard]] SymbolDataInfo symbol_info(std::string_view symbol);
    //! Every dataset of both folders merged into logical datasets, sorted.
    //! Repairs (and so creates) metadata files on the way.
    [[nodiscard]] std::vector<MarketDatasetInfo> scan_datasets();
    [[nodiscard]] std::vector<MarketDatasetInfo> downloaded_datasets() { return scan_datasets(); }
    //! Tick datasets for "Tick Replay", candle datasets for every other mode.
    [[nodiscard]] std::vector<MarketDatasetInfo> downloaded_datasets_for_replay(std::string_view replay_mode);
    //! The listed dataset whose path text equals `path`; core::FileNotFoundError
    //! "Downloaded dataset was not found: {path}" otherwise.
    [[nodiscard]] MarketDatasetInfo dataset_from_path(const std::filesystem::path& path);
    [[nodiscard]] static DatasetIdentity canonical_dataset_identity(const MarketDatasetInfo& dataset);

    // --- Metadata ----------------------------------------------------------
    //! Builds, writes (atomically) and returns the metadata object of a dataset
    //! file. The context keys are written only with a universal dataset, which
    //! then needs the context form builder (core::RuntimeError without one);
    //! COVERAGE_SEGMENTS_KEY only with segments.
    core::Json write_dataset_metadata(std::string_view dataset_type, const std::filesystem::path& path,
                                      std::string_view symbol, std::string_view timeframe,
                                      RecordTimestamp start_datetime, RecordTimestamp end_datetime,
                                      std::string_view provider, const UniversalDataset* universal_dataset = nullptr,
                                      std::optional<std::int64_t> record_count_override = std::nullopt,
                                      std::span<const CoverageSegment> coverage_segments = {});

    // --- Symbol files ------------------------------------------------------
    //! Deletes the files of Data/Candle and Data/Tick named "{symbol}_...csv" or
    //! "{symbol}_...vaza", the symbol compared literally; returns how many.
    //! Metadata files stay. A symbol that is empty or holds a path separator,
    //! a NUL or a wildcard ("*", "?", "[") is refused with core::ValueError.
    int delete_symbol(std::string_view symbol);
    //! The symbol is downloaded and one of its recorded files exists.
    bool verify_symbol(std::string_view symbol);

    // --- Candle publication --------------------------------------------------
    //! Merges an OHLC/OHLCV dataset into its candle file (the request's
    //! destination, else the canonical file of symbol, timeframe and provider),
    //! validates, stages, reads back, replaces atomically and records the
    //! metadata, with the days the file's rows hold as its coverage segments;
    //! returns the file. Anything failing after the replacement
    //! restores the previous file (or removes a new one). The token is asked
    //! between steps; a cancellation raises core::CancelledError
    //! "Historical dataset publication was cancelled.".
    std::filesystem::path publish_universal_dataset(const UniversalDataset& dataset,
                                                    const HistoricalDataRequest& request,
                                                    const core::CancellationToken* cancellation_token = nullptr);
    //! Data/Candle/SYMBOL_0001-01-01_9999-12-31_TIMEFRAME__PROVIDER_canonical.csv.
    [[nodiscard]] std::filesystem::path canonical_candle_path(std::string_view symbol, std::string_view timeframe,
                                                              std::string_view provider) const;
    //! The lock of a destination, shared by every repository of the process.
    [[nodiscard]] static std::recursive_mutex& publication_lock(const std::filesystem::path& destination);
    //! The existing file's rows with the dataset's records merged in, sorted and validated.
    [[nodiscard]] static std::vector<CandleFileRow> merged_candle_rows(const std::filesystem::path& destination,
                                                                       const UniversalDataset& dataset);
    //! The rows of a candle file; core::ValueError for a header other than
    //! time,open,high,low,close,volume or an unreadable time.
    [[nodiscard]] static std::vector<CandleFileRow> read_existing_candle_rows(const std::filesystem::path& path);
    //! The segments of rows of a timeframe in time order (CoverageSegments.hpp),
    //! by the trading day of each row's time in the dataset's `zone` (candle_trading_day).
    [[nodiscard]] static std::vector<CoverageSegment> candle_row_segments(const std::vector<CandleFileRow>& rows,
                                                                          std::string_view timeframe,
                                                                          std::string_view zone = "UTC");
    //! The segments of a candle file's rows, read by their times alone; the
    //! errors of read_existing_candle_rows.
    [[nodiscard]] static std::vector<CoverageSegment> candle_file_segments(const std::filesystem::path& path,
                                                                           std::string_view timeframe,
                                                                           std::string_view zone = "UTC");
    //! Writes the header and rows with CRLF line ends.
    static void write_candle_rows(core::FileWriter& out, const std::vector<CandleFileRow>& rows);

    //! Removes the temporary files that writes of the library cut short by a
    //! kill left behind: those of tick containers and tick CSVs in Data/Tick,
    //! of candle files (and their backups) in Data/Candle, of metadata files
    //! in Config/metadata, and of symbols.json, the catalogue and the
    //! download-resume files in Config. Only names of those writers' schemes,
    //! older than this process (core/StaleTemporaries.hpp).
    void remove_stale_temporaries() const;

private:
    [[nodiscard]] core::Json read_metadata(const std::filesystem::path& dataset_path) const;
    std::vector<MarketDatasetInfo> list_folder(const std::filesystem::path& folder, bool ticks);
    void write_symbols(const std::vector<std::string>& symbols) const;
    [[nodiscard]] std::vector<std::string> read_custom_symbols() const;

    StorageSettings storage_settings_;
    UserDataManager user_data_manager_;
    //! Guards `storage_path_`, `storage_status_` and the settings file write.
    mutable std::mutex storage_state_mutex_;
    std::filesystem::path storage_path_;
    StorageValidationResult storage_status_;
    ReplayContextFormBuilder context_form_builder_;
    std::shared_ptr<core::DamagedFileNotices> damaged_files_ = std::make_shared<core::DamagedFileNotices>();
};

}  // namespace tav::storage
