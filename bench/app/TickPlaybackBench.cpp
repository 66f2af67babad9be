// Tick playback at MAX as the program runs it: a million ticks of a VAZA
// container in the workspace's tick folder, started through the shell's
// simulation start, stepped by the playback coordinator through the shell's
// own tick executor with the simulation's trading workspace (one open
// position with a stop and a target that the prices never reach) and the
// workspace window's chart on the offscreen platform. Beside it the engine
// alone over the same container (the tick shell with a bare chart model and
// no trading hooks); the program's figure reports its ratio to that one, in
// wall time and in the thread's CPU time (on a shared machine the steadier).
//
// The program's cases: Training Mode with the position alone, and a Prop
// Firm Challenge (daily loss and trailing drawdown limits) with the position
// and a pending buy limit below the prices.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "../support/BenchApplication.hpp"
#include "../support/PolledReplayTimer.hpp"
#include "app/ShellChallenge.hpp"
#include "app/ShellReplayRuntime.hpp"
#include "app/ShellState.hpp"
#include "app/ShellTradingWorkspace.hpp"
#include "core/Json.hpp"
#include "replay/CandleChartPort.hpp"
#include "replay/ReplayManager.hpp"
#include "replay/TickReplayShell.hpp"
#include "setup/ReplayDataLoader.hpp"
#include "storage/DatasetSourceCoordinator.hpp"
#include "storage/OVTBinaryWriter.hpp"
#include "storage/UserDataManager.hpp"
#include "trading/orders/PendingOrder.hpp"
#include "trading/PositionManager.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

constexpr std::int64_t TICKS = 1'000'000;
//! Playback starts again before the stream ends: the figures are those of
//! playing, without the end of the stream and its forced publication, which a
//! faster replay would otherwise meet more often per second.
constexpr std::int64_t RESTART_AT = TICKS - TICKS / 10;
const tav::core::UtcTime TICK_PLAYBACK_BENCH_FIRST{sys_days{year{2024} / 1 / 1}};

//! A tick every 250 ms (almost three days), the bid moving within 97 points.
void write_container(const fs::path& path) {
    std::vector<tav::storage::VAZATickRecord> records;
    records.reserve(TICKS);
    for (std::int64_t i = 0; i < TICKS; ++i) {
        const double bid = 1.1 + static_cast<double>(i % 97) * 1e-5;
        const auto time = TICK_PLAYBACK_BENCH_FIRST + milliseconds{250 * i};
        records.push_back({duration_cast<nanoseconds>(time.time_since_epoch()).count(), bid, bid + 2e-5, 1.0});
    }
    tav::core::Json metadata = tav::core::Json::object();
    metadata["symbol"] = "EURUSD";
    metadata["provider"] = "Dukascopy";
    metadata["timeframe"] = "Tick";
    metadata["data_type"] = "tick";
    metadata["semantic_resolution"] = "Tick";
    metadata["total_tick_count"] = TICKS;
    fs::create_directories(path.parent_path());
    tav::storage::OVTBinaryWriter writer(path, metadata);
    writer.open();
    writer.write_records(records);
    writer.close();
}

//! The one container both benchmarks replay.
struct Library {
    Library() {
        folder = fs::path(dir.path().toStdString());
        layout = tav::storage::ApplicationLayout::from_project_root(folder);
        const tav::storage::UserDataManager workspace(layout, std::nullopt,
                                                      [](const std::string&) -> std::optional<std::string> {
                                                          return std::nullopt;
                                                      });
        container = workspace.get_tick_directory() / "EURUSD_2024-01-01_2024-01-03_ticks.vaza";
        write_container(container);
    }
    QTemporaryDir dir;
    fs::path folder;
    tav::storage::ApplicationLayout layout;
    fs::path container;
};

Library& library() {
    static Library shared;
    return shared;
}

//! Ticks per second of the engine alone, measured first in the same run, in
//! wall time and in the thread's CPU time (which other processes on a shared
//! machine do not add to).
double engine_only_rate = 0.0;
double engine_only_cpu_rate = 0.0;

double thread_cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

