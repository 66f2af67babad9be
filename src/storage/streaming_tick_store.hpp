// storage/streaming_tick_store.hpp
//
// The tick cursor over an OVTTICK file and its OVTINDEX side-car. It offers
// the operations of TickStoreInterface without deriving from it, plus seeking
// by tick number and by chunk, an end test and a statistics snapshot for the
// replay cursor. Ticks come through the chunk cache and are turned from the
// file's scaled integers into Tick values; timestamps are UTC instants at
// whole microseconds.
//
// Opening reads headers and the index only, never tick records, so it costs
// the same for any file size; the first tick read loads its chunk. A failed
// open leaves the store exactly as it was (open on its earlier pair, or
// closed). Single-threaded: the store belongs to the thread driving a replay.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "storage/StreamingTickStoreStatistics.hpp"
#include "storage/Tick.hpp"
#include "storage/TickStoreErrors.hpp"
#include "storage/TickStoreMetadata.hpp"
#include "storage/TickStoreOptions.hpp"
#include "storage/TimeValue.hpp"
#include "storage/ovtchunk_cache.hpp"

namespace tav::storage {

//! Where a tick sits: its number in the file and its place in its chunk.
struct StreamPosition {
    std::int64_t global_tick_index = 0;
    std::int64_t chunk_id = 0;
    std::int64_t chunk_tick_index = 0;

    friend bool operator==(const StreamPosition&, const StreamPosition&) = default;
};

//! The cursor: a position, or none for "before the first tick".
class PositionTracker {
public:
    [[nodiscard]] const std::optional<StreamPosition>& position() const noexcept { return position_; }
    void set(const StreamPosition& position) noexcept { position_ = position; }
    void reset() noexcept { position_.reset(); }
    //! InvalidSeek "StreamingTickStore cursor is not positioned." without one.
    [[nodiscard]] const StreamPosition& require() const;

private:
    std::optional<StreamPosition> position_;
};

//! Tick numbers, chunk ids and times to positions, by the index alone.
class ChunkNavigator {
public:
    explicit ChunkNavigator(OVTIndex index);

    [[nodiscard]] const OVTIndex& index() const noexcept { return index_; }
    [[nodiscard]] std::int64_t total_ticks() const noexcept { return total_ticks_; }
    [[nodiscard]] std::int64_t chunk_count() const noexcept { return static_cast<std::int64_t>(starts_.size()); }
    //! Tick number of the chunk's first tick.
    [[nodiscard]] std::int64_t chunk_start(std::int64_t chunk_id) const { return starts_.at(static_cast<std::size_t>(chunk_id)); }

    //! InvalidSeek "Tick index out of range: {global_tick_index}".
    [[nodiscard]] StreamPosition position_for_tick(std::int64_t global_tick_index) const;
    //! InvalidSeek "Chunk ID out of range: {chunk_id}".
    [[nodiscard]] StreamPosition position_for_chunk(std::int64_t chunk_id) const;
    //! The first tick of the first chunk that ends at or after the time.
    //! InvalidSeek "Cannot seek an empty StreamingTickStore." or "No tick
    //! exists at or after timestamp: {timestamp_micros}".
    [[nodiscard]] StreamPosition position_for_timestamp(std::int64_t timestamp_micros) const;
    //! The first tick at or after the time within the base position's chunk.
    [[nodiscard]] StreamPosition refine_timestamp_position(const StreamPosition& base,
                                                           std::span<const DecodedTick> ticks,
                                                           std::int64_t timestamp_micros) const;

private:
    OVTIndex index_;
    std::vector<std::int64_t> starts_;
    std::int64_t total_ticks_ = 0;
};

//! The source forms `open` takes: the OVTTICK path alone, the pair
//! (OVTTICK, OVTINDEX), or a map with the keys "ovttick_path" and "ovtindex_path".
using OVTSourcePair = std::pair<std::filesystem::path, std::filesystem::path>;
using OVTSourcePaths = std::map<std::string, std::filesystem::path, std::less<>>;
using StreamingTickStoreSource = std::variant<std::filesystem::path, OVTSourcePair, OVTSourcePaths>;

class StreamingTickStore;

//! Yields the store's ticks from its current position on, moving its cursor;
//! ends at the end of the stream.
class TickIterator {
public:
    explicit TickIterator(StreamingTickStore& store) noexcept : store_(&store) {}
    //! The next tick, or none at the end.
    [[nodiscard]] std::optional<Tick> next();

private:
    StreamingTickStore* store_;
};

class StreamingTickStore {
public:
    //! Reads nothing; the store starts closed.
    explicit StreamingTickStore(std::optional<std::filesystem::path> ovttick_path = std::nullopt,
                                std::optional<std::filesystem::path> ovtindex_path = std::nullopt,
                                std::int64_t cache_size = DEFAULT_CACHE_SIZE, bool prefetch = false);

