// replay/CandleProjectionPublisher.hpp
//
// Moves the causal projection into the chart so the chart shows exactly its
// candles: incrementally (the last two rows: an update of the forming candle,
// or the close of one candle and the start of the next) or by replacing the
// whole series from a per-timeframe cache of immutable chart candles. It also
// carries the timeframe switch's projection entry and the capture and restore
// of the viewport around a switch.
//
// Incremental publication relies on the projection being at most one candle
// ahead of the chart. When it runs further ahead (a caller that skipped a
// publication), updating from the last two rows would give a completed bar
// another bar's values, so the series is replaced instead. The same holds
// when the chart model shows another timeframe than the one requested, or the
// projection's lineage is not the one last published.
//
// Publication happens only in candle replay and only on the system's own
// engine. Per event it touches at most two chart candles and allocates
// nothing beyond the fingerprint's texts. GUI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Json.hpp"
#include "ovt_engine/core/Candle.hpp"
#include "ovt_engine/core/CandleList.hpp"
#include "replay/CandleReplayContext.hpp"
#include "replay/CausalProjection.hpp"
#include "replay/replay_timeframe_projection.hpp"

namespace tav::replay {

enum class CandlePublicationMode { INCREMENTAL, REPLACE };

//! "incremental" or "replace".
[[nodiscard]] std::string_view candle_publication_mode_text(CandlePublicationMode mode) noexcept;

inline constexpr std::string_view CHART_OPERATION_REPLACE = "replace";
inline constexpr std::string_view CHART_OPERATION_APPEND = "append";
inline constexpr std::string_view CHART_OPERATION_UPDATE = "update";
//! The source label of a replacement when no candle file was selected.
inline constexpr std::string_view CAUSAL_CANDLE_REPLAY_SOURCE = "causal candle replay";

struct CandlePublicationRequest {
    CandlePublicationMode mode = CandlePublicationMode::INCREMENTAL;
    bool initialize_view = false;
    //! Default: the timeframe manager's current timeframe.
    std::optional<std::string> requested_timeframe;
    //! Set: the publication gate must still accept it.
    std::optional<std::uint64_t> generation;
};

//! One projection row as the chart records carry it (`timestamp` is the row's `time`).
struct ChartCandleRecord {
    core::UtcTime timestamp{};
    double open = 0.0;
    double high = 0.0;
    double low = 0.0;
    double close = 0.0;
    std::optional<double> volume;
    CandleState candle_state = CandleState::CLOSED;
};

//! (source table serial, source length, symbol, timeframe, cursor text, rows, row-time digest or "").
struct ChartCandleCacheKey {
    std::uint64_t source_serial = 0;
    std::size_t source_length = 0;
    std::string symbol;
    std::string timeframe;
    std::string cursor_timestamp;
    std::size_t row_count = 0;
    std::string timestamps_hash;

    bool operator==(const ChartCandleCacheKey&) const = default;
};

//! A timeframe's chart candles; a projection that reads its source's rows in place
//! gives a list that reads the same rows.
using ChartCandles = std::shared_ptr<const ovt_engine::CandleList>;

class CandleProjectionPublisher {
public:
    explicit CandleProjectionPublisher(CandleReplayContext& context) : context_(&context) {}

    //! Publishes `active_df`; answers the chart operations performed (empty: nothing published).
    //! The answer stays valid until the next publication.
    const std::vector<std::string_view>& publish(const CandlePublicationRequest& request = {});

    [[nodiscard]] const std::vector<std::string_view>& last_operations() const noexcept { return operations_; }
    //! Operations joined by "+", "none" when empty.
    [[nodiscard]] std::string last_operation_sequence() const;
    //! "replace" if present, else "append", else "update", else "none".
    [[nodiscard]] std::string_view last_dominant_operation() const noexcept;
    [[nodiscard]] const std::optional<std::string>& last_published_timeframe() const noexcept {
        return last_timeframe_;
    }
    [[nodiscard]] const std::optional<ProjectionFingerprint>& last_published_fingerprint() const noexcept {
        return last_fingerprint_;
    }

    //! The projection (its last `limit` rows, at least 1, when given); empty without one.
    [[nodiscard]] std::vector<ChartCandleRecord> causal_candle_records_for_chart(
        std::optional<std::size_t> limit = std::nullopt) const;
    [[nodiscard]] ChartCandleCacheKey timeframe_chart_candle_cache_key(const CausalProjection& frame,
                                                                       std::string_view timeframe) const;
    //! From the cache when the key matches (a hit), else converted and stored (a miss).
    [[nodiscard]] ChartCandles cached_timeframe_chart_candles(const CausalProjection& frame,
                                                              std::string_view timeframe);
    //! Stores the chart model's candles for `timeframe` under the key of `frame`, only on
    //! the own engine, when the model shows that timeframe with as many candles.
    bool remember_current_chart_candles(std::string_view timeframe, const CausalProjection& frame);
    [[nodiscard]] std::uint64_t cache_hits() const noexcept { return cache_hits_; }
    [[nodiscard]] std::uint64_t cache_misses() const noexcept { return cache_misses_; }
    [[nodiscard]] std::size_t cache_size() const noexcept { return cache_.size(); }
    //! A new simulation: the cache and its counters start empty.
    void clear_chart_candle_cache() noexcept;

    //! The projection of the loaded source at a cursor time for a switch.
    [[nodiscard]] std::shared_ptr<const CausalProjection> causal_timeframe_projection(
        std::string_view timeframe, std::optional<core::UtcTime> cursor_timestamp);

    //! The chart's version-1 snapshot, or a plain map; nothing without the own engine.
    [[nodiscard]] std::optional<core::Json> capture_causal_replay_viewport_snapshot();
    bool restore_causal_replay_viewport_snapshot(const std::optional<core::Json>& snapshot,
                                                 bool anchor_to_current_replay = false);

private:
    //! The publication itself; `traced`: the UI timing trace times the model mutation.
    const std::vector<std::string_view>& publish_projection(const CandlePublicationRequest& request, bool traced);

    struct CacheEntry {
        ChartCandleCacheKey key;
        ChartCandles candles;
    };

    void publish_incremental(const CausalProjection& frame);
    void publish_replace(const CausalProjection& frame, const std::string& timeframe);

    CandleReplayContext* context_;
    std::vector<std::string_view> operations_;
    std::optional<std::string> last_timeframe_;
    std::optional<ProjectionFingerprint> last_fingerprint_;
    std::optional<std::uint64_t> last_lineage_;
    std::map<std::string, CacheEntry, std::less<>> cache_;
    std::uint64_t cache_hits_ = 0;
    std::uint64_t cache_misses_ = 0;
    // The source's granularity text, inferred once per source table and extent.
    std::uint64_t granularity_serial_ = 0;
    std::size_t granularity_length_ = 0;
    std::string granularity_ = "unknown";
};

//! Every row of `frame` as a chart candle indexed from 0 (volume 0.0 where missing).
[[nodiscard]] std::vector<ovt_engine::Candle> chart_candles_of(const CausalProjection& frame);
//! The same candles as a chart candle list: read in place from the source table when
//! the projection reads its rows there, else held.
[[nodiscard]] ovt_engine::CandleList chart_candle_list_of(const CausalProjection& frame);

}  // namespace tav::replay
