// providers/market_data_library/FolderImportPlan.hpp
//
// What "Folder Import" does with a folder, and two more rules of the Imports
// tab that need no widgets:
//
// - A folder of nothing but HistData files and ZIP archives goes to the
//   engine whole, so the months of one symbol become one dataset. Any other
//   folder is imported file by file, each CSV file and ZIP archive through
//   the same road as a single import; every other file is skipped, and each
//   skipped file is named with its reason.
// - A saved profile that matched the file's header has been confirmed by the
//   user once: the import may take the one-click confirmation when nothing
//   is missing, whatever the detection's own confidence.
// - An import whose records fall inside the range of a dataset already in the
//   library replaces that dataset's records there: the user is asked first.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "providers/historical_data_manager/HistoricalDatasetRecords.hpp"
#include "providers/imports/ImportPreflight.hpp"
#include "providers/imports/ImportRecords.hpp"

namespace tav::providers {

struct SkippedImportFile {
    std::filesystem::path path;
    std::string reason;
};

struct FolderImportPlan {
    //! Sources to import one after another: the folder itself, or its files.
    std::vector<std::filesystem::path> sources;
    std::vector<SkippedImportFile> skipped;
    //! True when the folder itself is the one source.
    bool whole_folder = false;
};

inline constexpr const char* SKIPPED_FILE_REASON = "not a CSV file or ZIP archive";
inline constexpr const char* FOLDER_IMPORT_TITLE = "Folder Import";
inline constexpr const char* REPLACE_DATASET_TITLE = "Replace Existing Data";
inline constexpr const char* SECOND_DATASET_TITLE = "Second Dataset";

//! The plan of a folder: its files at any depth, in path order; hidden files
//! (a name starting with ".") are left alone.
[[nodiscard]] FolderImportPlan folder_import_plan(const std::filesystem::path& folder);

//! The one-click confirmation is allowed: the preflight allows it, or the
//! options name a saved profile and nothing is missing.
[[nodiscard]] bool import_fast_path(const imports::ImportPreflight& preflight,
                                    const imports::ImportOptions& options);

//! A question asked before an import, with its box's title.
struct ImportQuestionText {
    std::string title;
    std::string text;
};

//! A dataset about to enter the library: an import's or a download's.
struct IncomingDataset {
    std::string symbol;
    bool ticks = false;
    //! The candle timeframe ("M1"); not compared for ticks.
    std::string timeframe;
    std::string provider;
    std::optional<storage::RecordTimestamp> start;
    std::optional<storage::RecordTimestamp> end;
    //! How the question names it: "EURUSD.csv", "The Dukascopy download of EURUSD".
    std::string name;
    //! A download keeps what its own provider's dataset holds (it adds the
    //! missing hours), so it asks only before it becomes a second dataset.
    bool download = false;
};

//! The one question every road that would replace or duplicate a dataset asks
//! first, or nothing when `incoming` meets no dataset of the library of the
//! same symbol, data type and timeframe whose range it overlaps: of the same
//! provider, an import replaces its records where the two overlap
//! (REPLACE_DATASET_TITLE); of another provider, the library keeps one dataset
//! per provider, so the newcomer is stored as a second dataset beside it
//! (SECOND_DATASET_TITLE).
[[nodiscard]] std::optional<ImportQuestionText> incoming_dataset_question(
    const std::vector<HistoricalDatasetMetadata>& datasets, const IncomingDataset& incoming);

//! The question to ask before an import of these options and preview meets a
//! dataset of the library of the same symbol, data type and timeframe whose
//! range it overlaps: of the same provider, the import replaces its records
//! where the two overlap (REPLACE_DATASET_TITLE); of another provider, the
//! library keeps one dataset per provider, so the import is stored as a
//! second dataset beside it (SECOND_DATASET_TITLE). Nothing when it meets none.
[[nodiscard]] std::optional<ImportQuestionText> replaced_dataset_question(
    const std::vector<HistoricalDatasetMetadata>& datasets, const imports::ImportOptions& options,
    const imports::ImportPreview& preview, const std::string& source_name);

}  // namespace tav::providers
