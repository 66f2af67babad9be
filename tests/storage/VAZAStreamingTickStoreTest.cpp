// tests/storage/VAZAStreamingTickStoreTest.cpp
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "storage/TickStoreContract.hpp"
#include "storage/VAZAStreamingTickStore.hpp"
#include "storage/VazaTestSupport.hpp"

namespace tav::storage::testing {
namespace {

std::vector<VAZATickRecord> to_records(const std::vector<Tick>& ticks) {
    std::vector<VAZATickRecord> records;
    for (const auto& tick : ticks) {
        records.push_back({core::epoch_ns(tick.timestamp()), tick.bid(), tick.ask(), tick.volume()});
    }
    return records;
}

// Chunks of 2, so the contract's seven ticks span four chunks and every move
// crosses chunk borders.
struct VazaStoreTraits {
    using Store = VAZAStreamingTickStore;
    TempFolder folder;
    std::unique_ptr<Store> make_open_store(const std::vector<Tick>& ticks) {
        const auto path = folder / "contract.vaza";
        write_container(path, core::Json::object(), {to_records(ticks)}, 2);
        auto store = std::make_unique<Store>(path);
        store->open();
        return store;
    }
};

using VazaStores = ::testing::Types<VazaStoreTraits>;
INSTANTIATE_TYPED_TEST_SUITE_P(Vaza, TickStoreContract, VazaStores);

class VAZAStreamingTickStoreTest : public ::testing::Test {
protected:
    //! Chunks of 4 ticks at ms 0..3, 4..7, then a gap, 20..23.
    VAZAStreamingTickStore& open_store(std::size_t cache_size = 8) {
        core::Json metadata = core::Json::object();
        metadata["symbol"] = "EURUSD";
        metadata["price_precision"] = 5;
        write_container(path_, metadata, {make_records(8, 0), make_records(4, 20)}, 4);
        store_ = std::make_unique<VAZAStreamingTickStore>(path_, cache_size);
        store_->open();
        return *store_;
    }
    static std::vector<std::int64_t> times_ms(const VAZATickArray& records) {
        std::vector<std::int64_t> ms;
        for (const auto& r : records) {
            ms.push_back((r.timestamp_ns - ns_at_ms(0)) / 1'000'000);
        }
        return ms;
    }

