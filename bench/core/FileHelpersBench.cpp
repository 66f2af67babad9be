// bench/core/FileHelpersBench.cpp
//
// Throughput of the packed-record decoder and of atomic publication, the two
// costs every tick-file reader and writer pays per record.
#include <filesystem>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/AtomicFile.hpp"
#include "core/LittleEndian.hpp"
#include "core/Uuid.hpp"

namespace {

using namespace tav::core;

constexpr std::size_t RECORDS = 1 << 20;

std::vector<std::byte> packed_records() {
    std::vector<std::byte> bytes;
    bytes.reserve(RECORDS * 32);
    ByteWriter out(bytes);
    for (std::size_t i = 0; i < RECORDS; ++i) {
        out.write_i64(static_cast<std::int64_t>(i) * 1000);
        out.write_f64(1.1 + static_cast<double>(i) * 1e-5);
        out.write_f64(1.2 + static_cast<double>(i) * 1e-5);
        out.write_f64(static_cast<double>(i));
    }
    return bytes;
}

void BM_DecodeTickRecords(benchmark::State& state) {
    const auto bytes = packed_records();
    for (auto _ : state) {
        ByteReader in(bytes);
        double sum = 0;
        while (!in.at_end()) {
            sum += static_cast<double>(in.read_i64());
            sum += in.read_f64() + in.read_f64() + in.read_f64();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * RECORDS));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_DecodeTickRecords)->Unit(benchmark::kMillisecond);

void BM_PublishRecordsAtomically(benchmark::State& state) {
    const auto bytes = packed_records();
    const auto folder = std::filesystem::temp_directory_path() / ("tav_bench_" + random_uuid4());
    std::filesystem::create_directories(folder);
    for (auto _ : state) {
        // One 32-byte write per record, as a streaming writer produces them.
        publish_atomically(folder / "ticks.vaza", [&](FileWriter& out) {
            for (std::size_t at = 0; at < bytes.size(); at += 32) {
                out.write(bytes.data() + at, 32);
            }
        });
    }
    std::filesystem::remove_all(folder);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_PublishRecordsAtomically)->Unit(benchmark::kMillisecond);

}  // namespace
