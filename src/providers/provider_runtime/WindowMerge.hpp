// providers/provider_runtime/WindowMerge.hpp
//
// Joins the universal datasets the windows of one plan returned into one
// dataset. Windows must describe the same data (provider, symbol, market,
// exchange, data type, timeframe, schema id and "adjustment_mode"); identical
// candles repeated across window boundaries are dropped, differing ones are
// refused; ticks are never de-duplicated, since several may share one
// instant. Records come out in time order, a stable sort on their instant so
// records of equal time keep the windows' order.
//
// Two timestamps are equal when they denote the same instant and are of the
// same kind: a zone-less value never equals a zone-aware one. A candle's
// absent volume equals another absent volume (it is no number, so it is never
// compared as one).
#pragma once

#include <optional>
#include <span>
#include <utility>

#include "core/Cancellation.hpp"
#include "storage/MetadataMap.hpp"
#include "storage/RecordTimestamp.hpp"
#include "storage/UniversalDataset.hpp"

namespace tav::providers {

//! Statistics keys of a merge (also for tick datasets).
inline constexpr std::string_view CANDLES_RECEIVED_KEY = "candles_received";
inline constexpr std::string_view CANDLES_ACCEPTED_KEY = "candles_accepted";
inline constexpr std::string_view DUPLICATES_REMOVED_KEY = "duplicates_removed";
inline constexpr std::string_view WINDOW_COUNT_KEY = "window_count";
//! The dataset-metadata key whose value takes part in a window's identity.
inline constexpr std::string_view ADJUSTMENT_MODE_KEY = "adjustment_mode";

//! The merged dataset (nothing for no windows) and its statistics, which are also its
//! validation metadata. Throws ProviderRuntimeError "Historical windows returned
//! incompatible dataset identities." or "Conflicting historical candles share timestamp
//! {ISO time}.", and ProviderRuntimeCancelled "Provider runtime execution cancelled.".
[[nodiscard]] std::pair<std::optional<storage::UniversalDataset>, storage::MetadataMap> merge_universal_datasets(
    std::span<const storage::UniversalDataset> datasets, const core::CancellationToken* token = nullptr);

//! Seconds since 1970-01-01 00:00 UTC; a zone-less value counts as UTC.
[[nodiscard]] double canonical_timestamp(storage::RecordTimestamp value) noexcept;

}  // namespace tav::providers
