// Universal report costs on an export request: building the dataset over
// 100,000 trades, serialising the history table, and a whole 10,000-row
// report package (wall time), plus number-cell formatting per second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Uuid.hpp"
#include "journal/UniversalReportExport.hpp"

namespace {

using tav::core::Decimal;
using tav::trading::UniversalHistoryProjection;

std::vector<UniversalHistoryProjection> history_rows(std::size_t count) {
    static const char* const SYMBOLS[] = {"EURUSD", "GBPUSD", "USDJPY", "XAUUSD", "eurusd", "NIFTY"};
    std::vector<UniversalHistoryProjection> rows(count);
    for (std::size_t i = 0; i < count; ++i) {
        UniversalHistoryProjection& row = rows[i];
        row.record_id = "trade:" + std::to_string(count - i) + ":close";
        row.record_type = i % 10 == 9 ? "partial_close" : "position_close";
        row.trade_id = "trade-" + std::to_string(i);
        row.order_number = std::to_string(i + 1);
        row.symbol = SYMBOLS[i % 6];
        row.market = i % 2 ? "forex" : "Forex";
        row.side = i % 3 ? "BUY" : "SELL";
        row.close_reason = i % 4 ? "TAKE_PROFIT" : "STOP_LOSS";
        row.account_currency = "USD";
        const long long cents = static_cast<long long>((i * 7919) % 20001) - 9000;
        row.net_pl = Decimal(cents) / Decimal(100);
        row.gross_pl = *row.net_pl + Decimal("1.25");
        row.commission = Decimal("-0.75");
        row.charges = Decimal("-0.90");
        row.entry_price = Decimal("1.08512");
        row.exit_price = Decimal("1.08734");
        row.event_quantity = Decimal("0.10");
        const auto at = tav::core::UtcTime{std::chrono::seconds{1'700'000'000 + static_cast<long long>(i % 5000) * 60}};
        row.opened_at = at - std::chrono::minutes{5};
        row.event_at = at;
        row.closed_at = at;
    }
    return rows;
}

tav::journal::UniversalReportRequest request_of(std::size_t count) {
    tav::journal::UniversalReportRequest request;
    request.history_records = history_rows(count);
    request.account_snapshot.account_currency = "USD";
    request.generated_at = tav::core::UtcTime{std::chrono::seconds{1'767'323'045}};
    return request;
}

void BM_BuildUniversalReport(benchmark::State& state) {
    const auto request = request_of(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(tav::journal::build_universal_report(request));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BuildUniversalReport)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_HistoryCsv(benchmark::State& state) {
    const auto dataset = tav::journal::build_universal_report(request_of(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state) {
        benchmark::DoNotOptimize(tav::journal::report_csv_text(dataset, "history"));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HistoryCsv)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_ReportPackage(benchmark::State& state) {
    const auto dataset = tav::journal::build_universal_report(request_of(static_cast<std::size_t>(state.range(0))));
    const auto folder = std::filesystem::temp_directory_path() / ("tav_report_bench_" + tav::core::random_uuid4());
    for (auto _ : state) {
        tav::journal::export_report_package(dataset, folder / "package", true);
    }
    std::filesystem::remove_all(folder);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReportPackage)->Arg(10'000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NumberCells(benchmark::State& state) {
    const std::vector<tav::journal::ReportValue> values = {Decimal("-12.50"), Decimal("1.08512"), 0.1 + 0.2,
                                                           std::int64_t{12345}, Decimal("1E+2")};
    for (auto _ : state) {
        for (const auto& value : values) {
            benchmark::DoNotOptimize(tav::journal::decimal_text(value));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(values.size()));
}
BENCHMARK(BM_NumberCells);

}  // namespace
