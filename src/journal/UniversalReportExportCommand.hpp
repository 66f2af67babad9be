// journal/UniversalReportExportCommand.hpp
//
// The workspace's report export command, free of any toolkit: it builds the
// scope the History tab asked for, lets the workspace build the dataset,
// asks for a target through the dialog ports, confirms a replacement, writes
// the export and reports the outcome. The workspace supplies the ports; the
// Qt dialogs live in journal/ui/ReportExportDialogs.hpp.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "journal/UniversalReport.hpp"

namespace tav::journal {

inline constexpr std::string_view REPORT_EXPORT_FOLDER_TITLE = "Export Complete Report";
inline constexpr std::string_view REPORT_EXPORT_FILE_TITLE = "Export Universal Report";
inline constexpr std::string_view REPORT_REPLACE_TITLE = "Replace Export?";
inline constexpr std::string_view REPORT_EXPORT_FAILED_LOG = "Universal report export failed";
inline constexpr std::string_view REPORT_EXPORT_FAILED_TITLE = "Report Export Failed";
inline constexpr std::string_view REPORT_EXPORT_FAILED_TEXT =
    "Report export failed.\n\nThe simulator and trading data were not changed. Try again, choose another location, "
    "or close the destination file if it is open.";
inline constexpr std::string_view REPORT_EXPORT_FAILED_STATUS = "Report export failed; trading data was not changed";
inline constexpr std::string_view REPORT_EXPORT_DONE_STATUS = "Export completed: ";

//! The History tab filter keys the scope records, in order.
inline constexpr std::array<std::string_view, 9> REPORT_FILTER_KEYS = {
    "history_type", "market", "symbol", "direction", "result", "status", "close_reason", "date_range", "search"};

struct ReportExportPorts {
    //! The dataset of the live account for `scope` (the workspace's
    //! current_universal_report).
    std::function<UniversalReportDataset(const ReportScope& scope)> current_universal_report;
    //! The History tab's current choices under REPORT_FILTER_KEYS; unset or
    //! empty when there is no terminal panel.
    std::function<std::vector<std::pair<std::string, std::string>>()> history_filters;
    //! The performance-scope selector's text ("All History", "Custom Range", ...).
    std::function<std::string()> performance_scope_text;
    //! The workspace folder's "Reports" subfolder (created when missing).
    std::filesystem::path reports_folder;
    //! A folder, or nothing when cancelled.
    std::function<std::optional<std::filesystem::path>(std::string_view title, const std::filesystem::path& start)>
        choose_folder;
    //! A file to save, or nothing when cancelled.
    std::function<std::optional<std::filesystem::path>(std::string_view title, const std::filesystem::path& proposed,
                                                       std::string_view filter)>
        choose_save_file;
    //! Yes/Cancel question with Cancel the default; true for Yes.
    std::function<bool(std::string_view title, std::string_view text)> confirm_replace;
    std::function<void(std::string_view title, std::string_view text)> show_critical;
    std::function<void(std::string_view text)> show_status;
    std::function<void(std::string_view message, std::string_view detail)> log_error;
};

//! The scope of an export request: the History filters only for
//! "filtered_history", the one scope that applies them (every other scope
//! names no filter, since none was applied to its rows); the name as
//! requested ("all_history" when empty; "performance_scope" becomes the
//! selector's text in lower case with blanks as underscores); the record ids
//! as given except for "all_history"; the visible table's order for
//! "filtered_history", else event time then record id.
[[nodiscard]] ReportScope report_export_scope(std::string_view scope, const std::vector<std::string>& record_ids,
                                              std::vector<std::pair<std::string, std::string>> filters,
                                              std::string_view performance_scope_text);

//! The save dialog's filter and the forced suffix of a single-file kind.
[[nodiscard]] std::pair<std::string_view, std::string_view> report_file_filter(std::string_view kind);

//! Runs the export; the written path, or nothing when cancelled or failed
//! (a failure is logged, shown and announced through the ports).
std::optional<std::filesystem::path> export_universal_report(const ReportExportPorts& ports, std::string_view kind,
                                                             std::string_view scope,
                                                             const std::vector<std::string>& record_ids);

}  // namespace tav::journal
