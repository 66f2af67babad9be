// tests/storage/TickStoreContract.hpp
//
// The tick cursor contract as a typed test suite, shared by every tick store.
// The suite calls the operations by name on the store type, so it covers the
// in-memory store (which implements TickStoreInterface) as well as the
// file-backed stores (which offer the same operations without deriving).
//
// To run it against a store, give a traits type and instantiate:
//
//     struct VazaStoreTraits {
//         using Store = VAZAStreamingTickStore;
//         // An open store over `ticks`, cursor unpositioned. Non-static is
//         // fine: the fixture holds one traits object per test, so it can
//         // own a temporary folder that outlives the store.
//         std::unique_ptr<Store> make_open_store(const std::vector<Tick>& ticks);
//         // Optional: the tick the store gives back for a written one, for a
//         // format that derives something (mid, flags) on reading.
//         static Tick expected_tick(const Tick& written);
//         // Optional: false when the format cannot hold an empty stream.
//         static constexpr bool SUPPORTS_EMPTY_STREAM = true;
//         // Optional: the resolution at which seek_timestamp compares times,
//         // for a store that searches by coarser buckets (1000: milliseconds).
//         static constexpr std::int64_t SEEK_RESOLUTION_US = 1;
//     };
//     using VazaStores = ::testing::Types<VazaStoreTraits>;
//     INSTANTIATE_TYPED_TEST_SUITE_P(Vaza, TickStoreContract, VazaStores);
//
// The sample ticks sit on whole microseconds, with prices on quarter steps,
// integer volumes and mid = (bid + ask) / 2, so every tick format stores them
// exactly.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "core/UtcTime.hpp"
#include "storage/Tick.hpp"
#include "storage/TickStoreErrors.hpp"

namespace tav::storage::testing {

//! 2024-01-02T00:00:00Z plus `us` microseconds.
inline core::UtcTimeNs contract_time(std::int64_t us) {
    return core::from_epoch_ns(1'704'153'600'000'000'000LL + us * 1000);
}

//! Seven ticks; indices 2, 3 and 4 share one time.
inline std::vector<Tick> contract_ticks() {
    const std::int64_t offsets_us[] = {0, 1000, 2000, 2000, 2000, 5000, 5001};
    std::vector<Tick> ticks;
    for (std::size_t i = 0; i < std::size(offsets_us); ++i) {
        const double bid = 100.0 + 0.25 * static_cast<double>(i);
        ticks.push_back(Tick::from_bid_ask(contract_time(offsets_us[i]), bid, bid + 0.5, static_cast<double>(i + 1)));
    }
    return ticks;
}

template <class Traits>
class TickStoreContract : public ::testing::Test {
protected:
    using Store = typename Traits::Store;

    std::unique_ptr<Store> open_store(const std::vector<Tick>& ticks) {
        written_ = ticks;
        auto store = traits_.make_open_store(ticks);
        EXPECT_NE(store, nullptr);
        return store;
    }

    static constexpr bool supports_empty_stream() {
        if constexpr (requires { Traits::SUPPORTS_EMPTY_STREAM; }) {
            return Traits::SUPPORTS_EMPTY_STREAM;
        } else {
            return true;
        }
    }

    static constexpr std::int64_t seek_resolution_us() {
        if constexpr (requires { Traits::SEEK_RESOLUTION_US; }) {
            return Traits::SEEK_RESOLUTION_US;
        } else {
            return 1;
        }
    }

    //! The index seek_timestamp(contract_time(us)) lands on at the store's
    //! seek resolution; -1 when every tick is earlier.
    std::int64_t first_at_or_after(std::int64_t us) const {
        const auto bucket = [](long long ns) {
            const long long width = seek_resolution_us() * 1000;
            return ns / width - ((ns % width) < 0 ? 1 : 0);
        };
        const long long target = bucket(core::epoch_ns(contract_time(us)));
        for (std::size_t i = 0; i < written_.size(); ++i) {
            if (bucket(core::epoch_ns(written_[i].timestamp())) >= target) {
                return static_cast<std::int64_t>(i);
            }
        }
        return -1;
    }

