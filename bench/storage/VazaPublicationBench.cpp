// bench/storage/VazaPublicationBench.cpp
//
// What syncing costs a tick-container publication: one container of 1 million
// ticks (32 MB of records) published through publish_vaza, which syncs the
// file and its folder, against the same bytes written through the atomic
// publish with the sync turned off. Runs on the temporary folder's file system.
#include <filesystem>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/AtomicFile.hpp"
#include "core/Uuid.hpp"
#include "storage/ovt_binary_storage.hpp"

namespace {

using namespace tav::storage;

constexpr std::size_t VAZA_PUBLICATION_BENCH_TICKS = 1'000'000;

const std::vector<VAZATickRecord>& vaza_publication_bench_ticks() {
    static const std::vector<VAZATickRecord> ticks = [] {
        std::vector<VAZATickRecord> made(VAZA_PUBLICATION_BENCH_TICKS);
        for (std::size_t i = 0; i < made.size(); ++i) {
            const auto n = static_cast<std::int64_t>(i);
            made[i] = {1'704'153'600'000'000'000LL + n * 1'000'000, 1.1 + 1e-5 * static_cast<double>(n % 977),
                       1.1002 + 1e-5 * static_cast<double>(n % 977), 1.0};
        }
        return made;
    }();
    return ticks;
}

tav::core::Json vaza_publication_bench_metadata() {
    return tav::core::Json{{"symbol", "BENCH"},
                           {"provider", "Dukascopy"},
                           {"timeframe", "Tick"},
                           {"data_type", "tick"},
                           {"total_tick_count", VAZA_PUBLICATION_BENCH_TICKS},
                           {"start_timestamp", "2024-01-02T00:00:00"},
                           {"end_timestamp", "2024-01-02T00:16:40"}};
}

struct VazaPublicationFolder {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("tav_vaza_publication_bench_" + tav::core::random_uuid4());
    VazaPublicationFolder() { std::filesystem::create_directories(path); }
    ~VazaPublicationFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

void BM_PublishVazaSynced(benchmark::State& state) {
    const VazaPublicationFolder folder;
    const auto& ticks = vaza_publication_bench_ticks();
    const auto metadata = vaza_publication_bench_metadata();
    for (auto _ : state) {
        (void)publish_vaza(folder.path / "BENCH_ticks.vaza", metadata,
                           [&](OVTBinaryWriter& writer) { writer.write_records(ticks); });
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * ticks.size()));
}
BENCHMARK(BM_PublishVazaSynced)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WriteVazaUnsynced(benchmark::State& state) {
    const VazaPublicationFolder folder;
    const auto& ticks = vaza_publication_bench_ticks();
    const auto metadata = vaza_publication_bench_metadata();
    for (auto _ : state) {
        tav::core::AtomicFile file(folder.path / "BENCH_ticks.vaza", tav::core::AtomicFileOptions{}.with_sync(false));
        {
            OVTBinaryWriter writer(file.writer(), metadata, vaza::DEFAULT_CHUNK_SIZE);
            writer.open();
            writer.write_records(ticks);
            writer.close();
        }
        (void)validate_vaza_publication(file.temp_path());
        file.commit();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * ticks.size()));
}
BENCHMARK(BM_WriteVazaUnsynced)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
