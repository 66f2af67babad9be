// tests/storage/TickContractTest.cpp
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "storage/TickStoreContract.hpp"
#include "storage/VectorTickStore.hpp"

namespace tav::storage::testing {
namespace {

struct VectorStoreTraits {
    using Store = VectorTickStore;
    static std::unique_ptr<Store> make_open_store(const std::vector<Tick>& ticks) {
        auto store = std::make_unique<Store>(ticks);
        store->open();
        return store;
    }
};

using VectorStores = ::testing::Types<VectorStoreTraits>;
INSTANTIATE_TYPED_TEST_SUITE_P(Vector, TickStoreContract, VectorStores);

TEST(TickStoreContractTest, SeekEpochNsIsSeekTimestampOfNanoseconds) {
    VectorTickStore store(contract_ticks());
    store.open();
    TickStoreInterface& contract = store;
    EXPECT_EQ(contract.seek_epoch_ns(core::epoch_ns(contract_time(2000)) - 1), contract_ticks()[2]);
    EXPECT_EQ(contract.current_index(), 2);
}

TEST(TickStoreContractTest, UnsupportedOptionsAreListedSorted) {
    VectorTickStore store;
    try {
        store.open(std::nullopt, {{"prefetch", "1"}, {"chunk", "2"}});
        FAIL() << "expected TickStoreError";
    } catch (const TickStoreError& error) {
        EXPECT_STREQ(error.what(), "Unsupported VectorTickStore open option(s): chunk, prefetch");
    }
    EXPECT_EQ(unsupported_options({{"cache_size", "8"}, {"chunk", "2"}}, {"cache_size"}),
              std::vector<std::string>{"chunk"});
    EXPECT_NO_THROW(require_supported_options({{"cache_size", "8"}}, {"cache_size"}, "unused"));
}

}  // namespace
}  // namespace tav::storage::testing
