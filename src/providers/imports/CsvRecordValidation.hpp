// providers/imports/CsvRecordValidation.hpp
//
// What an import does with the rows it accepted: de-duplication by
// timestamp, the rejected-row policy, the validation statistics, the rule
// that intraday imports of naive times need a zone, and the zone a preview
// reports.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Json.hpp"
#include "providers/imports/ImportRecords.hpp"
#include "storage/RecordTimestamp.hpp"
#include "storage/UniversalRecord.hpp"

namespace tav::providers::imports {

inline constexpr std::string_view CONFLICT_PREFIX = "Conflicting records share timestamp ";

//! Orders the records by timestamp (file order among equal ones), drops later
//! records identical to the first of their timestamp and returns how many.
//! Throws ImportWorkflowError (conflicting_duplicate) "Conflicting records
//! share timestamp {iso}." for equal timestamps with different values.
//! `conflict_prefix` replaces "Conflicting records share timestamp " for sources with their own wording.
std::int64_t deduplicate_records(std::vector<storage::TickRecord>& records,
                                 std::string_view conflict_prefix = CONFLICT_PREFIX);
std::int64_t deduplicate_records(std::vector<storage::OHLCRecord>& records,
                                 std::string_view conflict_prefix = CONFLICT_PREFIX);

//! "2024-01-02T09:30:15" for a naive time, with "+00:00" for an aware one and a fraction when present.
[[nodiscard]] std::string record_timestamp_iso(storage::RecordTimestamp timestamp);

//! Under the policy "reject" (options metadata "invalid_row_policy", trimmed, any case)
//! any rejected row throws ImportWorkflowError (validation_failed) "CSV validation
//! rejected {rejected} of {total} rows."; any other policy leaves the rows out.
void enforce_rejected_row_policy(std::int64_t rejected, std::int64_t total, const ImportOptions& options);

//! "rows_read", "rows_accepted", "rows_rejected", "exact_duplicates",
//! "conflicting_duplicates" (0) and "validation_result".
[[nodiscard]] core::Json validation_statistics(std::int64_t total, std::int64_t accepted, std::int64_t rejected,
                                               std::int64_t duplicates);

//! With "require_explicit_timezone" set, an intraday import whose first 10
//! present timestamps are all naive needs a configured zone (mode and name),
//! else ImportWorkflowError (timezone_required). Daily and longer timeframes
//! and an empty series pass.
void require_timezone_if_configured(const std::vector<std::optional<ImportDateTime>>& timestamps,
                                    const ImportOptions& options);

//! The configured resolution when decided; else provider time from the
//! values' own offsets; else unknown.
[[nodiscard]] ImportTimezoneResolution timezone_resolution(
    const std::vector<std::optional<ImportDateTime>>& timestamps, const ImportTimezoneResolution& configured);

}  // namespace tav::providers::imports
