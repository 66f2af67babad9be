// Valuation and quoting cost with 1, 100 and 1,000 open positions. Both must
// grow linearly with the number of positions and allocate nothing per call.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "trading/PositionManager.hpp"
#include "trading/SpreadEngine.hpp"

namespace {

using namespace tav;

const core::UtcTime POSITION_BOOK_BENCH_T0 = core::UtcTime{std::chrono::sys_days{std::chrono::January / 2 / 2024}};

void BM_UpdateFloatingPnl(benchmark::State& state) {
    trading::AccountManager account;
    trading::PositionManager book(account);
    trading::OpenPositionOptions o;
    o.lot_size = 0.1;
    for (int i = 0; i < state.range(0); ++i) book.open_position(i % 2 ? "SELL" : "BUY", POSITION_BOOK_BENCH_T0, 1.1 + i * 1e-6, o);
    double price = 1.1;
    for (auto _ : state) {
        price += 1e-7;
        benchmark::DoNotOptimize(book.update_floating_pnl(price));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UpdateFloatingPnl)->Arg(1)->Arg(100)->Arg(1000);

// The adapter keeps one spread engine per open position and quotes each at
// every valuation: one call quotes every open position once.
void BM_SpreadQuote(benchmark::State& state) {
    std::vector<trading::SpreadEngine> engines;
    for (int i = 0; i < state.range(0); ++i) {
        trading::SpreadConfig c;
        c.spread_mode = (i % 3 == 0) ? "Fixed" : (i % 3 == 1 ? " Variable" : "Zero");
        c.fixed_spread = 2.0;
        c.symbol = (i % 2) ? "USDJPY" : "EURUSD";
        engines.emplace_back(c);
    }
    trading::SnapshotPrices tick;
    tick.bid = 1.1;
    tick.ask = 1.1002;
    tick.last = 1.1001;
    for (auto _ : state) {
        double sum = 0.0;
        for (const auto& engine : engines) sum += engine.quote(tick).ask;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SpreadQuote)->Arg(1)->Arg(100)->Arg(1000);

}  // namespace
