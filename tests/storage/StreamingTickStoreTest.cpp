// tests/storage/StreamingTickStoreTest.cpp
#include <gtest/gtest.h>

#include "storage/OvtReplayFixtures.hpp"
#include "storage/TickStoreContract.hpp"
#include "storage/streaming_tick_store.hpp"

namespace tav::storage::testing {
namespace {

// CSV -> OVTTICK -> OVTINDEX (chunks of 2, so the run of equal times at
// ticks 2..4 crosses a chunk boundary) -> store.
struct OvtStoreTraits {
    using Store = StreamingTickStore;
    std::unique_ptr<Store> make_open_store(const std::vector<Tick>& ticks) {
        const auto pair = import_pair(dir.path(), "contract" + std::to_string(++files), csv_of(ticks), 2);
        auto store = std::make_unique<Store>(pair.ovttick, pair.ovtindex);
        store->open();
        return store;
    }
    ScratchDir dir;
    int files = 0;
};

using OvtStores = ::testing::Types<OvtStoreTraits>;
INSTANTIATE_TYPED_TEST_SUITE_P(Ovttick, TickStoreContract, OvtStores);

class StreamingTickStoreTest : public ::testing::Test {
protected:
    StreamingTickStoreTest() : pair_(import_pair(dir_.path(), "ticks", rising_csv(10), 3)) {}  // chunks 3, 3, 3, 1

    StreamingTickStore open_store() {
        StreamingTickStore store(pair_.ovttick, pair_.ovtindex);
        store.open();
        return store;
    }

