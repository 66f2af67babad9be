// replay/TimeframeManager.hpp
//
// The timeframes of candle replay. The manager knows the timeframe table,
// which bucket an instant falls into (TimeframeBucketRule), the bar length of
// a source series, the full conversion of a whole source to a timeframe and
// the source cursor at which the next candle opens. Above all it keeps the
// causal projection of the selected timeframe: the candles made of the source
// rows the replay cursor has revealed, rebuilt after every source event.
//
// The projection is advanced in place rather than aggregated again: a step
// changes the last candle or appends one, extends the running row-time digest
// and stamps typed fields, so in the steady state it allocates nothing. It
// falls back to a full build when its state cannot be trusted: another source
// table object or extent, timeframe, bar length or context object, a backward
// seek, or a last revealed row that changed beyond a refresh. A full build
// starts a new lineage; advances and tail refreshes keep it and say from which
// row on the candles may differ (`indicator_changed_from`).
//
// Sources are told apart by their object serials, never by address, so a new
// table allocated where a freed one lived is never taken for it. Rows of a
// source with non-decreasing times form the prefix the cursor reveals; a source
// whose times go back is rebuilt on every call from its visible rows sorted by
// time, and keeps no incremental state.
//
// Volume: a candle sums the volumes of its rows only while the source's volume
// capability is available (and it has a volume column); otherwise aggregated
// candles carry a missing volume, in full builds and advances alike. Where the
// timeframe is not coarser than the source the rows keep their own volume.
//
// Where the timeframe is not coarser than a monotonic source the projection
// is the source's revealed prefix itself. Given the source as a shared,
// unchanging table (the data manager's), the projection then reads those rows
// in place (core::CandleSeries::prefix_of) and an advance only moves its end;
// given a plain reference it copies them, as the caller may change the table.
//
// `convert` is pure: it never changes the selected timeframe. Its cache holds at
// most CONVERSION_CACHE_CAPACITY tables (least recently used dropped first) and
// is emptied by `begin_simulation`. One manager per process, GUI thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/CandleSeries.hpp"
#include "core/UtcTime.hpp"
#include "instruments/ReplayInstrumentContext.hpp"
#include "replay/CausalProjection.hpp"
#include "replay/TimeframeBucketRule.hpp"
#include "replay/candle_timeframes.hpp"
#include "storage/VolumeCapability.hpp"

namespace tav::replay {

class CandleReplayDiagnostics;

//! Counters of the causal projection; informative only, nothing decides on them.
struct CausalMetrics {
    std::uint64_t full_projection_builds = 0;
    std::uint64_t incremental_projection_updates = 0;
    std::uint64_t same_cursor_hits = 0;
    std::uint64_t boundary_bucket_checks = 0;
    std::uint64_t switch_projection_cache_hits = 0;
    std::uint64_t switch_projection_cache_misses = 0;
};

class TimeframeManager {
public:
    static constexpr std::size_t CONVERSION_CACHE_CAPACITY = 32;
    //! Attribute key of the market context (its dictionary form) on a series.
    static constexpr std::string_view CONTEXT_ATTRIBUTE = "replay_instrument_context";

    TimeframeManager() = default;

    // --- Selection and context -------------------------------------------

    //! The selected timeframe, "M1" at first.
    [[nodiscard]] const std::string& current_timeframe() const noexcept { return current_timeframe_; }
    //! Selects a timeframe (the start and switch paths). KeyError "Unknown timeframe '{code}'.".
    void set_current_timeframe(std::string_view timeframe);

    [[nodiscard]] const std::shared_ptr<const instruments::ReplayInstrumentContext>& replay_context() const noexcept {
        return replay_context_;
    }
    //! Stores the context object (null: none). When it differs in value from the
    //! current one, also empties the conversion and switch caches and drops the
    //! causal state. An equal but new object still starts new projections.
    void set_replay_context(std::shared_ptr<const instruments::ReplayInstrumentContext> context);
    //! A new simulation: forgets every cached table and state (the lineage
    //! numbers keep growing). The selection and the context stay.
    void begin_simulation() noexcept;

    // --- Buckets and full conversion -------------------------------------

