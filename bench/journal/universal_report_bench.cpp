// Universal report costs on an export request: building the dataset over
// 100,000 trades (from a kept request, whose rows are copied, and from one
// handed over, as the program's export does), serialising the history table,
// and a whole 10,000-row report package (wall time), plus number-cell
// formatting per second. The report and the history table print beside them
// Python's csv writer writing the same rows, measured in the same run
// (bench/reference/, found through TAV_SOURCE_DIR when it is set).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/Uuid.hpp"
#include "journal/UniversalReportExport.hpp"

#include "../support/AllocationCounter.hpp"

namespace {

using tav::core::Decimal;
using tav::trading::UniversalHistoryProjection;

std::vector<UniversalHistoryProjection> universal_report_bench_history_rows(std::size_t count) {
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
    request.history_records = universal_report_bench_history_rows(count);
    request.account_snapshot.account_currency = "USD";
    request.generated_at = tav::core::UtcTime{std::chrono::seconds{1'767'323'045}};
    return request;
}

// Python's csv writer writing the history table's rows of `count` trades
// (bench/reference/report_csv_writer.py, run once per size in this run):
// milliseconds, or 0 when python3 is not there.
double python_csv_writer_ms(std::size_t count) {
    static std::map<std::size_t, double> measured;
    if (const auto found = measured.find(count); found != measured.end()) return found->second;
    const auto dataset = tav::journal::build_universal_report(request_of(count));
    const auto rows = std::filesystem::temp_directory_path() / ("tav_report_rows_" + tav::core::random_uuid4() + ".csv");
    {
        std::ofstream out(rows, std::ios::binary);
        out << tav::journal::report_csv_text(dataset, "history");
    }
    // The source folder from TAV_SOURCE_DIR, else from this file's compiled
    // path (relative to the build folder when the compiler cache shortens it).
    const char* source_dir = std::getenv("TAV_SOURCE_DIR");
    const std::filesystem::path bench_dir = source_dir != nullptr ? std::filesystem::path(source_dir) / "bench"
                                                                  : std::filesystem::path(__FILE__).parent_path().parent_path();
    const auto script = bench_dir / "reference" / "report_csv_writer.py";
    const std::string command = "python3 '" + script.string() + "' '" + rows.string() + "' 2>/dev/null";
    double seconds = 0.0;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        if (std::fscanf(pipe, "%lf", &seconds) != 1) seconds = 0.0;
        ::pclose(pipe);
    }
    std::filesystem::remove(rows);
    return measured[count] = seconds * 1e3;
}

// Sets "python_csv_ms" and "x_faster_than_python" beside a timed figure.
void against_python(benchmark::State& state, double own_ms) {
    const double python_ms = python_csv_writer_ms(static_cast<std::size_t>(state.range(0)));
    state.counters["python_csv_ms"] = python_ms;
    if (python_ms > 0.0 && own_ms > 0.0) state.counters["x_faster_than_python"] = python_ms / own_ms;
}

using Clock = std::chrono::steady_clock;

// Milliseconds per iteration of the timed loop so far.
double milliseconds_per_iteration(std::chrono::steady_clock::time_point start, const benchmark::State& state) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
           static_cast<double>(state.iterations());
}

void BM_BuildUniversalReport(benchmark::State& state) {
    const auto request = request_of(static_cast<std::size_t>(state.range(0)));
    const std::uint64_t allocations = tav::bench::allocation_count();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(tav::journal::build_universal_report(request));
    }
    const double own_ms = milliseconds_per_iteration(start, state);
    state.counters["allocations_per_trade"] =
        static_cast<double>(tav::bench::allocation_count() - allocations) /
        static_cast<double>(state.iterations() * state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
    against_python(state, own_ms);
}
BENCHMARK(BM_BuildUniversalReport)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// The program's own call: the request is built for the report and handed
// over, so its rows are selected and ordered in place (the copy made for
// each iteration is not timed).
void BM_BuildUniversalReportFromHandedOverRows(benchmark::State& state) {
    const auto request = request_of(static_cast<std::size_t>(state.range(0)));
    Clock::duration took{};
    for (auto _ : state) {
        state.PauseTiming();
        auto handed = request;
        state.ResumeTiming();
        const auto start = Clock::now();
        benchmark::DoNotOptimize(tav::journal::build_universal_report(std::move(handed)));
        took += Clock::now() - start;
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    against_python(state, std::chrono::duration<double, std::milli>(took).count() /
                              static_cast<double>(state.iterations()));
}
BENCHMARK(BM_BuildUniversalReportFromHandedOverRows)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_HistoryCsv(benchmark::State& state) {
    const auto dataset = tav::journal::build_universal_report(request_of(static_cast<std::size_t>(state.range(0))));
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(tav::journal::report_csv_text(dataset, "history"));
    }
    const double own_ms = milliseconds_per_iteration(start, state);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    against_python(state, own_ms);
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
