// providers/market_data_library/ImportFlowText.hpp
//
// The Imports tab's rules without widgets: the default options of an import,
// the reuse of a saved profile, the two short questions that may complete a
// confidently detected source, the progress dialog's texts, the outcome
// boxes and the rows of the import history. Every text that came from a file,
// an adapter or a worker passes the provider sanitiser before it is shown.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Json.hpp"
#include "providers/historical_data_manager/HistoricalDatasetRecords.hpp"
#include "providers/imports/ImportPreflight.hpp"
#include "providers/imports/ImportProfile.hpp"
#include "providers/imports/ImportRecords.hpp"

namespace tav::providers {

inline constexpr std::string_view IMPORT_SYMBOL_TITLE = "Import Symbol";
inline constexpr std::string_view IMPORT_SYMBOL_PROMPT =
    "Tavrello recognized the data but could not determine its symbol.\nSymbol:";
inline constexpr std::string_view IMPORT_TIMEZONE_TITLE = "Import Timezone";
inline constexpr std::string_view IMPORT_TIMEZONE_PROMPT =
    "Tavrello recognized the data but could not determine its timezone.\nTimezone:";

//! All defaults, with an explicit time zone required and invalid rows rejected.
[[nodiscard]] imports::ImportOptions default_import_options();

//! The first saved profile whose header fingerprint equals the preview's
//! (a preview without a fingerprint matches none), whatever the detection's
//! confidence.
[[nodiscard]] std::optional<std::string> reusable_import_profile(const imports::ImportPreview& preview,
                                                                 const imports::ImportProfileRegistry& registry);

//! A confidently detected source (not flagged as needing a mapping) that
//! lacks nothing but its symbol and/or its time zone.
[[nodiscard]] bool simple_details_trusted(const imports::ImportPreview& preview,
                                          const imports::ImportPreflight& preflight);

struct SimpleImportDetails {
    imports::ImportOptions options;
    imports::ImportPreflight preflight;
};

//! Answers a question; nothing when the user cancelled it.
using ImportQuestion = std::function<std::optional<std::string>()>;

//! Asks only for the symbol and then the time zone a trusted source lacks and
//! returns the completed options with a new preflight. An untrusted source,
//! a cancelled question or a blank symbol returns the inputs unchanged (an
//! answer already given is dropped).
[[nodiscard]] SimpleImportDetails resolve_simple_import_details(const imports::ImportPreview& preview,
                                                                const imports::ImportOptions& options,
                                                                const imports::ImportPreflight& preflight,
                                                                const ImportQuestion& ask_symbol,
                                                                const ImportQuestion& ask_timezone);

//! The progress dialog's label before the first report.
[[nodiscard]] std::string import_queued_label(std::string_view source_name);

struct ImportProgressView {
    int percent = 0;
    std::string label;
};

//! The progress dialog's value and label for one report of the worker.
[[nodiscard]] ImportProgressView import_progress_view(const core::Json& payload, std::string_view source_name);

//! The dialog shown while a source is read for its preview.
inline constexpr std::string_view IMPORT_PREVIEW_TITLE = "Reading Import Source";

//! The preview dialog's value (-1 until a report gives a percentage: a busy
//! bar) and label: "Reading {source}..." and, for a source of several files,
//! "File {n} of {count}: {name}".
[[nodiscard]] ImportProgressView import_preview_progress_view(const core::Json& payload,
                                                              std::string_view source_name);

//! The status word of a result: "Completed", "Failed", "Cancelled", ...
[[nodiscard]] std::string import_status_text(const imports::ImportResult& result);
//! The rows a run stored: its statistics' "rows", else "record_count", else "0".
[[nodiscard]] std::string import_rows_text(const imports::ImportResult& result);

struct ImportOutcomeMessage {
    std::string title;
    std::string text;
    std::string informative_text;
};

inline constexpr std::string_view OPEN_REPLAY_WIZARD = "Open Replay Wizard";
inline constexpr std::string_view OPEN_HISTORICAL_DATA_MANAGER = "Open Historical Data Manager";
inline constexpr std::string_view IMPORT_ANOTHER_FILE = "Import Another File";
inline constexpr std::string_view FIX_SETTINGS = "Fix Settings";
inline constexpr std::string_view RETRY = "Retry";
inline constexpr std::string_view OPEN_DIAGNOSTICS = "Open Diagnostics";

//! "Import Completed" with the result's symbols, records and coverage.
[[nodiscard]] ImportOutcomeMessage import_success_message(const imports::ImportResult& result,
                                                          std::string_view storage_path);
//! "Import Failed" with the result's errors, one a line, or its status.
[[nodiscard]] ImportOutcomeMessage import_failure_message(const imports::ImportResult& result);
//! The failure box's actions: "Fix Settings" only for a result that needs a
//! mapping, metadata or a time zone, then "Retry" and "Open Diagnostics".
[[nodiscard]] std::vector<std::string> import_failure_actions(const imports::ImportResult& result);
//! "Import Failed" for a worker that raised `message`.
[[nodiscard]] ImportOutcomeMessage import_worker_failure_message(std::string_view message);
//! A failure text of the preview or the dialogs, sanitised.
[[nodiscard]] std::string import_failure_text(std::string_view message);

//! The import history table's columns.
inline constexpr std::array<std::string_view, 6> IMPORT_HISTORY_COLUMNS{"Request",   "Source", "Result",
                                                                        "Timestamp", "Rows",   "Diagnostics"};
inline constexpr std::string_view NO_IMPORTED_DATASETS = "No imported datasets.";

struct ImportHistoryRow {
    std::array<std::string, IMPORT_HISTORY_COLUMNS.size()> cells;
};

//! One row per record, in list order; the timestamp in `replay_zone`.
[[nodiscard]] std::vector<ImportHistoryRow> import_history_rows(const std::vector<ImportRequestRecord>& records,
                                                                std::string_view replay_zone);

}  // namespace tav::providers