    Tick expected(std::int64_t index) const {
        const Tick& tick = written_.at(static_cast<std::size_t>(index));
        if constexpr (requires { Traits::expected_tick(tick); }) {
            return Traits::expected_tick(tick);
        } else {
            return tick;
        }
    }

    std::int64_t last() const { return static_cast<std::int64_t>(written_.size()) - 1; }

    //! Everything the contract says about a cursor standing on `index`.
    void expect_on(Store& store, std::int64_t index) const {
        SCOPED_TRACE(::testing::Message() << "cursor expected on tick " << index);
        EXPECT_EQ(store.current_index(), index);
        EXPECT_EQ(store.current_tick(), expected(index));
        EXPECT_EQ(store.current_timestamp(), expected(index).timestamp());
        EXPECT_EQ(store.has_previous(), index > 0);
        EXPECT_EQ(store.has_next(), index < last());
        if (index < last()) {
            EXPECT_EQ(store.peek_next(), expected(index + 1));
        } else {
            EXPECT_THROW((void)store.peek_next(), EndOfStream);
        }
        EXPECT_EQ(store.current_index(), index) << "peek_next moved the cursor";
    }

    //! Everything the contract says about an unpositioned cursor. Tries a
    //! backward move, which must fail without positioning the cursor.
    void expect_unpositioned(Store& store) const {
        SCOPED_TRACE("cursor expected unpositioned");
        EXPECT_THROW((void)store.current_index(), InvalidSeek);
        EXPECT_THROW((void)store.current_tick(), InvalidSeek);
        EXPECT_THROW((void)store.current_timestamp(), InvalidSeek);
        EXPECT_FALSE(store.has_previous());
        EXPECT_EQ(store.has_next(), !written_.empty());
        EXPECT_THROW((void)store.previous_tick(), BeginningOfStream);
        EXPECT_THROW((void)store.current_index(), InvalidSeek);
        if (written_.empty()) {
            EXPECT_THROW((void)store.peek_next(), EndOfStream);
        } else {
            EXPECT_EQ(store.peek_next(), expected(0));
        }
    }

    Traits traits_;
    std::vector<Tick> written_;
};

TYPED_TEST_SUITE_P(TickStoreContract);

TYPED_TEST_P(TickStoreContract, EmptyStreamHasNoTicksAndNoPositions) {
    if (!this->supports_empty_stream()) {
        GTEST_SKIP() << "the format cannot hold an empty stream";
    }
    auto store = this->open_store({});
    EXPECT_EQ(store->total_ticks(), 0);
    this->expect_unpositioned(*store);
    EXPECT_FALSE(store->has_next());
    EXPECT_THROW((void)store->next_tick(), EndOfStream);
    EXPECT_THROW((void)store->seek_timestamp(contract_time(0)), InvalidSeek);
    EXPECT_THROW((void)store->seek_index(0), InvalidSeek);
    this->expect_unpositioned(*store);
}

TYPED_TEST_P(TickStoreContract, OpenLeavesTheCursorBeforeTickZero) {
    auto store = this->open_store(contract_ticks());
    EXPECT_EQ(store->total_ticks(), 7);
    this->expect_unpositioned(*store);
    EXPECT_EQ(store->next_tick(), this->expected(0));
    this->expect_on(*store, 0);
}

TYPED_TEST_P(TickStoreContract, ForwardWalkVisitsEveryTickAndStaysOnTheLast) {
    auto store = this->open_store(contract_ticks());
    for (std::int64_t i = 0; i <= this->last(); ++i) {
        ASSERT_TRUE(store->has_next());
        EXPECT_EQ(store->next_tick(), this->expected(i));
        this->expect_on(*store, i);
    }
    EXPECT_THROW((void)store->next_tick(), EndOfStream);
    this->expect_on(*store, this->last());
}

TYPED_TEST_P(TickStoreContract, BackwardWalkStopsOnTickZero) {
    auto store = this->open_store(contract_ticks());
    (void)store->seek_index(this->last());
    for (std::int64_t i = this->last() - 1; i >= 0; --i) {
        ASSERT_TRUE(store->has_previous());
        EXPECT_EQ(store->previous_tick(), this->expected(i));
        this->expect_on(*store, i);
    }
    EXPECT_THROW((void)store->previous_tick(), BeginningOfStream);
    this->expect_on(*store, 0);
}

TYPED_TEST_P(TickStoreContract, ResetReturnsBeforeTickZero) {
    auto store = this->open_store(contract_ticks());
    (void)store->next_tick();
    (void)store->next_tick();
    (void)store->next_tick();
    store->reset();
    this->expect_unpositioned(*store);
    EXPECT_EQ(store->next_tick(), this->expected(0));
    (void)store->seek_index(this->last());
    store->reset();
    this->expect_unpositioned(*store);
}

TYPED_TEST_P(TickStoreContract, SeekTimestampLandsOnTheFirstTickAtOrAfter) {
    struct Case {
        std::int64_t us;
        std::int64_t index;
    };
    const Case cases[] = {
        {-1'000'000, 0},  // before the stream
        {0, 0},           // exactly the first tick
        {999, 1},         // between ticks
        {1000, 1},
        {1001, 2},
        {2000, 2},  // shared by ticks 2, 3 and 4: the first of them
        {2001, 5},
        {5001, 6},  // exactly the last tick
    };
    auto store = this->open_store(contract_ticks());
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "seek to +" << c.us << " us");
        const std::int64_t index = this->first_at_or_after(c.us);
        if (this->seek_resolution_us() == 1) {
            EXPECT_EQ(index, c.index);
        }
        (void)store->seek_index(this->last() - index);  // start from elsewhere
        EXPECT_EQ(store->seek_timestamp(contract_time(c.us)), this->expected(index));
        this->expect_on(*store, index);
    }
}

