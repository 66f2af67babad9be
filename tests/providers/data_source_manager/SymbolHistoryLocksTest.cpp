// One job per symbol and tick folder: the second waits, and leaves on cancellation.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "providers/data_source_manager/SymbolHistoryLocks.hpp"
#include "support/EventBound.hpp"

namespace tav::providers::dukascopy {
namespace {

using namespace std::chrono_literals;

TEST(SymbolHistoryLockThreads, ASecondJobOnTheSameSymbolWaitsForTheFirst) {
    SymbolHistoryLocks locks;
    const core::NeverCancelled never;
    const auto folder = std::filesystem::temp_directory_path() / "tav_symbol_locks" / "Tick";
    std::atomic<bool> second_in{false};
    std::future<void> second;
    {
        auto first = locks.acquire(folder, "EURUSD", never);
        ASSERT_TRUE(first.has_value());
        // Another symbol, or another folder, is not held up.
        EXPECT_TRUE(locks.acquire(folder, "GBPUSD", never).has_value());
        EXPECT_TRUE(locks.acquire(folder.parent_path() / "Other", "EURUSD", never).has_value());
        second = std::async(std::launch::async, [&] {
            auto guard = locks.acquire(folder / "." / "", " eurusd", never);
            second_in = guard.has_value();
        });
        std::this_thread::sleep_for(250ms);
        EXPECT_FALSE(second_in.load());
    }
    ASSERT_EQ(second.wait_for(test_support::EVENT_BOUND), std::future_status::ready);
    EXPECT_TRUE(second_in.load());
}

TEST(SymbolHistoryLockThreads, CancellationEndsTheWait) {
    SymbolHistoryLocks locks;
    const core::NeverCancelled never;
    auto held = locks.acquire("Tick", "XAUUSD", never);
    core::CancellationFlag cancel;
    auto waiting = std::async(std::launch::async, [&] { return locks.acquire("Tick", "XAUUSD", cancel).has_value(); });
    std::this_thread::sleep_for(150ms);
    cancel.cancel();
    ASSERT_EQ(waiting.wait_for(test_support::EVENT_BOUND), std::future_status::ready);
    EXPECT_FALSE(waiting.get());
}

}  // namespace
}  // namespace tav::providers::dukascopy
