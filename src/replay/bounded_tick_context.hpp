// replay/bounded_tick_context.hpp
//
// The pre-start history of a tick replay over a VAZA container, for one
// timeframe at a time, without loading the file: the first tick at or after
// the start is found through the chunk index, then chunks are read backwards
// from that tick's chunk and only the ticks before the start tick's bucket are
// folded into a bucket map, until it holds one bucket more than wanted (only
// the oldest can be cut by a chunk edge) or the file begins.
//
// Two aggregations serve the fold. The vector path works straight on the raw
// record arrays and is taken whenever a fragment is time-ordered and wholly
// finite; the reference path (sort, drop missing prices, bucket) is the
// authority and serves every other fragment and the timeframes M1, M30 and
// MN1. Both sum a bucket's volumes tick by tick in time order, so they agree
// bit for bit wherever both apply.
//
// Every bucket is UTC: fixed lengths from the epoch, D1 at 00:00 UTC, W1 from
// Monday 00:00 UTC, MN1 from the first of the month. An instrument's zone and
// calendar never move a bucket here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/UtcTime.hpp"
#include "replay/TickBootstrapContext.hpp"
#include "storage/VAZALayout.hpp"

namespace tav::storage {
class DatasetSourceCoordinator;
struct DatasetSourceLease;
}  // namespace tav::storage

namespace tav::replay {

inline constexpr std::int64_t NANOSECONDS_PER_DAY = 86'400'000'000'000LL;
inline constexpr std::string_view HISTORICAL_CONTEXT_POLICY = "bounded-indexed-ovtb-v1";
//! Timeframes whose fragments are folded straight into the bucket map.
inline constexpr std::array<std::string_view, 3> TICK_TF_COLD_VECTOR_TIMEFRAMES{"H1", "M5", "M15"};
//! Timeframes whose vector bucket is a fixed number of minutes.
inline constexpr std::array<std::string_view, 4> VECTOR_FIXED_TIMEFRAMES{"H1", "M5", "M15", "H4"};

inline constexpr std::string_view TICK_CONTEXT_MIN_BARS_MESSAGE = "Tick bootstrap context must request at least one bar.";
inline constexpr std::string_view TICK_CONTEXT_UNSUPPORTED_PREFIX = "Unsupported Tick Replay timeframe: ";
inline constexpr std::string_view TICK_CONTEXT_NO_TICK_PREFIX = "No VAZA tick exists at or after replay start: ";
inline constexpr std::string_view TICK_CONTEXT_INVALIDATED_MESSAGE =
    "VAZA preparation was invalidated by source publication.";

struct BoundedTickContextOptions {
    //! A lease the caller already holds on the file; without one the build
    //! takes its own for the whole run.
    const storage::DatasetSourceLease* source_lease = nullptr;
    //! Whose leases; nullptr means the process-wide dataset_source_coordinator().
    storage::DatasetSourceCoordinator* coordinator = nullptr;
    //! Tested before every chunk; true stops the build as invalidated.
    std::function<bool()> cancel_check;
    //! Ticks the walk may read before it gives up on the wanted count (the
    //! synchronous road's guard against freezing the GUI on W1 or MN1);
    //! nothing means no limit. A stop drops the oldest, possibly cut, bucket
    //! and sets budget_exhausted.
    std::optional<std::int64_t> tick_budget;
};

//! Throws core::ValueError "Tick bootstrap context must request at least one
//! bar.", "Unsupported Tick Replay timeframe: {timeframe}" and "No VAZA tick
//! exists at or after replay start: {ISO start}"; core::RuntimeError "VAZA
//! preparation was invalidated by source publication." when a commit of the
//! file began, the coordinator shut down or the cancel check said so; the
//! coordinator's shut-down error when no lease can be had; the reader's errors.
[[nodiscard]] TickBootstrapContext bounded_tick_context(const std::filesystem::path& path,
                                                        core::UtcTime replay_start, std::string_view timeframe,
                                                        int context_bars, const BoundedTickContextOptions& options = {});

namespace tick_aggregation {

//! One bucket of a fragment; `has_volume` is false when no tick carried one.
struct TickBucketCandle {
    std::int64_t bucket_ns = 0;
    double open = 0.0;
    double high = 0.0;
    double low = 0.0;
    double close = 0.0;
    double volume = 0.0;
    bool has_volume = false;

    bool operator==(const TickBucketCandle&) const = default;
};

//! The place of a timeframe in TIMEFRAME_RULES (upper-cased, "M1" when empty);
//! ValueError "Unsupported Tick Replay timeframe: {timeframe as passed}".
[[nodiscard]] std::size_t require_tick_timeframe(std::string_view timeframe);
//! The bucket start holding `ns` (what the cut-off uses).
[[nodiscard]] std::int64_t bucket_start_ns(std::size_t timeframe, std::int64_t ns) noexcept;
//! Non-decreasing times and finite bid, ask and volume (an empty fragment passes).
[[nodiscard]] bool can_use_vector_aggregation(std::span<const storage::VAZATickRecord> ticks) noexcept;
//! The vector path; only for H1, M5, M15, H4, D1, W1 fragments that meet the contract.
[[nodiscard]] std::vector<TickBucketCandle> aggregate_candles_vector(std::span<const storage::VAZATickRecord> ticks,
                                                                     std::size_t timeframe);
//! The reference path, for any fragment and timeframe.
[[nodiscard]] std::vector<TickBucketCandle> aggregate_candles_reference(
    std::span<const storage::VAZATickRecord> ticks, std::size_t timeframe);
//! The chooser: vector for H1, M5, M15, H4, D1, W1 when the contract holds, reference otherwise.
[[nodiscard]] std::vector<TickBucketCandle> aggregate_candles(std::span<const storage::VAZATickRecord> ticks,
                                                              std::size_t timeframe);
//! Whether the chooser would take the vector path.
[[nodiscard]] bool uses_vector_path(std::span<const storage::VAZATickRecord> ticks, std::size_t timeframe) noexcept;

}  // namespace tick_aggregation

}  // namespace tav::replay
