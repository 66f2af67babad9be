// replay/NextBarNavigation.hpp
//
// The records of a tick-mode Next Bar: which candle it completes, how it
// ended and where it left the cursor. A Next Bar completes the candle of the
// selected timeframe that the next tick belongs to and stops with the first
// tick of the following candle still unprocessed; when the next tick opens a
// later bucket, that whole candle is built, so empty buckets between are
// skipped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "replay/IncrementalCandleBuilder.hpp"
#include "storage/Tick.hpp"

namespace tav::replay {

enum class NextBarOutcome { COMPLETED, END_OF_STREAM, CANCELLED, INTERRUPTED_BY_EVENT, UNAVAILABLE };

//! "completed", "end_of_stream", "cancelled", "interrupted_by_event", "unavailable".
[[nodiscard]] std::string_view next_bar_outcome_text(NextBarOutcome outcome) noexcept;

inline constexpr std::string_view NEXT_BAR_UNAVAILABLE_REASON = "tick replay is not available";
inline constexpr std::string_view NEXT_BAR_NO_NEXT_TICK_REASON = "no next tick is available";
inline constexpr std::string_view NEXT_BAR_BATCH_COMPLETED_REASON =
    "causal VAZA batch completed; first following-candle tick remains unprocessed";
inline constexpr std::string_view NEXT_BAR_COMPLETED_REASON = "first tick of the following candle remains unprocessed";
inline constexpr std::string_view NEXT_BAR_STREAM_ENDED_REASON = "stream ended before a following bucket was observed";
inline constexpr std::string_view NEXT_BAR_STREAM_ENDED_COMMITTING_REASON =
    "stream ended while committing the target candle";
inline constexpr std::string_view NEXT_BAR_TRADE_EVENT_REASON = "trade lifecycle event interrupted navigation";
inline constexpr std::string_view NEXT_BAR_GENERATION_REASON = "navigation generation was interrupted";
inline constexpr std::string_view NEXT_BAR_CANCELLED_REASON = "navigation command cancelled";

struct NextBarTarget {
    std::string timeframe;
    //! UTC epoch milliseconds.
    std::int64_t target_bucket_ms = 0;
    std::int64_t target_end_ms = 0;
    std::optional<std::int64_t> starting_cursor_index;
    std::optional<std::int64_t> starting_timestamp_ms;

    [[nodiscard]] bool contains(std::int64_t timestamp_ms) const noexcept {
        return target_bucket_ms <= timestamp_ms && timestamp_ms < target_end_ms;
    }
    friend bool operator==(const NextBarTarget&, const NextBarTarget&) = default;
};

struct NextBarResult {
    NextBarOutcome outcome = NextBarOutcome::UNAVAILABLE;
    std::optional<NextBarTarget> target;
    std::optional<storage::Tick> pause_tick;
    std::optional<std::int64_t> pause_tick_index;
    //! The first unprocessed tick; absent at the end of the stream.
    std::optional<storage::Tick> next_tick;
    std::optional<std::int64_t> next_tick_index;
    std::int64_t ticks_processed = 0;
    std::string completion_reason;
};

//! The bucket of `next_tick` in `timeframe` and the start of the bucket after it.
//! ValueError "Unsupported candle timeframe: {code}" for an unknown timeframe.
[[nodiscard]] NextBarTarget capture_next_bar_target(std::string_view timeframe,
                                                    const std::optional<storage::Tick>& current_tick,
                                                    const storage::Tick& next_tick,
                                                    std::optional<std::int64_t> starting_cursor_index,
                                                    const IncrementalCandleBuilder& builder);

}  // namespace tav::replay
