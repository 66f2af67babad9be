// The trade engine adapter's costs that grow with the book or run per tick:
//   - microseconds per market opening with 0, 100 and 1,000 positions open,
//     margin and commission on (the opened trade is closed and its margin
//     released outside the timed region to keep the book at N);
//   - nanoseconds per tick of a replay step's exit evaluation plus floating
//     valuation with 1, 10 and 100 open positions, on one prepared context
//     and with a context prepared per tick (the candle playback ceiling of
//     3000 units per second leaves 333 µs per unit);
//   - nanoseconds per tick of the tick-batch fast-path check over batches of
//     1,000 and 100,000 ticks with 1, 10 and 100 positions, margin on.
// "per_tick" is in seconds (printed with its SI prefix, "45n" = 45 ns). The
// one-context case also prints its plain-loop floor and allocations per tick.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <random>
#include <vector>

#include "trading/CommissionEngine.hpp"
#include "trading/LeverageEngine.hpp"
#include "trading/MarginEngine.hpp"
#include "trading/PositionManager.hpp"
#include "trading/adapter/TradeEngineAdapter.hpp"

#include "../support/AllocationCounter.hpp"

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

// A book of N positions, half buys and half sells, with levels far from the
// prices the ticks reach, so that nothing exits.
struct ReplayBook {
    explicit ReplayBook(int positions) {
        account.set_account_currency("USD");
        adapter.set_margin_engine(margin);
        trading::MarketTradeOptions options;
        options.lot_size = 0.10;
        options.snapshot = trading::MarketSnapshot::tick("2024-01-02T10:00:00+00:00", 1.10000, 1.10002);
        for (int i = 0; i < positions; ++i) {
            const bool buy = i % 2 == 0;
            options.stop_loss = buy ? 1.0 : 1.2;
            options.take_profit = buy ? 1.2 : 1.0;
            (void)adapter.open_market_trade(buy ? "BUY" : "SELL", options);
        }
        std::mt19937_64 random(42);
        std::normal_distribution<double> step(0.0, 0.00002);
        double bid = 1.10000;
        for (int i = 0; i < 4096; ++i) {
            bid += step(random);
            snapshots.push_back(trading::MarketSnapshot::tick(
                core::UtcTime(std::chrono::sys_days(std::chrono::year(2024) / 1 / 2)) + std::chrono::hours(10) +
                    std::chrono::milliseconds(100 * (i + 1)),
                bid, bid + 0.00002));
        }
    }

    trading::AccountManager account{1e9};
    trading::PositionManager book{account};
    trading::LeverageEngine leverage;
    std::shared_ptr<trading::MarginEngine> margin = std::make_shared<trading::MarginEngine>(leverage);
    trading::TradeEngineAdapter adapter{book, account};
    std::vector<trading::MarketSnapshot> snapshots;
};

// The floor of one tick's exit check: a plain loop over the same positions'
// directions and levels, comparing the tick's bid (buys) or ask (sells) with
// each stop and target. Nanoseconds per tick over `ticks` repetitions.
double plain_exit_loop_ns(const trading::PositionManager& book, const trading::MarketSnapshot& tick,
                          std::size_t ticks) {
    struct Levels {
        bool buy;
        double stop;
        double target;
    };
    std::vector<Levels> levels;
    for (const auto& trade : book.open_positions_view()) {
        levels.push_back({trade->is_buy(), trade->stop_loss.value_or(-1e300), trade->take_profit.value_or(1e300)});
    }
    double bid = *tick.bid();
    double ask = *tick.ask();
    std::size_t exits = 0;
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t t = 0; t < ticks; ++t) {
        benchmark::DoNotOptimize(bid);
        benchmark::DoNotOptimize(ask);
        for (const Levels& l : levels) {
            const double price = l.buy ? bid : ask;
            exits += l.buy ? (price <= l.stop) | (price >= l.target) : (price >= l.stop) | (price <= l.target);
        }
    }
    benchmark::DoNotOptimize(exits);
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
           static_cast<double>(ticks);
}

// Also prints the plain-loop floor of the same positions measured in the same
// run ("floor_per_tick") and the ratio to it ("x_floor").
void BM_ExitsAndValuationOnOneContext(benchmark::State& state) {
    ReplayBook replay(static_cast<int>(state.range(0)));
    const auto context = replay.adapter.prepare_replay_trade_context(replay.snapshots.front());
    const std::uint64_t allocations = bench::allocation_count();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        auto exits = replay.adapter.evaluate_exit_levels(*context);
        if (exits.empty()) benchmark::DoNotOptimize(replay.adapter.update_floating_pnl(*context));
        benchmark::DoNotOptimize(exits);
    }
    const double allocations_per_tick =
        static_cast<double>(bench::allocation_count() - allocations) / static_cast<double>(state.iterations());
    const double per_tick_ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
                               static_cast<double>(state.iterations());
    const double floor_ns = plain_exit_loop_ns(replay.book, replay.snapshots.front(), 1'000'000);
    state.counters["per_tick"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["floor_per_tick"] = floor_ns * 1e-9;
    state.counters["x_floor"] = per_tick_ns / floor_ns;
    state.counters["allocations_per_tick"] = allocations_per_tick;
}
BENCHMARK(BM_ExitsAndValuationOnOneContext)->Arg(1)->Arg(10)->Arg(100);

void BM_TickStepWithContext(benchmark::State& state) {
    ReplayBook replay(static_cast<int>(state.range(0)));
    std::size_t i = 0;
    for (auto _ : state) {
        const auto context = replay.adapter.prepare_replay_trade_context(replay.snapshots[i++ & 4095]);
        auto exits = replay.adapter.evaluate_exit_levels(*context);
        if (exits.empty()) benchmark::DoNotOptimize(replay.adapter.update_floating_pnl(*context));
        benchmark::DoNotOptimize(exits);
    }
    state.counters["per_tick"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TickStepWithContext)->Arg(1)->Arg(10)->Arg(100);

void BM_TickBatchFastPath(benchmark::State& state) {
    ReplayBook replay(static_cast<int>(state.range(1)));
    const auto ticks = static_cast<std::size_t>(state.range(0));
    std::vector<double> bids;
    std::vector<double> asks;
    for (std::size_t i = 0; i < ticks; ++i) {
        bids.push_back(*replay.snapshots[i & 4095].bid());
        asks.push_back(*replay.snapshots[i & 4095].ask());
    }
    for (auto _ : state) {
        auto total = replay.adapter.safe_tick_batch_final_floating_pnl(bids, asks, 100.0, 50.0, false);
        if (!total) {
            state.SkipWithError("batch refused");
            break;
        }
        benchmark::DoNotOptimize(total);
    }
    state.counters["per_tick"] = benchmark::Counter(static_cast<double>(state.iterations() * ticks),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TickBatchFastPath)
    ->ArgsProduct({{1000, 100000}, {1, 10, 100}})
    ->ArgNames({"ticks", "positions"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
