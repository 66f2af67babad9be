// bench/storage/VazaTickStoreBench.cpp
//
// Decode throughput of a VAZA container of 10 million ticks (320 MB of
// records, one tick per millisecond, chunks of 8192): ticks per second through
// next_tick, through consume_raw_before (one batch per candle), through the
// reader's chunk iteration, and a plain memcpy of the file's bytes as the
// physical limit the decoders are measured against. The file is written once
// and is in the page cache for every run.
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/Uuid.hpp"
#include "storage/VAZAStreamingTickStore.hpp"
#include "storage/ovt_binary_storage.hpp"

namespace {

using namespace tav::storage;

constexpr std::size_t VAZA_TICK_STORE_BENCH_TICKS = 10'000'000;
constexpr std::int64_t FIRST_NS = 1'704'153'600'000'000'000LL;

class Container {
public:
    Container() : path_(std::filesystem::temp_directory_path() / ("tav_vaza_bench_" + tav::core::random_uuid4())) {
        std::filesystem::create_directories(path_);
        file_ = path_ / "BENCH_ticks.vaza";
        OVTBinaryWriter writer(file_);
        writer.open();
        std::vector<VAZATickRecord> piece(1 << 20);
        for (std::size_t written = 0; written < VAZA_TICK_STORE_BENCH_TICKS; written += piece.size()) {
            piece.resize(std::min(piece.size(), VAZA_TICK_STORE_BENCH_TICKS - written));
            for (std::size_t i = 0; i < piece.size(); ++i) {
                const auto n = static_cast<std::int64_t>(written + i);
                piece[i] = {FIRST_NS + n * 1'000'000, 1.1 + 1e-5 * static_cast<double>(n % 977),
                            1.1002 + 1e-5 * static_cast<double>(n % 977), 1.0};
            }
            writer.write_records(piece);
        }
        writer.close();
    }
    ~Container() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    [[nodiscard]] const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path path_;
    std::filesystem::path file_;
};

const Container& container() {
    static const Container instance;
    return instance;
}

void BM_NextTick(benchmark::State& state) {
    VAZAStreamingTickStore store(container().file());
    store.open();
    for (auto _ : state) {
        store.reset();
        double sum = 0;
        while (store.has_next()) {
            sum += store.next_tick().mid();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * VAZA_TICK_STORE_BENCH_TICKS));
}
BENCHMARK(BM_NextTick)->Unit(benchmark::kMillisecond);

// One batch per candle of `range(0)` milliseconds (ticks per batch = that many).
void BM_ConsumeRawBefore(benchmark::State& state) {
    const std::int64_t candle_ms = state.range(0);
    VAZAStreamingTickStore store(container().file());
    store.open();
    VAZATickArray batch;
    const std::int64_t first_ms = FIRST_NS / 1'000'000;
    for (auto _ : state) {
        store.reset();
        double sum = 0;
        for (std::int64_t boundary = first_ms + candle_ms;; boundary += candle_ms) {
            store.consume_raw_before(boundary, batch);
            if (batch.empty()) {
                break;
            }
            sum += batch[batch.size() - 1].bid;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * VAZA_TICK_STORE_BENCH_TICKS));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * VAZA_TICK_STORE_BENCH_TICKS * sizeof(VAZATickRecord)));
}
BENCHMARK(BM_ConsumeRawBefore)->Arg(1'000)->Arg(60'000)->Unit(benchmark::kMillisecond);

void BM_ReaderIterTickArrays(benchmark::State& state) {
    OVTBinaryReader reader(container().file());
    reader.open();
    for (auto _ : state) {
        double sum = 0;
        reader.iter_tick_arrays([&sum](std::span<const VAZATickRecord> records) { sum += records.back().ask; });
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * VAZA_TICK_STORE_BENCH_TICKS));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * VAZA_TICK_STORE_BENCH_TICKS * sizeof(VAZATickRecord)));
}
BENCHMARK(BM_ReaderIterTickArrays)->Unit(benchmark::kMillisecond);

// The physical limit: copying the file's bytes, already in memory, once.
void BM_MemcpyFileBytes(benchmark::State& state) {
    const auto size = std::filesystem::file_size(container().file());
    auto source = std::make_unique_for_overwrite<char[]>(size);
    auto target = std::make_unique_for_overwrite<char[]>(size);
    std::memset(source.get(), 1, size);
    std::memset(target.get(), 0, size);
    for (auto _ : state) {
        std::memcpy(target.get(), source.get(), size);
        benchmark::ClobberMemory();
    }
    // Counted in ticks too, so the rate compares directly with the decoders.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * VAZA_TICK_STORE_BENCH_TICKS));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_MemcpyFileBytes)->Unit(benchmark::kMillisecond);

// The bounded launch check on the same file: two chunks whatever its size.
void BM_InspectReplayCapability(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(inspect_vaza_replay_capability(container().file()));
    }
}
BENCHMARK(BM_InspectReplayCapability)->Unit(benchmark::kMicrosecond);

}  // namespace
