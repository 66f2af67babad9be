#include <benchmark/benchmark.h>

#include <chrono>

#include "instruments/MarketCalendar.hpp"

namespace {

using namespace std::chrono;
using tav::instruments::MarketCalendar;

// Hour starts of a year: the downloader's question for every hour it plans.
void run_hourly(benchmark::State& state, const MarketCalendar& calendar) {
    const tav::core::UtcTime first = sys_days{year{2026} / January / 1};
    long long hour = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(calendar.is_market_open(first + hours{hour}));
        hour = (hour + 1) % (24 * 365);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_IsMarketOpenForex(benchmark::State& state) {
    run_hourly(state, tav::instruments::forex_calendar());
}
BENCHMARK(BM_IsMarketOpenForex);

void BM_IsMarketOpenKolkata(benchmark::State& state) {
    run_hourly(state, tav::instruments::indian_equity_calendar());
}
BENCHMARK(BM_IsMarketOpenKolkata);

}  // namespace