    //! Opens a file pair. Options: "ovttick_path", "ovtindex_path",
    //! "cache_size" (an integer) and "prefetch" (true/false, 1/0). Missing
    //! paths fall back on the remembered ones. TickStoreError for a bad source,
    //! missing paths, a bad or unknown option; the index check's, the source
    //! check's and the cache's errors pass through. Replaces an open pair.
    void open(std::optional<StreamingTickStoreSource> source = std::nullopt, const TickStoreOptions& options = {});
    //! Drops the pair; keeps paths, cache size and prefetch for a later open().
    void close() noexcept;
    [[nodiscard]] bool is_open() const noexcept { return cache_ != nullptr; }

    //! Positions on the first tick at or after the time: a whole number is
    //! UTC microseconds; other values (instants, ISO text) are read as times,
    //! naive ones as UTC. core::ValueError for a value that is no time.
    Tick seek_timestamp(const TimeValue& timestamp);
    Tick seek_chunk(std::int64_t chunk_id);
    Tick seek_tick(std::int64_t global_tick_index);
    Tick seek_index(std::int64_t index) { return seek_tick(index); }

    [[nodiscard]] Tick current_tick();
    Tick next_tick();
    Tick previous_tick();
    [[nodiscard]] Tick peek_next();

    [[nodiscard]] bool is_end() const;
    [[nodiscard]] bool has_next() const;
    [[nodiscard]] bool has_previous() const;
    [[nodiscard]] std::int64_t total_ticks() const;
    //! Works while closed (InvalidSeek when unpositioned).
    [[nodiscard]] std::int64_t current_index() const;
    [[nodiscard]] core::UtcTimeNs current_timestamp();
    //! The metadata of the last successful open; empty while closed.
    [[nodiscard]] const TickStoreMetadata& metadata() const noexcept { return metadata_; }
    void reset() noexcept;
    [[nodiscard]] StreamingTickStoreStatistics statistics() const;
    [[nodiscard]] TickIterator iter_ticks() noexcept { return TickIterator(*this); }

    [[nodiscard]] const std::optional<std::filesystem::path>& ovttick_path() const noexcept { return ovttick_path_; }
    [[nodiscard]] const std::optional<std::filesystem::path>& ovtindex_path() const noexcept { return ovtindex_path_; }
    [[nodiscard]] std::int64_t cache_size() const noexcept { return cache_size_; }
    [[nodiscard]] bool prefetch() const noexcept { return prefetch_; }
    //! The open file's price scale; 1 while closed.
    [[nodiscard]] std::uint64_t price_scale() const noexcept { return price_scale_; }

private:
    struct Peeked {
        StreamPosition position;
        Tick tick;
    };

    void require_open() const;
    [[nodiscard]] Tick tick_at(const StreamPosition& position);
    [[nodiscard]] Tick to_tick(const DecodedTick& decoded) const noexcept;
    //! The number next_tick would move to; EndOfStream when there is none.
    [[nodiscard]] std::int64_t next_number() const;
    [[nodiscard]] StreamPosition position_after_current(std::int64_t next) const;

    std::optional<std::filesystem::path> ovttick_path_;
    std::optional<std::filesystem::path> ovtindex_path_;
    std::int64_t cache_size_;
    bool prefetch_;
    std::unique_ptr<ChunkCache> cache_;
    std::unique_ptr<ChunkNavigator> navigator_;
    PositionTracker tracker_;
    TickStoreMetadata metadata_;
    std::uint64_t price_scale_ = 1;
    double scale_ = 1.0;
    //! What the file's volumes were multiplied by (its TLV_VOLUME_SCALE).
    double volume_scale_ = 1.0;
    std::optional<Peeked> peeked_;
};

namespace streaming_tick_store {

//! Decimal places of a power-of-ten price scale (1 -> 0, 100000 -> 5); none
//! for other scales such as 25000.
[[nodiscard]] std::optional<int> infer_digits_from_scale(std::uint64_t price_scale) noexcept;

}  // namespace streaming_tick_store

}  // namespace tav::storage
