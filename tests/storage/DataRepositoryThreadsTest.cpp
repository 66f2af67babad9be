// The repository's Data folder and status while the GUI thread reloads them
// and workers read them for a publication: every reader sees a whole path.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "storage/DataRepository.hpp"
#include "storage/RepositoryFixture.hpp"

namespace tav::storage {
namespace {

class DataRepositoryThreads : public testing::RepositoryTest {};

TEST_F(DataRepositoryThreads, ReloadingWhileWorkersReadTheFolderHandsOutWholePaths) {
    const std::filesystem::path expected = repository.storage_path();
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < 3; ++i) {
        workers.emplace_back([&] {
            while (!stop.load()) {
                if (repository.tick_folder() != expected / "Tick" || repository.storage_path() != expected ||
                    !repository.ensure_storage_available().valid || !repository.storage_status().valid) {
                    ++wrong;
                }
            }
        });
    }
    for (int i = 0; i < 200; ++i) {
        EXPECT_TRUE(repository.reload_storage().valid);
    }
    stop = true;
    for (auto& worker : workers) {
        worker.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace tav::storage
