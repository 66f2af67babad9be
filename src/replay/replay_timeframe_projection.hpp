// replay/replay_timeframe_projection.hpp
//
// Which projection reached the chart, told by value rather than by comparing
// tables: the fingerprint, the cache key and the forming-candle identity are
// plain texts. The publication gate is a generation counter: every timeframe
// switch opens a new generation, and a publication prepared for an older one
// (or for another timeframe) is turned away and recorded. The gate lives as
// long as the process; its record of rejections keeps the newest
// MAX_REJECTIONS entries, since a long session would otherwise grow it forever.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/CandleSeries.hpp"
#include "core/UtcTime.hpp"
#include "replay/CausalProjection.hpp"

namespace tav::replay {

struct ProjectionFingerprint {
    std::string symbol;
    std::string market;
    std::string source_granularity;
    std::string target_timeframe;
    std::string cursor_timestamp;
    std::size_t row_count = 0;
    std::string timestamps_hash;

    bool operator==(const ProjectionFingerprint&) const = default;
};

//! The digest is the projection's own when it covers exactly its rows, else
//! computed from the row times; no frame or an empty one gives 0 rows and the
//! SHA-1 of empty input. The cursor is written as the frame writes its times
//! (zone-aware without a frame).
[[nodiscard]] ProjectionFingerprint projection_fingerprint(const CausalProjection* frame, std::string_view symbol,
                                                           std::string_view market,
                                                           std::string_view source_granularity,
                                                           std::string_view target_timeframe,
                                                           std::optional<core::UtcTime> cursor_timestamp);

//! SHA-1 (lower-case hex) of the times' texts joined by "|".
[[nodiscard]] std::string timestamps_digest(std::span<const core::UtcTime> times, bool zone_aware);

//! (symbol, market, source granularity, target timeframe, cursor text, source version).
using ProjectionCacheKey = std::array<std::string, 6>;
[[nodiscard]] ProjectionCacheKey projection_cache_key(std::string_view symbol, std::string_view market,
                                                      std::string_view source_granularity,
                                                      std::string_view target_timeframe,
                                                      std::optional<core::UtcTime> cursor_timestamp,
                                                      std::string_view source_version = {});

//! (symbol, timeframe, bucket start text): the identity traced at publication.
using FormingCandleIdentity = std::array<std::string, 3>;
[[nodiscard]] FormingCandleIdentity forming_candle_identity(std::string_view symbol, std::string_view timeframe,
                                                            std::optional<core::UtcTime> bucket_start);

//! Same length and the same instants position by position.
[[nodiscard]] bool timestamps_match(std::span<const core::UtcTime> left, std::span<const core::UtcTime> right) noexcept;

//! "unknown" for a missing or empty source, else "M{m}" below an hour and
//! "H{m / 60}" from an hour on, m the inferred bar minutes (a daily source: "H24").
[[nodiscard]] std::string source_granularity_name(const core::CandleSeries* source);

struct GateRejection {
    std::uint64_t generation = 0;          //!< the publication's
    std::uint64_t current_generation = 0;  //!< the gate's at the time
    std::string reason;                    //!< "stale_generation" or "stale_timeframe"

    bool operator==(const GateRejection&) const = default;
};

class TimeframePublicationGate {
public:
    static constexpr std::size_t MAX_REJECTIONS = 256;

    //! Opens a switch transaction for `requested_timeframe`; returns its generation.
    std::uint64_t begin(std::string_view requested_timeframe);
    //! Whether a publication prepared for `generation` and `timeframe` may still reach
    //! the chart. The generation is tested first; a refusal is recorded.
    bool accepts(std::uint64_t generation, std::string_view timeframe);

    [[nodiscard]] std::uint64_t current_generation() const noexcept { return current_generation_; }
    [[nodiscard]] const std::string& current_timeframe() const noexcept { return current_timeframe_; }
    //! Oldest first.
    [[nodiscard]] const std::deque<GateRejection>& rejected_generations() const noexcept { return rejected_; }

private:
    void reject(std::uint64_t generation, std::string_view reason);

    std::uint64_t current_generation_ = 0;
    std::string current_timeframe_;
    std::deque<GateRejection> rejected_;
};

//! What the self-check after a timeframe switch compares.
struct TimeframePublicationObservation {
    std::string requested;  //!< the timeframe the switch asked for
    std::string selected;   //!< the manager's current timeframe
    std::string active;     //!< the projection's timeframe (its projection timeframe when set)
    std::string published;  //!< the chart model's timeframe
    std::span<const core::UtcTime> projection_times;
    std::span<const core::UtcTime> chart_times;
};

//! Holds when requested, selected, active and published timeframes agree, the
//! row counts are equal and the first and last times match; with `check_every_row`
//! every time must match.
[[nodiscard]] bool causal_timeframe_publication_holds(const TimeframePublicationObservation& observation,
                                                      bool check_every_row) noexcept;

//! "timeframe publication invariant failed: requested=... selected=... active=...
//! published=... projection_rows=... chart_rows=...".
[[nodiscard]] std::string publication_invariant_message(const TimeframePublicationObservation& observation);

}  // namespace tav::replay
