// Read leases are taken before every bounded tick-history read, and the
// repository runs a workspace write probe on every listing; these measure
// both. Figures are per second of wall time, summed over threads.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "storage/DatasetSourceCoordinator.hpp"
#include "storage/UserDataManager.hpp"

namespace tav::storage {
namespace {

namespace fs = std::filesystem;

//! A folder under the system's temporary folder, kept for the whole run.
struct BenchFolder {
    fs::path path = fs::temp_directory_path() / ("tav-storage-bench-" + std::to_string(::getpid()));

    BenchFolder() {
        fs::create_directories(path / "app" / "workspace" / "Data" / "Tick");
        for (int i = 0; i < 4; ++i) {
            std::ofstream(path / "app" / "workspace" / "Data" / "Tick" / ("PAIR" + std::to_string(i) + ".vaza"))
                << "x";
        }
    }
    ~BenchFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

const fs::path& bench_folder() {
    static const BenchFolder folder;
    return folder.path;
}

fs::path tick_file(int index) {
    return bench_folder() / "app" / "workspace" / "Data" / "Tick" / ("PAIR" + std::to_string(index) + ".vaza");
}

DatasetSourceCoordinator& shared_coordinator() {
    static DatasetSourceCoordinator coordinator;
    return coordinator;
}

void BM_DatasetKey(benchmark::State& state) {
    const auto path = tick_file(0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(DatasetSourceCoordinator::dataset_key(path));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DatasetKey);

// Lease acquire + release, every thread on the same file.
void BM_LeaseAcquireRelease(benchmark::State& state) {
    auto& coordinator = shared_coordinator();
    const auto path = tick_file(0);
    for (auto _ : state) {
        const auto read = coordinator.acquire_read(path);
        benchmark::DoNotOptimize(read.lease().source_generation);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LeaseAcquireRelease)->UseRealTime();
BENCHMARK(BM_LeaseAcquireRelease)->Threads(4)->UseRealTime();

// Lease acquire + release, each thread on a file of its own.
void BM_LeaseAcquireReleaseOwnFile(benchmark::State& state) {
    auto& coordinator = shared_coordinator();
    const auto path = tick_file(state.thread_index() % 4);
    for (auto _ : state) {
        const auto read = coordinator.acquire_read(path);
        benchmark::DoNotOptimize(read.lease().source_generation);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LeaseAcquireReleaseOwnFile)->Threads(4)->UseRealTime();

// The cancellation test a reader makes before every chunk.
void BM_IsCancelled(benchmark::State& state) {
    auto& coordinator = shared_coordinator();
    const auto read = coordinator.acquire_read(tick_file(state.thread_index() % 4));
    for (auto _ : state) {
        benchmark::DoNotOptimize(coordinator.is_cancelled(read.lease()));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IsCancelled)->UseRealTime();
BENCHMARK(BM_IsCancelled)->Threads(4)->UseRealTime();

void BM_WriteProbe(benchmark::State& state) {
    const auto folder = bench_folder() / "app" / "workspace";
    for (auto _ : state) {
        if (!run_write_probe(folder)) {
            state.SkipWithError("write probe failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WriteProbe)->Unit(benchmark::kMicrosecond);

// What a repository listing pays: the whole validation, probe included.
void BM_ValidateWorkspace(benchmark::State& state) {
    const UserDataManager manager(ApplicationLayout::from_project_root(bench_folder() / "app"));
    for (auto _ : state) {
        benchmark::DoNotOptimize(manager.validate_user_data_directory());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ValidateWorkspace)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tav::storage
