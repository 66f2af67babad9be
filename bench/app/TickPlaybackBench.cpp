// Tick playback at MAX as the program runs it: a million ticks of a VAZA
// container in the workspace's tick folder, started through the shell's
// simulation start, stepped by the playback coordinator through the shell's
// own tick executor with the simulation's trading workspace (one open
// position with a stop and a target that the prices never reach) and the
// workspace window's chart on the offscreen platform. Beside it the engine
// alone over the same container (the tick shell with a bare chart model and
// no trading hooks), played in the same process slice by slice in turn with
// the program; the program's figure reports its ratio to that one, in wall
// time and in the thread's CPU time (on a shared machine the steadier).
//
// The program's cases: Training Mode with the position alone, and a Prop
// Firm Challenge (daily loss and trailing drawdown limits) with the position
// and a pending buy limit below the prices; then Training Mode with 1, 10,
// 100 and 1,000 positions with stops and targets, and pending orders.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../support/BenchApplication.hpp"
#include "../support/PolledReplayTimer.hpp"
#include "../support/PolledShellOptions.hpp"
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

//! The thread's CPU time, which other processes on a shared machine do not add to.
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

//! The engine alone: the tick shell with a bare chart model and no trading hooks.
class EngineAlone {
public:
    EngineAlone()
        : coordinator_(make_timer(), coordinator_options()),
          manager_(coordinator_),
          context_(timeframes_, manager_),
          shell_(with_chart(context_, chart_)) {
        setup();
        executor_ = shell_.make_unit_executor();
        coordinator_.set_executor_provider([this] { return executor_.get(); });
        coordinator_.set_speed(std::string("MAX"));
        coordinator_.start();
    }

    //! Whether the next slice needs playback started again (untimed).
    [[nodiscard]] bool restart_due() {
        return !coordinator_.is_running() || shell_.tick_replay_engine()->ticks_processed() >= RESTART_AT;
    }
    void restart() {
        (void)coordinator_.interrupt();
        setup();
        coordinator_.start();
    }
    void slice(Replayed& replayed) {
        timed_slice(coordinator_, *timer_, [this] { return shell_.tick_replay_engine(); }, replayed);
    }

private:
    static tav::replay::CandleReplayContext& with_chart(tav::replay::CandleReplayContext& context,
                                                       tav::replay::CandleChartPort& chart) {
        context.chart = &chart;
        context.tick_replay = true;
        return context;
    }
    static tav::replay::ReplayPlaybackCoordinatorOptions coordinator_options() {
        tav::replay::ReplayPlaybackCoordinatorOptions options;
        options.burst_config = tav::replay::ReplayBurstSchedulerConfig{};
        return options;
    }
    std::unique_ptr<tav::bench::PolledReplayTimer> make_timer() {
        auto owned = std::make_unique<tav::bench::PolledReplayTimer>();
        timer_ = owned.get();
        return owned;
    }
    void setup() {
        timeframes_.set_current_timeframe("M1");
        tav::replay::TickReplaySetupConfig config;
        config.tick_path = library().container.string();
        config.timeframe = "M1";
        config.symbol = "EURUSD";
        config.start_datetime = TICK_PLAYBACK_BENCH_FIRST;
        shell_.setup_tick_replay(config);
        shell_.seed_ovt_tick_chart_model();
    }

    tav::bench::PolledReplayTimer* timer_ = nullptr;
    tav::replay::ReplayPlaybackCoordinator coordinator_;
    tav::replay::ReplayManager manager_;
    tav::replay::TimeframeManager timeframes_;
    tav::replay::ChartModelCandlePort chart_;
    tav::replay::CandleReplayContext context_;
    tav::replay::TickReplayShell shell_;
    std::unique_ptr<tav::replay::ReplayUnitExecutor> executor_;
};

//! What the program's simulation holds while it plays.
struct ProgramBook {
    bool challenge = false;
    //! Open positions, buys and sells in turn, each with a stop and a target
    //! that the prices never reach.
    int positions = 1;
    //! Buy limits far below the prices: they stay pending throughout.
    int pending_orders = 0;
    //! Whether the positions are opened through the trade engine adapter, as
    //! a restored session or a filled order adds them, instead of the order
    //! draft one by one (which refreshes the whole window at every order).
    bool through_adapter = false;
};