    ScratchDir dir_;
    OvtPair pair_;
};

constexpr std::int64_t T0 = 1'704'153'600'000'000;  // 2024-01-02T00:00:00Z in microseconds

TEST_F(StreamingTickStoreTest, TicksCarryScaledPricesFlagsAndMetadata) {
    auto store = open_store();
    const Tick tick = store.seek_tick(4);
    EXPECT_DOUBLE_EQ(tick.bid(), 1.00004);
    EXPECT_DOUBLE_EQ(tick.ask(), 1.00006);
    EXPECT_DOUBLE_EQ(tick.mid(), (1.00004 + 1.00006) / 2);
    EXPECT_EQ(tick.volume(), 0.0);
    EXPECT_EQ(tick.flags(), TickFlags::from_bits(1));
    EXPECT_EQ(tick.timestamp(), core::from_epoch_ns((T0 + 4000) * 1000));

    const auto& metadata = store.metadata();
    EXPECT_EQ(metadata.timeframe, "Tick");
    EXPECT_EQ(metadata.tick_count, 10);
    EXPECT_EQ(metadata.price_digits, 5);
    EXPECT_EQ(metadata.first_timestamp, core::from_epoch_ns(T0 * 1000));
    EXPECT_EQ(metadata.last_timestamp, core::from_epoch_ns((T0 + 9000) * 1000));
    EXPECT_FALSE(metadata.symbol.has_value());

    const auto other = import_pair(dir_.path(), "quarter", "timestamp,bid,ask\n2024-01-02T00:00:00,1.5,2\n", 3, 25000);
    store.open(OVTSourcePair{other.ovttick, other.ovtindex});
    EXPECT_FALSE(store.metadata().price_digits.has_value());
    EXPECT_DOUBLE_EQ(store.next_tick().bid(), 1.5);

    for (const auto& [scale, digits] : std::vector<std::pair<std::uint64_t, std::optional<int>>>{
             {1, 0}, {10, 1}, {100000, 5}, {25000, std::nullopt}, {20, std::nullopt}}) {
        EXPECT_EQ(streaming_tick_store::infer_digits_from_scale(scale), digits) << scale;
    }
}

TEST_F(StreamingTickStoreTest, FractionalVolumesReplayAsTheCsvGaveThem) {
    const auto pair = import_pair(dir_.path(), "fractional",
                                  "timestamp,bid,ask,volume\n2024-01-02T00:00:00Z,1.1,1.2,0.1\n"
                                  "2024-01-02T00:00:01Z,1.1,1.2,0.4\n2024-01-02T00:00:02Z,1.1,1.2,2.75\n"
                                  "2024-01-02T00:00:03Z,1.1,1.2,3\n",
                                  2);
    StreamingTickStore store(pair.ovttick, pair.ovtindex);
    store.open();
    std::vector<double> volumes;
    for (int i = 0; i < 4; ++i) volumes.push_back(store.next_tick().volume());
    EXPECT_EQ(volumes, (std::vector<double>{0.1, 0.4, 2.75, 3.0}));
}

TEST_F(StreamingTickStoreTest, SeeksByChunkTimeAndNumber) {
    auto store = open_store();
    EXPECT_EQ(store.seek_chunk(2).timestamp(), core::from_epoch_ns((T0 + 6000) * 1000));
    auto stats = store.statistics();
    EXPECT_EQ(stats.current_tick_index, 6);
    EXPECT_EQ(stats.current_chunk_id, 2);
    EXPECT_EQ(stats.current_chunk_tick_index, 0);
    EXPECT_EQ(stats.chunk_count, 4);

    (void)store.seek_timestamp(T0 + 4500);  // a whole number is microseconds
    EXPECT_EQ(store.current_index(), 5);
    (void)store.seek_timestamp("2024-01-02T00:00:00.002");  // naive text is UTC
    EXPECT_EQ(store.current_index(), 2);
    (void)store.seek_timestamp("2024-01-02T02:00:00.007+02:00");
    EXPECT_EQ(store.current_index(), 7);
    (void)store.seek_timestamp(0);
    EXPECT_EQ(store.current_index(), 0);

    struct Case {
        std::function<void()> seek;
        std::string message;
    };
    const Case cases[] = {
        {[&] { (void)store.seek_timestamp(T0 + 9001); }, "No tick exists at or after timestamp: " + std::to_string(T0 + 9001)},
        {[&] { (void)store.seek_tick(10); }, "Tick index out of range: 10"},
        {[&] { (void)store.seek_chunk(4); }, "Chunk ID out of range: 4"},
        {[&] { (void)store.seek_chunk(-1); }, "Chunk ID out of range: -1"},
    };
    (void)store.seek_tick(8);
    for (const auto& c : cases) {
        EXPECT_EQ(message_of<InvalidSeek>(c.seek), c.message);
        EXPECT_EQ(store.current_index(), 8);
    }
    EXPECT_TRUE(store.is_end() == false);
    (void)store.next_tick();
    EXPECT_TRUE(store.is_end());
}

TEST_F(StreamingTickStoreTest, PeekedTickIsReusedUntilASeek) {
    StreamingTickStore store(pair_.ovttick, pair_.ovtindex, 1);
    store.open();
    (void)store.seek_tick(2);
    const Tick peeked = store.peek_next();  // crosses into chunk 1
    EXPECT_EQ(store.peek_next(), peeked);
    EXPECT_EQ(store.statistics().cached_chunk_ids, (std::vector<std::int64_t>{1}));
    EXPECT_EQ(store.next_tick(), peeked);
    EXPECT_EQ(store.current_index(), 3);

    (void)store.peek_next();
    (void)store.seek_tick(0);  // discards the peeked tick
    EXPECT_EQ(store.next_tick().timestamp(), core::from_epoch_ns((T0 + 1000) * 1000));
    EXPECT_EQ(store.previous_tick().timestamp(), core::from_epoch_ns(T0 * 1000));
    EXPECT_EQ(message_of<BeginningOfStream>([&] { (void)store.previous_tick(); }),
              "StreamingTickStore is already at the beginning.");
    store.reset();
    EXPECT_EQ(message_of<InvalidSeek>([&] { (void)store.current_tick(); }),
              "StreamingTickStore cursor is not positioned.");
    (void)store.seek_tick(9);
    EXPECT_EQ(message_of<EndOfStream>([&] { (void)store.next_tick(); }), "StreamingTickStore is already at the end.");

    (void)store.seek_tick(7);
    auto ticks = store.iter_ticks();
    int seen = 0;
    while (ticks.next()) {
        ++seen;
    }
    EXPECT_EQ(seen, 2);
}

TEST_F(StreamingTickStoreTest, EmptyPairOpensWithNoTicks) {
    const auto empty = import_pair(dir_.path(), "empty", "timestamp,bid,ask\n", 3);
    StreamingTickStore store;
    store.open(empty.ovttick, {{"ovtindex_path", empty.ovtindex.string()}});
    EXPECT_EQ(store.total_ticks(), 0);
    EXPECT_FALSE(store.metadata().first_timestamp.has_value());
    EXPECT_FALSE(store.has_next());
    EXPECT_TRUE(store.is_end());
    EXPECT_EQ(message_of<EndOfStream>([&] { (void)store.next_tick(); }), "StreamingTickStore is empty.");
    EXPECT_EQ(message_of<EndOfStream>([&] { (void)store.peek_next(); }), "StreamingTickStore is empty.");
    EXPECT_EQ(message_of<InvalidSeek>([&] { (void)store.seek_timestamp(0); }), "Cannot seek an empty StreamingTickStore.");
    EXPECT_EQ(message_of<InvalidSeek>([&] { (void)store.seek_tick(0); }), "Tick index out of range: 0");
    EXPECT_EQ(message_of<InvalidSeek>([&] { (void)store.seek_chunk(0); }), "Chunk ID out of range: 0");
}

TEST_F(StreamingTickStoreTest, OpenArgumentsAndTheClosedStore) {
    StreamingTickStore store;
    struct Case {
        std::optional<StreamingTickStoreSource> source;
        TickStoreOptions options;
        std::string message;
    };
    const Case cases[] = {
        {std::nullopt, {}, "Both OVTTICK and OVTINDEX paths are required."},
        {pair_.ovttick, {{"ovttick_path", pair_.ovttick.string()}}, "Unsupported StreamingTickStore source."},
        {OVTSourcePair{pair_.ovttick, pair_.ovtindex}, {{"chunk", "1"}},
         "Unsupported StreamingTickStore open option(s): chunk"},
        {OVTSourcePair{pair_.ovttick, pair_.ovtindex}, {{"zeta", "1"}, {"alpha", "2"}, {"prefetch", "1"}},
         "Unsupported StreamingTickStore open option(s): alpha, zeta"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(message_of<TickStoreError>([&] { store.open(c.source, c.options); }), c.message);
        EXPECT_FALSE(store.is_open());
    }

    store.open(OVTSourcePaths{{"ovttick_path", pair_.ovttick}, {"ovtindex_path", pair_.ovtindex}},
               {{"cache_size", "2"}, {"prefetch", "true"}});
    (void)store.seek_tick(0);
    EXPECT_EQ(store.statistics().cached_chunk_ids, (std::vector<std::int64_t>{0, 1}));
    store.close();
    EXPECT_EQ(message_of<TickStoreError>([&] { (void)store.next_tick(); }), "StreamingTickStore is not open.");
    EXPECT_EQ(message_of<TickStoreError>([&] { (void)store.has_next(); }), "StreamingTickStore is not open.");
    EXPECT_EQ(message_of<InvalidSeek>([&] { (void)store.current_index(); }),
              "StreamingTickStore cursor is not positioned.");
    EXPECT_EQ(store.metadata(), TickStoreMetadata{});
    EXPECT_EQ(store.statistics(), StreamingTickStoreStatistics{});
    EXPECT_EQ(store.price_scale(), 1U);

    store.open();  // the same pair and settings again
    EXPECT_EQ(store.total_ticks(), 10);
    EXPECT_EQ(store.cache_size(), 2);
    EXPECT_TRUE(store.prefetch());
}

TEST_F(StreamingTickStoreTest, AStaleIndexLeavesThePreviousPairOpen) {
    auto store = open_store();
    (void)store.seek_tick(5);
    const auto other = import_pair(dir_.path(), "other", rising_csv(4), 3);
    const fs::path stale = dir_ / "stale.ovtindex";
    fs::copy_file(other.ovtindex, stale);
    (void)import_pair(dir_.path(), "other", rising_csv(4), 3);  // a new import: a new file identity
    EXPECT_EQ(message_of<OVTINDEXValidationError>([&] { store.open(OVTSourcePair{other.ovttick, stale}); }),
              "Index source UUID does not match OVTTICK.");
    EXPECT_EQ(store.total_ticks(), 10);
    EXPECT_EQ(store.current_index(), 5);
    EXPECT_EQ(store.ovtindex_path(), pair_.ovtindex);
}

}  // namespace
}  // namespace tav::storage::testing
