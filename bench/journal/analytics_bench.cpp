// Analytics costs on every full terminal refresh: the exact performance
// summary and segments over large histories (100,000 trades; aim under
// 200 ms), both summaries over 10,000 rows, the floating-point journal
// statistics, and plain Decimal additions per second.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "journal/AccountAnalytics.hpp"
#include "journal/StatisticsManager.hpp"

namespace {

using tav::core::Decimal;
using tav::trading::UniversalHistoryProjection;

std::vector<UniversalHistoryProjection> history_rows(std::size_t count) {
    static const char* const SYMBOLS[] = {"EURUSD", "GBPUSD", "USDJPY", "XAUUSD", "eurusd", "NIFTY"};
    std::vector<UniversalHistoryProjection> rows(count);
    for (std::size_t i = 0; i < count; ++i) {
        UniversalHistoryProjection& row = rows[i];
        row.record_id = "close:" + std::to_string(i);
        row.record_type = i % 10 == 9 ? "partial_close" : "position_close";
        row.trade_id = "trade-" + std::to_string(i);
        row.symbol = SYMBOLS[i % 6];
        row.market = i % 2 ? "forex" : "Forex";
        row.side = i % 3 ? "BUY" : "SELL";
        row.close_reason = i % 4 ? "TAKE_PROFIT" : "STOP_LOSS";
        row.account_currency = "USD";
        const long long cents = static_cast<long long>((i * 7919) % 20001) - 9000;  // about 55% winners
        row.net_pl = Decimal(cents) / Decimal(100);
        row.gross_pl = *row.net_pl + Decimal("1.25");
        row.commission = Decimal("-0.75");
        row.taxes = Decimal("-0.10");
        row.fees = Decimal("0");
        row.financing = Decimal("-0.05");
        row.swap = Decimal("0.00");
        row.charges = Decimal("-0.90");
        row.event_at = tav::core::UtcTime{std::chrono::seconds{1'700'000'000 + static_cast<long long>(i) * 60}};
    }
    return rows;
}

void BM_SummarizePerformance(benchmark::State& state) {
    const auto rows = history_rows(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(tav::journal::summarize_performance(rows));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SummarizePerformance)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_SegmentPerformance(benchmark::State& state) {
    const auto rows = history_rows(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(tav::journal::segment_performance(rows, "Symbol"));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SegmentPerformance)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_JournalStatistics(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    static const char* const SETUPS[] = {"Breakout", "Reversal", " Pullback ", ""};
    static const char* const MISTAKES[] = {"None", "FOMO", "Revenge Trade", "Late Entry", "Moved Stop Loss"};
    std::vector<tav::trading::TradeRecord> records(count);
    std::vector<tav::journal::JournalEntry> entries(count);
    for (std::size_t i = 0; i < count; ++i) {
        records[i].trade_id = "trade-" + std::to_string(i);
        // Newest first, as the workspace hands them over.
        records[i].exit_time = "2024-01-01T00:00:00+00:00 " + std::to_string(count - i + 1'000'000);
        records[i].profit_loss = static_cast<double>(static_cast<long long>((i * 7919) % 20001) - 9000) / 100.0;
        records[i].rr_achieved = records[i].profit_loss / 50.0;
        entries[i].trade_id = records[i].trade_id;
        entries[i].setup_tag = SETUPS[i % 4];
        entries[i].mistake_tag = MISTAKES[i % 5];
    }
    const tav::journal::StatisticsManager manager;
    for (auto _ : state) {
        benchmark::DoNotOptimize(manager.calculate(records, entries));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_JournalStatistics)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_DecimalAdditions(benchmark::State& state) {
    std::vector<Decimal> values;
    for (int i = 0; i < 1000; ++i) {
        values.push_back(Decimal(i * 37 - 15000) / Decimal(100));
    }
    for (auto _ : state) {
        Decimal total;
        for (const Decimal& value : values) {
            total += value;
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(values.size()));
}
BENCHMARK(BM_DecimalAdditions);

}  // namespace
