#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>

#include "storage/DatasetSourceCoordinator.hpp"
#include "storage/TempFolder.hpp"

namespace tav::storage {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

class DatasetSourceCoordinatorTest : public ::testing::Test {
protected:
    TempFolder temp;
    fs::path file = temp.path() / "EURUSD.vaza";
    DatasetSourceCoordinator coordinator;
};

TEST_F(DatasetSourceCoordinatorTest, KeysAreResolvedPathsWithLetterCaseKept) {
    fs::create_directories(temp.path() / "sub");
    fs::create_directory_symlink(temp.path() / "sub", temp.path() / "link");
    const auto key = DatasetSourceCoordinator::dataset_key(file);
    EXPECT_EQ(key, file.string());
    EXPECT_EQ(DatasetSourceCoordinator::dataset_key(temp.path() / "sub" / ".." / "EURUSD.vaza"), key);
    EXPECT_EQ(DatasetSourceCoordinator::dataset_key(temp.path() / "link" / "x.vaza"),
              (temp.path() / "sub" / "x.vaza").string());
    EXPECT_NE(DatasetSourceCoordinator::dataset_key(temp.path() / "eurusd.vaza"), key);

    // Two spellings of one file share its state.
    {
        auto commit = coordinator.acquire_commit(temp.path() / "sub" / ".." / "EURUSD.vaza");
        commit.advance_after_publication();
    }
    EXPECT_EQ(coordinator.source_generation(file), 1);
    EXPECT_EQ(coordinator.source_generation(temp.path() / "eurusd.vaza"), 0);
}

TEST_F(DatasetSourceCoordinatorTest, GenerationsStartAtZeroAndCountPublications) {
    EXPECT_EQ(coordinator.session_generation(), 0);
    EXPECT_EQ(coordinator.source_generation(file), 0);
    EXPECT_EQ(coordinator.advance_session("new_replay"), 1);
    EXPECT_EQ(coordinator.advance_session(), 2);

    {
        auto commit = coordinator.acquire_commit(file);
        EXPECT_EQ(coordinator.source_generation(file), 0) << "counted only when the advance is called";
        EXPECT_EQ(commit.advance_after_publication(), 1);
        EXPECT_EQ(commit.advance_after_publication(), 1);
    }
    const auto read = coordinator.acquire_read(file);
    EXPECT_EQ(read.lease(), (DatasetSourceLease{file.string(), 1, 2, 1}));
    EXPECT_FALSE(coordinator.is_cancelled(read.lease()));
}

TEST_F(DatasetSourceCoordinatorTest, AFailedPublicationLeavesTheGenerationAndLetsReadersIn) {
    EXPECT_THROW(
        {
            auto commit = coordinator.acquire_commit(file);
            throw std::runtime_error("rename failed");
        },
        std::runtime_error);
    EXPECT_EQ(coordinator.source_generation(file), 0);
    const auto read = coordinator.acquire_read(file);  // would wait forever if still reserved
    EXPECT_EQ(read.lease().source_generation, 0);
    EXPECT_EQ(read.lease().cancellation_generation, 1);
}

TEST_F(DatasetSourceCoordinatorTest, ACommitCancelsEarlierLeasesOnlyOfItsOwnFile) {
    const auto other = temp.path() / "GBPUSD.vaza";
    std::optional<DatasetSourceReadScope> held_other(coordinator.acquire_read(other));
    DatasetSourceLease earlier;
    {
        const auto read = coordinator.acquire_read(file);
        earlier = read.lease();
    }
    {
        auto commit = coordinator.acquire_commit(file);  // the other file's reader does not hold it up
        EXPECT_TRUE(coordinator.is_cancelled(earlier));
        EXPECT_FALSE(coordinator.is_cancelled(held_other->lease()));
    }
    EXPECT_FALSE(coordinator.is_cancelled(coordinator.acquire_read(file).lease()));
}

TEST_F(DatasetSourceCoordinatorTest, ShutdownRefusesNewWorkAndCancelsHeldLeases) {
    auto read = coordinator.acquire_read(file);
    coordinator.shutdown();
    EXPECT_TRUE(coordinator.is_cancelled(read.lease()));
    EXPECT_EQ(coordinator.session_generation(), 1);
    for (const auto& attempt : {std::function<void()>([&] { (void)coordinator.acquire_read(file); }),
                                std::function<void()>([&] { (void)coordinator.acquire_commit(file); })}) {
        try {
            attempt();
            ADD_FAILURE() << "granted after shutdown";
        } catch (const SourceCoordinatorShutdown& error) {
            EXPECT_STREQ(error.what(), "Dataset source coordinator is shutting down.");
        }
    }
    coordinator.shutdown();
    EXPECT_EQ(coordinator.session_generation(), 2) << "a second shutdown repeats the increments";
}

TEST_F(DatasetSourceCoordinatorTest, MovedScopesReleaseOnce) {
    {
        auto first = coordinator.acquire_read(file);
        auto second = std::move(first);
        auto commit_elsewhere = coordinator.acquire_commit(temp.path() / "other.vaza");
        auto moved_commit = std::move(commit_elsewhere);
        EXPECT_EQ(moved_commit.advance_after_publication(), 1);
    }
    // Both reservations and the single lease are gone: a commit gets through.
    auto commit = coordinator.acquire_commit(file);
    EXPECT_EQ(commit.advance_after_publication(), 1);
    EXPECT_EQ(coordinator.source_generation(temp.path() / "other.vaza"), 1);
}

TEST(DatasetSourceCoordinatorSingleton, IsOneInstanceForTheProcess) {
    EXPECT_EQ(&dataset_source_coordinator(), &dataset_source_coordinator());
}

}  // namespace
}  // namespace tav::storage