    //! The whole source in `timeframe`: time, prices, volume (when aggregated or
    //! when the source has one; aggregated volume sums the source's column) and the
    //! "timeframe" attribute; an empty source gives a copy of it. A cached table is
    //! shared: do not change it. KeyError for an unknown timeframe.
    [[nodiscard]] std::shared_ptr<const core::CandleSeries> convert(const core::CandleSeries& source,
                                                                    std::string_view timeframe);
    [[nodiscard]] std::size_t conversion_cache_size() const noexcept { return conversions_.size(); }

    //! The start (label) of the bucket holding `timestamp`, under the manager's
    //! context, else the one `source_df` carries, else UTC rules.
    [[nodiscard]] core::UtcTime causal_bucket_start(core::UtcTime timestamp, std::string_view timeframe,
                                                    const core::CandleSeries* source_df = nullptr);

    //! The source cursor at which the next candle of `timeframe` opens: the row
    //! revealed then is the first of a new bucket. The source length when no later
    //! bucket exists; 0 for an empty source. The cursor is clamped to 1..length.
    [[nodiscard]] std::size_t next_causal_boundary_source_cursor_bar(const core::CandleSeries& source,
                                                                     std::string_view timeframe,
                                                                     std::size_t source_cursor_bar);

    //! The source bar length in whole minutes: the median spacing of the row times
    //! rounded half to even, at least 1 (1 for fewer than two rows).
    [[nodiscard]] static std::int64_t infer_minutes(const core::CandleSeries& table);

    // --- Causal projection -----------------------------------------------

    //! Drops the causal state; nothing else changes.
    void invalidate_causal_cache() noexcept;
    [[nodiscard]] const CausalMetrics& causal_metrics() const noexcept { return metrics_; }
    //! The six counters by name.
    [[nodiscard]] std::map<std::string, std::uint64_t> causal_performance_metrics() const;

    //! The projection of the rows whose time is not after `cursor_timestamp` (all
    //! rows for nothing). Without `copy_result` the manager's own projection is
    //! returned and later steps change it in place.
    [[nodiscard]] std::shared_ptr<const CausalProjection> convert_causal(
        const core::CandleSeries& source, std::string_view timeframe,
        std::optional<core::UtcTime> cursor_timestamp, bool copy_result = true);
    //! As above over a shared, unchanging source (null reads as an empty one),
    //! whose revealed prefix a projection not coarser than it reads in place.
    [[nodiscard]] std::shared_ptr<const CausalProjection> convert_causal(
        const std::shared_ptr<const core::CandleSeries>& source, std::string_view timeframe,
        std::optional<core::UtcTime> cursor_timestamp, bool copy_result = true);

    //! The projection with the first `source_cursor_bar` rows revealed (clamped to
    //! 1..length): the per-event entry of candle replay. Never searches by time.
    [[nodiscard]] std::shared_ptr<const CausalProjection> convert_causal_source_cursor(
        const core::CandleSeries& source, std::string_view timeframe, std::size_t source_cursor_bar,
        bool copy_result = false);
    [[nodiscard]] std::shared_ptr<const CausalProjection> convert_causal_source_cursor(
        const std::shared_ptr<const core::CandleSeries>& source, std::string_view timeframe,
        std::size_t source_cursor_bar, bool copy_result = false);

    //! The projection at a cursor time for a timeframe switch, reusing a snapshot
    //! of the same source, extent, context, cursor and last row when there is
    //! one (always a new lineage then). Never copies its result.
    [[nodiscard]] std::shared_ptr<const CausalProjection> convert_causal_for_timeframe_switch(
        const core::CandleSeries& source, std::string_view timeframe, std::optional<core::UtcTime> cursor_timestamp);
    [[nodiscard]] std::shared_ptr<const CausalProjection> convert_causal_for_timeframe_switch(
        const std::shared_ptr<const core::CandleSeries>& source, std::string_view timeframe,
        std::optional<core::UtcTime> cursor_timestamp);

