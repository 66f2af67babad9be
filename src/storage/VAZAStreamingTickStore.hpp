// storage/VAZAStreamingTickStore.hpp
//
// The tick cursor over one VAZA container (module vaza_tick_store). It keeps
// only the chunk index in memory and decodes chunks on demand into a small
// least-recently-used cache, so a replay can run over a file of any size.
//
// Cursor behaviour is that of storage/TickStoreInterface.hpp, without deriving
// from it (the contract suite covers both). On top of the contract it offers
// the file-backed store operations (seek_tick, seek_chunk, is_end,
// statistics) and raw batches: peek_raw_before / consume_raw_before hand over
// every tick after the cursor that lies before a millisecond boundary as one
// packed record array, across chunk borders, instead of a Tick per record.
//
// Hot paths do not allocate: sequential stepping stays in the current chunk
// (no search, no cache lookup), a peek followed by a step builds the tick
// once, evicted chunk buffers are reused for the next decode, and the raw
// batch forms that take an output array reuse its capacity.
//
// One owner, one thread at a time; no lock, no dataset lease of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/UtcTime.hpp"
#include "storage/OVTBinaryReader.hpp"
#include "storage/StreamingTickStoreStatistics.hpp"
#include "storage/Tick.hpp"
#include "storage/TickStoreErrors.hpp"
#include "storage/TickStoreMetadata.hpp"
#include "storage/TickStoreOptions.hpp"
#include "storage/TimeValue.hpp"
#include "storage/VAZALayout.hpp"

namespace tav::storage {

//! Where a tick lies in a container.
struct VAZAPosition {
    std::int64_t global_tick_index = 0;
    std::int64_t chunk_id = 0;
    std::int64_t chunk_tick_index = 0;

    friend bool operator==(const VAZAPosition&, const VAZAPosition&) = default;
};

class VAZAStreamingTickStore {
public:
    static constexpr std::size_t DEFAULT_CACHE_SIZE = 8;

    //! Stores the path and the number of decoded chunks to keep; opens nothing.
    explicit VAZAStreamingTickStore(std::optional<std::filesystem::path> path = std::nullopt,
                                    std::size_t cache_size = DEFAULT_CACHE_SIZE);

    //! Opens `source`, else the constructor's path; the only option is
    //! "cache_size" (a non-negative integer). TickStoreError
    //! "Unsupported VAZAStreamingTickStore option(s): {names}" and
    //! "VAZA path is required.", FileNotFoundError "VAZA file was not found:
    //! {path}": these leave a file opened earlier open. Later failures (the
    //! reader's own errors) leave the store closed.
    void open(std::optional<std::filesystem::path> source = std::nullopt, const TickStoreOptions& options = {});
    //! Closes the file and resets count, chunk starts, cursor, metadata and caches.
    void close() noexcept;
    [[nodiscard]] bool is_open() const noexcept { return reader_.has_value(); }

    // The cursor contract; see storage/TickStoreInterface.hpp. Operations that
    // read ticks or counts raise TickStoreError "VAZAStreamingTickStore is not
    // open." while closed.
    [[nodiscard]] Tick current_tick();
    Tick next_tick();
    //! Non-const: the peeked tick is kept so that the next step does not build it again.
    [[nodiscard]] Tick peek_next();
    Tick previous_tick();
    //! InvalidSeek "No tick exists at or after timestamp: {timestamp}".
    Tick seek_timestamp(core::UtcTimeNs timestamp);
    //! An integer counts as epoch nanoseconds, text is ISO 8601, no zone means UTC.
    Tick seek_timestamp(const TimeValue& timestamp);
    Tick seek_epoch_ns(long long epoch_ns) { return seek_timestamp(TimeValue(static_cast<std::int64_t>(epoch_ns))); }
    //! InvalidSeek "Tick index out of range: {index}".
    Tick seek_index(std::int64_t index);
    [[nodiscard]] std::int64_t current_index() const;
    [[nodiscard]] core::UtcTimeNs current_timestamp();
    [[nodiscard]] bool has_next() const;
    [[nodiscard]] bool has_previous() const;
    [[nodiscard]] std::int64_t total_ticks() const;
    [[nodiscard]] TickStoreMetadata metadata() const { return metadata_; }
    void reset() noexcept;

    // The file-backed store operations.
    Tick seek_tick(std::int64_t global_tick_index) { return seek_index(global_tick_index); }
    //! InvalidSeek "Chunk ID out of range: {chunk_id}".
    Tick seek_chunk(std::int64_t chunk_id);
    [[nodiscard]] bool is_end() const;
    [[nodiscard]] StreamingTickStoreStatistics statistics() const;

    //! The records of every consecutive tick after the cursor whose time is
    //! before `timestamp_ms` (epoch milliseconds; a tick exactly on it is
    //! excluded), in file order; the cursor and the peeked tick stay.
    [[nodiscard]] VAZATickArray peek_raw_before(std::int64_t timestamp_ms);
    //! As above, into `out` (cleared first, capacity reused).
    void peek_raw_before(std::int64_t timestamp_ms, VAZATickArray& out);
    //! As peek_raw_before, and the cursor moves onto the last record returned.
    VAZATickArray consume_raw_before(std::int64_t timestamp_ms);
    void consume_raw_before(std::int64_t timestamp_ms, VAZATickArray& out);

    [[nodiscard]] const std::optional<VAZAPosition>& position() const noexcept { return position_; }
    [[nodiscard]] const std::optional<std::filesystem::path>& path() const noexcept { return path_; }
    [[nodiscard]] std::size_t cache_size() const noexcept { return cache_size_; }

private:
    struct CachedChunk {
        std::int64_t chunk_id;
        VAZATickArray records;
    };
    struct PeekedTick {
        VAZAPosition position;
        Tick tick;
    };

    void require_open() const;
    [[nodiscard]] std::int64_t next_index() const noexcept {
        return position_ ? position_->global_tick_index + 1 : 0;
    }
    [[nodiscard]] VAZAPosition position_of(std::int64_t index) const;
    [[nodiscard]] VAZAPosition next_position() const;
    //! The decoded records of a chunk, through the current-chunk fast path and
    //! the cache; TickStoreError when the chunk disagrees with its index entry.
    std::span<const VAZATickRecord> chunk(std::int64_t chunk_id);
    Tick tick_at(const VAZAPosition& position);
    //! Builds the tick at `position`, then moves there (nothing moves on failure).
    Tick move_to(const VAZAPosition& position);
    [[nodiscard]] Tick seek_to_ns(std::int64_t target_ns, const std::string& described);

    std::optional<std::filesystem::path> path_;
    std::size_t cache_size_;
    std::optional<OVTBinaryReader> reader_;
    std::int64_t total_ = 0;
    std::vector<std::int64_t> chunk_starts_;
    std::optional<VAZAPosition> position_;
    TickStoreMetadata metadata_;
    //! Least recently used first.
    std::vector<CachedChunk> cache_;
    //! A buffer kept from an evicted chunk for the next decode.
    VAZATickArray spare_;
    std::int64_t current_chunk_id_ = -1;
    std::span<const VAZATickRecord> current_chunk_;
    std::optional<PeekedTick> peeked_;
};

}  // namespace tav::storage
