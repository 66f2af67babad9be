// Threaded behaviour of the coordinator. This file is also run on its own
// under ThreadSanitizer (gtest filter "DatasetSourceCoordinatorThreads.*").
//
// Threads meet on latches and on the coordinator's own observable state
// (a lease turns cancelled the moment a commit reserves its file). The few
// short pauses only give a thread the chance to block where a faulty
// coordinator would let it through; no assertion depends on their length.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "storage/DatasetSourceCoordinator.hpp"
#include "storage/TempFolder.hpp"

namespace tav::storage {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

template <typename Predicate>
void wait_until(Predicate predicate) {
    while (!predicate()) {
        std::this_thread::yield();
    }
}

void give_a_chance_to_block() { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }

class DatasetSourceCoordinatorThreads : public ::testing::Test {
protected:
    TempFolder temp;
    fs::path file = temp.path() / "EURUSD.vaza";
    DatasetSourceCoordinator coordinator;
};

TEST_F(DatasetSourceCoordinatorThreads, ACommitCancelsTheLeaseAtOnceAndWaitsForIt) {
    std::optional<DatasetSourceReadScope> read(coordinator.acquire_read(file));
    std::atomic<bool> reserved_past_readers{false};
    std::latch committed(1);
    std::latch may_advance(1);
    std::int64_t first = -1;
    std::int64_t second = -1;
    std::thread publisher([&] {
        auto commit = coordinator.acquire_commit(file);
        reserved_past_readers = true;
        committed.count_down();
        may_advance.wait();
        first = commit.advance_after_publication();
        second = commit.advance_after_publication();
    });

    wait_until([&] { return coordinator.is_cancelled(read->lease()); });
    give_a_chance_to_block();
    EXPECT_FALSE(reserved_past_readers) << "the commit must wait for the lease";
    read.reset();
    committed.wait();
    EXPECT_EQ(coordinator.source_generation(file), 0) << "not before the advance is called";
    may_advance.count_down();
    publisher.join();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(coordinator.source_generation(file), 1);
}

TEST_F(DatasetSourceCoordinatorThreads, AReaderArrivingMidCommitGetsTheNewGeneration) {
    std::optional<DatasetSourceCommitScope> commit(coordinator.acquire_commit(file));
    std::latch started(1);
    std::atomic<bool> granted{false};
    DatasetSourceLease lease;
    bool cancelled = true;
    std::thread reader([&] {
        started.count_down();
        const auto read = coordinator.acquire_read(file);
        granted = true;
        lease = read.lease();
        cancelled = coordinator.is_cancelled(lease);
    });
    started.wait();
    give_a_chance_to_block();
    EXPECT_FALSE(granted) << "no lease while the file is being committed";
    commit->advance_after_publication();
    commit.reset();
    reader.join();
    EXPECT_EQ(lease, (DatasetSourceLease{file.string(), 1, 0, 1}));
    EXPECT_FALSE(cancelled);
}

TEST_F(DatasetSourceCoordinatorThreads, AReservedCommitGoesBeforeLaterReaders) {
    std::optional<DatasetSourceReadScope> inside(coordinator.acquire_read(file));
    std::mutex order_mutex;
    std::vector<std::string> order;
    auto record = [&](std::string event) {
        std::lock_guard lock(order_mutex);
        order.push_back(std::move(event));
    };
    std::thread publisher([&] {
        auto commit = coordinator.acquire_commit(file);
        record("commit");
        commit.advance_after_publication();
    });
    wait_until([&] { return coordinator.is_cancelled(inside->lease()); });

    std::latch started(1);
    std::int64_t late_generation = -1;
    std::thread late_reader([&] {
        started.count_down();
        const auto read = coordinator.acquire_read(file);
        record("read");
        late_generation = read.lease().source_generation;
    });
    started.wait();
    give_a_chance_to_block();
    inside.reset();
    publisher.join();
    late_reader.join();
    EXPECT_EQ(order, (std::vector<std::string>{"commit", "read"}));
    EXPECT_EQ(late_generation, 1);
}

TEST_F(DatasetSourceCoordinatorThreads, ShutdownWakesWaitersWithItsMessage) {
    // A reader blocked behind a commit, and a commit blocked behind a reader
    // of another file, both leave with the shutdown error.
    const auto other = temp.path() / "GBPUSD.vaza";
    std::optional<DatasetSourceCommitScope> commit(coordinator.acquire_commit(file));
    std::optional<DatasetSourceReadScope> other_read(coordinator.acquire_read(other));
    std::atomic<int> refusals{0};
    auto expect_shutdown = [&](auto acquire) {
        try {
            acquire();
        } catch (const SourceCoordinatorShutdown& error) {
            if (std::string(error.what()) == "Dataset source coordinator is shutting down.") {
                refusals.fetch_add(1);
            }
        }
    };
    std::latch started(1);
    std::thread reader([&] {
        started.count_down();
        expect_shutdown([&] { (void)coordinator.acquire_read(file); });
    });
    std::thread publisher([&] { expect_shutdown([&] { (void)coordinator.acquire_commit(other); }); });
    started.wait();
    wait_until([&] { return coordinator.is_cancelled(other_read->lease()); });
    give_a_chance_to_block();

    coordinator.shutdown();
    reader.join();
    publisher.join();
    EXPECT_EQ(refusals.load(), 2);
    EXPECT_EQ(commit->advance_after_publication(), 1) << "a commit past its reader wait completes";
    commit.reset();
    other_read.reset();
    EXPECT_EQ(coordinator.session_generation(), 1);
}

TEST_F(DatasetSourceCoordinatorThreads, ReadersNeverSeeAHalfPublishedFile) {
    // `version` stands for the file's content. It has no lock of its own: the
    // coordinator alone must keep the publisher and the readers apart, which
    // ThreadSanitizer checks, and a reader must see exactly the version its
    // lease names.
    constexpr int READERS = 4;
    constexpr int PUBLICATIONS = 200;
    std::int64_t version = 0;
    std::atomic<bool> done{false};
    std::atomic<int> mismatches{0};
    std::atomic<long> reads{0};
    std::latch start(READERS + 1);
    std::vector<std::thread> threads;
    for (int r = 0; r < READERS; ++r) {
        threads.emplace_back([&] {
            start.arrive_and_wait();
            std::int64_t last_generation = 0;
            while (!done.load()) {
                const auto read = coordinator.acquire_read(file);
                const auto seen = version;
                if (seen != read.lease().source_generation || seen < last_generation) {
                    mismatches.fetch_add(1);
                }
                last_generation = seen;
                reads.fetch_add(1);
            }
        });
    }
    threads.emplace_back([&] {
        start.arrive_and_wait();
        for (int p = 0; p < PUBLICATIONS; ++p) {
            auto commit = coordinator.acquire_commit(file);
            ++version;
            commit.advance_after_publication();
        }
        done = true;
    });
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(coordinator.source_generation(file), PUBLICATIONS);
}

}  // namespace
}  // namespace tav::storage
