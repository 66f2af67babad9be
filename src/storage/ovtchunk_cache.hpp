// storage/ovtchunk_cache.hpp
//
// Reads an OVTTICK file one index chunk at a time and keeps the most recently
// used decoded chunks in memory. A chunk is decoded whole on its first use and
// checked record by record against the format's rules and against its index
// entry, so a reader of a cached chunk never meets a bad record.
//
// Four small collaborators, each replaceable by the caller: ChunkLoader (file
// access and decoding; it keeps the checked index but no open file),
// LRUManager (recency order), CacheStore (chunks by id under that order) and
// PrefetchManager (which chunk to read ahead after a miss). Single-threaded:
// a cache belongs to the one tick store that made it.
//
// Chunks in memory are never refreshed: the OVTTICK file must not change while
// a cache over it lives.
#pragma once

#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/Errors.hpp"
#include "storage/ovtindex_format.hpp"

namespace tav::storage {

//! Chunks a cache holds unless told otherwise.
inline constexpr std::int64_t DEFAULT_CACHE_SIZE = 8;

//! Base of the chunk cache errors.
class OVTChunkCacheError : public core::ValueError {
public:
    using core::ValueError::ValueError;
};

//! Bad arguments and bad records.
class OVTChunkCacheValidationError : public OVTChunkCacheError {
public:
    using OVTChunkCacheError::OVTChunkCacheError;
};

//! A chunk id outside the index.
class OVTChunkNotFoundError : public OVTChunkCacheError {
public:
    using OVTChunkCacheError::OVTChunkCacheError;
};

//! One record with the file's integers; the reserved field is dropped.
struct DecodedTick {
    std::int64_t timestamp_micros = 0;
    std::int64_t bid_price = 0;  //!< scaled by the file's price scale
    std::int64_t ask_price = 0;
    std::int64_t volume = 0;
    std::uint32_t record_flags = 0;

    friend bool operator==(const DecodedTick&, const DecodedTick&) = default;
};

//! The decoded records of one index entry, in file order.
struct TickChunk {
    std::int64_t chunk_id = 0;
    std::int64_t first_timestamp_micros = 0;
    std::int64_t last_timestamp_micros = 0;
    std::uint64_t byte_offset = 0;
    std::vector<DecodedTick> ticks;

    [[nodiscard]] std::int64_t tick_count() const noexcept { return static_cast<std::int64_t>(ticks.size()); }
};

using TickChunkPtr = std::shared_ptr<const TickChunk>;

//! File access and decoding. Each load opens the OVTTICK file, reads the
//! chunk's bytes in one positioned read and closes it again.
class ChunkLoader {
public:
    //! Checks the index against the OVTTICK file (the index check's errors
    //! pass through unchanged) and keeps it.
    ChunkLoader(std::filesystem::path ovttick_path, std::filesystem::path ovtindex_path);
    virtual ~ChunkLoader() = default;
    ChunkLoader(const ChunkLoader&) = delete;
    ChunkLoader& operator=(const ChunkLoader&) = delete;

    [[nodiscard]] const std::filesystem::path& ovttick_path() const noexcept { return ovttick_path_; }
    [[nodiscard]] const std::filesystem::path& ovtindex_path() const noexcept { return ovtindex_path_; }
    [[nodiscard]] const OVTIndex& index() const noexcept { return index_; }
    [[nodiscard]] std::int64_t chunk_count() const noexcept {
        return static_cast<std::int64_t>(index_.entries.size());
    }

    //! A freshly read chunk. OVTChunkNotFoundError "Chunk ID is outside the
    //! index: {chunk_id}"; OVTChunkCacheValidationError for truncated data, a
    //! bad record or a chunk that disagrees with its entry.
    [[nodiscard]] virtual TickChunkPtr load_chunk(std::int64_t chunk_id) const;

private:
    std::filesystem::path ovttick_path_;
    std::filesystem::path ovtindex_path_;
    OVTIndex index_;
};

//! Recency order of chunk ids; constant time per access.
class LRUManager {
public:
    //! OVTChunkCacheValidationError "Cache size must be greater than zero."
    //! for a capacity below 1.
    explicit LRUManager(std::int64_t capacity);

