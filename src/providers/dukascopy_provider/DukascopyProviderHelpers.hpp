// providers/dukascopy_provider/DukascopyProviderHelpers.hpp
//
// The small pieces of the Dukascopy provider that stand on their own: the
// request of one plan window, joining the candle tables of a job, file sizes,
// the progress adapter from the data source manager's records to provider
// events, and the translation of a job's failures into the kinds the provider
// runtime retries, cools down or files.
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/CandleSeries.hpp"
#include "providers/dukascopy_downloader/DownloadRecords.hpp"
#include "providers/provider_sdk/HistoricalDataPlan.hpp"
#include "providers/provider_sdk/HistoricalDataResult.hpp"

namespace tav::providers::dukascopy {

//! `request` over the window's start and end, its options with `window_id` added.
[[nodiscard]] storage::HistoricalDataRequest request_for_window(const storage::HistoricalDataRequest& request,
                                                                const HistoricalDataPlanWindow& window);

//! The rows of the non-empty tables in order, a row equal in every column to
//! an earlier one dropped; nothing when no table has a row.
[[nodiscard]] std::optional<core::CandleSeries> concat_non_empty(const std::vector<core::CandleSeries>& tables);

//! The file's size in bytes; 0 without a path or when it cannot be read.
[[nodiscard]] std::int64_t path_size(const std::optional<std::filesystem::path>& path) noexcept;

//! Turns each record of a job into a ProviderProgressEvent for `callback`;
//! empty without a callback. A running download reports at most
//! (total - 1) / total of its requests.
[[nodiscard]] ProgressCallback adapt_dukascopy_progress(const ProviderProgressCallback& callback);

//! The failure a job's failure becomes, first match: a cancellation stays one
//! (ProviderRuntimeCancelled); HTTP 429 is ProviderRateLimitExceeded "Dukascopy
//! rate limit reached." with the numeric Retry-After; 408, 500, 502, 503, 504
//! a connection failure "Dukascopy service unavailable: HTTP {code}" carrying
//! the status; a time-out "Dukascopy request timed out: {text}"; a connection
//! failure "Dukascopy connection failed: {text}"; an invalid value keeps its
//! text; anything else is ProviderRuntimeError "Dukascopy provider execution
//! failed: {text}". The original failure is nested as the cause where the
//! kind allows it.
[[noreturn]] void rethrow_dukascopy_failure(const std::exception_ptr& failure);

}  // namespace tav::providers::dukascopy
