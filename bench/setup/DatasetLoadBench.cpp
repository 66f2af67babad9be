// Tick-CSV load throughput with its phase timings, and what a bounded VAZA
// context reads for a start in the middle of the file against the file's size.
// TAV_BENCH_TICKS sets the tick count of both files (10 million by default).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <vector>

#include "setup/BoundedTickContext.hpp"
#include "setup/TickCsvLoadJob.hpp"
#include "storage/OVTBinaryWriter.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tav;

constexpr std::int64_t BASE_NS = 1'704'153'600'000'000'000LL;  // 2024-01-02T00:00:00Z

std::int64_t tick_count() {
    const char* text = std::getenv("TAV_BENCH_TICKS");
    return text != nullptr ? std::atoll(text) : 10'000'000;
}

fs::path bench_folder() {
    static const fs::path folder = [] {
        fs::path path = fs::temp_directory_path() / fmt::format("tav-setup-bench-{}", tick_count());
        fs::create_directories(path);
        return path;
    }();
    return folder;
}

// One tick every 50 ms.
const fs::path& tick_csv() {
    static const fs::path path = [] {
        fs::path file = bench_folder() / "EURUSD_bench_ticks.csv";
        if (!fs::exists(file)) {
            std::ofstream out(file, std::ios::binary);
            out << "time,bid,ask,volume\n";
            for (std::int64_t i = 0, n = tick_count(); i < n; ++i) {
                const std::int64_t ms = i * 50;
                const std::int64_t s = ms / 1000;
                const std::int64_t day = s / 86400;
                out << fmt::format("2024-{:02}-{:02} {:02}:{:02}:{:02}.{:03},{:.5f},{:.5f},1\n", 1 + day / 28,
                                   1 + day % 28, (s / 3600) % 24, (s / 60) % 60, s % 60, ms % 1000,
                                   1.1 + 0.00001 * static_cast<double>(i % 500),
                                   1.1002 + 0.00001 * static_cast<double>(i % 500));
            }
        }
        return file;
    }();
    return path;
}

const fs::path& vaza_file() {
    static const fs::path path = [] {
        fs::path file = bench_folder() / "EURUSD_bench_ticks.vaza";
        if (!fs::exists(file)) {
            core::Json metadata{{"symbol", "EURUSD"}, {"provider", "bench"}, {"timeframe", "Tick"}};
            storage::OVTBinaryWriter writer(file, metadata);
            writer.open();
            std::vector<storage::VAZATickRecord> block;
            const std::int64_t n = tick_count();
            for (std::int64_t i = 0; i < n; ++i) {
                const double bid = 1.1 + 0.00001 * static_cast<double>(i % 500);
                block.push_back({BASE_NS + i * 50'000'000LL, bid, bid + 0.0002, 1.0});
                if (block.size() == 1'000'000 || i + 1 == n) {
                    writer.write_records(block);
                    block.clear();
                }
            }
            writer.close();
        }
        return file;
    }();
    return path;
}

void BM_TickCsvLoad(benchmark::State& state) {
    const fs::path& path = tick_csv();
    setup::TickCsvLoadResult result;
    for (auto _ : state) {
        result = setup::run_tick_csv_load(path);
        benchmark::DoNotOptimize(result.candles.size());
    }
    const double ticks = static_cast<double>(result.tick_store->tick_count());
    state.counters["ticks"] = ticks;
    state.counters["ticks_per_s"] = ticks / (result.timings["total_ms"].get<double>() / 1000.0);
    for (const char* key : {"csv_read_ms", "normalize_ms", "array_build_ms", "candle_build_ms", "total_ms"}) {
        state.counters[key] = result.timings[key].get<double>();
    }
}
BENCHMARK(BM_TickCsvLoad)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_VazaBoundedContextMidFile(benchmark::State& state) {
    const fs::path& path = vaza_file();
    const core::UtcTime middle{std::chrono::microseconds{(BASE_NS + tick_count() / 2 * 50'000'000LL) / 1000}};
    setup::BoundedTickContext context;
    for (auto _ : state) {
        context = setup::bounded_tick_context(path, middle, "M1", 300);
        benchmark::DoNotOptimize(context.candles.size());
    }
    const auto file_bytes = static_cast<double>(fs::file_size(path));
    state.counters["chunks_read"] = static_cast<double>(context.chunks_loaded);
    state.counters["total_chunks"] = static_cast<double>(context.total_chunks);
    state.counters["bytes_read"] = static_cast<double>(context.bytes_loaded);
    state.counters["file_bytes"] = file_bytes;
    state.counters["read_fraction"] = static_cast<double>(context.bytes_loaded) / file_bytes;
}
BENCHMARK(BM_VazaBoundedContextMidFile)->Unit(benchmark::kMillisecond);

}  // namespace
