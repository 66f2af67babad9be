// Tick replay costs: ticks per second through the engine's step with all
// nine builders live over an in-memory store, and raw-batch fold throughput.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "replay/IncrementalCandleBuilder.hpp"
#include "replay/TickReplayEngine.hpp"
#include "storage/TickStore.hpp"

namespace tav::replay {
namespace {

constexpr std::int64_t TICK_REPLAY_BENCH_START_MS = 1'703'980'800'000;  // 2023-12-31 00:00 UTC

// A tick every 250 ms: a million ticks cover almost three days, so minute,
// hour, day and the year's end all roll over during the run.
std::vector<storage::Tick> tick_replay_bench_make_ticks(std::size_t count) {
    std::vector<storage::Tick> ticks;
    ticks.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double bid = 1.1 + static_cast<double>(i % 97) * 1e-5;
        ticks.push_back(storage::Tick::from_bid_ask(
            core::from_epoch_ns((TICK_REPLAY_BENCH_START_MS + static_cast<std::int64_t>(i) * 250) * 1'000'000LL), bid, bid + 2e-5, 1.0));
    }
    return ticks;
}

std::vector<RawTickRecord> make_records(std::size_t count) {
    std::vector<RawTickRecord> records;
    records.reserve(count);
    for (const auto& tick : tick_replay_bench_make_ticks(count)) {
        records.push_back(RawTickRecord{tick.timestamp().time_since_epoch().count(), tick.bid(), tick.ask(), tick.volume()});
    }
    return records;
}

void BM_EngineStepAllBuilders(benchmark::State& state) {
    const auto ticks = tick_replay_bench_make_ticks(1'000'000);
    storage::TickStore store;
    store.open(std::span<const storage::Tick>(ticks));
    TickReplayEngineOptions options;
    options.all_builders_live = true;
    TickReplayEngine engine(options);
    engine.open(ReplayCursor::over(store));
    std::int64_t stepped = 0;
    for (auto _ : state) {
        if (engine.statistics().is_end && engine.ticks_processed() > 0) {
            state.PauseTiming();
            engine.stop();
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(engine.step());
        ++stepped;
    }
    state.SetItemsProcessed(stepped);
}
BENCHMARK(BM_EngineStepAllBuilders);

void BM_EngineStepAllBuildersUnchecked(benchmark::State& state) {
    // The same without the per-iteration end test of the loop above.
    const auto ticks = tick_replay_bench_make_ticks(1'000'000);
    storage::TickStore store;
    store.open(std::span<const storage::Tick>(ticks));
    TickReplayEngineOptions options;
    options.all_builders_live = true;
    TickReplayEngine engine(options);
    engine.open(ReplayCursor::over(store));
    for (auto _ : state) {
        engine.stop();
        for (std::size_t i = 0; i < ticks.size(); ++i) {
            benchmark::DoNotOptimize(engine.step());
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(ticks.size()));
}
BENCHMARK(BM_EngineStepAllBuildersUnchecked)->Unit(benchmark::kMillisecond);

void BM_RawBatchFold(benchmark::State& state) {
    const auto records = make_records(1'000'000);
    const auto batch = static_cast<std::size_t>(state.range(0));
    const bool all = state.range(1) != 0;
    IncrementalCandleBuilder builder;
    const BuilderDescriptors& descriptors = all ? builder.all_descriptors() : builder.prepare_timeframes({"M1"});
    for (auto _ : state) {
        builder.reset();
        for (std::size_t at = 0; at < records.size(); at += batch) {
            benchmark::DoNotOptimize(builder.process_raw_tick_batch(
                RawTickRange(records).subspan(at, std::min(batch, records.size() - at)), descriptors));
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(records.size()));
    state.SetLabel(all ? "nine timeframes" : "M1 only");
}
BENCHMARK(BM_RawBatchFold)->Args({500, 1})->Args({500, 0})->Args({100'000, 1})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tav::replay