//! The program: the shell's simulation start, its tick executor, the trading
//! workspace and the workspace window's chart.
class Program {
public:
    explicit Program(const ProgramBook& book) : book_(book), shell_(options()) {
        shell_.initialize_user_data_at_startup();
        runtime_ = shell_.replay_runtime.get();
        if (book_.challenge) {
            tav::challenge::ChallengeDefinition definition;
            definition.challenge_name = "Evaluation 100K";
            definition.starting_balance = 100000.0;
            definition.account_size = 100000.0;
            definition.daily_loss_limit = 5000.0;
            definition.maximum_drawdown = 10000.0;
            definition.drawdown_policy = "TRAILING";
            (void)shell_.challenge->challenge_manager().create_challenge(definition);
        }
    }

    //! Starts the simulation with its book and plays at MAX; false when any of it failed.
    [[nodiscard]] bool start() {
        const Library& data = library();
        tav::setup::SimulationConfig config;
        config.symbol = "EURUSD";
        config.timeframe = "M1";
        config.mode = book_.challenge ? "Prop Firm Challenge" : "Training Mode";
        if (book_.challenge) config.initial_balance = tav::core::Decimal::from_double(100000.0);
        // Room for the margin of a thousand positions.
        if (book_.through_adapter) config.initial_balance = tav::core::Decimal::from_double(1000000.0);
        config.replay_mode = "Tick Replay";
        config.account_currency = "USD";
        config.start_datetime = TICK_PLAYBACK_BENCH_FIRST;
        config.tick_path = data.container.string();
        shell_.data_selection.selected_tick_path = data.container.string();
        (void)shell_.replay_data_loader().load_tick_replay_market_context(data.container, "EURUSD",
                                                                         TICK_PLAYBACK_BENCH_FIRST, "M1");
        if (!shell_.start_simulation(config)) {
            return false;
        }
        tav::trading_ui::TradingWorkspace& workspace = runtime_->trading()->workspace();
        (void)runtime_->replay_application_controller().next_tick();
        workspace.sizing_mode_changed(false);
        const double lots = book_.through_adapter ? 0.01 : 0.10;
        for (int i = 0; i < book_.positions; ++i) {
            // Levels a point apart, out of the prices' reach (1.10000 to 1.10099).
            const bool buy = i % 2 == 0;
            const double step = static_cast<double>(i % 400) * 1e-5;
            const double below = 1.09000 - step;
            const double above = 1.12000 + step;
            if (book_.through_adapter) {
                tav::trading::MarketTradeOptions order;
                order.lot_size = lots;
                order.stop_loss = buy ? below : above;
                order.take_profit = buy ? above : below;
                (void)workspace.current_trade_adapter().open_market_trade(buy ? "BUY" : "SELL", order);
                continue;
            }
            workspace.draft_fixed_lots_changed(lots);
            buy ? workspace.open_buy_trade() : workspace.open_sell_trade();
            workspace.draft_stop_loss_text_changed(price_text(buy ? below : above));
            workspace.draft_take_profit_text_changed(price_text(buy ? above : below));
            workspace.confirm_draft_trade();
        }
        for (int i = 0; i < book_.pending_orders; ++i) {
            const double entry = 1.05 - static_cast<double>(i % 400) * 1e-5;
            (void)workspace.pending_order_manager().add(tav::trading::PendingOrder::create(
                tav::trading::PendingOrderType::BUY_LIMIT, entry, lots, TICK_PLAYBACK_BENCH_FIRST, entry - 0.01,
                entry + 0.03));
        }
        if (book_.through_adapter) workspace.refresh_trade_engine(true);
        QApplication::processEvents();
        runtime_->replay_application_controller().set_speed(std::string("MAX"));
        runtime_->replay_application_controller().play();
        const bool attached = !book_.challenge || shell_.challenge->challenge_engine().active_session() != nullptr;
        return workspace.position_manager().open_position_count() == static_cast<std::size_t>(book_.positions) &&
               attached && workspace.replay_has_pending_orders() == (book_.pending_orders > 0) &&
               runtime_->replay_playback_coordinator->is_running();
    }

    [[nodiscard]] bool restart_due() const {
        return !runtime_->replay_playback_coordinator->is_running() ||
               runtime_->tick_replay->tick_replay_engine()->ticks_processed() >= RESTART_AT;
    }
    [[nodiscard]] bool restart() {
        runtime_->replay_application_controller().pause();
        return start();
    }
    void slice(Replayed& replayed) {
        timed_slice(*runtime_->replay_playback_coordinator, *timer_,
                    [this] { return runtime_->tick_replay->tick_replay_engine(); }, replayed);
    }

private:
    static std::string price_text(double price) {
        char text[32];
        std::snprintf(text, sizeof text, "%.5f", price);
        return text;
    }
    tav::app::ShellOptions options() {
        tav::bench::application();
        return tav::bench::polled_shell_options(library().layout, timer_);
    }