    //! Keeps a deep copy of `frame`, an authoritative projection of `timeframe`,
    //! for switching back; false (nothing kept) for an empty source, a missing or
    //! empty frame, or a frame whose cursor is 0 or beyond the source.
    bool remember_timeframe_switch_projection(const core::CandleSeries& source, std::string_view timeframe,
                                              const CausalProjection* frame);

    //! Where the stamping of a projection's attributes is timed for the UI
    //! timing trace ("CAUSAL_METADATA_PREPARATION"); null, as while every
    //! diagnostic is off: nothing is timed. Not owned.
    void set_diagnostics(CandleReplayDiagnostics* diagnostics) noexcept { diagnostics_ = diagnostics; }

private:
    //! The shared form of the source a call was given; null for a plain reference.
    using SharedSource = std::shared_ptr<const core::CandleSeries>;

    [[nodiscard]] std::shared_ptr<const CausalProjection> causal_from(const core::CandleSeries& source,
                                                                      const SharedSource& shared,
                                                                      std::string_view timeframe,
                                                                      std::optional<core::UtcTime> cursor_timestamp,
                                                                      bool copy_result);
    [[nodiscard]] std::shared_ptr<const CausalProjection> causal_at_cursor_from(const core::CandleSeries& source,
                                                                                const SharedSource& shared,
                                                                                std::string_view timeframe,
                                                                                std::size_t source_cursor_bar,
                                                                                bool copy_result);
    [[nodiscard]] std::shared_ptr<const CausalProjection> causal_for_switch_from(
        const core::CandleSeries& source, const SharedSource& shared, std::string_view timeframe,
        std::optional<core::UtcTime> cursor_timestamp);

    struct SourceInfo {
        std::uint64_t serial = 0;
        std::size_t length = 0;
        core::UtcTime first{};
        core::UtcTime last{};
        bool monotonic = true;
        std::int64_t minutes = 1;
        std::shared_ptr<const storage::VolumeCapability> capability;
        bool volume_used = false;
        std::shared_ptr<const instruments::ReplayInstrumentContext> attribute_context;
    };

    //! The values of one source row; equal when every value is equal or both missing.
    struct RowSignature {
        core::UtcTime time{};
        std::array<double, 5> values{};
        [[nodiscard]] bool matches(const RowSignature& other) const noexcept;
    };

    enum class Mode { AGGREGATING, SOURCE_PREFIX };

    struct CausalState {
        Mode mode = Mode::AGGREGATING;
        CausalCacheKey key;
        std::size_t timeframe = 0;  //!< place in TIMEFRAME_RULES
        std::size_t cursor = 0;
        core::UtcTime cursor_time{};
        RowSignature signature;
        TimeframeBucket bucket;  //!< the forming candle's (aggregating mode)
        double forming_high = 0.0;
        double forming_low = 0.0;
        double forming_close = 0.0;
        double forming_volume = 0.0;  //!< NaN when missing
        IndicatorSourceIdentity identity;
        std::shared_ptr<CausalProjection> frame;
    };

    struct SwitchKey {
        CausalCacheKey key;
        std::size_t cursor = 0;
        RowSignature signature;
        [[nodiscard]] bool matches(const SwitchKey& other) const noexcept {
            return key == other.key && cursor == other.cursor && signature.matches(other.signature);
        }
    };

    struct SwitchEntry {
        SwitchKey key;
        std::shared_ptr<const CausalProjection> frame;
    };

    struct ConversionKey {
        std::uint64_t source_serial = 0;
        std::size_t source_length = 0;
        core::UtcTime source_first{};
        core::UtcTime source_last{};
        std::size_t timeframe = 0;
        std::uint64_t context_serial = 0;
        bool operator==(const ConversionKey&) const = default;
    };

    struct ConversionEntry {
        ConversionKey key;
        std::shared_ptr<const core::CandleSeries> table;
    };

    struct Aggregate {
        std::optional<TimeframeBucket> last_bucket;  //!< of the last candle kept
    };

