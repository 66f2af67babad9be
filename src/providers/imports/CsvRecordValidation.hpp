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

//! No market quotes a price above this; a larger one is a broken value.
inline constexpr double MAX_IMPORT_PRICE = 1e9;
//! The largest 32-bit integer, which some exporters write where they have no volume.
inline constexpr double INT32_VOLUME_FILLER = 2147483647.0;

//! A price a row may carry: finite, not negative, at most MAX_IMPORT_PRICE.
[[nodiscard]] bool usable_price(double value) noexcept;
//! A volume cell's value: nothing for a broken one (not finite, negative), 0
//! for the 32-bit filler, else the value.
[[nodiscard]] std::optional<double> usable_volume(double value) noexcept;

//! The span of times most of a file's rows keep to, and how far beyond it a
//! row's time may lie: the 5th to the 95th percentile of the times, widened on
//! each side by that span or five years, whichever is more. A time outside is
//! a stray (a year typed wrong, a placeholder date), not a part of the data.
struct UsualTimes {
    //! The percentiles, in microseconds since the epoch (naive times read as UTC).
    std::int64_t first_us = 0;
    std::int64_t last_us = 0;
    std::int64_t margin_us = 0;

    [[nodiscard]] bool holds(std::int64_t us) const noexcept {
        return us >= first_us - margin_us && us <= last_us + margin_us;
    }
    //! "2024-01-02 to 2024-12-31".
    [[nodiscard]] std::string text() const;
};

//! The usual times of `times` (any order); nothing for fewer than ten.
[[nodiscard]] std::optional<UsualTimes> usual_times(std::vector<std::int64_t> times);
//! The usual times of the records, from at most 65,536 of them taken evenly.
[[nodiscard]] std::optional<UsualTimes> usual_record_times(const std::vector<storage::TickRecord>& records);
[[nodiscard]] std::optional<UsualTimes> usual_record_times(const std::vector<storage::OHLCRecord>& records);
//! Removes the records whose time `usual` does not hold (the others keep
//! their order) and returns how many went.
std::int64_t drop_far_times(std::vector<storage::TickRecord>& records, const UsualTimes& usual);
std::int64_t drop_far_times(std::vector<storage::OHLCRecord>& records, const UsualTimes& usual);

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

//! "rows_read", "rows_accepted", "rows_rejected" (the rows far outside the
//! usual times included), "exact_duplicates", "conflicting_duplicates" (0) and
//! "validation_result".
[[nodiscard]] core::Json validation_statistics(std::int64_t total, std::int64_t accepted, std::int64_t rejected,
                                               std::int64_t duplicates);

//! With "require_explicit_timezone" set, an intraday import whose first 10
//! present timestamps are all naive needs a configured zone (mode and name),
//! else ImportWorkflowError (timezone_required). Daily and longer timeframes
//! and an empty series pass.
void require_timezone_if_configured(const std::vector<std::optional<ImportDateTime>>& timestamps,
                                    const ImportOptions& options);

//! The configured resolution when decided; else provider time from the
//! values' own offsets; else UTC for naive times whose column is named for
//! UTC or GMT ("Gmt time"); else unknown.
[[nodiscard]] ImportTimezoneResolution timezone_resolution(
    const std::vector<std::optional<ImportDateTime>>& timestamps, const ImportTimezoneResolution& configured,
    bool column_named_utc = false);

}  // namespace tav::providers::imports
