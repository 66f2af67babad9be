#include <benchmark/benchmark.h>

#include <chrono>

#include "instruments/replay_instrument_context.hpp"

namespace {

using namespace std::chrono;
using tav::instruments::ReplayInstrumentContext;

// Naive minute bars of a year, as the candle loader hands them over one by one.
void run_naive_minutes(benchmark::State& state, const char* zone) {
    const auto context = ReplayInstrumentContext::legacy_forex("EURUSD", zone);
    const tav::core::LocalTime first{local_days{year{2024} / January / 1}};
    long long minute = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(context.canonical_timestamp(first + minutes{minute}));
        minute = (minute + 1) % (60 * 24 * 365);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("canonical_timestamp conversions");
}

void BM_CanonicalTimestampUtc(benchmark::State& state) { run_naive_minutes(state, "UTC"); }
BENCHMARK(BM_CanonicalTimestampUtc);

void BM_CanonicalTimestampKolkata(benchmark::State& state) { run_naive_minutes(state, "Asia/Kolkata"); }
BENCHMARK(BM_CanonicalTimestampKolkata);

// A zone with daylight saving takes the zone database's answer every time.
void BM_CanonicalTimestampNewYork(benchmark::State& state) { run_naive_minutes(state, "America/New_York"); }
BENCHMARK(BM_CanonicalTimestampNewYork);

// Through the boundary value, as callers with values of unknown kind use it.
void BM_CanonicalTimestampKolkataTimeValue(benchmark::State& state) {
    const auto context = ReplayInstrumentContext::legacy_forex("EURUSD", "Asia/Kolkata");
    const tav::core::LocalTime first{local_days{year{2024} / January / 1}};
    long long minute = 0;
    for (auto _ : state) {
        const tav::storage::TimeValue value(first + minutes{minute});
        benchmark::DoNotOptimize(context.canonical_timestamp(value));
        minute = (minute + 1) % (60 * 24 * 365);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("canonical_timestamp conversions");
}
BENCHMARK(BM_CanonicalTimestampKolkataTimeValue);

void BM_TradingDateKolkata(benchmark::State& state) {
    const auto context = ReplayInstrumentContext::legacy_forex("EURUSD", "Asia/Kolkata");
    const tav::core::UtcTime first{sys_days{year{2024} / January / 1}};
    long long minute = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(context.trading_date(first + minutes{minute}));
        minute = (minute + 1) % (60 * 24 * 365);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TradingDateKolkata);

}  // namespace