    ProgramBook book_;
    tav::bench::PolledReplayTimer* timer_ = nullptr;
    tav::app::ShellState shell_;
    tav::app::ShellReplayRuntime* runtime_ = nullptr;
};

void BM_TickPlaybackEngineOnly(benchmark::State& state) {
    (void)library();
    EngineAlone engine;
    Replayed replayed;
    for (auto _ : state) {
        if (engine.restart_due()) {
            state.PauseTiming();
            engine.restart();
            state.ResumeTiming();
        }
        engine.slice(replayed);
    }
    state.SetItemsProcessed(replayed.ticks);
    state.counters["ticks_per_second"] = replayed.rate();
    state.counters["ticks_per_cpu_second"] = replayed.cpu_rate();
    state.SetLabel("M1 over VAZA, nine builders live, bare chart model, no trading");
}
BENCHMARK(BM_TickPlaybackEngineOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);

//! Plays the program and the engine alone slice by slice in turn, so that
//! both meet the core at the same speed: a host core's clock that changes
//! between runs, or within one, moves both figures and leaves their ratio.
//! Returns the ratio of the program's rate to the engine's, in wall time and
//! in thread CPU time, or nothing when the program did not start.
std::optional<std::pair<double, double>> play_beside_engine(benchmark::State& state, const ProgramBook& book) {
    (void)library();
    Program program(book);
    if (!program.start()) {
        state.SkipWithError("the tick simulation did not start with its book");
        return std::nullopt;
    }
    EngineAlone engine;
    Replayed in_program;
    Replayed alone;
    for (auto _ : state) {
        if (program.restart_due() || engine.restart_due()) {
            state.PauseTiming();
            if (program.restart_due() && !program.restart()) {
                state.SkipWithError("the tick simulation did not restart");
                return std::nullopt;
            }
            if (engine.restart_due()) engine.restart();
            state.ResumeTiming();
        }
        program.slice(in_program);
        engine.slice(alone);
    }
    state.SetItemsProcessed(in_program.ticks);
    state.counters["ticks_per_second"] = in_program.rate();
    state.counters["ticks_per_cpu_second"] = in_program.cpu_rate();
    state.counters["engine_only_ticks_per_second"] = alone.rate();
    const double ratio = alone.rate() > 0.0 ? in_program.rate() / alone.rate() : 0.0;
    const double cpu_ratio = alone.cpu_rate() > 0.0 ? in_program.cpu_rate() / alone.cpu_rate() : 0.0;
    state.counters["ratio_to_engine_only"] = ratio;
    state.counters["cpu_ratio_to_engine_only"] = cpu_ratio;
    return std::pair(ratio, cpu_ratio);
}

void BM_TickPlaybackInTheProgram(benchmark::State& state) {
    const bool challenge = state.range(0) != 0;
    ProgramBook book;
    book.challenge = challenge;
    book.pending_orders = challenge ? 1 : 0;
    (void)play_beside_engine(state, book);
    state.SetLabel(challenge ? "M1 over VAZA, challenge, one position and a pending order, offscreen chart widget"
                             : "M1 over VAZA, trading workspace with one position, offscreen chart widget");
}
BENCHMARK(BM_TickPlaybackInTheProgram)
    ->ArgName("challenge")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

//! The one-position case's ratios of this run, which the larger books report against.
std::optional<std::pair<double, double>> one_position_ratios;

//! A book of many positions, each with a stop and a target, and a pending
//! order for every ten: a tick that reaches none of their levels should cost
//! what it costs with one position. Reports the rate against the engine
//! alone, and that ratio against the one-position case's (run first).
void BM_TickPlaybackWithPositions(benchmark::State& state) {
    ProgramBook book;
    book.positions = static_cast<int>(state.range(0));
    book.pending_orders = std::max(1, book.positions / 10);
    book.through_adapter = true;
    const auto ratios = play_beside_engine(state, book);
    if (!ratios) return;
    if (book.positions == 1) one_position_ratios = ratios;
    if (one_position_ratios && one_position_ratios->first > 0.0 && one_position_ratios->second > 0.0) {
        state.counters["ratio_to_one_position"] = ratios->first / one_position_ratios->first;
        state.counters["cpu_ratio_to_one_position"] = ratios->second / one_position_ratios->second;
    }
    state.SetLabel("M1 over VAZA, training, positions with stops and targets, a pending order per ten");
}
BENCHMARK(BM_TickPlaybackWithPositions)
    ->ArgName("positions")
    ->Arg(1)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

}  // namespace
