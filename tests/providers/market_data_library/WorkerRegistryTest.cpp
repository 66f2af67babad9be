// Shut-down never destroys a running worker: every token is set, the wait is
// bounded in total, and workers still running are released to the process.
#include "providers/market_data_library/WorkerRegistry.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/Cancellation.hpp"

namespace tav::providers {
namespace {

using namespace std::chrono_literals;

TEST(WorkerRegistryThreadsTest, DrainCancelsEveryWorkerAndWaitsForItToStop) {
    WorkerRegistry registry;
    std::vector<std::thread> threads;
    std::vector<std::shared_future<void>> stopped;
    std::vector<std::unique_ptr<core::CancellationFlag>> tokens;
    for (int index = 0; index < 3; ++index) {
        auto& token = *tokens.emplace_back(std::make_unique<core::CancellationFlag>());
        std::promise<void> done;
        stopped.push_back(done.get_future().share());
        threads.emplace_back([&token, done = std::move(done)]() mutable {
            while (!token.is_cancelled()) {
                std::this_thread::sleep_for(1ms);
            }
            done.set_value();
        });
        registry.add({"download " + std::to_string(index), [&token] { token.cancel(); },
                      [future = stopped.back()](std::chrono::milliseconds left) {
                          return future.wait_for(left) == std::future_status::ready;
                      },
                      [] { ADD_FAILURE() << "a stopped worker was released"; }});
    }

    const auto report = registry.drain();

    EXPECT_EQ(report.stopped, 3u);
    EXPECT_TRUE(report.released.empty());
    EXPECT_EQ(registry.size(), 0u);
    for (auto& thread : threads) {
        thread.join();
    }
}

TEST(WorkerRegistryThreadsTest, WorkersStillRunningShareOneDeadlineAndAreReleased) {
    WorkerRegistry registry;
    constexpr auto DEADLINE = 120ms;
    std::vector<std::chrono::milliseconds> waits;
    std::vector<std::string> released;
    int cancels = 0;
    for (const char* name : {"stuck a", "throws", "stuck b", "stuck c"}) {
        const bool throws = std::string_view(name) == "throws";
        registry.add({name,
                      [&cancels, throws] {
                          ++cancels;
                          if (throws) {
                              throw std::runtime_error("token gone");
                          }
                      },
                      [&waits, throws](std::chrono::milliseconds left) -> bool {
                          waits.push_back(left);
                          if (throws) {
                              throw std::runtime_error("wait broke");
                          }
                          std::this_thread::sleep_for(left);
                          return false;
                      },
                      [&released, name] { released.emplace_back(name); }});
    }
    registry.add({"finished", [] {}, [](std::chrono::milliseconds) { return true; }, [] {}});

    const auto report = registry.drain(DEADLINE);

    EXPECT_EQ(cancels, 4);
    EXPECT_EQ(report.stopped, 1u);
    EXPECT_EQ(report.released, (std::vector<std::string>{"stuck a", "throws", "stuck b", "stuck c"}));
    EXPECT_EQ(released, report.released);
    // Each wait gets what is left of the one deadline, never a deadline of its own.
    std::chrono::milliseconds total{0};
    for (const auto wait : waits) {
        EXPECT_GE(wait.count(), 0);
        total += wait;
    }
    EXPECT_LE(total, DEADLINE);
    EXPECT_EQ(registry.size(), 0u);
}

TEST(WorkerRegistryThreadsTest, AFinishedWorkerRemovesItselfFromAnyThread) {
    WorkerRegistry registry;
    const auto id = registry.add({"import", {}, {}, {}});
    std::thread([&] { registry.remove(id); }).join();
    registry.remove(id);
    EXPECT_EQ(registry.size(), 0u);
    EXPECT_EQ(registry.drain().stopped, 0u);
}

}  // namespace
}  // namespace tav::providers
