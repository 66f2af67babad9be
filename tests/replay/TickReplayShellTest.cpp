// Tick replay set-up, history, the chart-row cache, Next Tick, Next Bar and
// the paced tick publication, over in-memory stores and VAZA containers
// written by the project's own writer.
#include <gtest/gtest.h>

#include <any>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "PlaybackFakes.hpp"
#include "TickFixtures.hpp"
#include "replay/ReplayManager.hpp"
#include "replay/TickReplayHistory.hpp"
#include "replay/TickReplayShell.hpp"
#include "storage/DatasetSourceCoordinator.hpp"
#include "storage/TickStore.hpp"
#include "storage/TempFolder.hpp"
#include "storage/TickStoreErrors.hpp"
#include "storage/VAZAStreamingTickStore.hpp"
#include "support/ExceptionMessage.hpp"

namespace tav::replay {
namespace {

using testing::FakeClock;
using testing::FakeTimer;
using testing::tick_at_ms;
using testing::utc_ms;

const std::int64_t DAY = utc_ms(2024, 1, 2);  // a Tuesday

std::int64_t at(int hour, int minute, int second = 0, int ms = 0) {
    return DAY + ((hour * 60LL + minute) * 60LL + second) * 1000LL + ms;
}

core::UtcTime utc(std::int64_t ms) { return core::from_epoch_us(ms * 1000); }

//! A store whose close the test can observe after the stack is gone.
class ObservedStore final : public OpenTickStore {
public:
    ObservedStore(const std::vector<storage::Tick>& ticks, bool* closed) : closed_(closed) {
        store_.open(std::span<const storage::Tick>(ticks));
    }
    void close() noexcept override {
        if (closed_ != nullptr) {
            *closed_ = true;
        }
    }
    ReplayCursor make_cursor() override { return ReplayCursor::over(store_); }

private:
    storage::TickStore store_;
    bool* closed_;
};

//! The services a tick replay runs on, over fakes.
struct TickRig {
    TickRig() {
        auto owned = std::make_unique<FakeTimer>();
        timer = owned.get();
        ReplayPlaybackClocks clocks;
        clocks.clock = &clock;
        clocks.cpu_clock = &clock;
        ReplayPlaybackCoordinatorOptions options;
        options.burst_config = ReplayBurstSchedulerConfig{};
        coordinator = std::make_unique<ReplayPlaybackCoordinator>(std::move(owned), options, clocks);
        manager = std::make_unique<ReplayManager>(*coordinator);
        context = std::make_unique<CandleReplayContext>(timeframes, *manager);
        context->chart = &chart;
        context->tick_replay = true;
        context->symbol = "EURUSD";

        TickReplayTradingHooks trading;
        trading.has_pending_orders = [this] { return pending_orders; };
        trading.requires_account_evaluation = [this] { return open_position; };
        trading.evaluate_pending_orders = [this](const storage::Tick& tick) {
            std::vector<PendingOrderResult> results;
            if (trigger_at_ms && tick.timestamp_ms() >= *trigger_at_ms) {
                results.push_back(PendingOrderResult{true, false});
                pending_orders = false;
                trigger_at_ms.reset();
            }
            return results;
        };
        trading.current_mode = [this] { return mode; };
        TickReplayWorkspaceHooks workspace;
        workspace.update_view = [this] { ++views; };
        workspace.refresh_indicators = [this] { ++indicator_refreshes; };
        workspace.refresh_account_and_open_rows = [this] { ++account_refreshes; };
        workspace.refresh_trade_lines = [this] { ++trade_line_refreshes; };
        workspace.sync_replay_controls = [this] { ++control_syncs; };
        workspace.show_status_message = [this](const std::string& text) { statuses.push_back(text); };
        TickReplayPorts ports;
        ports.profile.tick_timer = [this](std::int64_t interval_ms, double started) {
            if (on_tick_timer) on_tick_timer(interval_ms, started);
        };
        ports.profile.tick_processed = [this](std::int64_t ticks, double ms) {
            if (on_tick_processed) on_tick_processed(ticks, ms);
        };
        ports.open_stack = [this](const std::filesystem::path& path, const std::string& timeframe,
                                  const std::string&) {
            if (path.extension() == ".vaza") {
                auto store = std::make_unique<storage::VAZAStreamingTickStore>(path);
                store->open();
                return make_tick_replay_stack(
                    std::make_unique<OwnedTickStore<storage::VAZAStreamingTickStore>>(std::move(store)), timeframe);
            }
            return make_tick_replay_stack(std::make_unique<ObservedStore>(ticks, &store_closed), timeframe);
        };
        ports.sync_simulation_runtime_references = [this] { ++runtime_syncs; };
        ports.make_history_provider = [this](const std::filesystem::path& path, core::UtcTime start,
                                             const TickPreparationInstrument& instrument) {
            return std::make_shared<BoundedTickHistoricalContextProvider>(path, start, instrument, 0, std::nullopt,
                                                                          sources);
        };
        ports.schedule_zero_delay = [this](std::function<void()> work) { scheduled.push_back(std::move(work)); };
        ports.schedule_after = [this](int delay_ms, std::function<void()> work) {
            delayed.emplace_back(delay_ms, std::move(work));
        };
        shell = std::make_unique<TickReplayShell>(*context, std::move(trading), std::move(workspace), std::move(ports),
                                                  &clock);
    }