    [[nodiscard]] std::int64_t capacity() const noexcept { return capacity_; }
    //! Moves the id to the most recent end, adding it there if absent.
    void record_access(std::int64_t chunk_id);
    //! Forgets the id if present.
    void remove(std::int64_t chunk_id);
    //! Records the access, then drops ids from the least recent end while more
    //! than `capacity` remain; returns them in the order dropped.
    [[nodiscard]] std::vector<std::int64_t> evictions_after_insert(std::int64_t chunk_id);
    //! Least recently used first.
    [[nodiscard]] std::vector<std::int64_t> ordered_chunk_ids() const;
    [[nodiscard]] std::size_t size() const noexcept { return order_.size(); }

private:
    std::int64_t capacity_;
    std::list<std::int64_t> order_;  // least recent at the front
    std::unordered_map<std::int64_t, std::list<std::int64_t>::iterator> where_;
};

//! Chunks by id under an LRU order: the map's keys and the order always hold
//! the same ids, at most `capacity` of them.
class CacheStore {
public:
    explicit CacheStore(std::int64_t capacity);

    [[nodiscard]] std::int64_t capacity() const noexcept { return lru_.capacity(); }
    //! Not an access.
    [[nodiscard]] bool contains(std::int64_t chunk_id) const;
    //! The chunk or null; a hit counts as an access, a miss changes nothing.
    [[nodiscard]] TickChunkPtr get(std::int64_t chunk_id);
    //! Stores the chunk under its id (replacing one of the same id) as an
    //! access; returns the ids evicted to make room.
    std::vector<std::int64_t> put(TickChunkPtr chunk);
    void remove(std::int64_t chunk_id);
    [[nodiscard]] std::vector<std::int64_t> cached_chunk_ids() const { return lru_.ordered_chunk_ids(); }
    [[nodiscard]] std::size_t size() const noexcept { return chunks_.size(); }

private:
    LRUManager lru_;
    std::unordered_map<std::int64_t, TickChunkPtr> chunks_;
};

//! Names the chunk to read ahead after a miss: the next one, when enabled.
class PrefetchManager {
public:
    explicit PrefetchManager(bool enabled = false) noexcept : enabled_(enabled) {}

    [[nodiscard]] bool enabled() const noexcept { return enabled_; }
    [[nodiscard]] std::optional<std::int64_t> next_chunk_id(std::int64_t chunk_id, const OVTIndex& index) const;

private:
    bool enabled_;
};

class ChunkCache {
public:
    //! OVTChunkCacheValidationError "Cache size must be greater than zero."
    //! before any file is touched; "Cache store capacity mismatch." for a
    //! given store of another capacity. The paths are not used when a loader
    //! is given.
    ChunkCache(const std::filesystem::path& ovttick_path, const std::filesystem::path& ovtindex_path,
               std::int64_t cache_size = DEFAULT_CACHE_SIZE, bool prefetch = false,
               std::unique_ptr<ChunkLoader> loader = nullptr, std::optional<CacheStore> store = std::nullopt,
               std::optional<PrefetchManager> prefetch_manager = std::nullopt);

    [[nodiscard]] std::int64_t chunk_count() const noexcept { return loader_->chunk_count(); }
    [[nodiscard]] const OVTIndex& index() const noexcept { return loader_->index(); }
    [[nodiscard]] const ChunkLoader& loader() const noexcept { return *loader_; }
    [[nodiscard]] const CacheStore& store() const noexcept { return store_; }
    [[nodiscard]] const PrefetchManager& prefetch_manager() const noexcept { return prefetch_manager_; }

    //! The chunk, from memory or read now (with a read-ahead after a miss when
    //! prefetch is on). A failed load leaves the cache unchanged; a failed
    //! read-ahead propagates although the requested chunk is already held.
    [[nodiscard]] TickChunkPtr get_chunk(std::int64_t chunk_id);
    //! Least recently used first.
    [[nodiscard]] std::vector<std::int64_t> cached_chunk_ids() const { return store_.cached_chunk_ids(); }

private:
    std::unique_ptr<ChunkLoader> loader_;
    CacheStore store_;
    PrefetchManager prefetch_manager_;
};

}  // namespace tav::storage