    TempFolder folder_;
    std::filesystem::path path_ = folder_ / "EURUSD_ticks.vaza";
    std::unique_ptr<VAZAStreamingTickStore> store_;
};

TEST_F(VAZAStreamingTickStoreTest, MetadataAndTicksComeFromTheContainer) {
    auto& store = open_store();
    const auto metadata = store.metadata();
    EXPECT_EQ(metadata.symbol, "EURUSD");
    EXPECT_EQ(metadata.timeframe, "Tick");
    EXPECT_EQ(metadata.tick_count, 12);
    EXPECT_EQ(metadata.first_timestamp, core::from_epoch_ns(ns_at_ms(0)));
    EXPECT_EQ(metadata.last_timestamp, core::from_epoch_ns(ns_at_ms(23)));
    EXPECT_EQ(metadata.price_digits, 5);
    EXPECT_EQ(metadata.spread_mode, std::nullopt);
    const Tick tick = store.seek_index(9);
    EXPECT_EQ(tick, Tick::from_bid_ask(core::from_epoch_ns(ns_at_ms(21)), 1.0001, 1.0003, 1.0));
    EXPECT_EQ(tick.mid(), (1.0001 + 1.0003) / 2);
    EXPECT_TRUE(tick.flags().empty());
}

TEST_F(VAZAStreamingTickStoreTest, SeeksByTimeChunkAndIndex) {
    auto& store = open_store();
    EXPECT_EQ(store.seek_timestamp(core::from_epoch_ns(ns_at_ms(10))).timestamp_ms(), ns_at_ms(20) / 1'000'000);
    EXPECT_EQ(store.current_index(), 8);  // a time in the gap lands on the next chunk
    EXPECT_EQ(store.seek_timestamp(TimeValue("2024-01-02T00:00:00.005")).timestamp_ms() * 1'000'000, ns_at_ms(5));
    EXPECT_EQ(store.seek_epoch_ns(ns_at_ms(3) + 1).timestamp_ms() * 1'000'000, ns_at_ms(4));
    EXPECT_EQ(message_of<InvalidSeek>([&] { store.seek_timestamp(TimeValue("2024-01-02T01:00:00")); }),
              "No tick exists at or after timestamp: 2024-01-02T01:00:00");
    EXPECT_EQ(message_of<InvalidSeek>([&] { store.seek_timestamp(core::from_epoch_ns(ns_at_ms(24))); }),
              "No tick exists at or after timestamp: 2024-01-02 00:00:00.024000");
    EXPECT_EQ(store.current_index(), 4);

    store.seek_chunk(2);
    EXPECT_EQ(store.current_index(), 8);
    EXPECT_EQ(message_of<InvalidSeek>([&] { store.seek_chunk(3); }), "Chunk ID out of range: 3");
    EXPECT_EQ(message_of<InvalidSeek>([&] { store.seek_tick(12); }), "Tick index out of range: 12");
    EXPECT_EQ(message_of<InvalidSeek>([&] { store.seek_index(-1); }), "Tick index out of range: -1");
    EXPECT_FALSE(store.is_end());
    store.seek_tick(11);
    EXPECT_TRUE(store.is_end());
    EXPECT_EQ(message_of<EndOfStream>([&] { (void)store.peek_next(); }),
              "VAZAStreamingTickStore is already at the end.");
    store.reset();
    EXPECT_FALSE(store.is_end());
    EXPECT_EQ(message_of<InvalidSeek>([&] { (void)store.current_tick(); }),
              "VAZAStreamingTickStore cursor is not positioned.");
    EXPECT_EQ(message_of<BeginningOfStream>([&] { store.previous_tick(); }),
              "VAZAStreamingTickStore is already at the beginning.");
}

TEST_F(VAZAStreamingTickStoreTest, RawBatchesStopBeforeTheBoundaryAcrossChunks) {
    auto& store = open_store();
    const std::int64_t base_ms = ns_at_ms(0) / 1'000'000;

    // The next tick is already at the boundary: nothing, nothing moves.
    EXPECT_TRUE(store.peek_raw_before(base_ms).empty());
    EXPECT_TRUE(store.consume_raw_before(base_ms).empty());
    EXPECT_THROW((void)store.current_index(), InvalidSeek);

    // A boundary on a tick's millisecond excludes it; three chunks come back as one array.
    EXPECT_EQ(times_ms(store.peek_raw_before(base_ms + 22)),
              (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5, 6, 7, 20, 21}));
    EXPECT_EQ(store.peek_next().timestamp_ms(), base_ms);  // the peek moved nothing
    const auto batch = store.consume_raw_before(base_ms + 3);
    EXPECT_EQ(times_ms(batch), (std::vector<std::int64_t>{0, 1, 2}));
    EXPECT_EQ(store.current_index(), 2);
    EXPECT_TRUE(store.has_previous());
    EXPECT_EQ(store.next_tick().timestamp_ms(), base_ms + 3);

