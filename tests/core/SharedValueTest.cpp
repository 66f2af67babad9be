// The immutable value of long record lists held by reference: one pointer
// wide, copies sharing one block, the block deleted with its last holder
// on whichever thread drops it.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/SharedValue.hpp"

namespace tav::core {
namespace {

int live_values = 0;

struct CountedValue {
    explicit CountedValue(std::string text_) : text(std::move(text_)) { ++live_values; }
    CountedValue(const CountedValue& other) : text(other.text) { ++live_values; }
    ~CountedValue() { --live_values; }
    std::string text;
};

TEST(SharedValue, CopiesShareOneBlockThatTheLastHolderDeletes) {
    static_assert(sizeof(SharedValue<CountedValue>) == sizeof(void*));
    SharedValue<CountedValue> none;
    EXPECT_FALSE(none);
    EXPECT_EQ(none.get(), nullptr);
    {
        SharedValue<CountedValue> made = SharedValue<CountedValue>::make("ledger");
        ASSERT_TRUE(made);
        EXPECT_EQ(live_values, 1);
        EXPECT_EQ(made->text, "ledger");
        EXPECT_EQ(&*made, made.get());

        SharedValue<CountedValue> copy = made;
        SharedValue<CountedValue> assigned;
        assigned = copy;
        EXPECT_EQ(copy.get(), made.get());
        EXPECT_EQ(assigned.get(), made.get());
        EXPECT_EQ(live_values, 1);

        SharedValue<CountedValue> moved = std::move(copy);
        EXPECT_FALSE(copy);  // NOLINT(bugprone-use-after-move)
        EXPECT_EQ(moved.get(), made.get());

        // Replacing a value leaves the other holders theirs.
        assigned = SharedValue<CountedValue>::make("replaced");
        EXPECT_EQ(live_values, 2);
        EXPECT_EQ(made->text, "ledger");
        assigned = assigned;  // self-assignment keeps the value
        EXPECT_EQ(assigned->text, "replaced");
        assigned.reset();
        EXPECT_EQ(live_values, 1);
        made.reset();
        EXPECT_EQ(live_values, 1) << "a holder is left";
        EXPECT_EQ(moved->text, "ledger");
    }
    EXPECT_EQ(live_values, 0);
}

TEST(SharedValue, CopiesAreMadeAndDroppedOnAnyThread) {
    {
        const SharedValue<CountedValue> shared = SharedValue<CountedValue>::make("margin");
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&shared] {
                std::vector<SharedValue<CountedValue>> copies(1000, shared);
                for (auto& copy : copies) copy.reset();
            });
        }
        for (auto& thread : threads) thread.join();
        EXPECT_EQ(live_values, 1);
        EXPECT_EQ(shared->text, "margin");
    }
    EXPECT_EQ(live_values, 0);
}

}  // namespace
}  // namespace tav::core
