// providers/historical_data_manager/DatasetEntryMapping.hpp
//
// How library datasets become catalogue entries, and the small conversions
// the manager shares. Entry ids are stable digests of provider, symbol, type,
// timeframe and path, so results kept under an id (verification history)
// stay attached to the same dataset across refreshes.
#pragma once

#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "providers/historical_data_manager/HistoricalDatasetRecords.hpp"
#include "storage/DatasetRecord.hpp"
#include "storage/MarketDatasetInfo.hpp"

namespace tav::providers {

//! prefix + "-" + the first 16 lower-case hex digits of SHA-256 of the parts joined by "|".
[[nodiscard]] std::string stable_request_id(std::string_view prefix, std::initializer_list<std::string_view> parts);
[[nodiscard]] std::string stable_request_id(std::string_view prefix, const std::vector<std::string>& parts);

//! Nothing for nothing, "" and "Never"; a date or ISO date-time otherwise
//! (zone-aware when the text has an offset, else naive); nothing when unreadable.
[[nodiscard]] std::optional<storage::RecordTimestamp> safe_to_datetime(std::string_view text);

//! "healthy" AVAILABLE, "corrupt" CORRUPT, "missing" MISSING, other text WARNING, empty UNKNOWN.
[[nodiscard]] DatasetStatus status_from_integrity(std::string_view text);
//! The record type's text, or the value trimmed and lower-cased.
[[nodiscard]] std::string normalize_data_type(const storage::RecordTypeValue& value);
[[nodiscard]] DatasetStatus normalize_status(const DatasetStatusValue& value);
[[nodiscard]] CoverageHealth normalize_coverage_health(const CoverageHealthValue& value);

//! The coverage length in days, at least 1.0; 0.0 when a bound is absent.
[[nodiscard]] double dataset_days(const HistoricalDatasetMetadata& entry);
//! The mean of the entries' numeric (or numeric-text) metadata[key]; nothing when none converts.
[[nodiscard]] std::optional<double> average_numeric_metadata(const std::vector<HistoricalDatasetMetadata>& entries,
                                                             std::string_view key);

//! The gaps between ascending segments of coverage, each from the day after one
//! segment's last day to the first day of the next (held again), at midnight;
//! zone-aware (UTC) when `aware`, else naive.
[[nodiscard]] std::vector<TimeRange> coverage_gaps(std::span<const storage::CoverageSegment> segments, bool aware);

//! The entry of one dataset of the repository's scan. A tick container on
//! disk is inspected (bounded) and its precise bounds replace the calendar
//! dates; forex bounds are canonical UTC.
[[nodiscard]] HistoricalDatasetMetadata from_repository_dataset(const storage::MarketDatasetInfo& dataset);
//! The entry of one container found by tick-folder discovery.
[[nodiscard]] HistoricalDatasetMetadata from_dataset_record(const storage::DatasetRecord& record);

}  // namespace tav::providers