//! What the slices replayed and how long they took.
struct Replayed {
    std::int64_t ticks = 0;
    double seconds = 0.0;
    double cpu_seconds = 0.0;
    [[nodiscard]] double rate() const { return seconds > 0.0 ? static_cast<double>(ticks) / seconds : 0.0; }
    [[nodiscard]] double cpu_rate() const {
        return cpu_seconds > 0.0 ? static_cast<double>(ticks) / cpu_seconds : 0.0;
    }
};

//! Runs one scheduled slice and adds its ticks and its time.
template <class Engine>
void timed_slice(tav::replay::ReplayPlaybackCoordinator& coordinator, tav::bench::PolledReplayTimer& timer, Engine engine,
                 Replayed& replayed) {
    const std::int64_t before = engine()->ticks_processed();
    const double cpu_started = thread_cpu_seconds();
    const auto started = steady_clock::now();
    timer.armed = false;
    (void)coordinator.process_scheduled_slice();
    replayed.seconds += duration<double>(steady_clock::now() - started).count();
    replayed.cpu_seconds += thread_cpu_seconds() - cpu_started;
    replayed.ticks += engine()->ticks_processed() - before;
}

void BM_TickPlaybackEngineOnly(benchmark::State& state) {
    using namespace tav::replay;
    Library& data = library();
    auto owned = std::make_unique<tav::bench::PolledReplayTimer>();
    tav::bench::PolledReplayTimer* timer = owned.get();
    ReplayPlaybackCoordinatorOptions options;
    options.burst_config = ReplayBurstSchedulerConfig{};
    ReplayPlaybackCoordinator coordinator(std::move(owned), options);
    ReplayManager manager(coordinator);
    TimeframeManager timeframes;
    CandleReplayContext context(timeframes, manager);
    ChartModelCandlePort chart;
    context.chart = &chart;
    context.tick_replay = true;
    TickReplayShell shell(context);
    const auto setup = [&] {
        timeframes.set_current_timeframe("M1");
        TickReplaySetupConfig config;
        config.tick_path = data.container.string();
        config.timeframe = "M1";
        config.symbol = "EURUSD";
        config.start_datetime = TICK_PLAYBACK_BENCH_FIRST;
        shell.setup_tick_replay(config);
        shell.seed_ovt_tick_chart_model();
    };
    setup();
    auto executor = shell.make_unit_executor();
    coordinator.set_executor_provider([&] { return executor.get(); });
    coordinator.set_speed(std::string("MAX"));
    coordinator.start();
    Replayed replayed;
    for (auto _ : state) {
        if (!coordinator.is_running() || shell.tick_replay_engine()->ticks_processed() >= RESTART_AT) {
            state.PauseTiming();
            (void)coordinator.interrupt();
            setup();
            coordinator.start();
            state.ResumeTiming();
        }
        timed_slice(coordinator, *timer, [&] { return shell.tick_replay_engine(); }, replayed);
    }
    state.SetItemsProcessed(replayed.ticks);
    engine_only_rate = replayed.rate();
    engine_only_cpu_rate = replayed.cpu_rate();
    state.counters["ticks_per_second"] = engine_only_rate;
    state.counters["ticks_per_cpu_second"] = engine_only_cpu_rate;
    state.SetLabel("M1 over VAZA, nine builders live, bare chart model, no trading");
}
BENCHMARK(BM_TickPlaybackEngineOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_TickPlaybackInTheProgram(benchmark::State& state) {
    const bool challenge = state.range(0) != 0;
    tav::bench::application();
    Library& data = library();
    tav::bench::PolledReplayTimer* timer = nullptr;
    tav::app::ShellOptions options;
    options.layout = data.layout;
    options.sources = std::make_shared<tav::storage::DatasetSourceCoordinator>();
    options.environment = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
    options.warning_presenter = [](const QString&, const QString&) {};
    options.message_presenter = [](QWidget*, const QString&, const QString& title, const QString& text) {
        std::fprintf(stderr, "%s: %s\n", title.toUtf8().constData(), text.toUtf8().constData());
    };
    options.playback_timer_factory = [&timer]() -> std::unique_ptr<tav::replay::ReplayTimer> {
        auto owned = std::make_unique<tav::bench::PolledReplayTimer>();
        timer = owned.get();
        return owned;
    };
    tav::app::ShellState shell(std::move(options));
    shell.initialize_user_data_at_startup();
    tav::app::ShellReplayRuntime& runtime = *shell.replay_runtime;
    if (challenge) {
        tav::challenge::ChallengeDefinition definition;
        definition.challenge_name = "Evaluation 100K";
        definition.starting_balance = 100000.0;
        definition.account_size = 100000.0;
        definition.daily_loss_limit = 5000.0;
        definition.maximum_drawdown = 10000.0;
        definition.drawdown_policy = "TRAILING";
        (void)shell.challenge->challenge_manager().create_challenge(definition);
    }

    tav::setup::SimulationConfig config;
    config.symbol = "EURUSD";
    config.timeframe = "M1";
    config.mode = challenge ? "Prop Firm Challenge" : "Training Mode";
    if (challenge) config.initial_balance = tav::core::Decimal::from_double(100000.0);
    config.replay_mode = "Tick Replay";
    config.account_currency = "USD";
    config.start_datetime = TICK_PLAYBACK_BENCH_FIRST;
    config.tick_path = data.container.string();
    const auto start = [&] {
        shell.data_selection.selected_tick_path = data.container.string();
        (void)shell.replay_data_loader().load_tick_replay_market_context(data.container, "EURUSD", TICK_PLAYBACK_BENCH_FIRST, "M1");
        if (!shell.start_simulation(config)) {
            return false;
        }
        // One BUY with a stop and a target that the prices never reach.
        tav::trading_ui::TradingWorkspace& workspace = runtime.trading()->workspace();
        (void)runtime.replay_application_controller().next_tick();
        workspace.sizing_mode_changed(false);
        workspace.draft_fixed_lots_changed(0.10);
        workspace.open_buy_trade();
        workspace.draft_stop_loss_text_changed("1.09000");
        workspace.draft_take_profit_text_changed("1.12000");
        workspace.confirm_draft_trade();
        if (challenge) {
            // Far below the prices: it stays pending throughout.
            (void)workspace.pending_order_manager().add(tav::trading::PendingOrder::create(
                tav::trading::PendingOrderType::BUY_LIMIT, 1.05, 0.10, TICK_PLAYBACK_BENCH_FIRST, 1.04, 1.08));
        }
        QApplication::processEvents();
        runtime.replay_application_controller().set_speed(std::string("MAX"));
        runtime.replay_application_controller().play();
        const bool attached = !challenge || shell.challenge->challenge_engine().active_session() != nullptr;
        return workspace.position_manager().open_position_count() == 1 && attached &&
               workspace.replay_has_pending_orders() == challenge && runtime.replay_playback_coordinator->is_running();
    };
    if (!start()) {
        state.SkipWithError("the tick simulation did not start with its position");
        return;
    }
    Replayed replayed;
    for (auto _ : state) {
        if (!runtime.replay_playback_coordinator->is_running() ||
            runtime.tick_replay->tick_replay_engine()->ticks_processed() >= RESTART_AT) {
            state.PauseTiming();
            runtime.replay_application_controller().pause();
            if (!start()) {
                state.SkipWithError("the tick simulation did not restart");
                return;
            }
            state.ResumeTiming();
        }
        timed_slice(*runtime.replay_playback_coordinator, *timer,
                    [&] { return runtime.tick_replay->tick_replay_engine(); }, replayed);
    }
    state.SetItemsProcessed(replayed.ticks);
    state.counters["ticks_per_second"] = replayed.rate();
    state.counters["ticks_per_cpu_second"] = replayed.cpu_rate();
    if (engine_only_rate > 0.0) {
        state.counters["ratio_to_engine_only"] = replayed.rate() / engine_only_rate;
    }
    if (engine_only_cpu_rate > 0.0) {
        state.counters["cpu_ratio_to_engine_only"] = replayed.cpu_rate() / engine_only_cpu_rate;
    }
    state.SetLabel(challenge ? "M1 over VAZA, challenge, one position and a pending order, offscreen chart widget"
                             : "M1 over VAZA, trading workspace with one position, offscreen chart widget");
}
BENCHMARK(BM_TickPlaybackInTheProgram)
    ->ArgName("challenge")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

}  // namespace
