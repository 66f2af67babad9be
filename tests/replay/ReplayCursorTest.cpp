// replay/ReplayCursorTest.cpp
//
// One cursor suite run over the in-memory, VAZA and OVTTICK stores, each
// filled by the project's own loaders and writers.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "replay/ReplayCursor.hpp"
#include "replay/TickFixtures.hpp"
#include "storage/OvtReplayFixtures.hpp"
#include "storage/TempFolder.hpp"
#include "storage/TickStore.hpp"
#include "storage/VAZAStreamingTickStore.hpp"
#include "storage/streaming_tick_store.hpp"

namespace tav::replay {
namespace {

using storage::Tick;
using testing::tick_at_ms;
using testing::utc_ms;

std::vector<Tick> ten_ticks() {
    std::vector<Tick> ticks;
    for (int i = 0; i < 10; ++i) {
        ticks.push_back(tick_at_ms(utc_ms(2024, 1, 2, 10) + i * 1000, 1.1 + i / 100000.0, 1.1002 + i / 100000.0, i));
    }
    return ticks;
}

struct MemoryKind {
    storage::TickStore store;
    ReplayCursor cursor(const std::vector<Tick>& ticks, const std::filesystem::path&) {
        store.open(std::span<const Tick>(ticks));
        return ReplayCursor::over(store);
    }
};

struct VazaKind {
    storage::VAZAStreamingTickStore store;
    ReplayCursor cursor(const std::vector<Tick>& ticks, const std::filesystem::path& dir) {
        testing::write_vaza(dir / "ticks.vaza", ticks, 3);
        store.open(dir / "ticks.vaza");
        return ReplayCursor::over(store);
    }
};

struct OvtTickKind {
    storage::StreamingTickStore store;
    ReplayCursor cursor(const std::vector<Tick>& ticks, const std::filesystem::path& dir) {
        const auto pair = storage::testing::import_pair(dir, "ticks", storage::testing::csv_of(ticks), 3);
        store.open(storage::OVTSourcePair{pair.ovttick, pair.ovtindex});
        return ReplayCursor::over(store);
    }
};

template <class Kind>
class ReplayCursorContract : public ::testing::Test {
protected:
    ReplayCursor make(const std::vector<Tick>& ticks) { return kind_.cursor(ticks, dir_.path()); }

    storage::testing::TempFolder dir_;
    Kind kind_;
};

using StoreKinds = ::testing::Types<MemoryKind, VazaKind, OvtTickKind>;
TYPED_TEST_SUITE(ReplayCursorContract, StoreKinds);

template <class F>
std::string message_of(F&& action) {
    try {
        action();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "(no error)";
}

TYPED_TEST(ReplayCursorContract, StepsPeeksBackAndReportsPosition) {
    const auto ticks = ten_ticks();
    ReplayCursor cursor = this->make(ticks);
    EXPECT_FALSE(cursor.is_start());  // unpositioned over ticks
    EXPECT_EQ(cursor.position(), CursorPosition{});
    EXPECT_THROW((void)cursor.peek_previous(), storage::BeginningOfStream);

    EXPECT_EQ(cursor.next_tick().timestamp_ms(), ticks[0].timestamp_ms());
    EXPECT_TRUE(cursor.is_start());
    EXPECT_EQ(message_of([&] { (void)cursor.peek_previous(); }), "ReplayCursor is already at the beginning.");

    for (int i = 0; i < 5; ++i) {
        (void)cursor.next_tick();
    }
    EXPECT_EQ(cursor.peek_previous().timestamp_ms(), ticks[4].timestamp_ms());
    EXPECT_EQ(cursor.current_index(), 5);
    EXPECT_EQ(cursor.peek_next().timestamp_ms(), ticks[6].timestamp_ms());
    EXPECT_EQ(cursor.position().global_tick_index, 5);
    EXPECT_EQ(cursor.position().chunk_id.has_value(), true);

    EXPECT_EQ(cursor.fast_forward().timestamp_ms(), ticks[9].timestamp_ms());
    const CursorStatistics end = cursor.statistics();
    EXPECT_TRUE(end.is_open);
    EXPECT_EQ(end.total_ticks, 10);
    EXPECT_EQ(end.current_tick_index, 9);
    EXPECT_TRUE(end.is_end);
    EXPECT_FALSE(end.is_start);
    EXPECT_THROW((void)cursor.next_tick(), storage::EndOfStream);

    EXPECT_EQ(cursor.rewind().timestamp_ms(), ticks[0].timestamp_ms());
    EXPECT_TRUE(cursor.statistics().is_start);
    EXPECT_EQ(cursor.seek_timestamp(core::from_epoch_ns(ticks[7].timestamp_ms() * 1'000'000LL - 1)).timestamp_ms(),
              ticks[7].timestamp_ms());
    EXPECT_EQ(cursor.seek_chunk(0).timestamp_ms(), ticks[0].timestamp_ms());
    EXPECT_THROW((void)cursor.seek_tick(10), storage::InvalidSeek);
    EXPECT_EQ(cursor.current_index(), 0);  // a failed seek keeps the position
    cursor.reset();
    EXPECT_FALSE(cursor.statistics().current_tick_index.has_value());
}

TYPED_TEST(ReplayCursorContract, EmptyStoreRefusesRewindAndFastForward) {
    ReplayCursor cursor = this->make({});
    EXPECT_EQ(message_of([&] { (void)cursor.rewind(); }), "Cannot rewind an empty ReplayCursor.");
    EXPECT_EQ(message_of([&] { (void)cursor.fast_forward(); }), "Cannot fast-forward an empty ReplayCursor.");
    EXPECT_THROW((void)cursor.next_tick(), storage::EndOfStream);
    EXPECT_TRUE(cursor.is_start());
    EXPECT_TRUE(cursor.is_end());
}

TYPED_TEST(ReplayCursorContract, RawRangesOnlyWhereTheStoreHasThem) {
    const auto ticks = ten_ticks();
    ReplayCursor cursor = this->make(ticks);
    const bool raw = std::is_same_v<TypeParam, VazaKind>;
    const std::int64_t boundary = ticks[7].timestamp_ms();
    EXPECT_EQ(cursor.peek_raw_before(boundary).has_value(), raw);
    const auto consumed = cursor.consume_raw_before(boundary);
    ASSERT_EQ(consumed.has_value(), raw);
    if (!raw) {
        EXPECT_FALSE(cursor.statistics().current_tick_index.has_value());  // nothing moved
        return;
    }
    EXPECT_EQ(consumed->size(), 7U);
    EXPECT_EQ(cursor.current_index(), 6);
    EXPECT_EQ(cursor.peek_next().timestamp_ms(), boundary);
    (void)cursor.fast_forward();
    EXPECT_TRUE(cursor.consume_raw_before(boundary + 1'000'000)->empty());
    EXPECT_EQ(cursor.current_index(), 9);
}

TEST(ReplayCursor, ClosedStoreReportsNothingOpen) {
    storage::testing::TempFolder dir;
    testing::write_vaza(dir.path() / "t.vaza", ten_ticks());
    storage::VAZAStreamingTickStore store;
    store.open(dir.path() / "t.vaza");
    ReplayCursor cursor = ReplayCursor::over(store);
    store.close();
    EXPECT_EQ(cursor.statistics(), CursorStatistics{});
}

}  // namespace
}  // namespace tav::replay
