// journal/UniversalReportExport.hpp
//
// Files of a universal report: six CSV tables, one JSON document, one
// printable HTML page and a report package folder holding all of them. Every
// file starts with the same audit columns, so any one file identifies the
// report it came from. Every text is built completely before its write
// starts; every write is atomic and refuses to replace an existing target
// unless the caller says so.
//
// Cell forms: number (plain positional digits as held, never an exponent;
// floating-point values through their shortest round-trip text), timestamp
// (ISO 8601 in the value's own offset, six fraction digits only when
// non-zero) and text (flags "True"/"False"; in CSV only, a text beginning
// with "=", "+", "-", "@", a tab or a carriage return gets a "'" in front, so
// spreadsheet programs never read it as a formula).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/Decimal.hpp"
#include "core/Errors.hpp"
#include "core/Json.hpp"
#include "core/UtcTime.hpp"
#include "journal/UniversalReport.hpp"
#include "storage/TimeValue.hpp"

namespace tav::journal {

//! A kind outside those an export supports; the message is the kind.
class UnsupportedReportFormat : public core::ValueError {
public:
    using core::ValueError::ValueError;
};

//! The export target exists and overwriting was not asked for; the message is
//! the target path.
class ReportExistsError : public core::OsError {
public:
    using core::OsError::OsError;
};

//! One cell's raw value. A `LocalTime` is a naive timestamp, which no export
//! accepts.
using ReportValue = std::variant<std::monostate, std::string, bool, std::int64_t, core::Decimal, double,
                                 core::UtcTime, storage::OffsetDateTime, core::LocalTime>;

//! One table row: column name to raw value, in column order.
class ReportRow {
public:
    void set(std::string column, ReportValue value);
    //! The value of `column`, or null when the row lacks it.
    [[nodiscard]] const ReportValue* find(std::string_view column) const noexcept;
    [[nodiscard]] const std::vector<std::pair<std::string, ReportValue>>& cells() const noexcept { return cells_; }

private:
    std::vector<std::pair<std::string, ReportValue>> cells_;
};

using ReportColumns = std::vector<std::string_view>;
using NumericColumns = std::set<std::string_view, std::less<>>;

inline constexpr std::string_view NOTE_SEPARATOR = " | ";

inline constexpr std::array<std::string_view, 9> AUDIT_COLUMNS = {
    "schema_version", "report_id",     "generated_at", "replay_context_time", "application_version",
    "export_scope",   "export_filters", "sort_order",   "record_count"};

//! The full column lists, audit columns first.
[[nodiscard]] const ReportColumns& history_columns();
[[nodiscard]] const ReportColumns& account_columns();
[[nodiscard]] const ReportColumns& performance_columns();
[[nodiscard]] const ReportColumns& segment_columns();
[[nodiscard]] const ReportColumns& open_position_columns();
[[nodiscard]] const ReportColumns& pending_order_columns();

//! The number columns of each table (HISTORY_NUMERIC for the history).
[[nodiscard]] const NumericColumns& history_numeric();
[[nodiscard]] const NumericColumns& account_numeric();
[[nodiscard]] const NumericColumns& performance_numeric();
[[nodiscard]] const NumericColumns& segment_numeric();
[[nodiscard]] const NumericColumns& open_position_numeric();
[[nodiscard]] const NumericColumns& pending_order_numeric();

inline constexpr std::string_view WIN_RATE_DEFINITION =
    "Winning completed trades divided by winning plus losing completed trades; break-even excluded.";
inline constexpr std::string_view PROFIT_FACTOR_DEFINITION =
    "Gross profit divided by absolute gross loss; unavailable with no losing trades.";
inline constexpr std::string_view PARTIAL_CLOSE_TREATMENT =
    "Counted as activity; its money counts in its trade's P/L and in the totals.";
inline constexpr std::string_view PENDING_EVENT_TREATMENT = "Operational counts only; excluded from P/L.";

// ---- figures ----
//
// Money leaves the report to the account currency's minor unit, the same in
// CSV, JSON and on the printable page: the cent, ties away from zero, as the
// account shows it (a sum of nothing is 0.00, never a bare 0). A price
// carries at least its instrument's fraction digits (1.09320, as the chart
// and the History tab show it). Ratios (win rate, profit factor, margin
// level) keep every digit they have; the cell forms below never round.

//! `value` to the cent; absent stays absent.
[[nodiscard]] std::optional<core::Decimal> report_money(const std::optional<core::Decimal>& value);
//! `value` with at least `precision` fraction digits (trailing zeros added,
//! no digit dropped); absent stays absent.
[[nodiscard]] std::optional<core::Decimal> report_price(const std::optional<core::Decimal>& value, int precision);

// ---- cell forms ----

//! Number form; "" when absent. ValueError "Unsupported numeric value: <literal>"
//! for a value that is not a number, "NaN and Infinity are not exportable".
[[nodiscard]] std::string decimal_text(const ReportValue& value);
//! Timestamp form; "" when absent. ValueError "Report timestamps must be
//! timezone-aware" for a naive time, "Unsupported timestamp: <literal>" for
//! anything that is not a time.
[[nodiscard]] std::string iso_text(const ReportValue& value);
//! Text form with the formula guard.
[[nodiscard]] std::string csv_safe_text(const ReportValue& value);
//! The scope's filters as compact JSON: keys sorted, no blanks, UTF-8 as is,
//! a repeated key keeping its last value; "{}" without filters.
[[nodiscard]] std::string filters_json_text(const std::vector<std::pair<std::string, std::string>>& filters);

// ---- tables ----

[[nodiscard]] std::string serialize_csv(const ReportColumns& columns, const std::vector<ReportRow>& rows,
                                        const NumericColumns& numeric);

[[nodiscard]] std::vector<ReportRow> history_rows(const UniversalReportDataset& dataset);
[[nodiscard]] std::vector<ReportRow> account_rows(const UniversalReportDataset& dataset);
[[nodiscard]] std::vector<ReportRow> performance_rows(const UniversalReportDataset& dataset);
[[nodiscard]] std::vector<ReportRow> segment_rows(const UniversalReportDataset& dataset);
[[nodiscard]] std::vector<ReportRow> open_position_rows(const UniversalReportDataset& dataset);
[[nodiscard]] std::vector<ReportRow> pending_order_rows(const UniversalReportDataset& dataset);

//! The CSV text of one table kind ("history", "account", "performance",
//! "segments", "open_positions", "pending_orders"); UnsupportedReportFormat
//! for any other kind.
[[nodiscard]] std::string report_csv_text(const UniversalReportDataset& dataset, std::string_view kind);

//! The report JSON document (top-level keys as the JSON export writes them).
[[nodiscard]] core::Json report_json_document(const UniversalReportDataset& dataset);
//! The JSON export's text: 2-space indent, sorted keys, UTF-8, final LF.
[[nodiscard]] std::string report_json_text(const UniversalReportDataset& dataset);
//! The printable page; no line feed at its end.
[[nodiscard]] std::string printable_html(const UniversalReportDataset& dataset);
//! `text` with & < > " ' escaped for HTML.
[[nodiscard]] std::string html_escape(std::string_view text);

// ---- names and writes ----

//! "Orvanta_" + the kind's label + "_" + YYYYMMDD_HHMMSS + suffix, sanitised.
[[nodiscard]] std::string default_export_name(std::string_view kind, core::UtcTime generated_at,
                                              std::string_view suffix = ".csv");
//! A file name safe on every desktop system.
[[nodiscard]] std::string sanitize_filename(std::string_view text, std::string_view fallback = "Orvanta_Report",
                                            std::size_t max_length = 120);

//! Writes `text` through a hidden temporary file beside the target, synced,
//! then renames it over the target. ReportExistsError when the target exists
//! (checked before and again after the temporary file is written) and
//! `overwrite` is false; the temporary file never outlives the call.
std::filesystem::path atomic_write_text(const std::filesystem::path& target, std::string_view text,
                                        bool overwrite = false);

std::filesystem::path export_csv(const UniversalReportDataset& dataset, std::string_view kind,
                                 const std::filesystem::path& target, bool overwrite = false);
std::filesystem::path export_json(const UniversalReportDataset& dataset, const std::filesystem::path& target,
                                  bool overwrite = false);
std::filesystem::path export_html(const UniversalReportDataset& dataset, const std::filesystem::path& target,
                                  bool overwrite = false);
//! A folder with metadata.json, the six tables and printable_report.html,
//! built in a hidden staging folder and swapped in; on failure the previous
//! folder stays under the target name.
std::filesystem::path export_report_package(const UniversalReportDataset& dataset,
                                            const std::filesystem::path& target, bool overwrite = false);

namespace detail {
//! Called by atomic_write_text after the temporary file is written and
//! before the second existence check; for tests of that window only.
void set_atomic_write_probe(std::function<void(const std::filesystem::path& target)> probe);
}  // namespace detail

}  // namespace tav::journal
