// Benchmarks of the chart core's replay hot paths at a million candles.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "ovt_engine/core/ChartModel.hpp"
#include "ovt_engine/core/TimestampProjection.hpp"
#include "ovt_engine/core/synthetic_data.hpp"

namespace {

using namespace tav::ovt_engine;

constexpr std::int64_t MILLION = 1'000'000;

const std::vector<Candle>& million_candles() {
    static const std::vector<Candle> candles = generate_synthetic_ohlc(MILLION);
    return candles;
}

// Appends one million candles to an empty model, fresh memory included (its page
// faults are most of the cost); reports ns per append and the bytes held per candle.
void BM_ChartModelAppend(benchmark::State& state) {
    const auto& candles = million_candles();
    std::size_t bytes = 0;
    for (auto _ : state) {
        ChartModel model;
        for (const Candle& candle : candles) {
            model.append_candle(candle);
        }
        benchmark::DoNotOptimize(model.revision());
        bytes = model.memory_bytes();
    }
    state.SetItemsProcessed(state.iterations() * MILLION);
    state.counters["ns_per_append"] = benchmark::Counter(static_cast<double>(state.iterations() * MILLION),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["bytes_per_candle"] = static_cast<double>(bytes) / static_cast<double>(MILLION);
}
BENCHMARK(BM_ChartModelAppend)->Unit(benchmark::kMillisecond);

// The append path alone: the model's room for the million candles is prepared untimed.
void BM_ChartModelAppendReserved(benchmark::State& state) {
    const auto& candles = million_candles();
    for (auto _ : state) {
        state.PauseTiming();
        auto model = std::make_unique<ChartModel>();
        model->reserve(candles.size());
        state.ResumeTiming();
        for (const Candle& candle : candles) {
            model->append_candle(candle);
        }
        benchmark::DoNotOptimize(model->revision());
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
    state.counters["ns_per_append"] = benchmark::Counter(static_cast<double>(state.iterations() * MILLION),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ChartModelAppendReserved)->Unit(benchmark::kMillisecond);

// Reshapes the forming (newest) candle of a million-candle model, as tick replay does.
void BM_ChartModelFormingUpdate(benchmark::State& state) {
    const auto& candles = million_candles();
    ChartModel model;
    model.set_candles(std::span<const Candle>(candles));
    Candle forming = candles.back();
    double step = 0.0;
    for (auto _ : state) {
        step += 1e-7;
        forming.close = forming.open + step;
        forming.high = std::max(forming.high, forming.close);
        benchmark::DoNotOptimize(model.update_latest_candle(forming));
    }
    state.counters["ns_per_update"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate |
                                                                         benchmark::Counter::kInvert);
    state.counters["candles"] = static_cast<double>(model.candle_count());
}
BENCHMARK(BM_ChartModelFormingUpdate);

// Producer candles with naive times go through canonicalisation on append.
void BM_ChartModelAppendNaive(benchmark::State& state) {
    const auto& candles = million_candles();
    std::vector<RawCandle> raw;
    raw.reserve(candles.size());
    for (const Candle& c : candles) {
        raw.push_back(RawCandle{c.index, tav::core::LocalTime{c.timestamp.time_since_epoch()}, c.open, c.high, c.low,
                                c.close, c.volume});
    }
    for (auto _ : state) {
        ChartModel model;
        for (const RawCandle& candle : raw) {
            model.append_candle(candle);
        }
        benchmark::DoNotOptimize(model.revision());
    }
    state.counters["ns_per_append"] = benchmark::Counter(static_cast<double>(state.iterations() * MILLION),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ChartModelAppendNaive)->Unit(benchmark::kMillisecond);

// Maps times spread over a million-entry projection (inside, before and after it).
void BM_TimestampToLogical(benchmark::State& state) {
    const auto& candles = million_candles();
    const TimestampProjection projection = TimestampProjection::from_candles(std::span<const Candle>(candles), "M1");
    const auto first = candles.front().timestamp;
    std::vector<tav::core::UtcTime> queries;
    for (int i = 0; i < 4096; ++i) {
        // A pseudo-random walk over the series and a little beyond its ends, off the entries.
        const long long minute = (static_cast<long long>(i) * 2654435761LL) % (MILLION + 200) - 100;
        queries.push_back(first + std::chrono::minutes{minute} + std::chrono::seconds{17});
    }
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(projection.timestamp_to_logical(queries[next]));
        next = (next + 1) & 4095;
    }
    state.counters["ns_per_lookup"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate |
                                                                         benchmark::Counter::kInvert);
}
BENCHMARK(BM_TimestampToLogical);

}  // namespace
