// tests/storage/TickTest.cpp
#include "storage/Tick.hpp"

#include <cmath>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "core/Errors.hpp"
#include "storage/TickStoreErrors.hpp"

namespace tav::storage {
namespace {

TEST(TickTest, TimestampMsRoundsTowardNegativeInfinity) {
    struct Case {
        long long epoch_ns;
        std::int64_t ms;
    };
    const Case cases[] = {
        {1'500'000, 1},    // 1970-01-01T00:00:00.0015
        {-500'000, -1},    // 1969-12-31T23:59:59.9995
        {0, 0},
        {-1, -1},
        {-1'000'000, -1},
        {-1'000'001, -2},
        {1'704'153'600'123'999'999LL, 1'704'153'600'123LL},
    };
    for (const auto& c : cases) {
        const Tick tick(core::from_epoch_ns(c.epoch_ns), 1.0, 1.0, 1.0);
        EXPECT_EQ(tick.timestamp_ms(), c.ms) << c.epoch_ns;
    }
}

TEST(TickTest, EqualityCoversTheStoredFieldsAndTreatsNanVolumesAsEqual) {
    const auto t = core::from_epoch_ns(1'000);
    const Tick base(t, 1.1, 1.2, 1.15);  // no volume: NaN
    EXPECT_TRUE(std::isnan(base.volume()));
    EXPECT_EQ(base, Tick(t, 1.1, 1.2, 1.15));
    EXPECT_EQ(Tick::from_bid_ask(t, 1.0, 2.0, 3.0), Tick(t, 1.0, 2.0, 1.5, 3.0));

    const std::vector<Tick> different = {
        Tick(core::from_epoch_ns(1'001), 1.1, 1.2, 1.15),  // same millisecond, other instant
        Tick(t, 1.0, 1.2, 1.15),
        Tick(t, 1.1, 1.3, 1.15),
        Tick(t, 1.1, 1.2, 1.16),
        Tick(t, 1.1, 1.2, 1.15, 0.0),
        Tick(t, 1.1, 1.2, 1.15, Tick::NO_VOLUME, TickFlags::from_bits(TickFlags::SYNTHETIC_TICK)),
    };
    std::unordered_set<Tick> distinct = {base, Tick(t, 1.1, 1.2, 1.15)};
    for (const auto& other : different) {
        EXPECT_NE(base, other) << other;
        distinct.insert(other);
    }
    EXPECT_EQ(distinct.size(), different.size() + 1);
    EXPECT_EQ(std::hash<Tick>{}(Tick(t, 0.0, 1.0, 0.5, -0.0)), std::hash<Tick>{}(Tick(t, -0.0, 1.0, 0.5, 0.0)));
}

TEST(TickTest, FlagsListTheirNamesInBitOrder) {
    EXPECT_TRUE(TickFlags().names().empty());
    const auto all = TickFlags::from_bits(15);
    EXPECT_EQ(all.names(), (std::vector<std::string_view>{"volume_unavailable", "synthetic_tick", "corrected_tick",
                                                          "source_anomaly"}));
    const auto some = TickFlags::from_bits(TickFlags::VOLUME_UNAVAILABLE | TickFlags::SOURCE_ANOMALY);
    EXPECT_EQ(some.names(), (std::vector<std::string_view>{"volume_unavailable", "source_anomaly"}));
    EXPECT_TRUE(some.has(TickFlags::SOURCE_ANOMALY));
    EXPECT_FALSE(some.has(TickFlags::CORRECTED_TICK));
    EXPECT_EQ(some | TickFlags::from_bits(2), TickFlags::from_bits(11));
    try {
        (void)TickFlags::from_bits(16 | 1);
        FAIL() << "expected ValueError";
    } catch (const core::ValueError& error) {
        EXPECT_STREQ(error.what(), "Unknown tick flags set: 17");
    }
}

TEST(TickTest, PrintedFormLeavesOutTimestampMs) {
    std::ostringstream text;
    text << Tick(core::from_epoch_ns(1'704'164'645'000'000'006LL), 1.5, 2.5, 2, 7,
                 TickFlags::from_bits(TickFlags::CORRECTED_TICK));
    EXPECT_EQ(text.str(),
              "Tick(timestamp=2024-01-02 03:04:05.000000006, bid=1.5, ask=2.5, mid=2, volume=7, "
              "flags=[corrected_tick])");
}

TEST(TickTest, StoreErrorsFormOnePlainFamily) {
    static_assert(std::is_base_of_v<core::Error, TickStoreError>);
    static_assert(!std::is_base_of_v<core::ValueError, TickStoreError>);
    static_assert(std::is_base_of_v<TickStoreError, EndOfStream>);
    static_assert(std::is_base_of_v<TickStoreError, BeginningOfStream>);
    static_assert(std::is_base_of_v<TickStoreError, InvalidSeek>);
    static_assert(sizeof(Tick) <= 56, "Tick stays a small value");
}

}  // namespace
}  // namespace tav::storage
