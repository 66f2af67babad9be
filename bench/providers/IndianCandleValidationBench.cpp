// Validating one window of 10,000 one-minute Indian candles (every row
// checked, duplicates looked up, gaps counted); aim: < 10 ms.
#include <chrono>
#include <set>

#include <benchmark/benchmark.h>

#include "core/IsoTime.hpp"
#include "providers/indian_market_provider/IndianCandleValidation.hpp"

namespace {

using namespace tav;
using namespace std::chrono;

void BM_ValidateIndianCandles10k(benchmark::State& state) {
    constexpr int ROWS = 10'000;
    constexpr int PER_DAY = 375;  // 09:15 to 15:29
    const local_days first{year{2025} / January / 1};
    std::vector<core::Json> rows;
    rows.reserve(ROWS);
    for (int i = 0; i < ROWS; ++i) {
        const auto local = core::LocalTime{first + days{i / PER_DAY}} + hours{9} + minutes{15 + i % PER_DAY};
        const double price = 2500.0 + (i % 200) * 0.05;
        rows.push_back(core::Json{{"timestamp", core::format_iso_naive(local) + "+05:30"},
                                  {"open", price},
                                  {"high", price + 1.0},
                                  {"low", price - 1.0},
                                  {"close", price + 0.5},
                                  {"volume", 1000 + i}});
    }
    const providers::indian::IndianCandleRange range{
        .start = storage::RecordTimestamp::naive(core::LocalTime{first}),
        .end = storage::RecordTimestamp::naive(core::LocalTime{first + days{ROWS / PER_DAY + 1}}),
        .timeframe = "minute"};
    const providers::indian::IndianTradingCalendar calendar(std::set<instruments::Date>{}, std::nullopt);
    for (auto _ : state) {
        benchmark::DoNotOptimize(providers::indian::validate_indian_candles(rows, range, calendar));
    }
    state.counters["records"] =
        static_cast<double>(providers::indian::validate_indian_candles(rows, range, calendar).records.size());
}
BENCHMARK(BM_ValidateIndianCandles10k)->Unit(benchmark::kMillisecond);

}  // namespace