    [[nodiscard]] const SourceInfo& source_info(const core::CandleSeries& source);
    [[nodiscard]] const std::shared_ptr<const instruments::ReplayInstrumentContext>& effective_context(
        const SourceInfo& info) const noexcept;
    [[nodiscard]] const TimeframeBucketRule& rule_for(
        std::size_t timeframe, const std::shared_ptr<const instruments::ReplayInstrumentContext>& context);
    [[nodiscard]] CausalCacheKey causal_key(const SourceInfo& info, std::size_t timeframe,
                                            const instruments::ReplayInstrumentContext* context) const noexcept;
    [[nodiscard]] static RowSignature signature_at(const core::CandleSeries& source, std::size_t row) noexcept;
    [[nodiscard]] static bool prices_present(const core::CandleSeries& source, std::size_t row) noexcept;
    [[nodiscard]] static std::size_t timeframe_index(std::string_view timeframe);
    [[nodiscard]] bool coarser(std::size_t timeframe, const SourceInfo& info) const noexcept;

    [[nodiscard]] std::shared_ptr<CausalProjection> empty_projection(
        const core::CandleSeries& source, std::size_t timeframe, std::optional<core::UtcTime> cursor) const;
    [[nodiscard]] static std::shared_ptr<const CausalProjection> deliver(const std::shared_ptr<CausalProjection>& frame,
                                                                         bool copy_result);

    //! Visible rows for a cursor time: the count, by binary search on a monotonic source.
    [[nodiscard]] static std::size_t visible_count(const core::CandleSeries& source, const SourceInfo& info,
                                                   std::optional<core::UtcTime> cursor);

    //! Steps 4 (reuse) of the projection; null when it must be rebuilt.
    [[nodiscard]] std::shared_ptr<const CausalProjection> reuse(const core::CandleSeries& source,
                                                                const SourceInfo& info, const CausalCacheKey& key,
                                                                std::size_t count, bool copy_result);
    //! A full build of the first `count` rows of a monotonic source, or of the
    //! sorted visible rows of another; stores the new state.
    [[nodiscard]] std::shared_ptr<const CausalProjection> rebuild(const core::CandleSeries& source,
                                                                  const SharedSource& shared,
                                                                  const SourceInfo& info, std::size_t timeframe,
                                                                  const CausalCacheKey& key, std::size_t count,
                                                                  std::optional<core::UtcTime> cursor,
                                                                  bool copy_result);
    [[nodiscard]] bool refreshable(const core::CandleSeries& source) const noexcept;
    void refresh_tail(const core::CandleSeries& source, const SourceInfo& info);
    //! Advances the state to `count`; false when it had to be dropped (a missing price).
    [[nodiscard]] bool advance(const core::CandleSeries& source, const SourceInfo& info, std::size_t count,
                               std::optional<std::size_t> change_from);
    void stamp(CausalProjection& frame, const SourceInfo& info, std::size_t timeframe, std::size_t count,
               core::UtcTime cursor_time, const IndicatorSourceIdentity& identity,
               std::optional<std::size_t> change_from,
               const std::shared_ptr<const instruments::ReplayInstrumentContext>& context) const;
    [[nodiscard]] IndicatorSourceIdentity new_identity(const CausalCacheKey& key) noexcept;

    //! Candles of the given source rows (positions by `row_at`) in buckets of `rule`:
    //! first open, greatest high, least low, last close, summed volume (missing
    //! values skipped); a candle left without a price is dropped.
    template <class RowAt>
    static Aggregate aggregate(const core::CandleSeries& source, std::size_t rows, RowAt row_at,
                               const TimeframeBucketRule& rule, bool volume_used, core::CandleSeries& out);
    [[nodiscard]] static std::size_t estimated_candles(const SourceInfo& info, const TimeframeRule& rule) noexcept;

    std::string current_timeframe_ = "M1";
    std::shared_ptr<const instruments::ReplayInstrumentContext> replay_context_;
    std::optional<SourceInfo> source_info_;
    std::array<std::optional<TimeframeBucketRule>, TIMEFRAME_RULES.size()> rules_;
    std::optional<CausalState> state_;
    std::array<std::optional<SwitchEntry>, TIMEFRAME_RULES.size()> switch_cache_;
    std::list<ConversionEntry> conversions_;  // most recently used first
    CausalMetrics metrics_;
    CandleReplayDiagnostics* diagnostics_ = nullptr;
};

}  // namespace tav::replay
