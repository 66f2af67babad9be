// providers/indian_market_provider/IndianCandleWindows.hpp
//
// Indian time and the cutting of a historical request into download windows
// that respect a broker's limits (longest window, most bars per request).
// Neighbouring windows share their boundary instant: both ends of a window
// are requested, and a candle on a shared boundary arrives twice and is
// removed as a duplicate when the windows are merged.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/UtcTime.hpp"
#include "providers/provider_sdk/HistoricalDataPlan.hpp"
#include "providers/provider_sdk/ProviderDescriptor.hpp"
#include "storage/HistoricalDataRequest.hpp"
#include "storage/RecordTimestamp.hpp"

namespace tav::providers::indian {

//! The instant of a time; one without a zone is Kolkata wall-clock time.
[[nodiscard]] core::UtcTime indian_market_datetime(storage::RecordTimestamp value);
//! The Kolkata wall-clock reading of an instant.
[[nodiscard]] core::LocalTime indian_wall_clock(core::UtcTime instant);

//! The bar length of a timeframe the broker serves (its Kite interval: minute,
//! 5, 15, 30 and 60 minutes, a day). Throws zerodha::ZerodhaUnsupportedTimeframeError.
[[nodiscard]] std::int64_t indian_timeframe_seconds(std::string_view timeframe);

//! The windows of a request in time order, each at most the descriptor's
//! `max_window_days` (30 when absent or zero) and, with `max_records_per_request`
//! and `market_session_ratio`, at most that many bars of trading time; always
//! a whole number of bars, at least one. Throws core::ValueError for an end
//! before the start and zerodha::ZerodhaUnsupportedTimeframeError for a tick
//! request or an unsupported timeframe.
[[nodiscard]] std::vector<HistoricalDataPlanWindow> indian_historical_windows(
    const storage::HistoricalDataRequest& request, const ProviderDescriptor& descriptor);

}  // namespace tav::providers::indian
