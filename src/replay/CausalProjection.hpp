// replay/CausalProjection.hpp
//
// The causal projection of the selected timeframe: the candles that the
// revealed one-minute source rows make, each row "CLOSED" except the last,
// which is still "FORMING". A candle's time is its bucket start. Beside the
// table a projection carries what the chart publication and the indicators
// read from it (cursor, lineage, change position, row-time digest, volume
// capability, market context) as typed fields, so a replay step stamps them
// without allocating.
//
// The manager hands out the projection it keeps advancing (no copy): a holder
// of that shared pointer sees the next step change it in place. Whoever keeps
// a projection across steps copies it; a copy is a deep, independent value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/CandleSeries.hpp"
#include "core/Sha1.hpp"
#include "core/UtcTime.hpp"
#include "instruments/ReplayInstrumentContext.hpp"
#include "storage/VolumeCapability.hpp"

namespace tav::replay {

enum class CandleState : std::uint8_t { CLOSED, FORMING };

//! "CLOSED" or "FORMING".
[[nodiscard]] std::string_view candle_state_text(CandleState state) noexcept;

//! What a causal projection was built from. Two projections with equal keys
//! come from the same source table object with the same extent, timeframe,
//! source bar length and context object; objects are told apart by their
//! process-unique serials, never by address.
struct CausalCacheKey {
    std::uint64_t source_serial = 0;
    std::size_t source_length = 0;
    core::UtcTime source_first{};
    core::UtcTime source_last{};
    std::string_view timeframe;  //!< a code of TIMEFRAME_RULES
    std::int64_t source_minutes = 0;
    std::uint64_t context_serial = 0;  //!< 0 without a context

    bool operator==(const CausalCacheKey&) const = default;
};

//! The lineage of a projection: ("causal_projection", lineage number, key); the
//! lineage number is a process serial, also stamped on the candle table as its
//! "indicator_source_identity" annotation (and the change position as
//! "indicator_changed_from") for the indicator calculators. An
//! unchanged identity with `indicator_changed_from` n means rows before n are
//! as before; an unchanged one without it, that nothing changed; a new one,
//! that everything must be computed again.
struct IndicatorSourceIdentity {
    static constexpr std::string_view KIND = "causal_projection";
    std::uint64_t lineage = 0;
    CausalCacheKey key;

    bool operator==(const IndicatorSourceIdentity&) const = default;
};

class CausalProjection {
public:
    CausalProjection() = default;

    //! Time (bucket start), open, high, low, close and volume, with the source's
    //! attributes. A non-empty projection always has a volume column.
    [[nodiscard]] const core::CandleSeries& candles() const noexcept { return candles_; }
    //! One entry per row: only the last is FORMING. Empty for an empty projection.
    [[nodiscard]] std::span<const CandleState> candle_states() const noexcept { return states_; }
    [[nodiscard]] std::size_t size() const noexcept { return candles_.size(); }
    [[nodiscard]] bool empty() const noexcept { return candles_.empty(); }

    [[nodiscard]] std::string_view timeframe() const noexcept { return timeframe_; }
    //! Time of the last revealed source row (the cursor given, for an empty projection).
    [[nodiscard]] std::optional<core::UtcTime> replay_cursor_timestamp() const noexcept { return cursor_time_; }
    [[nodiscard]] std::optional<core::UtcTime> visible_source_max_timestamp() const noexcept { return cursor_time_; }
    //! Number of revealed source rows.
    [[nodiscard]] std::size_t source_cursor_bar() const noexcept { return source_cursor_bar_; }
    [[nodiscard]] std::size_t visible_source_rows() const noexcept { return source_cursor_bar_; }
    //! Source rows not yet revealed; 0 for an empty projection.
    [[nodiscard]] std::size_t future_row_exclusion_count() const noexcept { return future_rows_; }
    //! Bucket start of the forming candle; nothing for an empty projection.
    [[nodiscard]] std::optional<core::UtcTime> forming_candle_bucket_start() const noexcept { return forming_start_; }
    //! (timeframe code, forming bucket start).
    [[nodiscard]] std::optional<std::pair<std::string_view, core::UtcTime>> forming_candle_identity() const noexcept;
    [[nodiscard]] const std::optional<IndicatorSourceIdentity>& indicator_source_identity() const noexcept {
        return identity_;
    }
    //! First row whose values may differ from the previous projection of the same
    //! lineage; nothing after a full build.
    [[nodiscard]] std::optional<std::size_t> indicator_changed_from() const noexcept { return changed_from_; }
    //! SHA-1 (lower-case hex) of the row times' texts joined by "|"; nothing for an empty projection.
    [[nodiscard]] std::optional<std::string> projection_timestamps_hash() const;
    [[nodiscard]] std::size_t projection_timestamps_hash_row_count() const noexcept { return hash_rows_; }
    //! The source's volume capability; unavailable when the source declared none.
    [[nodiscard]] const storage::VolumeCapability& volume_capability() const noexcept;
    //! The market context the buckets were made under, or null.
    [[nodiscard]] const std::shared_ptr<const instruments::ReplayInstrumentContext>& replay_instrument_context()
        const noexcept {
        return context_;
    }
    //! Whether the times are zone-aware UTC (a dataset with a market context) for their texts.
    [[nodiscard]] bool zone_aware_times() const noexcept { return zone_aware_; }

    //! Set after a timeframe switch by the switch itself; the manager never sets it.
    [[nodiscard]] const std::optional<std::string>& projection_timeframe() const noexcept {
        return projection_timeframe_;
    }
    void set_projection_timeframe(std::optional<std::string> timeframe) { projection_timeframe_ = std::move(timeframe); }

private:
    friend class TimeframeManager;

    core::CandleSeries candles_;
    std::vector<CandleState> states_;
    std::string_view timeframe_;
    std::optional<core::UtcTime> cursor_time_;
    std::size_t source_cursor_bar_ = 0;
    std::size_t future_rows_ = 0;
    std::optional<core::UtcTime> forming_start_;
    std::optional<IndicatorSourceIdentity> identity_;
    std::optional<std::size_t> changed_from_;
    // The row times are digested when the digest is asked for, not on every step:
    // rows only ever append and a row's time never changes, so the running state
    // is extended with the rows it has not seen yet.
    mutable core::Sha1 digest_;
    mutable std::size_t digested_rows_ = 0;
    bool hashed_ = false;
    std::size_t hash_rows_ = 0;
    std::shared_ptr<const storage::VolumeCapability> volume_capability_;
    std::shared_ptr<const instruments::ReplayInstrumentContext> context_;
    bool zone_aware_ = false;
    std::optional<std::string> projection_timeframe_;
};

}  // namespace tav::replay
