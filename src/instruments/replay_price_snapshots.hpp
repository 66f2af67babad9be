// instruments/replay_price_snapshots.hpp
//
// The records of a universal dataset as replay price snapshots in UTC, and
// those snapshots gathered into calendar-aware bars. This replay path needs
// nothing but the dataset and its replay instrument context.
//
// Bucket functions offered here and in ReplayTimeframeBuckets.hpp:
//   timeframe_bucket_start(instant, timeframe, context)  one bar start;
//   ReplayTimeframeBuckets(context, timeframe).bucket_start(instant)  the same
//     for many instants, resolving each month or week once;
//   aggregate_snapshots(snapshots, timeframe, context)  bars of a timeframe.
//
// Every failure is a ReplayContextError unless said otherwise.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "core/UtcTime.hpp"
#include "instruments/ReplayInstrumentContext.hpp"
#include "instruments/ReplayPriceSnapshot.hpp"
#include "instruments/ReplayTimeframeBuckets.hpp"  // IWYU pragma: export
#include "storage/TimeValue.hpp"
#include "storage/UniversalDataset.hpp"

namespace tav::instruments {

//! All snapshots of the dataset in record order, priced by the context's mode:
//! "bid_ask_tick" needs "bid" and "ask" (last: their mean), "trade_tick" takes
//! the first of "last", "price", "trade_price", "ohlcv_bar" needs "open",
//! "high", "low" and "close" (last: the close); volume is optional. A snapshot
//! is in session when the first replay-event segment of its own local trading
//! date holds it (start included, end excluded), labelled by that segment.
//! Throws "Dataset mixes offset-aware and offset-naive timestamps.", "Dataset
//! records are not chronologically ordered.", "Replay record is missing
//! required {name} data.", and, under the "reject" out-of-session policy,
//! "Replay record {ISO time} is outside the declared {calendar id} session.";
//! a record value that is neither a number nor numeric text is a core::ValueError.
[[nodiscard]] std::vector<ReplayPriceSnapshot> snapshots_from_dataset(const storage::UniversalDataset& dataset,
                                                                      const ReplayInstrumentContext& context);

//! The values as UTC instants through `canonical_timestamp`. Throws "Timestamp
//! sequence mixes offset-aware and offset-naive values." for a mix of
//! date-times with and without a zone, else as `canonical_timestamp`.
[[nodiscard]] std::vector<core::UtcTime> canonicalize_datetime_values(std::span<const storage::TimeValue> values,
                                                                      const ReplayInstrumentContext& context);

//! The UTC start of the bar of `timeframe` holding the time (see ReplayTimeframeBuckets).
[[nodiscard]] core::UtcTime timeframe_bucket_start(core::UtcTime timestamp, std::string_view timeframe,
                                                   const ReplayInstrumentContext& context);
//! The time is made canonical first.
[[nodiscard]] core::UtcTime timeframe_bucket_start(const storage::TimeValue& timestamp, std::string_view timeframe,
                                                   const ReplayInstrumentContext& context);

//! Bars of `timeframe`: a snapshot whose bar start differs from the current
//! bar's opens a new "ohlcv_bar" snapshot stamped with the bar start; otherwise
//! the bar keeps its open, takes the higher high, the lower low and the new
//! close (and last), sums volume while both are present (none from then on),
//! is out of session when either is, and is labelled "mixed" once labels
//! differ. A snapshot lacking any of open, high, low and close counts as
//! `last` for all four. Throws "Replay snapshot has no price that can be
//! bar-aggregated." when `last` is missing too, and the timeframe errors.
[[nodiscard]] std::vector<ReplayPriceSnapshot> aggregate_snapshots(std::span<const ReplayPriceSnapshot> snapshots,
                                                                   std::string_view timeframe,
                                                                   const ReplayInstrumentContext& context);

}  // namespace tav::instruments
