// The order models on the replay's and the mouse's hot paths: the pending-
// order trigger pass and the pending test of every replay unit with 10, 100
// and 1,000 orders none of which triggers (the steady state), and the level
// under the mouse among 100 and 1,000 chart targets. None allocates per call.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include "trading/orders/PendingOrderManager.hpp"
#include "trading/orders/chart_trade_hit.hpp"

namespace {

using namespace tav;
using trading::PendingOrder;
using trading::PendingOrderType;

trading::PendingOrderManager manager_with(int count) {
    trading::PendingOrderManager manager;
    for (int i = 0; i < count; ++i) {
        // Limits far below and stops far above a market near 1.1: nothing triggers.
        const bool limit = i % 2 == 0;
        const auto type = i % 4 < 2 ? (limit ? PendingOrderType::BUY_LIMIT : PendingOrderType::BUY_STOP)
                                    : (limit ? PendingOrderType::SELL_STOP : PendingOrderType::SELL_LIMIT);
        const double entry = limit ? 1.0 - i * 1e-5 : 1.2 + i * 1e-5;
        manager.add(PendingOrder::create(type, entry, 0.1, "2024-01-02T10:00:00Z", std::nullopt, std::nullopt, 1.0,
                                         "order-" + std::to_string(i), {}, std::to_string(10001 + i)));
    }
    return manager;
}

void BM_PendingOrderEvaluate(benchmark::State& state) {
    auto manager = manager_with(static_cast<int>(state.range(0)));
    manager.begin_modification("order-3");  // the guard is consulted too
    const auto snapshot = trading::MarketSnapshot::tick("2024-01-02T10:05:00Z", 1.1, 1.1002);
    const trading::PendingOrderManager::ExecuteFunction execute = [](const PendingOrder&) {
        return std::optional<trading::TradeLifecycleEvent>{};
    };
    double bid = 1.1;
    double ask = 1.1002;
    const trading::PendingOrderManager::TriggerPriceFunction trigger_price =
        [&bid, &ask](const PendingOrder& order) -> std::optional<double> {
        return order.direction() == "BUY" ? ask : bid;
    };
    for (auto _ : state) {
        auto results = manager.evaluate(snapshot, 0.0, execute, trigger_price);
        benchmark::DoNotOptimize(results.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PendingOrderEvaluate)->Arg(10)->Arg(100)->Arg(1000);

void BM_PendingOrderHasPending(benchmark::State& state) {
    const auto manager = manager_with(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(manager.has_pending());
    }
}
BENCHMARK(BM_PendingOrderHasPending)->Arg(10)->Arg(100)->Arg(1000);

void BM_ResolveChartTradeHit(benchmark::State& state) {
    using trading::ChartTradeLevelType;
    using trading::ChartTradeObjectType;
    std::vector<trading::ChartTradeHitTarget> targets;
    const int count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i) {
        const auto level = static_cast<ChartTradeLevelType>(i % 3);
        const auto type = i % 2 ? ChartTradeObjectType::POSITION : ChartTradeObjectType::PENDING_ORDER;
        // Prices spread around 1.1 so that a few lie within the tolerance.
        const core::Decimal price = core::Decimal(std::string_view("1.09")) +
                                    core::Decimal(i) * core::Decimal(std::string_view("0.00002"));
        targets.push_back({trading::ChartTradeObjectIdentity(type, "object-" + std::to_string(i), level, "EURUSD",
                                                             "forex"),
                           price, type == ChartTradeObjectType::POSITION ? 30 : 20, true, i == count / 3,
                           price.to_double()});
    }
    const core::Decimal candidate(std::string_view("1.09101"));
    const core::Decimal tolerance(std::string_view("0.00005"));
    for (auto _ : state) {
        benchmark::DoNotOptimize(trading::resolve_chart_trade_hit(targets, candidate, tolerance));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ResolveChartTradeHit)->Arg(100)->Arg(1000);

}  // namespace
