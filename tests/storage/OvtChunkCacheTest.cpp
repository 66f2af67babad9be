// tests/storage/OvtChunkCacheTest.cpp
#include <gtest/gtest.h>

#include "storage/OvtReplayFixtures.hpp"
#include "storage/ovtchunk_cache.hpp"

namespace tav::storage::testing {
namespace {

//! A loader that records which chunks it read.
class CountingLoader : public ChunkLoader {
public:
    using ChunkLoader::ChunkLoader;
    TickChunkPtr load_chunk(std::int64_t chunk_id) const override {
        loads.push_back(chunk_id);
        return ChunkLoader::load_chunk(chunk_id);
    }
    mutable std::vector<std::int64_t> loads;
};

class ChunkCacheTest : public ::testing::Test {
protected:
    ChunkCacheTest() : pair_(import_pair(dir_.path(), "ticks", rising_csv(10), 3)) {}  // chunks of 3, 3, 3, 1

    ChunkCache cache(std::int64_t size, bool prefetch, const CountingLoader*& loader) {
        auto owned = std::make_unique<CountingLoader>(pair_.ovttick, pair_.ovtindex);
        loader = owned.get();
        return ChunkCache(pair_.ovttick, pair_.ovtindex, size, prefetch, std::move(owned));
    }

    ScratchDir dir_;
    OvtPair pair_;
};

TEST_F(ChunkCacheTest, LoadsDecodeTheChunkOfTheIndexEntry) {
    const ChunkLoader loader(pair_.ovttick, pair_.ovtindex);
    EXPECT_EQ(loader.chunk_count(), 4);
    const auto chunk = loader.load_chunk(1);
    EXPECT_EQ(chunk->chunk_id, 1);
    ASSERT_EQ(chunk->tick_count(), 3);
    EXPECT_EQ(chunk->ticks[0], (DecodedTick{1'704'153'600'003'000, 100003, 100005, 0, 1}));
    EXPECT_EQ(chunk->first_timestamp_micros, chunk->ticks.front().timestamp_micros);
    EXPECT_EQ(chunk->byte_offset, loader.index().entries[1].byte_offset);
    for (const std::int64_t bad : {-1, 4}) {
        EXPECT_EQ(message_of<OVTChunkNotFoundError>([&] { (void)loader.load_chunk(bad); }),
                  "Chunk ID is outside the index: " + std::to_string(bad));
    }
}

TEST_F(ChunkCacheTest, ReadAheadFollowsOnlyAMiss) {
    const CountingLoader* loader = nullptr;
    auto prefetching = cache(8, true, loader);
    (void)prefetching.get_chunk(0);
    EXPECT_EQ(loader->loads, (std::vector<std::int64_t>{0, 1}));
    EXPECT_EQ(prefetching.cached_chunk_ids(), (std::vector<std::int64_t>{0, 1}));
    (void)prefetching.get_chunk(1);  // a hit
    EXPECT_EQ(loader->loads.size(), 2U);
    (void)prefetching.get_chunk(3);  // the last chunk reads no further
    EXPECT_EQ(loader->loads, (std::vector<std::int64_t>{0, 1, 3}));

    auto single = cache(1, true, loader);  // capacity 1 never reads ahead
    (void)single.get_chunk(0);
    EXPECT_EQ(loader->loads, (std::vector<std::int64_t>{0}));
}

TEST_F(ChunkCacheTest, LeastRecentlyUsedChunkIsEvicted) {
    const CountingLoader* loader = nullptr;
    auto two = cache(2, false, loader);
    for (const std::int64_t id : {0, 1, 0, 2}) {
        (void)two.get_chunk(id);
    }
    EXPECT_EQ(two.cached_chunk_ids(), (std::vector<std::int64_t>{0, 2}));
    EXPECT_EQ(loader->loads, (std::vector<std::int64_t>{0, 1, 2}));
    EXPECT_THROW((void)two.get_chunk(4), OVTChunkNotFoundError);
    EXPECT_EQ(two.cached_chunk_ids(), (std::vector<std::int64_t>{0, 2}));  // a failed load changes nothing

    LRUManager lru(2);
    EXPECT_TRUE(lru.evictions_after_insert(5).empty());
    EXPECT_TRUE(lru.evictions_after_insert(6).empty());
    lru.record_access(5);
    EXPECT_EQ(lru.evictions_after_insert(7), (std::vector<std::int64_t>{6}));
    EXPECT_EQ(lru.ordered_chunk_ids(), (std::vector<std::int64_t>{5, 7}));
}

TEST_F(ChunkCacheTest, BadSettingsAndStalePairsAreRefused) {
    const fs::path missing = dir_ / "missing.ovttick";
    EXPECT_EQ(message_of<OVTChunkCacheValidationError>([&] { ChunkCache(missing, missing, 0); }),
              "Cache size must be greater than zero.");
    EXPECT_EQ(message_of<OVTChunkCacheValidationError>(
                  [&] { ChunkCache(pair_.ovttick, pair_.ovtindex, 8, false, nullptr, CacheStore(4)); }),
              "Cache store capacity mismatch.");

    // The OVTTICK file imported again: the old index names another file.
    const fs::path old_index = dir_ / "old.ovtindex";
    fs::copy_file(pair_.ovtindex, old_index);
    (void)import_pair(dir_.path(), "ticks", rising_csv(10), 3);
    EXPECT_EQ(message_of<OVTINDEXValidationError>([&] { ChunkCache(pair_.ovttick, old_index); }),
              "Index source UUID does not match OVTTICK.");
}

TEST_F(ChunkCacheTest, DamagedRecordsAreFoundWhenTheirChunkLoads) {
    const ChunkLoader loader(pair_.ovttick, pair_.ovtindex);
    const auto offset = loader.index().entries[2].byte_offset;
    struct Case {
        std::vector<Patch> patches;
        const char* message;
    };
    const Case cases[] = {
        {{put_i64(offset + 40, 0)}, "Tick timestamps are not monotonic."},
        {{put_i64(offset + 16, 0)}, "Ask price is less than bid price."},
        {{put_u32(offset + 32, 16)}, "Unknown v1 record flag bits are set."},
        {{put_u32(offset + 36, 1)}, "Tick record reserved field must be zero."},
        {{put_i64(offset, 1'704'153'600'005'500)}, "Decoded first timestamp does not match index."},
    };
    const Bytes original = read_bytes(pair_.ovttick);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        write_bytes(pair_.ovttick, original);
        patch_file(pair_.ovttick, c.patches);
        EXPECT_EQ(message_of<OVTChunkCacheValidationError>([&] { (void)loader.load_chunk(2); }), c.message);
        EXPECT_NO_THROW((void)loader.load_chunk(1));
    }
}

}  // namespace
}  // namespace tav::storage::testing
