// Microseconds per market opening through the trade engine adapter with 0,
// 100 and 1,000 positions already open, margin and commission on. Opening
// revalues every open position and measures the margin state over all of
// them, so the cost grows with the book; the opened trade is closed and its
// margin released outside the timed region to keep the book at N.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "trading/CommissionEngine.hpp"
#include "trading/LeverageEngine.hpp"
#include "trading/MarginEngine.hpp"
#include "trading/PositionManager.hpp"
#include "trading/adapter/TradeEngineAdapter.hpp"

namespace {

using namespace tav;

void BM_OpenMarketTrade(benchmark::State& state) {
    trading::AccountManager account(1e12);
    account.set_account_currency("USD");
    trading::PositionManager book(account);
    trading::LeverageEngine leverage;
    auto margin = std::make_shared<trading::MarginEngine>(leverage);
    trading::TradeEngineAdapter adapter(book, account);
    adapter.set_margin_engine(margin);
    adapter.set_commission_engine(std::make_shared<trading::CommissionEngine>(
        trading::CommissionConfig{true, std::string(trading::COMMISSION_PER_LOT), 7.0}));
    trading::MarketTradeOptions options;
    options.lot_size = 0.10;
    options.snapshot = trading::MarketSnapshot::candle("2024-01-02T10:00:00+00:00", 1.1, 1.1, 1.1, 1.1);
    for (int i = 0; i < state.range(0); ++i) {
        if (!adapter.open_market_trade(i % 2 ? "SELL" : "BUY", options)->trade) {
            state.SkipWithError("set-up opening refused");
            return;
        }
    }
    for (auto _ : state) {
        auto event = adapter.open_market_trade("BUY", options);
        state.PauseTiming();
        if (!event || !event->trade) {
            state.SkipWithError("opening refused");
            break;
        }
        (void)book.close_position(options.snapshot->timestamp(), 1.1, event->trade, false);
        (void)margin->release(*event->trade);
        state.ResumeTiming();
    }
    state.counters["open_positions"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_OpenMarketTrade)->Arg(0)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
