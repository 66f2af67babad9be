// replay/ReplayTickStore.hpp
//
// What the replay cursor needs of a tick store, as one abstract interface, so
// that the cursor, the tick replay engine and the tick operations above them
// never know which file format (or the in-memory store) is underneath. The
// stores themselves do not derive from it: ReplayTickStoreAdapter wraps any
// store offering the operations by name.
//
// Raw ranges are optional: a store either hands out its stored records for a
// time range (supports_raw_range() true) or does not; the cursor then reports
// the range as absent, never as empty.
#pragma once

#include <cstdint>
#include <span>

#include "core/UtcTime.hpp"
#include "storage/StreamingTickStoreStatistics.hpp"
#include "storage/Tick.hpp"
#include "storage/VAZALayout.hpp"

namespace tav::replay {

//! One stored tick as a raw range carries it: timestamp in nanoseconds, bid, ask, volume.
using RawTickRecord = storage::VAZATickRecord;
//! A raw range in stream order; borrowed from whoever filled it.
using RawTickRange = std::span<const RawTickRecord>;
//! The reusable buffer raw ranges are read into (capacity is kept between reads).
using RawTickBuffer = storage::VAZATickArray;

class ReplayTickStore {
public:
    virtual ~ReplayTickStore() = default;

    [[nodiscard]] virtual storage::Tick current_tick() const = 0;
    virtual storage::Tick next_tick() = 0;
    virtual storage::Tick previous_tick() = 0;
    [[nodiscard]] virtual storage::Tick peek_next() const = 0;
    [[nodiscard]] virtual bool has_next() const = 0;
    [[nodiscard]] virtual bool has_previous() const = 0;
    virtual storage::Tick seek_timestamp(core::UtcTimeNs timestamp) = 0;
    virtual storage::Tick seek_tick(std::int64_t global_tick_index) = 0;
    virtual storage::Tick seek_chunk(std::int64_t chunk_id) = 0;
    [[nodiscard]] virtual std::int64_t current_index() const = 0;
    [[nodiscard]] virtual std::int64_t total_ticks() const = 0;
    virtual void reset() = 0;
    [[nodiscard]] virtual storage::StreamingTickStoreStatistics statistics() const = 0;
    [[nodiscard]] virtual bool is_end() const = 0;

    [[nodiscard]] virtual bool supports_raw_range() const noexcept { return false; }
    //! Fills `out` (cleared first) with the records after the position that lie
    //! before `timestamp_ms`, without moving. False, `out` untouched, when the
    //! store has no raw ranges.
    virtual bool peek_raw_before(std::int64_t /*timestamp_ms*/, RawTickBuffer& /*out*/) { return false; }
    //! As peek_raw_before, then positions on the last record of the range (an
    //! empty range leaves the position).
    virtual bool consume_raw_before(std::int64_t /*timestamp_ms*/, RawTickBuffer& /*out*/) { return false; }

protected:
    ReplayTickStore() = default;
    ReplayTickStore(const ReplayTickStore&) = default;
    ReplayTickStore& operator=(const ReplayTickStore&) = default;
};

}  // namespace tav::replay
