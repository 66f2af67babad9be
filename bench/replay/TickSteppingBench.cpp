// Tick replay stepping costs: ticks replayed per second at MAX through the
// playback coordinator and the tick executor, chart mutation included, with
// null trading hooks; and the latency of one D1 Next Bar over a VAZA
// container, committed as one raw batch or tick by tick.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "../support/PolledReplayTimer.hpp"
#include "core/Json.hpp"
#include "replay/ReplayManager.hpp"
#include "replay/TickReplayShell.hpp"
#include "storage/OVTBinaryWriter.hpp"
#include "storage/TickStore.hpp"
#include "storage/VAZAStreamingTickStore.hpp"

namespace tav::replay {
namespace {

constexpr std::int64_t TICK_STEPPING_BENCH_START_MS = 1'704'067'200'000;  // 2024-01-01 00:00 UTC, a Monday

std::vector<storage::Tick> tick_stepping_bench_make_ticks(std::size_t count, std::int64_t spacing_ms) {
    std::vector<storage::Tick> ticks;
    ticks.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double bid = 1.1 + static_cast<double>(i % 97) * 1e-5;
        ticks.push_back(storage::Tick::from_bid_ask(
            core::from_epoch_ns((TICK_STEPPING_BENCH_START_MS + static_cast<std::int64_t>(i) * spacing_ms) * 1'000'000LL), bid, bid + 2e-5,
            1.0));
    }
    return ticks;
}

class MemoryStore final : public OpenTickStore {
public:
    explicit MemoryStore(std::span<const storage::Tick> ticks) { store_.open(ticks); }
    void close() noexcept override {}
    ReplayCursor make_cursor() override { return ReplayCursor::over(store_); }

private:
    storage::TickStore store_;
};

//! The replay services with a bare chart model and no trading hooks.
struct Rig {
    explicit Rig(TickReplayPorts ports, std::string mode = "Training Mode") {
        auto owned = std::make_unique<bench::PolledReplayTimer>();
        timer = owned.get();
        ReplayPlaybackCoordinatorOptions options;
        options.burst_config = ReplayBurstSchedulerConfig{};
        coordinator = std::make_unique<ReplayPlaybackCoordinator>(std::move(owned), options);
        manager = std::make_unique<ReplayManager>(*coordinator);
        context = std::make_unique<CandleReplayContext>(timeframes, *manager);
        context->chart = &chart;
        context->tick_replay = true;
        TickReplayTradingHooks trading;
        trading.current_mode = [mode] { return mode; };
        shell = std::make_unique<TickReplayShell>(*context, std::move(trading), TickReplayWorkspaceHooks{},
                                                  std::move(ports));
    }

    void setup(const std::string& path, const std::string& timeframe, std::int64_t start_ms) {
        timeframes.set_current_timeframe(timeframe);
        TickReplaySetupConfig config;
        config.tick_path = path;
        config.timeframe = timeframe;
        config.start_datetime = core::from_epoch_us(start_ms * 1000);
        shell->setup_tick_replay(config);
        shell->seed_ovt_tick_chart_model();
    }

    bench::PolledReplayTimer* timer = nullptr;
    std::unique_ptr<ReplayPlaybackCoordinator> coordinator;
    std::unique_ptr<ReplayManager> manager;
    TimeframeManager timeframes;
    std::unique_ptr<CandleReplayContext> context;
    ChartModelCandlePort chart;
    std::unique_ptr<TickReplayShell> shell;
};

void BM_TickReplayAtMaxWithChart(benchmark::State& state) {
    const auto ticks = tick_stepping_bench_make_ticks(2'000'000, 250);
    TickReplayPorts ports;
    ports.open_stack = [&ticks](const std::filesystem::path&, const std::string& timeframe, const std::string&) {
        return make_tick_replay_stack(std::make_unique<MemoryStore>(ticks), timeframe);
    };
    Rig rig(std::move(ports));
    rig.setup("memory.ovttick", "M1", TICK_STEPPING_BENCH_START_MS);
    auto executor = rig.shell->make_unit_executor();
    rig.coordinator->set_executor_provider([&] { return executor.get(); });
    rig.coordinator->set_speed(std::string("MAX"));
    rig.coordinator->start();
    std::int64_t replayed = 0;
    for (auto _ : state) {
        if (!rig.coordinator->is_running()) {
            state.PauseTiming();
            rig.setup("memory.ovttick", "M1", TICK_STEPPING_BENCH_START_MS);
            rig.coordinator->start();
            state.ResumeTiming();
        }
        const std::int64_t before = rig.shell->tick_replay_engine()->ticks_processed();
        rig.timer->armed = false;
        (void)rig.coordinator->process_scheduled_slice();
        replayed += rig.shell->tick_replay_engine()->ticks_processed() - before;
    }
    state.SetItemsProcessed(replayed);
    state.counters["ticks_per_second"] = benchmark::Counter(static_cast<double>(replayed), benchmark::Counter::kIsRate);
    state.SetLabel("M1, nine builders live, chart model, null trading hooks");
}
BENCHMARK(BM_TickReplayAtMaxWithChart)->Unit(benchmark::kMillisecond);

std::filesystem::path d1_container() {
    static const std::filesystem::path path = [] {
        const auto folder = std::filesystem::temp_directory_path() / "tav_tick_stepping_bench";
        std::filesystem::create_directories(folder);
        const auto file = folder / "d1_next_bar.vaza";
        // Ten days at one tick a second.
        const auto ticks = tick_stepping_bench_make_ticks(10 * 86'400, 1000);
        std::vector<RawTickRecord> records;
        records.reserve(ticks.size());
        for (const auto& tick : ticks) {
            records.push_back(RawTickRecord{tick.timestamp().time_since_epoch().count(), tick.bid(), tick.ask(), 1.0});
        }
        storage::OVTBinaryWriter writer(file, core::Json::object(), 4096);
        writer.open();
        writer.write_records(records);
        writer.close();
        return file;
    }();
    return path;
}

void BM_NextBarD1(benchmark::State& state) {
    const bool batch = state.range(0) != 0;
    const auto path = d1_container();
    TickReplayPorts ports;
    ports.open_stack = [](const std::filesystem::path& file, const std::string& timeframe, const std::string&) {
        auto store = std::make_unique<storage::VAZAStreamingTickStore>(file);
        store->open();
        return make_tick_replay_stack(
            std::make_unique<OwnedTickStore<storage::VAZAStreamingTickStore>>(std::move(store)), timeframe);
    };
    Rig rig(std::move(ports), batch ? "Training Mode" : std::string(PROP_FIRM_CHALLENGE_MODE));
    const std::int64_t last_start = TICK_STEPPING_BENCH_START_MS + 8 * DAY_MS;
    std::int64_t committed = 0;
    rig.setup(path.string(), "D1", TICK_STEPPING_BENCH_START_MS);
    for (auto _ : state) {
        const auto time = rig.shell->tick_replay_current_time();
        if (!time || core::epoch_us(*time) / 1000 >= last_start) {
            state.PauseTiming();
            rig.setup(path.string(), "D1", TICK_STEPPING_BENCH_START_MS);
            state.ResumeTiming();
        }
        rig.shell->next_tick_replay_bar();
        committed += rig.shell->state().tick_next_bar_result->ticks_processed;
    }
    state.SetItemsProcessed(committed);
    state.SetLabel(batch ? "raw batch" : "tick by tick");
}
BENCHMARK(BM_NextBarD1)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tav::replay