    // Reusing one output array; a boundary after the last tick takes the rest.
    VAZATickArray out;
    store.consume_raw_before(base_ms + 10, out);
    EXPECT_EQ(times_ms(out), (std::vector<std::int64_t>{4, 5, 6, 7}));
    store.consume_raw_before(base_ms + 1'000'000, out);
    EXPECT_EQ(times_ms(out), (std::vector<std::int64_t>{20, 21, 22, 23}));
    EXPECT_TRUE(store.is_end());
    EXPECT_EQ(store.current_index(), 11);
    EXPECT_TRUE(store.peek_raw_before(base_ms + 1'000'000).empty());
}

TEST_F(VAZAStreamingTickStoreTest, CacheKeepsTheMostRecentlyUsedChunks) {
    // Nine chunks of one tick each.
    std::vector<std::vector<VAZATickRecord>> pieces;
    for (int i = 0; i < 9; ++i) {
        pieces.push_back(make_records(1, i));
    }
    write_container(path_, core::Json::object(), pieces);
    VAZAStreamingTickStore store(path_);
    store.open();
    while (store.has_next()) {
        store.next_tick();
    }
    auto stats = store.statistics();
    EXPECT_EQ(stats.cached_chunk_ids, (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(stats.current_tick_index, 8);
    EXPECT_EQ(stats.current_chunk_id, 8);
    EXPECT_EQ(stats.current_chunk_tick_index, 0);
    EXPECT_EQ(stats.chunk_count, 9);
    store.seek_chunk(3);  // a cached chunk moves to the most recently used end
    EXPECT_EQ(store.statistics().cached_chunk_ids, (std::vector<std::int64_t>{1, 2, 4, 5, 6, 7, 8, 3}));

    store.open(std::nullopt, {{"cache_size", "0"}});  // keeps one chunk
    store.seek_chunk(4);
    store.seek_chunk(6);
    stats = store.statistics();
    EXPECT_EQ(stats.cached_chunk_ids, (std::vector<std::int64_t>{6}));
    EXPECT_EQ(store.cache_size(), 0u);
}

TEST_F(VAZAStreamingTickStoreTest, OpenAndCloseRules) {
    auto& store = open_store();
    store.seek_index(5);
    EXPECT_EQ(message_of<TickStoreError>([&] { store.open(std::nullopt, {{"prefetch", "1"}}); }),
              "Unsupported VAZAStreamingTickStore option(s): prefetch");
    EXPECT_EQ(message_of<core::FileNotFoundError>([&] { store.open(folder_ / "none.vaza"); }),
              "VAZA file was not found: " + (folder_ / "none.vaza").string());
    EXPECT_EQ(store.current_index(), 5);  // argument checks leave the open file open

    VAZAStreamingTickStore no_path;
    EXPECT_EQ(message_of<TickStoreError>([&] { no_path.open(); }), "VAZA path is required.");

    patch_text(folder_ / "EURUSD_ticks.vaza", 0, "NOPE");
    EXPECT_THROW(store.open(), OVTBinaryFormatError);
    EXPECT_FALSE(store.is_open());  // a failure after the checks leaves it closed

    const std::string not_open = "VAZAStreamingTickStore is not open.";
    EXPECT_EQ(message_of<TickStoreError>([&] { store.next_tick(); }), not_open);
    EXPECT_EQ(message_of<TickStoreError>([&] { (void)store.total_ticks(); }), not_open);
    EXPECT_EQ(message_of<TickStoreError>([&] { (void)store.has_next(); }), not_open);
    EXPECT_EQ(message_of<TickStoreError>([&] { (void)store.is_end(); }), not_open);
    EXPECT_EQ(message_of<TickStoreError>([&] { (void)store.peek_raw_before(0); }), not_open);
    EXPECT_THROW((void)store.current_index(), InvalidSeek);
    EXPECT_EQ(store.statistics(), StreamingTickStoreStatistics{});
    EXPECT_EQ(store.metadata(), TickStoreMetadata{});
    store.reset();
    store.close();
}

TEST_F(VAZAStreamingTickStoreTest, ChunkDamageSurfacesAsTickStoreErrors) {
    auto& store = open_store();
    OVTBinaryReader reader(path_);
    reader.open();
    const auto second = reader.index()[1].file_offset;
    reader.close();
    store.close();
    patch<std::uint32_t>(path_, second + 28, 5);  // data length of chunk 1 no longer count x 32
    store.open();
    store.seek_index(3);
    EXPECT_EQ(message_of<TickStoreError>([&] { store.next_tick(); }), "Chunk 1 has incomplete tick data.");
    EXPECT_EQ(store.current_index(), 3);

    // An index that promises more ticks than the chunk holds never reads past it.
    store.close();
    open_store();
    OVTBinaryReader again(path_);
    again.open();
    const auto entry = again.header().index_offset + vaza::INDEX_RECORD_SIZE;
    again.close();
    store_->close();
    patch<std::uint32_t>(path_, entry + 12, 9);  // chunk 1 claims nine ticks
    store_->open();
    store_->seek_index(3);
    EXPECT_EQ(message_of<TickStoreError>([&] { store_->next_tick(); }), "VAZA chunk count does not match index.");
    EXPECT_EQ(store_->current_index(), 3);
}

}  // namespace
}  // namespace tav::storage::testing
