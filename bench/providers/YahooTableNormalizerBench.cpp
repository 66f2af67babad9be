// Normalising a Yahoo chart table of 10,000 five-minute bars (with adjusted
// close, dividends and splits columns) into the OHLCV dataset of a window;
// aim: < 20 ms.
#include <chrono>

#include <benchmark/benchmark.h>

#include "providers/yahoo_finance_provider/YahooTableNormalizer.hpp"

namespace {

using namespace tav;
using namespace std::chrono;

void BM_NormalizeYahooTable10k(benchmark::State& state) {
    constexpr int ROWS = 10'000;
    const auto start = sys_days{year{2025} / January / 6} + hours{3} + minutes{45};
    providers::yahoo::YahooChartTable table;
    table.column_labels = {{"Open"}, {"High"}, {"Low"}, {"Close"}, {"Volume"}, {"Adj Close"}, {"Dividends"},
                           {"Stock Splits"}};
    table.columns.resize(8);
    table.index.emplace();
    for (int i = 0; i < ROWS; ++i) {
        const double base = 1000.0 + (i % 500) * 0.05;
        table.index->push_back(storage::RecordTimestamp::aware(start + minutes{5 * i}));
        const double values[8] = {base, base + 1.0, base - 1.0, base + 0.5, 1000.0 + i, base + 0.4, 0.0, 0.0};
        for (std::size_t c = 0; c < 8; ++c) {
            table.columns[c].push_back(values[c]);
        }
    }
    const std::optional<providers::yahoo::YahooChartTable> answer = table;
    const storage::HistoricalDataRequest request(
        "yahoo_finance", "RELIANCE", "RELIANCE", core::MarketId::NSE, core::ExchangeId::NSE, "ohlcv",
        storage::RecordTimestamp::aware(start), storage::RecordTimestamp::aware(start + minutes{5 * (ROWS - 1)}), "M5");
    for (auto _ : state) {
        benchmark::DoNotOptimize(providers::yahoo::normalize_yahoo_table(answer, request, "RELIANCE.NS"));
    }
    state.counters["records"] = static_cast<double>(
        providers::yahoo::normalize_yahoo_table(answer, request, "RELIANCE.NS").dataset.record_count());
}
BENCHMARK(BM_NormalizeYahooTable10k)->Unit(benchmark::kMillisecond);

}  // namespace
