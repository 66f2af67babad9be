// Candle replay end to end on a bare chart model: one-minute units per second
// at MAX through the playback executor (step, causal projection, incremental
// chart mutation), flat and with one open position on do-little trading
// hooks; and the latency of one Next Candle request for D1 and MN1 through the
// coordinator, chunking and continuations included (run inline here).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <deque>
#include <memory>

#include "replay/CandleReplayNavigation.hpp"
#include "replay/ReplayManager.hpp"

namespace tav::replay {
namespace {

class IdleTimer final : public ReplayTimer {
public:
    void set_timeout_handler(std::function<void()>) override {}
    void start(int) override {}
    void stop() override {}
    bool is_active() const override { return false; }
};

//! Weekday minutes from Monday 2024-01-01, with smooth varied prices.
std::shared_ptr<const core::CandleSeries> weekday_minutes(std::size_t rows) {
    auto series = std::make_shared<core::CandleSeries>();
    series->reserve(rows);
    using namespace std::chrono;
    core::UtcTime t{sys_days{year{2024} / January / 1}.time_since_epoch()};
    for (std::size_t i = 0; i < rows; t += minutes{1}) {
        const weekday day{floor<days>(t)};
        if (day == Saturday || day == Sunday) {
            continue;
        }
        const double base = 1.1 + std::sin(static_cast<double>(i) * 0.01) * 0.01;
        series->append(t, base, base + 0.0004, base - 0.0004, base + 0.0001, 10.0 + static_cast<double>(i % 7));
        ++i;
    }
    return series;
}

struct Bench {
    Bench(std::size_t rows, std::string_view timeframe, bool one_position)
        : playback(create_replay_playback_coordinator(std::make_unique<IdleTimer>())),
          manager(*playback),
          context(timeframes, manager),
          publisher(context),
          step(context, publisher),
          navigation(step, [this](std::function<void()> callback) { queue.push_back(std::move(callback)); }) {
        timeframes.set_current_timeframe(timeframe);
        context.source = weekday_minutes(rows);
        context.symbol = "EURUSD";
        context.market = "Forex";
        context.chart = &chart;
        if (one_position) {
            CandleReplayTradingHooks hooks;
            hooks.requires_account_evaluation = [] { return true; };
            hooks.prepare_trade_replay_step = [](const CandleReplayMarketSnapshot& snapshot) {
                return std::any(snapshot.close);
            };
            hooks.evaluate_open_trade_exit = [this](const std::any& price, bool) {
                const double close = std::any_cast<double>(price);
                return close <= stop_loss || close >= take_profit;
            };
            hooks.refresh_trade_market_state = [this](const std::any& price) {
                floating = (std::any_cast<double>(price) - entry) * 100000.0;
                benchmark::DoNotOptimize(floating);
            };
            step.set_trading_hooks(std::move(hooks));
        }
        restart(1);
    }

    void restart(std::size_t cursor) {
        chart.mutable_model().clear();
        step.rebuild_projection_for_source_cursor(cursor, CandlePublicationMode::REPLACE, true);
    }

    std::unique_ptr<ReplayPlaybackCoordinator> playback;
    ReplayManager manager;
    TimeframeManager timeframes;
    ChartModelCandlePort chart;
    CandleReplayContext context;
    CandleProjectionPublisher publisher;
    CandleReplayStep step;
    std::deque<std::function<void()>> queue;
    CandleReplayNavigation navigation;
    double entry = 1.1;
    double stop_loss = 0.5;  // never hit: the position stays open
    double take_profit = 2.0;
    double floating = 0.0;
};

void BM_CandleReplayUnitsAtMax(benchmark::State& state) {
    const bool one_position = state.range(0) != 0;
    constexpr std::size_t ROWS = 200'000;
    Bench bench(ROWS, "H1", one_position);
    auto executor = bench.step.make_unit_executor();
    std::int64_t in_slice = 0;
    executor->begin_slice();
    for (auto _ : state) {
        if (!executor->can_step()) {
            executor->end_slice();
            state.PauseTiming();
            bench.restart(1);
            state.ResumeTiming();
            executor->begin_slice();
        }
        benchmark::DoNotOptimize(executor->step_one());
        // A MAX burst: up to 100000 units, then one publication.
        if (++in_slice == 100'000) {
            executor->end_slice();
            executor->force_final_state(true);
            executor->begin_slice();
            in_slice = 0;
        }
    }
    executor->end_slice();
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(one_position ? "one open position" : "no trading");
}
BENCHMARK(BM_CandleReplayUnitsAtMax)->Arg(0)->Arg(1);

void BM_CandleReplayNextCandle(benchmark::State& state) {
    const bool monthly = state.range(0) != 0;
    // Three months of weekday minutes; requests start on a period's first row.
    Bench bench(66 * 1440, monthly ? "MN1" : "D1", false);
    const std::size_t start = monthly ? 23 * 1440 + 1 : 1440 * 10 + 1;  // Feb 1st, Mon Jan 15th
    std::int64_t events = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bench.restart(start);
        state.ResumeTiming();
        bench.navigation.request_next_candle();
        while (!bench.queue.empty()) {
            auto callback = std::move(bench.queue.front());
            bench.queue.pop_front();
            callback();
        }
        events += static_cast<std::int64_t>(bench.step.source_cursor_bar() - start);
    }
    state.counters["events_per_request"] =
        benchmark::Counter(static_cast<double>(events) / static_cast<double>(state.iterations()));
    state.SetLabel(monthly ? "MN1" : "D1");
    state.SetItemsProcessed(events);
}
BENCHMARK(BM_CandleReplayNextCandle)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tav::replay