    void setup(std::int64_t start_ms, std::string timeframe = "M1", bool reconstruct = false,
               std::string path = "memory.ovttick") {
        timeframes.set_current_timeframe(timeframe);
        TickReplaySetupConfig config;
        config.tick_path = std::move(path);
        config.timeframe = std::move(timeframe);
        config.symbol = "EURUSD";
        config.start_datetime = utc(start_ms);
        shell->setup_tick_replay(config, std::nullopt, std::nullopt, reconstruct);
    }

    //! Runs the scheduled continuations until none is left; answers how many ran.
    int drain() {
        int ran = 0;
        while (!scheduled.empty()) {
            auto work = std::move(scheduled.front());
            scheduled.erase(scheduled.begin());
            work();
            ++ran;
        }
        return ran;
    }

    const NextBarResult& next_bar() {
        shell->next_tick_replay_bar();
        drain();
        return *shell->state().tick_next_bar_result;
    }

    [[nodiscard]] const std::vector<TickCandle>& candles(std::string_view timeframe = "M1") const {
        return shell->tick_replay_engine()->candle_builder().get_candles(timeframe);
    }

    FakeClock clock;
    FakeTimer* timer = nullptr;
    std::unique_ptr<ReplayPlaybackCoordinator> coordinator;
    std::unique_ptr<ReplayManager> manager;
    TimeframeManager timeframes;
    std::unique_ptr<CandleReplayContext> context;
    ChartModelCandlePort chart;
    std::shared_ptr<storage::DatasetSourceCoordinator> sources = std::make_shared<storage::DatasetSourceCoordinator>();
    std::unique_ptr<TickReplayShell> shell;
    std::vector<storage::Tick> ticks;
    std::vector<std::function<void()>> scheduled;
    std::vector<std::pair<int, std::function<void()>>> delayed;
    bool store_closed = false;
    bool pending_orders = false;
    bool open_position = false;
    std::optional<std::int64_t> trigger_at_ms;
    std::string mode = "Training Mode";
    int views = 0;
    int indicator_refreshes = 0;
    int account_refreshes = 0;
    int trade_line_refreshes = 0;
    int control_syncs = 0;
    int runtime_syncs = 0;
    std::vector<std::string> statuses;
    //! The tick UI profiler's feeds, when a test listens.
    std::function<void(std::int64_t interval_ms, double started_seconds)> on_tick_timer;
    std::function<void(std::int64_t ticks, double steps_ms)> on_tick_processed;
};

//! A file in this program's own temporary folder, removed with it at exit.
std::filesystem::path temp_file(const std::string& name) {
    static const storage::testing::TempFolder folder;
    return folder / name;
}

// --- set-up -----------------------------------------------------------------------

TEST(TickReplaySetup, StartIsFoundOrClampedAndTheFirstTickIsStepped) {
    TickRig rig;
    rig.ticks = {tick_at_ms(at(10, 0), 1.1), tick_at_ms(at(10, 0, 30), 1.2), tick_at_ms(at(10, 1), 1.3)};
    rig.setup(at(9, 0));  // before the first tick
    EXPECT_EQ(rig.shell->tick_replay_current_index(), 0);
    EXPECT_EQ(rig.shell->tick_replay_current_time(), utc(at(10, 0)));
    EXPECT_EQ(rig.manager->current_bar(), 1);
    EXPECT_EQ(rig.runtime_syncs, 1);

    TickReplaySetupConfig config;
    config.tick_path = "memory.ovttick";
    rig.shell->setup_tick_replay(config, 99);  // beyond the last tick
    EXPECT_EQ(rig.shell->tick_replay_current_index(), 2);
    EXPECT_EQ(rig.shell->tick_replay_engine()->ticks_processed(), 1);
}

TEST(TickReplaySetup, RefusesAMissingPathAndAnEmptyFile) {
    TickRig rig;
    TickReplaySetupConfig config;
    EXPECT_EQ(test_support::message_of<core::ValueError>([&] { rig.shell->setup_tick_replay(config); }),
              TICK_REPLAY_REQUIRES_TICK_FILE_MESSAGE);
    config.tick_path = "memory.ovttick";
    EXPECT_EQ(test_support::message_of<core::ValueError>([&] { rig.shell->setup_tick_replay(config); }),
              TICK_REPLAY_NO_TICKS_MESSAGE);
    EXPECT_TRUE(rig.store_closed);
    EXPECT_EQ(rig.shell->tick_replay_engine(), nullptr);
}

TEST(TickReplaySetup, AFailedSetUpRollsEverythingBack) {
    TickRig rig;
    rig.ticks = {tick_at_ms(at(10, 0), 1.1), tick_at_ms(at(10, 1), 1.2)};
    rig.setup(at(10, 0));
    ASSERT_NE(rig.shell->tick_replay_engine(), nullptr);
    const int syncs = rig.runtime_syncs;
    rig.store_closed = false;

    // A start after the last tick fails half-way, after the stack was opened.
    EXPECT_THROW(rig.setup(at(11, 0)), storage::InvalidSeek);
    EXPECT_TRUE(rig.store_closed);
    EXPECT_EQ(rig.shell->tick_replay_engine(), nullptr);
    EXPECT_EQ(rig.shell->tick_replay_cursor(), nullptr);
    EXPECT_EQ(rig.shell->tick_replay_current_index(), -1);
    EXPECT_EQ(rig.runtime_syncs, syncs + 1);
    // Stepping without a replay does nothing but report the end.
    const auto result = rig.shell->replay_tick_mode_step();
    EXPECT_FALSE(result.processed);
    EXPECT_TRUE(result.end_of_stream);
}

TEST(TickReplaySetup, ReconstructionStepsTheWholeStartBucket) {
    for (const bool reconstruct : {true, false}) {
        TickRig rig;
        rig.ticks = {tick_at_ms(at(10, 4, 59), 1.0), tick_at_ms(at(10, 5, 0), 1.05), tick_at_ms(at(10, 6), 1.07),
                     tick_at_ms(at(10, 7, 30), 1.06), tick_at_ms(at(10, 8), 1.08)};
        rig.setup(at(10, 7, 30), "M5", reconstruct);
        const auto& forming = rig.candles("M5").back();
        EXPECT_EQ(forming.timestamp, utc(at(10, 5))) << reconstruct;
        EXPECT_DOUBLE_EQ(forming.open, (reconstruct ? 1.05 : 1.06) + 0.0001) << reconstruct;
        EXPECT_EQ(rig.shell->tick_replay_current_index(), 3);
        EXPECT_EQ(rig.shell->tick_replay_engine()->ticks_processed(), reconstruct ? 3 : 1);
    }
}

// --- history -----------------------------------------------------------------------

TEST(TickReplayHistory, ContextBarTargets) {
    EXPECT_EQ(tick_context_bar_count("H1"), 300);
    EXPECT_EQ(tick_context_bar_count("H1", 100), 240);
    EXPECT_EQ(tick_context_bar_count("D1", 100), 120);
    EXPECT_EQ(tick_context_bar_count("M5", 100), 100);
    const struct {
        core::Json state;
        int expected;
    } cases[] = {{core::Json{{"replay_current_index", 800}}, 799},
                 {core::Json{{"replay_current_index", 50}}, 300},
                 {core::Json::object(), 300},
                 {core::Json{{"replay_current_index", "many"}}, 300},
                 {core::Json{{"replay_current_index", 800.5}}, 300}};
    for (const auto& c : cases) {
        EXPECT_EQ(restored_tick_context_bar_count(c.state, "M1"), c.expected) << c.state.dump();
    }
}

TEST(TickReplayHistory, FallbackHistorySitsOnTheLiveUtcGrid) {
    // One-minute rows of a +05:30 market, stored as UTC instants: local hours
    // start at :30 UTC, which a market-local grid would use for H1 and D1.
    core::CandleSeries source;
    const std::int64_t first = utc_ms(2024, 1, 1, 18, 30);
    for (int k = 0; k < 24 * 60 + 600; ++k) {
        const double price = 1.0 + k * 1e-4;
        source.append(utc(first + k * 60'000LL), price, price + 0.001, price - 0.001, price, 1.0);
    }
    const core::UtcTime start = utc(utc_ms(2024, 1, 2, 20, 20));
    for (const std::string timeframe : {"H1", "D1"}) {
        const auto history = utc_grid_tick_history(source, timeframe, start);
        ASSERT_FALSE(history.empty()) << timeframe;
        const core::UtcTime start_bucket = timeframe_bucket_start(start, timeframe);
        for (const auto time : history.times()) {
            EXPECT_EQ(timeframe_bucket_start(time, timeframe), time) << timeframe;
            EXPECT_LT(time, start_bucket) << timeframe;
        }
    }
    const auto h1 = utc_grid_tick_history(source, "H1", start);
    EXPECT_EQ(h1.times().front(), utc(utc_ms(2024, 1, 1, 18)));  // the partial first hour
    EXPECT_EQ(h1.times().back(), utc(utc_ms(2024, 1, 2, 19)));
    EXPECT_DOUBLE_EQ(h1.volumes().back(), 60.0);
    EXPECT_EQ(utc_grid_tick_history(source, "D1", start).times().back(), utc(utc_ms(2024, 1, 1)));
    EXPECT_EQ(utc_grid_tick_history(source, "M5", start, 100).size(), 100U);

    // In a replay the first live tick continues no history candle of another grid.
    TickRig rig;
    rig.context->source = std::make_shared<const core::CandleSeries>(source);
    rig.ticks = {tick_at_ms(utc_ms(2024, 1, 2, 20, 20), 2.0)};
    rig.setup(utc_ms(2024, 1, 2, 20, 20), "H1");
    const auto& h1_live = rig.candles("H1");
    EXPECT_EQ(h1_live.size(), h1.size() + 1);
    EXPECT_EQ(h1_live.back().timestamp, utc(utc_ms(2024, 1, 2, 20)));
    EXPECT_DOUBLE_EQ(h1_live.back().open, 2.0001);
}

TEST(TickReplayHistory, MergeKeepsTheLiveCandleOfASharedTime) {
    core::CandleSeries history;
    history.append(utc(at(0, 0)), 1, 1, 1, 1, 1.0);
    history.append(utc(at(4, 0)), 2, 2, 2, 2, 1.0);
    const std::vector<TickCandle> live{{utc(at(0, 0)), 9, 9, 9, 9, 5.0}, {utc(at(4, 0)), 3, 4, 3, 4, 2.0},
                                       {utc(at(8, 0)), 5, 5, 5, 5, 1.0}};
    const auto merged = merge_tick_history_with_live(history, live, utc(at(4, 0)));
    ASSERT_EQ(merged.size(), 3U);
    EXPECT_EQ(merged[0].open, 1);  // the live 00:00 candle lies before the start bucket
    EXPECT_EQ(merged[1].open, 3);
    EXPECT_EQ(merged[2].time, utc(at(8, 0)));
}

TEST(TickReplayHistory, VazaHistoryThenLiveH4WithoutDuplicates) {
    TickRig rig;
    std::vector<storage::Tick> ticks;
    const std::int64_t from = utc_ms(2024, 1, 1);
    for (std::int64_t t = from; t < from + 5 * DAY_MS; t += 60'000) {
        ticks.push_back(tick_at_ms(t, 1.1 + static_cast<double>((t / 60'000) % 50) * 1e-4));
    }
    const auto path = temp_file("h4_merge.vaza");
    testing::write_vaza(path, ticks, 500);
    const std::int64_t start = utc_ms(2024, 1, 4, 10, 0);
    rig.setup(start, "M1", false, path.string());
    EXPECT_EQ(rig.candles("M1").size(), 301U);  // 300 history candles and the live one
    EXPECT_EQ(rig.shell->state().tick_historical_context_trace.at("M1")["historical_source_type"],
              VAZA_HISTORY_SOURCE_TYPE);
    for (int k = 0; k < 180; ++k) {
        rig.shell->replay_tick_mode_step(false, true);
    }
    rig.shell->ensure_tick_replay_timeframe_history("H4");
    const auto& h4 = rig.candles("H4");
    std::set<core::UtcTime> times;
    for (std::size_t k = 0; k < h4.size(); ++k) {
        EXPECT_TRUE(times.insert(h4[k].timestamp).second);
        if (k > 0) {
            EXPECT_LT(h4[k - 1].timestamp, h4[k].timestamp);
        }
    }
    EXPECT_EQ(h4.back().timestamp, utc(utc_ms(2024, 1, 4, 12)));
    EXPECT_EQ(h4[h4.size() - 2].timestamp, utc(utc_ms(2024, 1, 4, 8)));
    EXPECT_EQ(h4.size(), 3U * 6U + 2U + 2U);  // three whole days, 00:00 and 04:00, then 08:00 and 12:00 live
    const auto& record = rig.shell->state().tick_historical_context_trace.at("H4");
    EXPECT_EQ(record["current_live_candle_count"], 2);
    EXPECT_EQ(record["final_rendered_count"], static_cast<std::int64_t>(h4.size()));
}

// --- chart rows ---------------------------------------------------------------------

TEST(TickReplayChartRows, CacheFollowsTheBuilderRowByRow) {
    TickRig rig;
    for (int k = 1; k <= 10; ++k) {
        rig.ticks.push_back(tick_at_ms(k < 10 ? at(10, 0, k) : at(10, 1), 1.0 + k * 0.01, -1, k));
    }
    rig.setup(at(10, 0));
    for (int k = 2; k <= 5; ++k) {
        rig.shell->replay_tick_mode_step(false, true);
    }
    EXPECT_EQ(rig.shell->tick_candles_for_chart()->size(), 1U);
    for (int k = 6; k <= 10; ++k) {
        rig.shell->replay_tick_mode_step(false, true);
    }
    const auto table = rig.shell->tick_candles_for_chart();
    ASSERT_EQ(table->size(), 2U);
    EXPECT_DOUBLE_EQ(table->row(0).close, 1.09 + 0.0001);
    EXPECT_DOUBLE_EQ(*table->row(0).volume, 45.0);
    EXPECT_DOUBLE_EQ(table->row(1).open, 1.10 + 0.0001);
    EXPECT_EQ(table.get(), rig.shell->state().tick_chart_cache_df.get());
    // A table of another timeframe is rebuilt whole.
    EXPECT_EQ(rig.shell->tick_candles_for_chart("M5")->size(), 1U);
}

TEST(TickReplayChartRows, BeforeAnyCandleTheCurrentTickStandsIn) {
    TickRig rig;
    rig.ticks = {tick_at_ms(at(10, 0), 1.1), tick_at_ms(at(10, 0, 30), 1.2)};
    rig.setup(at(10, 0));
    rig.shell->tick_replay_engine()->candle_builder().seed_candles("M1", std::nullopt);
    const auto one = rig.shell->tick_candles_for_chart("M1");
    ASSERT_EQ(one->size(), 1U);
    EXPECT_DOUBLE_EQ(one->row(0).open, 1.1001);
    rig.shell->tick_replay_engine()->stop();
    EXPECT_TRUE(rig.shell->tick_candles_for_chart("M1")->empty());
}

TEST(TickReplayChartRows, ChartGainsACandleExactlyOnTheOpeningStep) {
    TickRig rig;
    rig.ticks = {tick_at_ms(at(10, 0), 1.1), tick_at_ms(at(10, 0, 30), 1.2), tick_at_ms(at(10, 1), 1.3),
                 tick_at_ms(at(10, 1, 5), 1.0)};
    rig.setup(at(10, 0));
    rig.shell->seed_ovt_tick_chart_model();
    ASSERT_EQ(rig.chart.candle_count(), 1U);
    std::vector<bool> started;
    for (int k = 0; k < 3; ++k) {
        (void)rig.shell->tick_replay_engine()->step();
        started.push_back(rig.shell->apply_latest_tick_candle_to_ovt_chart());
    }
    EXPECT_EQ(started, (std::vector<bool>{false, true, false}));
    ASSERT_EQ(rig.chart.candle_count(), 2U);
    EXPECT_DOUBLE_EQ(rig.chart.model().candles()[0].close, 1.2001);
    EXPECT_DOUBLE_EQ(rig.chart.latest_candle()->low, 1.0001);
}

// --- Next Tick and publication --------------------------------------------------------

TEST(TickReplayStepping, NextTickAtTheEndRequestsAForcedPublication) {
    TickRig rig;
    rig.ticks = {tick_at_ms(at(10, 0), 1.1)};
    rig.setup(at(10, 0));
    const int refreshes = rig.views;
    const auto result = rig.shell->replay_tick_mode_step();
    EXPECT_FALSE(result.processed);
    EXPECT_TRUE(result.end_of_stream);
    EXPECT_TRUE(result.publication_requested);
    EXPECT_EQ(rig.views, refreshes + 1);
    EXPECT_GT(rig.control_syncs, 0);
}

TEST(TickReplayStepping, UnforcedRefreshesArePaced) {
    TickRig rig;
    rig.ticks = {tick_at_ms(at(10, 0), 1.1), tick_at_ms(at(10, 0, 1), 1.2)};
    rig.setup(at(10, 0));
    rig.coordinator->start();  // playing: indicators wait for a due update
    EXPECT_TRUE(rig.shell->refresh_tick_replay_visuals());
    const int accounts = rig.account_refreshes;
    const int lines = rig.trade_line_refreshes;
    const int indicators = rig.indicator_refreshes;
    rig.clock.advance_ms(100);
    EXPECT_FALSE(rig.shell->refresh_tick_replay_visuals());
    EXPECT_EQ(rig.account_refreshes, accounts);
    EXPECT_TRUE(rig.shell->refresh_tick_replay_visuals(true));
    EXPECT_EQ(rig.account_refreshes, accounts + 1);
    EXPECT_EQ(rig.trade_line_refreshes, lines + 1);
    EXPECT_EQ(rig.indicator_refreshes, indicators);  // nothing due while playing
    // Past the chart frame but inside the trade-line frame only the light parts refresh.
    rig.clock.advance_ms(160);
    EXPECT_TRUE(rig.shell->refresh_tick_replay_visuals());
    EXPECT_EQ(rig.account_refreshes, accounts + 2);
    EXPECT_EQ(rig.trade_line_refreshes, lines + 1);
}

TEST(TickReplayStepping, ANextTickInsideTheFrameIntervalIsShownWhenTheIntervalEnds) {
    TickRig rig;
    for (int second = 0; second < 6; ++second) {
        rig.ticks.push_back(tick_at_ms(at(10, 0, second), 1.1 + 0.001 * second));
    }
    rig.setup(at(10, 0));
    (void)rig.shell->replay_tick_mode_step();  // published at once
    const int views = rig.views;
    EXPECT_TRUE(rig.delayed.empty());
    rig.clock.advance_ms(40);
    (void)rig.shell->replay_tick_mode_step();
    (void)rig.shell->replay_tick_mode_step();
    EXPECT_EQ(rig.views, views) << "held back by the frame interval";
    ASSERT_EQ(rig.delayed.size(), 1U) << "one trailing publication for the burst";
    EXPECT_EQ(rig.delayed.front().first, 110);
    rig.delayed.front().second();
    EXPECT_EQ(rig.views, views + 1);
    EXPECT_EQ(rig.chart.model().candles().back().close, rig.shell->tick_replay_current_tick()->mid());

    // While playing the executor publishes; a pending trailing refresh does nothing then.
    rig.delayed.clear();
    rig.clock.advance_ms(20);
    (void)rig.shell->replay_tick_mode_step();
    ASSERT_EQ(rig.delayed.size(), 1U);
    rig.coordinator->start();
    const int playing = rig.views;
    rig.delayed.front().second();
    EXPECT_EQ(rig.views, playing);
}

TEST(TickReplayStepping, ExecutorRunsAtMaxAndKeepsTheChartInStep) {
    TickRig rig;
    rig.ticks = testing::random_ticks(3000, at(0, 0), 7);
    rig.setup(at(0, 0));
    rig.shell->seed_ovt_tick_chart_model();
    auto executor = rig.shell->make_unit_executor();
    rig.coordinator->set_executor_provider([&] { return executor.get(); });
    rig.coordinator->set_speed(std::string("MAX"));
    rig.coordinator->start();
    for (int k = 0; k < 10'000 && rig.coordinator->is_running(); ++k) {
        rig.timer->consume();
        (void)rig.coordinator->process_scheduled_slice();
    }
    EXPECT_EQ(rig.shell->tick_replay_engine()->ticks_processed(), 3000);
    EXPECT_EQ(rig.chart.candle_count(), rig.candles().size());
    EXPECT_EQ(rig.chart.latest_candle()->close, rig.candles().back().close);
}

// Inside playback slices a tick the trading side calls quiet skips its trade
// work, and each slice ends the run of quiet ticks before its publication;
// Next Tick never asks.
TEST(TickReplayStepping, QuietTicksOfASliceSkipTheirWorkAndTheSliceEndsTheirRun) {
    TickRig rig;
    rig.ticks = testing::random_ticks(2000, at(0, 0), 11);
    rig.setup(at(0, 0));
    rig.shell->seed_ovt_tick_chart_model();
    std::vector<std::int64_t> worked;
    std::vector<std::string> order;
    int asked = 0;
    int runs_ended = 0;
    TickReplayTradingHooks hooks;
    hooks.has_pending_orders = [] { return false; };
    hooks.requires_account_evaluation = [] { return true; };
    hooks.prepare_trade_replay_step = [&](const storage::Tick* tick) {
        worked.push_back(tick->timestamp_ms());
        order.push_back("work");
        return std::any{};
    };
    hooks.evaluate_open_trade_exit = [](const std::any&) { return false; };
    hooks.update_tick_floating_pnl = [](const std::any&) {};
    hooks.tick_is_quiet = [&](const storage::Tick& tick) {
        ++asked;
        rig.clock.advance_ms(0.05);  // the units take time, so the bursts end on their budget
        return tick.timestamp_ms() % 7 != 0;
    };
    hooks.quiet_run_ended = [&] {
        ++runs_ended;
        order.push_back("end");
    };
    rig.shell->set_trading_hooks(hooks);
    TickReplayWorkspaceHooks workspace;
    workspace.update_view = [] {};
    workspace.refresh_account_and_open_rows = [&] { order.push_back("publish"); };
    rig.shell->set_workspace_hooks(workspace);

    // Next Tick works every tick and asks nothing.
    (void)rig.shell->replay_tick_mode_step();
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(worked.size(), 1U);
    EXPECT_EQ(runs_ended, 0);
    worked.clear();
    order.clear();

    auto executor = rig.shell->make_unit_executor();
    rig.coordinator->set_executor_provider([&] { return executor.get(); });
    rig.coordinator->set_speed(std::string("MAX"));
    rig.coordinator->start();
    int slices = 0;
    for (int k = 0; k < 10'000 && rig.coordinator->is_running(); ++k) {
        rig.timer->consume();
        if (rig.coordinator->process_scheduled_slice().units_executed > 0) ++slices;
    }
    std::vector<std::int64_t> loud;
    for (std::size_t k = 2; k < rig.ticks.size(); ++k) {
        if (rig.ticks[k].timestamp_ms() % 7 == 0) loud.push_back(rig.ticks[k].timestamp_ms());
    }
    EXPECT_EQ(rig.shell->tick_replay_engine()->ticks_processed(), 2000);
    EXPECT_EQ(worked, loud) << "only the ticks that were not quiet did their work";
    EXPECT_GT(slices, 3);
    EXPECT_GE(runs_ended, slices);
    // Each publication comes after its slice has ended the run.
    int publications = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (order[i] != "publish") continue;
        ++publications;
        ASSERT_GE(i, 1U);
        EXPECT_EQ(order[i - 1], "end") << i;
    }
    EXPECT_GE(publications, 1);
}

TEST(TickReplayStepping, ASliceIsTimedFromItsFirstStepToItsEndAndEachStepOutsideOneByItself) {
    TickRig rig;
    rig.ticks = testing::random_ticks(400, at(0, 0), 5);
    rig.setup(at(0, 0));
    rig.shell->seed_ovt_tick_chart_model();
    std::vector<double> starts;
    std::vector<std::pair<std::int64_t, double>> processed;
    int quiet_runs_ended = 0;
    TickReplayTradingHooks hooks;
    hooks.has_pending_orders = [&] {
        rig.clock.advance_ms(0.125);  // inside the step
        return false;
    };
    hooks.quiet_run_ended = [&] {
        ++quiet_runs_ended;
        rig.clock.advance_ms(0.25);  // the slice's end works for its steps
    };
    rig.shell->set_trading_hooks(hooks);
    rig.on_tick_timer = [&](std::int64_t, double started) { starts.push_back(started); };
    rig.on_tick_processed = [&](std::int64_t ticks, double ms) { processed.emplace_back(ticks, ms); };
    auto executor = rig.shell->make_unit_executor();
    rig.coordinator->set_executor_provider([&] { return executor.get(); });
    rig.coordinator->set_speed(std::string("MAX"));
    rig.coordinator->start();
    rig.timer->consume();
    const double slice_started = static_cast<double>(rig.clock.now().count()) * 1e-9;
    const auto slice = rig.coordinator->process_scheduled_slice();
    const std::int64_t units = slice.units_executed;
    ASSERT_GT(units, 3);
    EXPECT_EQ(quiet_runs_ended, 1);
    // Every tick of the slice is counted once, and its time runs from the
    // first step's start to the slice's end: each step's time and the work
    // of the end, nothing lost and nothing counted twice.
    ASSERT_EQ(processed.size(), 1U);
    EXPECT_EQ(processed[0].first, units);
    const double span_ms = 0.125 * static_cast<double>(units) + 0.25;
    EXPECT_NEAR(processed[0].second, span_ms, 1e-9);
    // The first step's start as read; the last two spread evenly over the slice.
    ASSERT_EQ(starts.size(), 3U);
    EXPECT_NEAR(starts[0], slice_started, 1e-12);
    const double mean = span_ms / 1000.0 / static_cast<double>(units);
    EXPECT_NEAR(starts[1], slice_started + mean * static_cast<double>(units - 2), 1e-12);
    EXPECT_NEAR(starts[2] - starts[1], mean, 1e-12);

    // Outside a slice every step reads the clock afresh and is counted by itself.
    rig.clock.advance_ms(0.5);
    const double outside = static_cast<double>(rig.clock.now().count()) * 1e-9;
    (void)rig.shell->replay_tick_mode_step();
    ASSERT_EQ(starts.size(), 4U);
    EXPECT_NEAR(starts.back(), outside, 1e-12);
    ASSERT_EQ(processed.size(), 2U);
    EXPECT_EQ(processed.back().first, 1);
    EXPECT_NEAR(processed.back().second, 0.125, 1e-9);
    EXPECT_EQ(quiet_runs_ended, 1);
}

// --- Next Bar -------------------------------------------------------------------------

TEST(TickReplayNextBar, CompletesTheCandleOfTheNextTick) {
    TickRig rig;
    rig.ticks = {tick_at_ms(at(10, 5, 10), 1.1), tick_at_ms(at(10, 5, 40), 1.2), tick_at_ms(at(10, 5, 50), 1.3),
                 tick_at_ms(at(10, 6, 1), 1.4), tick_at_ms(at(10, 6, 30), 1.5)};
    rig.setup(at(10, 5, 10));
    rig.shell->seed_ovt_tick_chart_model();
    const auto& result = rig.next_bar();
    EXPECT_EQ(result.outcome, NextBarOutcome::COMPLETED);
    EXPECT_EQ(result.completion_reason, NEXT_BAR_COMPLETED_REASON);
    EXPECT_EQ(result.ticks_processed, 2);
    EXPECT_EQ(result.pause_tick_index, 2);
    EXPECT_EQ(result.next_tick->timestamp_ms(), at(10, 6, 1));
    EXPECT_EQ(result.next_tick_index, 3);
    EXPECT_EQ(result.target->target_bucket_ms, at(10, 5));
    EXPECT_EQ(result.target->starting_timestamp_ms, at(10, 5, 10));
    EXPECT_DOUBLE_EQ(rig.chart.latest_candle()->close, 1.3001);
    EXPECT_FALSE(rig.shell->tick_next_bar_running());
}

TEST(TickReplayNextBar, ANextTickInALaterBucketBuildsThatWholeCandle) {
    TickRig rig;
    rig.ticks = {tick_at_ms(at(10, 5, 59), 1.1), tick_at_ms(at(10, 9, 2), 1.2), tick_at_ms(at(10, 9, 40), 1.3),
                 tick_at_ms(at(10, 10), 1.4)};
    rig.setup(at(10, 5, 59));
    const auto& result = rig.next_bar();
    EXPECT_EQ(result.target->target_bucket_ms, at(10, 9));
    EXPECT_EQ(result.target->target_end_ms, at(10, 10));
    EXPECT_EQ(result.ticks_processed, 2);
    EXPECT_EQ(result.next_tick->timestamp_ms(), at(10, 10));
}

TEST(TickReplayNextBar, EndsOfTheStream) {
    TickRig rig;
    rig.ticks = {tick_at_ms(at(10, 5, 10), 1.1), tick_at_ms(at(10, 5, 20), 1.2)};
    rig.setup(at(10, 5, 10));
    const auto& last_bucket = rig.next_bar();
    EXPECT_EQ(last_bucket.outcome, NextBarOutcome::END_OF_STREAM);
    EXPECT_EQ(last_bucket.completion_reason, NEXT_BAR_STREAM_ENDED_REASON);
    EXPECT_EQ(last_bucket.ticks_processed, 1);
    EXPECT_FALSE(last_bucket.next_tick.has_value());

    const auto& on_last = rig.next_bar();
    EXPECT_EQ(on_last.outcome, NextBarOutcome::END_OF_STREAM);
    EXPECT_EQ(on_last.completion_reason, NEXT_BAR_NO_NEXT_TICK_REASON);
    EXPECT_EQ(on_last.ticks_processed, 0);
    EXPECT_EQ(on_last.pause_tick_index, 1);

    rig.shell->clear_tick_replay();
    const auto& unavailable = rig.next_bar();
    EXPECT_EQ(unavailable.outcome, NextBarOutcome::UNAVAILABLE);
    EXPECT_EQ(unavailable.completion_reason, NEXT_BAR_UNAVAILABLE_REASON);
}

TEST(TickReplayNextBar, ATriggeredPendingOrderInterruptsAfterItsTick) {
    TickRig rig;
    for (int s = 0; s < 50; ++s) {
        rig.ticks.push_back(tick_at_ms(at(10, 5, s), 1.1));
    }
    rig.ticks.push_back(tick_at_ms(at(10, 6), 1.2));
    rig.setup(at(10, 5, 0));
    rig.pending_orders = true;
    rig.trigger_at_ms = at(10, 5, 20);
    const auto& result = rig.next_bar();
    EXPECT_EQ(result.outcome, NextBarOutcome::INTERRUPTED_BY_EVENT);
    EXPECT_EQ(result.completion_reason, NEXT_BAR_TRADE_EVENT_REASON);
    EXPECT_EQ(result.pause_tick->timestamp_ms(), at(10, 5, 20));
    EXPECT_EQ(result.ticks_processed, 20);
}

TEST(TickReplayNextBar, LongNavigationsRunInChunksAndCanBeCancelled) {
    // The clock moves 1 ms per tick stepped, so a chunk ends after 32 ticks.
    const auto make = [](TickRig& rig) {
        for (int k = 0; k < 5000; ++k) {
            rig.ticks.push_back(tick_at_ms(at(10, 0) + k * 10, 1.1 + (k % 7) * 1e-4));
        }
        rig.ticks.push_back(tick_at_ms(at(11, 0), 1.2));
        rig.setup(at(10, 0));
    };
    {
        TickRig rig;
        make(rig);
        rig.pending_orders = true;  // a per-tick hook that lets time pass
        rig.shell->set_trading_hooks([&] {
            TickReplayTradingHooks hooks;
            hooks.has_pending_orders = [] { return true; };
            hooks.evaluate_pending_orders = [&rig](const storage::Tick&) {
                rig.clock.advance_ms(1.0);
                return std::vector<PendingOrderResult>{};
            };
            return hooks;
        }());
        rig.shell->next_tick_replay_bar();
        EXPECT_TRUE(rig.shell->tick_next_bar_running());
        EXPECT_EQ(rig.scheduled.size(), 1U);
        const int chunks = rig.drain();
        const auto& result = *rig.shell->state().tick_next_bar_result;
        EXPECT_GT(chunks, 10);
        EXPECT_EQ(result.outcome, NextBarOutcome::COMPLETED);
        EXPECT_EQ(result.ticks_processed, 4999);
    }
    for (const bool pause : {true, false}) {
        TickRig rig;
        make(rig);
        rig.shell->set_trading_hooks([&] {
            TickReplayTradingHooks hooks;
            hooks.has_pending_orders = [] { return true; };
            hooks.evaluate_pending_orders = [&rig](const storage::Tick&) {
                rig.clock.advance_ms(1.0);
                return std::vector<PendingOrderResult>{};
            };
            return hooks;
        }());
        rig.shell->next_tick_replay_bar();
        ASSERT_EQ(rig.scheduled.size(), 1U);
        const std::int64_t processed = rig.shell->state().tick_next_bar_state->ticks_processed;
        if (pause) {
            rig.shell->cancel_tick_next_bar();
        } else {
            rig.coordinator->start();  // playback bumps the generation
        }
        rig.drain();
        const auto& result = *rig.shell->state().tick_next_bar_result;
        EXPECT_EQ(result.outcome, NextBarOutcome::CANCELLED);
        EXPECT_EQ(result.completion_reason, pause ? NEXT_BAR_CANCELLED_REASON : NEXT_BAR_GENERATION_REASON);
        EXPECT_EQ(result.ticks_processed, processed);
        EXPECT_EQ(rig.shell->tick_replay_engine()->ticks_processed(), processed + 1);
        EXPECT_FALSE(rig.shell->tick_next_bar_running());
    }
}

TEST(TickReplayNextBar, VazaCommitsTheBucketAsOneBatchUnlessAGateHolds) {
    std::vector<storage::Tick> ticks;
    for (int k = 0; k < 600; ++k) {
        ticks.push_back(tick_at_ms(at(10, 0) + k * 100, 1.1 + (k % 9) * 1e-4, -1, 1.0));
    }
    ticks.push_back(tick_at_ms(at(10, 1, 30), 1.2));
    ticks.push_back(tick_at_ms(at(10, 1, 40), 1.3));
    const auto path = temp_file("next_bar_batch.vaza");
    testing::write_vaza(path, ticks, 64);
    const struct {
        std::string mode;
        std::string_view reason;
    } cases[] = {{"Training Mode", NEXT_BAR_BATCH_COMPLETED_REASON},
                 {std::string(PROP_FIRM_CHALLENGE_MODE), NEXT_BAR_COMPLETED_REASON}};
    for (const auto& c : cases) {
        TickRig rig;
        rig.mode = c.mode;
        rig.setup(at(10, 0), "M1", false, path.string());
        rig.shell->seed_ovt_tick_chart_model();
        const auto& result = rig.next_bar();
        EXPECT_EQ(result.outcome, NextBarOutcome::COMPLETED) << c.mode;
        EXPECT_EQ(result.completion_reason, c.reason) << c.mode;
        EXPECT_EQ(result.ticks_processed, 599) << c.mode;
        EXPECT_EQ(result.next_tick_index, 600) << c.mode;
        EXPECT_EQ(rig.chart.latest_candle()->timestamp, utc(at(10, 0))) << c.mode;
        EXPECT_DOUBLE_EQ(rig.chart.latest_candle()->volume.value_or(0), 600.0) << c.mode;
        // The last bucket reaches the end: never a batch.
        const auto& last = rig.next_bar();
        EXPECT_EQ(last.completion_reason, NEXT_BAR_STREAM_ENDED_REASON) << c.mode;
        EXPECT_EQ(last.ticks_processed, 2) << c.mode;
    }
}

TEST(TickReplayNextBar, AnOpenPositionNeedsAProvenBatch) {
    std::vector<storage::Tick> ticks;
    for (int k = 0; k < 100; ++k) {
        ticks.push_back(tick_at_ms(at(10, 0) + k * 100, 1.1));
    }
    ticks.push_back(tick_at_ms(at(10, 1, 30), 1.2));
    const auto path = temp_file("next_bar_position.vaza");
    testing::write_vaza(path, ticks, 32);
    for (const bool proven : {true, false}) {
        TickRig rig;
        rig.open_position = true;
        int pnl_updates = 0;
        TickReplayTradingHooks hooks;
        hooks.requires_account_evaluation = [] { return true; };
        hooks.update_tick_floating_pnl = [&](const std::any&) { ++pnl_updates; };
        hooks.safe_tick_batch_final_floating_pnl = [proven](RawTickRange) {
            return proven ? std::optional<double>(0.0) : std::nullopt;
        };
        rig.shell->set_trading_hooks(hooks);
        rig.setup(at(10, 0), "M1", false, path.string());
        const auto& result = rig.next_bar();
        EXPECT_EQ(result.completion_reason, proven ? NEXT_BAR_BATCH_COMPLETED_REASON : NEXT_BAR_COMPLETED_REASON);
        EXPECT_EQ(pnl_updates, proven ? 1 : 99);
    }
}

TEST(TickReplayNextBar, EmptyCandleTableIsReported) {
    TickRig rig;
    rig.ticks = {tick_at_ms(at(10, 0), 1.1), tick_at_ms(at(10, 0, 5), 1.1)};
    rig.setup(at(10, 0));
    rig.shell->state().active_df = std::make_shared<const core::CandleSeries>();
    (void)rig.next_bar();
    ASSERT_FALSE(rig.statuses.empty());
    EXPECT_EQ(rig.statuses.back(), "Not enough tick data to build M1 candles");
}

}  // namespace
}  // namespace tav::replay
