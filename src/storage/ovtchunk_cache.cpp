// storage/ovtchunk_cache.cpp
#include "storage/ovtchunk_cache.hpp"

#include <limits>
#include <string>
#include <utility>

#include "core/LittleEndian.hpp"
#include "storage/BlockFileReader.hpp"

namespace tav::storage {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void invalid(const char* message) { throw OVTChunkCacheValidationError(message); }

void require_positive_capacity(std::int64_t capacity) {
    if (capacity <= 0) {
        invalid("Cache size must be greater than zero.");
    }
}

}  // namespace

// ---------------------------------------------------------------- ChunkLoader

ChunkLoader::ChunkLoader(fs::path ovttick_path, fs::path ovtindex_path)
    : ovttick_path_(std::move(ovttick_path)), ovtindex_path_(std::move(ovtindex_path)) {
    index_ = ovtindex_format::validate_ovtindex_file(ovtindex_path_, ovttick_path_);
}

TickChunkPtr ChunkLoader::load_chunk(std::int64_t chunk_id) const {
    namespace le = core::little_endian;
    using namespace ovttick_format;
    if (chunk_id < 0 || chunk_id >= chunk_count()) {
        throw OVTChunkNotFoundError("Chunk ID is outside the index: " + std::to_string(chunk_id));
    }
    const OVTIndexEntry& entry = index_.entries[static_cast<std::size_t>(chunk_id)];

    // A count too large for memory cannot be backed by the file either.
    if (entry.tick_count > std::numeric_limits<std::size_t>::max() / TICK_RECORD_SIZE) {
        invalid("OVTTICK chunk data is truncated.");
    }
    const std::size_t byte_count = static_cast<std::size_t>(entry.tick_count) * TICK_RECORD_SIZE;
    BlockFileReader file(ovttick_path_);
    if (entry.byte_offset > file.size() || byte_count > file.size() - entry.byte_offset) {
        invalid("OVTTICK chunk data is truncated.");
    }
    std::vector<std::byte> bytes(byte_count);
    if (file.read_at(entry.byte_offset, bytes) < byte_count) {
        invalid("OVTTICK chunk data is truncated.");
    }

    auto chunk = std::make_shared<TickChunk>();
    chunk->chunk_id = chunk_id;
    chunk->first_timestamp_micros = entry.first_timestamp_micros;
    chunk->last_timestamp_micros = entry.last_timestamp_micros;
    chunk->byte_offset = entry.byte_offset;
    chunk->ticks.resize(static_cast<std::size_t>(entry.tick_count));

    const std::span<const std::byte> data(bytes);
    for (std::size_t i = 0; i < chunk->ticks.size(); ++i) {
        const auto record = data.subspan(i * TICK_RECORD_SIZE, TICK_RECORD_SIZE);
        DecodedTick& tick = chunk->ticks[i];
        tick.timestamp_micros = le::load<std::int64_t>(record, record_field::TIMESTAMP);
        tick.bid_price = le::load<std::int64_t>(record, record_field::BID);
        tick.ask_price = le::load<std::int64_t>(record, record_field::ASK);
        tick.volume = le::load<std::int64_t>(record, record_field::VOLUME);
        tick.record_flags = le::load<std::uint32_t>(record, record_field::FLAGS);
        if (i > 0 && tick.timestamp_micros < chunk->ticks[i - 1].timestamp_micros) {
            invalid("Tick timestamps are not monotonic.");
        }
        if (tick.ask_price < tick.bid_price) {
            invalid("Ask price is less than bid price.");
        }
        if ((tick.record_flags & ~KNOWN_RECORD_FLAGS) != 0) {
            invalid("Unknown v1 record flag bits are set.");
        }
        if (le::load<std::uint32_t>(record, record_field::RESERVED) != 0) {
            invalid("Tick record reserved field must be zero.");
        }
    }
    if (chunk->ticks.size() != entry.tick_count) {
        invalid("Decoded tick count does not match index.");
    }
    if (!chunk->ticks.empty()) {
        if (chunk->ticks.front().timestamp_micros != entry.first_timestamp_micros) {
            invalid("Decoded first timestamp does not match index.");
        }
        if (chunk->ticks.back().timestamp_micros != entry.last_timestamp_micros) {
            invalid("Decoded last timestamp does not match index.");
        }
    }
    return chunk;
}

// ----------------------------------------------------------------- LRUManager

