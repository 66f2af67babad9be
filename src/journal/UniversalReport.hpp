// journal/UniversalReport.hpp
//
// The universal report: one immutable, self-describing snapshot of the
// simulated account for export. A `ReportScope` says which history rows the
// report holds; `build_universal_report` selects and orders them, takes every
// figure from the account analytics (AccountAnalytics.hpp), splits segments by
// account currency when the rows mix currencies, merges the data-quality
// notes and derives the report id. Nothing is stored: the workspace builds a
// fresh dataset for each export request.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/UtcTime.hpp"
#include "journal/AccountAnalytics.hpp"
#include "storage/TimeValue.hpp"
#include "trading/history/UniversalHistoryProjection.hpp"
#include "trading/orders/PendingOrderActionProjection.hpp"
#include "trading/orders/PositionActionProjection.hpp"

namespace tav::journal {

inline constexpr int REPORT_SCHEMA_VERSION = 1;
//! The shell's application version ("1.0.1" in this release); the report
//! falls back to it when the caller passes an empty version.
inline constexpr std::string_view REPORT_DEFAULT_APPLICATION_VERSION = "1.0.1";

//! The selection of one report.
struct ReportScope {
    //! Written into every export; selects nothing by itself.
    std::string name = "all_history";
    //! History record ids to keep; absent keeps every row, an empty list none.
    std::optional<std::vector<std::string>> record_ids;
    std::optional<core::UtcTime> date_from;  //!< inclusive, on the event time
    std::optional<core::UtcTime> date_to;    //!< inclusive, on the event time
    //! Rows whose trade id or parent trade id is listed; empty means no such filter.
    std::vector<std::string> session_trade_ids;
    //! The user's visible filter settings, for audit only.
    std::vector<std::pair<std::string, std::string>> filters;
    //! Label of the ordering, for audit only.
    std::pair<std::string, std::string> sort{"event_at", "ascending"};
    //! With `record_ids`, rows come back in the order of that list.
    bool preserve_record_order = false;

    bool operator==(const ReportScope&) const = default;
};

//! The immutable content of one report.
struct UniversalReportDataset {
    std::string report_id;
    int schema_version = REPORT_SCHEMA_VERSION;
    core::UtcTime generated_at{};
    //! Kept in the offset in which it was given.
    std::optional<storage::OffsetDateTime> replay_context_time;
    std::string application_version;
    std::optional<std::string> account_currency;
    std::vector<std::string> market_context;
    ReportScope scope;
    AccountAnalyticsSnapshot account_snapshot;
    PerformanceSummary performance_summary;
    std::vector<PerformanceSegment> performance_segments;
    std::vector<trading::UniversalHistoryProjection> history_records;
    std::vector<trading::PositionActionProjection> open_position_records;
    std::vector<trading::PendingOrderActionProjection> pending_order_records;
    std::vector<std::string> data_quality;
};

//! The seven segment dimensions in display order.
[[nodiscard]] std::vector<std::string> default_segment_dimensions();

//! The builder's arguments; set the members by name.
struct UniversalReportRequest {
    std::vector<trading::UniversalHistoryProjection> history_records;
    AccountAnalyticsSnapshot account_snapshot;
    std::vector<trading::PositionActionProjection> open_position_records;
    std::vector<trading::PendingOrderActionProjection> pending_order_records;
    //! Absent: a default scope.
    std::optional<ReportScope> scope;
    //! Nothing: the current UTC time. Must carry a zone (a UTC instant or an
    //! offset date-time); it is converted to UTC.
    storage::TimeValue generated_at;
    //! Nothing: absent. Must carry a zone; keeps its offset.
    storage::TimeValue replay_context_time;
    //! Empty: REPORT_DEFAULT_APPLICATION_VERSION.
    std::string application_version = std::string(REPORT_DEFAULT_APPLICATION_VERSION);
    //! Absent: default_segment_dimensions().
    std::optional<std::vector<std::string>> segment_dimensions;
};

//! Builds the dataset. core::ValueError "generated_at must be timezone-aware"
//! (or "replay_context_time ...") for a naive time or a value that is not a
//! time; the analytics' errors pass through unchanged.
[[nodiscard]] UniversalReportDataset build_universal_report(const UniversalReportRequest& request);
//! The same, taking the request's rows over: they are selected and ordered in
//! place instead of copied.
[[nodiscard]] UniversalReportDataset build_universal_report(UniversalReportRequest&& request);

//! The selected rows of `scope` in report order (unique ids, date and
//! session filters, record ids, then order).
[[nodiscard]] std::vector<trading::UniversalHistoryProjection> select_report_rows(
    const std::vector<trading::UniversalHistoryProjection>& rows, const ReportScope& scope);

//! "OVT-" + YYYYMMDDTHHMMSSZ + "-" + the first 12 hex digits of the SHA-256 of
//! the ISO generation time followed by "|" and each row's record id.
[[nodiscard]] std::string universal_report_id(core::UtcTime generated_at,
                                              const std::vector<trading::UniversalHistoryProjection>& rows);

}  // namespace tav::journal
