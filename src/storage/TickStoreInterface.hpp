// storage/TickStoreInterface.hpp
//
// The tick cursor contract. Consumers know a tick stream only through these
// operations; each store keeps its storage details to itself.
//
// The cursor is either unpositioned (before the first tick) or on a
// zero-based tick index from 0 to total_ticks() - 1. There is no position
// after the last tick: a failed move or seek leaves the cursor where it was.
// Seeks never change the stream, only the position.
//
// The in-memory store derives from this class. The file-backed stores offer
// the same operations with the same behaviour without deriving from it (they
// add seek_tick, seek_chunk, is_end and statistics), so code that must work
// with every store takes the store as a template parameter.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "core/UtcTime.hpp"
#include "storage/Tick.hpp"
#include "storage/TickStoreErrors.hpp"
#include "storage/TickStoreMetadata.hpp"
#include "storage/TickStoreOptions.hpp"

namespace tav::storage {

class TickStoreInterface {
public:
    virtual ~TickStoreInterface() = default;

    //! Opens the stream the store will own and leaves the cursor unpositioned.
    //! Options the store does not know raise TickStoreError listing them.
    virtual void open(std::optional<std::filesystem::path> source = std::nullopt,
                      const TickStoreOptions& options = {}) = 0;
    //! Releases the stream; resets cursor and metadata.
    virtual void close() = 0;
    //! InvalidSeek when unpositioned.
    [[nodiscard]] virtual Tick current_tick() const = 0;
    //! Moves one tick forward and returns it (tick 0 from unpositioned);
    //! EndOfStream when no later tick exists.
    virtual Tick next_tick() = 0;
    //! What next_tick would return, without moving; EndOfStream when none.
    [[nodiscard]] virtual Tick peek_next() const = 0;
    //! Moves one tick back and returns it; BeginningOfStream when no earlier
    //! tick exists, also when unpositioned.
    virtual Tick previous_tick() = 0;
    //! Positions on the first tick at or after `timestamp`; InvalidSeek for an
    //! empty stream or when every tick is earlier.
    virtual Tick seek_timestamp(core::UtcTimeNs timestamp) = 0;
    //! InvalidSeek outside 0 to total_ticks() - 1.
    virtual Tick seek_index(std::int64_t index) = 0;
    //! InvalidSeek when unpositioned.
    [[nodiscard]] virtual std::int64_t current_index() const = 0;
    //! InvalidSeek when unpositioned.
    [[nodiscard]] virtual core::UtcTimeNs current_timestamp() const = 0;
    //! True exactly when next_tick would succeed.
    [[nodiscard]] virtual bool has_next() const = 0;
    //! True exactly when previous_tick would succeed.
    [[nodiscard]] virtual bool has_previous() const = 0;
    [[nodiscard]] virtual std::int64_t total_ticks() const = 0;
    [[nodiscard]] virtual TickStoreMetadata metadata() const = 0;
    //! Makes the cursor unpositioned again.
    virtual void reset() = 0;

    //! seek_timestamp of an instant given as epoch nanoseconds, the meaning of
    //! a plain integer time for the in-memory and VAZA stores.
    Tick seek_epoch_ns(long long epoch_ns) { return seek_timestamp(core::from_epoch_ns(epoch_ns)); }

protected:
    TickStoreInterface() = default;
    TickStoreInterface(const TickStoreInterface&) = default;
    TickStoreInterface& operator=(const TickStoreInterface&) = default;
    TickStoreInterface(TickStoreInterface&&) = default;
    TickStoreInterface& operator=(TickStoreInterface&&) = default;
};

}  // namespace tav::storage