LRUManager::LRUManager(std::int64_t capacity) : capacity_(capacity) { require_positive_capacity(capacity); }

void LRUManager::record_access(std::int64_t chunk_id) {
    if (const auto found = where_.find(chunk_id); found != where_.end()) {
        order_.splice(order_.end(), order_, found->second);
        return;
    }
    order_.push_back(chunk_id);
    where_.emplace(chunk_id, std::prev(order_.end()));
}

void LRUManager::remove(std::int64_t chunk_id) {
    if (const auto found = where_.find(chunk_id); found != where_.end()) {
        order_.erase(found->second);
        where_.erase(found);
    }
}

std::vector<std::int64_t> LRUManager::evictions_after_insert(std::int64_t chunk_id) {
    record_access(chunk_id);
    std::vector<std::int64_t> evicted;
    while (static_cast<std::int64_t>(order_.size()) > capacity_) {
        const std::int64_t oldest = order_.front();
        where_.erase(oldest);
        order_.pop_front();
        evicted.push_back(oldest);
    }
    return evicted;
}

std::vector<std::int64_t> LRUManager::ordered_chunk_ids() const { return {order_.begin(), order_.end()}; }

// ----------------------------------------------------------------- CacheStore

CacheStore::CacheStore(std::int64_t capacity) : lru_(capacity) {}

bool CacheStore::contains(std::int64_t chunk_id) const { return chunks_.contains(chunk_id); }

TickChunkPtr CacheStore::get(std::int64_t chunk_id) {
    const auto found = chunks_.find(chunk_id);
    if (found == chunks_.end()) {
        return nullptr;
    }
    lru_.record_access(chunk_id);
    return found->second;
}

std::vector<std::int64_t> CacheStore::put(TickChunkPtr chunk) {
    const std::int64_t id = chunk->chunk_id;
    chunks_[id] = std::move(chunk);
    auto evicted = lru_.evictions_after_insert(id);
    for (const std::int64_t gone : evicted) {
        chunks_.erase(gone);
    }
    return evicted;
}

void CacheStore::remove(std::int64_t chunk_id) {
    chunks_.erase(chunk_id);
    lru_.remove(chunk_id);
}

// ------------------------------------------------------------ PrefetchManager

std::optional<std::int64_t> PrefetchManager::next_chunk_id(std::int64_t chunk_id, const OVTIndex& index) const {
    if (!enabled_) {
        return std::nullopt;
    }
    const std::int64_t next = chunk_id + 1;
    if (next < 0 || next >= static_cast<std::int64_t>(index.entries.size())) {
        return std::nullopt;
    }
    return next;
}

// ----------------------------------------------------------------- ChunkCache

namespace {

std::unique_ptr<ChunkLoader> loader_for(std::int64_t cache_size, std::unique_ptr<ChunkLoader> given,
                                        const fs::path& ovttick_path, const fs::path& ovtindex_path) {
    require_positive_capacity(cache_size);  // before any file is touched
    return given ? std::move(given) : std::make_unique<ChunkLoader>(ovttick_path, ovtindex_path);
}

}  // namespace

ChunkCache::ChunkCache(const fs::path& ovttick_path, const fs::path& ovtindex_path, std::int64_t cache_size,
                       bool prefetch, std::unique_ptr<ChunkLoader> loader, std::optional<CacheStore> store,
                       std::optional<PrefetchManager> prefetch_manager)
    : loader_(loader_for(cache_size, std::move(loader), ovttick_path, ovtindex_path)),
      store_(store ? std::move(*store) : CacheStore(cache_size)),
      prefetch_manager_(prefetch_manager.value_or(PrefetchManager(prefetch))) {
    if (store_.capacity() != cache_size) {
        invalid("Cache store capacity mismatch.");
    }
}

TickChunkPtr ChunkCache::get_chunk(std::int64_t chunk_id) {
    if (auto held = store_.get(chunk_id)) {
        return held;
    }
    TickChunkPtr chunk = loader_->load_chunk(chunk_id);
    (void)store_.put(chunk);
    if (store_.capacity() > 1) {
        const auto next = prefetch_manager_.next_chunk_id(chunk_id, loader_->index());
        if (next && !store_.contains(*next)) {
            (void)store_.put(loader_->load_chunk(*next));
        }
    }
    return chunk;
}

}  // namespace tav::storage
