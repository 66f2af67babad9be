// Timeframe switches as the user makes them. Candle replay on five years of
// weekday one-minute rows with the cursor near the end: H1 <-> H4 with the
// switch caches warm, and a cold switch to D1 (caches emptied before each).
// Tick replay over a synthetic VAZA container (TAV_BENCH_TICKS_PER_DAY ticks
// per weekday, 20,000 by default, 90 days): M5 <-> H4 with H4's history in the
// provider's cache, and what the GUI thread pays for a cold D1 request that
// goes to the background.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <memory>
#include <thread>

#include "replay/BoundedTickHistoricalContextProvider.hpp"
#include "replay/ReplayManager.hpp"
#include "replay/TickReplayShell.hpp"
#include "replay/TickTimeframePreparationCoordinator.hpp"
#include "replay/TimeframeSwitcher.hpp"
#include "storage/DatasetSourceCoordinator.hpp"
#include "storage/OVTBinaryWriter.hpp"
#include "storage/VAZAStreamingTickStore.hpp"

namespace tav::replay {
namespace {

namespace fs = std::filesystem;

class SwitchIdleTimer final : public ReplayTimer {
public:
    void set_timeout_handler(std::function<void()>) override {}
    void start(int) override { active_ = true; }
    void stop() override { active_ = false; }
    bool is_active() const override { return active_; }

private:
    bool active_ = false;
};

std::shared_ptr<const core::CandleSeries> switch_weekday_minutes(std::size_t rows) {
    auto series = std::make_shared<core::CandleSeries>();
    series->reserve(rows);
    using namespace std::chrono;
    core::UtcTime t{sys_days{year{2020} / January / 6}.time_since_epoch()};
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

//! The replay services with a controller whose change_timeframe runs the switcher.
struct SwitchRig {
    SwitchRig()
        : playback(create_replay_playback_coordinator(std::make_unique<SwitchIdleTimer>())),
          manager(*playback),
          context(timeframes, manager),
          publisher(context),
          step(context, publisher) {
        context.chart = &chart;
        context.publication_gate = &gate;
        context.symbol = "EURUSD";
        context.market = "Forex";
        ReplayApplicationControllerBindings b;
        b.replay_engine = [this] { return tick ? tick->tick_replay_engine() : nullptr; };
        b.navigation_scheduler = [] { return static_cast<ReplayNavigationScheduler*>(nullptr); };
        b.mode = [this] { return mode; };
        b.tick_position = [] { return std::optional<std::int64_t>(); };
        b.engine_available = [] { return true; };
        b.play = [] {};
        b.pause = [] {};
        b.stop = [] {};
        b.restart = [] {};
        b.next_tick = [] { return std::optional<ReplayWorkResult>(); };
        b.next_bar = [] {};
        b.previous_bar = [] {};
        b.home = [] {};
        b.end = [] {};
        b.set_speed = [](const ReplaySpeedValue&) {};
        b.set_mode = [this](const std::string& value) { return mode = value; };
        b.change_timeframe = [this](const std::string& value) { switcher->execute_replay_timeframe_change(value); };
        b.reset = [] {};
        controller = std::make_unique<ReplayApplicationController>(manager, std::move(b));
        ReplayControlSources sources;
        sources.replay_mode = [this] { return mode; };
        sources.tick_replay_engine = [this] { return tick ? tick->tick_replay_engine() : nullptr; };
        sources.tick_active_rows = [this] {
            return tick && tick->state().active_df ? tick->state().active_df->size() : std::size_t{0};
        };
        controls = std::make_unique<ReplayControlState>(*controller, step, std::move(sources));
        switcher = std::make_unique<TimeframeSwitcher>(*controls, step, *controller);
    }

    std::unique_ptr<ReplayPlaybackCoordinator> playback;
    ReplayManager manager;
    TimeframeManager timeframes;
    CandleReplayContext context;
    CandleProjectionPublisher publisher;
    CandleReplayStep step;
    ChartModelCandlePort chart;
    TimeframePublicationGate gate;
    std::string mode{CANDLE_REPLAY_MODE};
    std::unique_ptr<TickReplayShell> tick;
    std::unique_ptr<ReplayApplicationController> controller;
    std::unique_ptr<ReplayControlState> controls;
    std::unique_ptr<TimeframeSwitcher> switcher;
};

constexpr std::size_t FIVE_YEARS_OF_MINUTES = 5 * 261 * 1440;

void start_candle_replay(SwitchRig& rig) {
    rig.context.source = switch_weekday_minutes(FIVE_YEARS_OF_MINUTES);
    rig.timeframes.set_current_timeframe("H1");
    rig.step.rebuild_projection_for_source_cursor(FIVE_YEARS_OF_MINUTES - 1000, CandlePublicationMode::REPLACE, true);
}

void BM_CandleSwitchWarm(benchmark::State& state) {
    SwitchRig rig;
    start_candle_replay(rig);
    rig.switcher->change_workspace_timeframe("H4");
    rig.switcher->change_workspace_timeframe("H1");
    bool h4 = true;
    for (auto _ : state) {
        rig.switcher->change_workspace_timeframe(h4 ? "H4" : "H1");
        h4 = !h4;
    }
    state.counters["chart_candles"] = static_cast<double>(rig.chart.candle_count());
    state.counters["cache_hits"] = static_cast<double>(rig.publisher.cache_hits());
}
BENCHMARK(BM_CandleSwitchWarm)->Unit(benchmark::kMillisecond);

void BM_CandleSwitchColdToD1(benchmark::State& state) {
    SwitchRig rig;
    start_candle_replay(rig);
    for (auto _ : state) {
        state.PauseTiming();
        rig.timeframes.begin_simulation();
        rig.publisher.clear_chart_candle_cache();
        rig.timeframes.set_current_timeframe("H1");
        rig.step.rebuild_projection_for_source_cursor(FIVE_YEARS_OF_MINUTES - 1000, CandlePublicationMode::REPLACE);
        state.ResumeTiming();
        rig.switcher->change_workspace_timeframe("D1");
    }
    state.counters["chart_candles"] = static_cast<double>(rig.chart.candle_count());
}
BENCHMARK(BM_CandleSwitchColdToD1)->Unit(benchmark::kMillisecond);

constexpr std::int64_t TIMEFRAME_SWITCH_JAN_1_2024_NS = 1'704'067'200'000'000'000LL;  // a Monday
constexpr std::int64_t TIMEFRAME_SWITCH_DAY_NS = 86'400'000'000'000LL;
constexpr int TICK_DAYS = 90;

std::int64_t timeframe_switch_ticks_per_day() {
    const char* text = std::getenv("TAV_BENCH_TICKS_PER_DAY");
    return text != nullptr ? std::max<std::int64_t>(1, std::atoll(text)) : 20'000;
}

const fs::path& tick_container() {
    static const fs::path path = [] {
        const fs::path folder = fs::temp_directory_path() / fmt::format("tav-tfswitch-bench-{}", timeframe_switch_ticks_per_day());
        fs::create_directories(folder);
        fs::path file = folder / "EURUSD_ticks.vaza";
        if (!fs::exists(file)) {
            core::Json metadata = core::Json::object();
            metadata["symbol"] = "EURUSD";
            metadata["provider"] = "Dukascopy";
            metadata["semantic_resolution"] = "Tick";
            storage::OVTBinaryWriter writer(folder / "EURUSD_ticks.vaza.part", metadata);
            writer.open();
            std::vector<storage::VAZATickRecord> day;
            const std::int64_t per_day = timeframe_switch_ticks_per_day();
            const std::int64_t step = TIMEFRAME_SWITCH_DAY_NS / per_day;
            double price = 1.1;
            std::uint64_t state = 1;
            for (int d = 0; d < TICK_DAYS; ++d) {
                if (d % 7 >= 5) {
                    continue;
                }
                day.clear();
                for (std::int64_t i = 0; i < per_day; ++i) {
                    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
                    price += 1e-5 * static_cast<double>(static_cast<std::int64_t>(state >> 60) - 8);
                    day.push_back({TIMEFRAME_SWITCH_JAN_1_2024_NS + d * TIMEFRAME_SWITCH_DAY_NS + i * step, price, price + 1.5e-4, 1.0});
                }
                writer.write_records(day);
            }
            writer.close();
            fs::rename(folder / "EURUSD_ticks.vaza.part", file);
        }
        return file;
    }();
    return path;
}

struct TickRig : SwitchRig {
    TickRig() {
        context.tick_replay = true;
        TickReplayPorts ports;
        ports.open_stack = [](const fs::path& file, const std::string& timeframe, const std::string&) {
            auto store = std::make_unique<storage::VAZAStreamingTickStore>(file);
            store->open();
            return make_tick_replay_stack(
                std::make_unique<OwnedTickStore<storage::VAZAStreamingTickStore>>(std::move(store)), timeframe);
        };
        ports.sync_simulation_runtime_references = [] {};
        ports.make_history_provider = [this](const fs::path& file, core::UtcTime start,
                                             const TickPreparationInstrument& instrument) {
            return std::make_shared<BoundedTickHistoricalContextProvider>(file, start, instrument, 0, std::nullopt,
                                                                          sources);
        };
        ports.schedule_zero_delay = [](std::function<void()> work) { work(); };
        tick = std::make_unique<TickReplayShell>(context, TickReplayTradingHooks{}, TickReplayWorkspaceHooks{},
                                                 std::move(ports));
        timeframes.set_current_timeframe("M5");
        TickReplaySetupConfig config;
        config.tick_path = tick_container().string();
        config.timeframe = "M5";
        config.symbol = "EURUSD";
        config.start_datetime = core::UtcTime{std::chrono::microseconds{(TIMEFRAME_SWITCH_JAN_1_2024_NS + 80 * TIMEFRAME_SWITCH_DAY_NS) / 1000}};
        tick->setup_tick_replay(config, std::nullopt, std::nullopt, false);
        mode = std::string(TICK_REPLAY_MODE);
        TickTimeframeSwitchParts parts;
        parts.shell = tick.get();
        parts.coordinator = &coordinator;
        parts.make_poll_timer = [] { return std::make_unique<SwitchIdleTimer>(); };
        switcher->set_tick_parts(std::move(parts));
    }
    ~TickRig() { coordinator.shutdown(); }

    void poll_until_idle() {
        while (coordinator.has_outstanding_work()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            switcher->publish_completed_tick_preparations();
        }
    }

    std::shared_ptr<storage::DatasetSourceCoordinator> sources = std::make_shared<storage::DatasetSourceCoordinator>();
    TickTimeframePreparationCoordinator coordinator{sources};
};

void BM_TickSwitchProviderWarm(benchmark::State& state) {
    TickRig rig;
    rig.switcher->change_workspace_timeframe("H4");
    rig.poll_until_idle();
    bool h4 = false;
    for (auto _ : state) {
        rig.switcher->change_workspace_timeframe(h4 ? "H4" : "M5");
        h4 = !h4;
    }
    state.counters["chart_candles"] = static_cast<double>(rig.chart.candle_count());
}
BENCHMARK(BM_TickSwitchProviderWarm)->Unit(benchmark::kMillisecond);

void BM_ColdTickRequestGuiStall(benchmark::State& state) {
    TickRig rig;
    for (auto _ : state) {
        rig.switcher->change_workspace_timeframe("D1");
        state.PauseTiming();
        rig.coordinator.supersede();
        rig.poll_until_idle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ColdTickRequestGuiStall)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace tav::replay