TYPED_TEST_P(TickStoreContract, FailedSeeksKeepThePosition) {
    auto store = this->open_store(contract_ticks());
    const auto later_than_last = contract_time(5001 + this->seek_resolution_us());
    const auto fail_all = [&] {
        EXPECT_THROW((void)store->seek_timestamp(later_than_last), InvalidSeek);
        EXPECT_THROW((void)store->seek_index(-1), InvalidSeek);
        EXPECT_THROW((void)store->seek_index(store->total_ticks()), InvalidSeek);
    };

    fail_all();
    this->expect_unpositioned(*store);

    (void)store->seek_index(3);
    fail_all();
    this->expect_on(*store, 3);

    (void)store->seek_index(this->last());
    fail_all();
    this->expect_on(*store, this->last());
}

TYPED_TEST_P(TickStoreContract, MovesContinueFromASeek) {
    auto store = this->open_store(contract_ticks());
    EXPECT_EQ(store->seek_index(3), this->expected(3));
    this->expect_on(*store, 3);
    EXPECT_EQ(store->next_tick(), this->expected(4));
    EXPECT_EQ(store->previous_tick(), this->expected(3));
    EXPECT_EQ(store->previous_tick(), this->expected(2));
    EXPECT_EQ(store->seek_index(0), this->expected(0));
    this->expect_on(*store, 0);
    EXPECT_EQ(store->next_tick(), this->expected(1));
}

TYPED_TEST_P(TickStoreContract, OneTickStreamIsBothFirstAndLast) {
    const std::vector<Tick> one = {contract_ticks()[2]};
    auto store = this->open_store(one);
    EXPECT_EQ(store->total_ticks(), 1);
    this->expect_unpositioned(*store);
    EXPECT_EQ(store->next_tick(), this->expected(0));
    this->expect_on(*store, 0);
    EXPECT_THROW((void)store->next_tick(), EndOfStream);
    EXPECT_THROW((void)store->previous_tick(), BeginningOfStream);
    this->expect_on(*store, 0);
    EXPECT_EQ(store->seek_timestamp(contract_time(-5)), this->expected(0));
}

REGISTER_TYPED_TEST_SUITE_P(TickStoreContract, EmptyStreamHasNoTicksAndNoPositions,
                            OpenLeavesTheCursorBeforeTickZero, ForwardWalkVisitsEveryTickAndStaysOnTheLast,
                            BackwardWalkStopsOnTickZero, ResetReturnsBeforeTickZero,
                            SeekTimestampLandsOnTheFirstTickAtOrAfter, FailedSeeksKeepThePosition,
                            MovesContinueFromASeek, OneTickStreamIsBothFirstAndLast);

}  // namespace tav::storage::testing
