// replay/TickReplayHistory.hpp
//
// The completed candles a tick replay shows before its start, and their merge
// with the candles built live. History tables hold the time (bucket start,
// UTC), open, high, low, close and volume of candles that all start before
// the bucket of the replay start.
//
// Without a bounded tick context (OVTTICK and CSV replays) the history is
// built from the loaded candle source on the same UTC grid the candle
// builder uses for live candles: fixed lengths from the UTC epoch, D1 at
// 00:00 UTC, W1 from Monday, MN1 from the first of the month. A market-local
// grid would put history H1 candles of a +05:30 market on :30 and live ones
// on :00, and the last history candle would then take ticks of another grid.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/CandleSeries.hpp"
#include "core/Json.hpp"
#include "core/UtcTime.hpp"
#include "replay/TickCandle.hpp"

namespace tav::replay {

//! The default history target in candles.
inline constexpr int TICK_CONTEXT_BARS = 300;

//! "D1", "H4", "W1", "MN1": at least 120; "H1": at least 240; others the default.
[[nodiscard]] int tick_context_bar_count(std::string_view timeframe, int default_count = TICK_CONTEXT_BARS);

//! The history target of a restore: the normal target, or the saved chart
//! candle count ("replay_current_index") minus the forming candle when larger.
//! Never fails: a missing or unreadable count gives the normal target.
[[nodiscard]] int restored_tick_context_bar_count(const core::Json& state, std::string_view timeframe);

//! Start of the UTC bucket of `instant` in `timeframe` (the candle builder's
//! grid). ValueError "Unsupported candle timeframe: {code}" for an unknown timeframe.
[[nodiscard]] core::UtcTime timeframe_bucket_start(core::UtcTime instant, std::string_view timeframe);

//! Candles of `source` (rows in time order) on the UTC grid of `timeframe`
//! that start before the bucket of `start`; with `context_bars` only the last
//! tick_context_bar_count(timeframe, context_bars) of them. Volume sums the
//! source's volumes, 0.0 when the source has none.
[[nodiscard]] core::CandleSeries utc_grid_tick_history(const core::CandleSeries& source, std::string_view timeframe,
                                                       core::UtcTime start,
                                                       std::optional<int> context_bars = std::nullopt);

//! `history` followed by the live candles from `start_bucket` on; where two
//! rows share a time only the later (live) one remains, in its place.
[[nodiscard]] std::vector<core::CandleRow> merge_tick_history_with_live(const core::CandleSeries& history,
                                                                       std::span<const TickCandle> live,
                                                                       core::UtcTime start_bucket);

}  // namespace tav::replay
