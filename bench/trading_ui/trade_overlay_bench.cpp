// The chart's trade overlays on every trade refresh: `sync_open_trades` over
// the open positions plus the diff against the previous records, for N
// positions, with and without a live-edit preview on one of them.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "trading_ui/TradeOverlayManager.hpp"

namespace {

using namespace tav;
using namespace tav::trading_ui;

std::vector<TradePtr> positions(int count) {
    std::vector<TradePtr> trades;
    for (int i = 0; i < count; ++i) {
        auto trade = std::make_shared<trading::Trade>();
        trade->trade_id = "0123456789abcdef0123456789ab" + std::to_string(1000 + i);
        trade->visible_trade_id = std::to_string(10001 + i);
        trade->direction = i % 2 == 0 ? "BUY" : "SELL";
        trade->entry_price = 1.1 + i * 1e-4;
        trade->lot_size = 0.1;
        trade->stop_loss = trade->entry_price - 0.005;
        trade->take_profit = trade->entry_price + 0.01;
        trades.push_back(std::move(trade));
    }
    return trades;
}

void BM_SyncOpenTradesUnchanged(benchmark::State& state) {
    const auto trades = positions(static_cast<int>(state.range(0)));
    TradeOverlayManager manager;
    (void)manager.sync_open_trades(trades);
    for (auto _ : state) {
        benchmark::DoNotOptimize(manager.sync_open_trades(trades).data());
        benchmark::DoNotOptimize(manager.changed());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SyncOpenTradesUnchanged)->Arg(100);

// A live preview following the mouse: one record changes on every refresh.
void BM_SyncOpenTradesLivePreview(benchmark::State& state) {
    const auto trades = positions(static_cast<int>(state.range(0)));
    TradeOverlayManager manager;
    trading::LiveTradeEditSession session(trades.front()->trade_id, "sl", 1.09);
    double price = 1.09;
    for (auto _ : state) {
        price += 1e-5;
        session.update_preview(price);
        benchmark::DoNotOptimize(manager.sync_open_trades(trades, &session).data());
        benchmark::DoNotOptimize(manager.changed());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SyncOpenTradesLivePreview)->Arg(100);

}  // namespace
