// Candle playback at MAX as the program runs it, with and without a Prop
// Firm Challenge attached: 200,000 one-minute candles started through the
// shell's simulation start, stepped by the playback coordinator with the
// workspace window on the offscreen platform. Attached, every unit values
// the account and hands the floating result to the publication gate, which
// mostly refuses it, and rarely to the engine and the feed. Aim: at most 5 %
// fewer units per second than the same playback in Training Mode.
//
// Cases: flat (no position; Training Mode then skips the valuation) and
// with one open position (both value every unit). The last case bypasses the
// gate's judgement: every unit's valuation reaches the engine, as it did
// before the gate held back those that cannot change a verdict.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <chrono>
#include <map>
#include <memory>

#include "../support/BenchApplication.hpp"
#include "../support/PolledReplayTimer.hpp"
#include "../support/PolledShellOptions.hpp"
#include "app/ShellChallenge.hpp"
#include "app/ShellReplayRuntime.hpp"
#include "app/ShellState.hpp"
#include "app/ShellTradingWorkspace.hpp"
#include "core/CandleSeries.hpp"
#include "storage/DataManager.hpp"
#include "storage/DatasetSourceCoordinator.hpp"
#include "trading/AccountManager.hpp"
#include "trading/PositionManager.hpp"

namespace {

using namespace std::chrono;

constexpr int ROWS = 200'000;
const tav::core::UtcTime FIRST{sys_days{year{2024} / 1 / 1}};

//! Units per second in Training Mode, by whether a position is open.
std::map<bool, double> detached_rate;

void BM_CandlePlaybackChallenge(benchmark::State& state) {
    const bool attached = state.range(0) != 0;
    const bool with_position = state.range(1) != 0;
    const bool every_unit = state.range(2) != 0;
    tav::bench::application();
    QTemporaryDir dir;
    tav::bench::PolledReplayTimer* timer = nullptr;
    tav::app::ShellState shell(
        tav::bench::polled_shell_options(tav::storage::ApplicationLayout::from_project_root(dir.path().toStdString()), timer));
    shell.initialize_user_data_at_startup();
    tav::app::ShellReplayRuntime& runtime = *shell.replay_runtime;
    tav::core::CandleSeries series;
    series.reserve(ROWS);
    for (int i = 0; i < ROWS; ++i) {
        const double open = 1.10 + 0.00001 * (i % 97);
        series.append(FIRST + minutes{i}, open, open + 0.0002, open - 0.0002, open + 0.00001, 5.0);
    }
    shell.data_manager->set_dataframe(series, "EURUSD");
    tav::challenge::ChallengeDefinition definition;
    definition.challenge_name = "Evaluation 100K";
    definition.starting_balance = 100000.0;
    (void)shell.challenge->challenge_manager().create_challenge(definition);

    tav::setup::SimulationConfig config;
    config.symbol = "EURUSD";
    config.timeframe = "M1";
    config.mode = attached ? "Prop Firm Challenge" : "Training Mode";
    config.account_currency = "USD";
    config.initial_balance = tav::core::Decimal::from_double(100000.0);
    config.start_datetime = FIRST + minutes{60};
    const auto start = [&] {
        if (!shell.start_simulation(config)) return false;
        tav::trading_ui::TradingWorkspace& workspace = runtime.trading()->workspace();
        if (every_unit) {
            // Beside the workspace's hook, which the gate still answers.
            (void)workspace.current_trade_adapter().add_listener(tav::trading::make_lifecycle_listener(
                [&shell](const tav::trading::TradeLifecycleEvent& event) {
                    if (!event.is(tav::trading::LifecycleEventType::FLOATING_PNL)) return;
                    tav::app::ShellChallenge& challenge = *shell.challenge;
                    const tav::challenge::ChallengeSession* session = challenge.challenge_engine().active_session();
                    const tav::trading::AccountManager& account =
                        shell.replay_runtime->trading()->workspace().account_manager();
                    if (session == nullptr) return;
                    (void)challenge.publish_challenge_event(tav::challenge::EquityChangedEvent{
                        .timestamp = challenge.challenge_replay_event_timestamp(&event),
                        .session_id = session->session_id,
                        .equity = account.equity(),
                        .floating_profit = account.floating_pnl()});
                }));
        }
        if (with_position) {
            // One BUY with a stop and a target that the prices never reach.
            workspace.sizing_mode_changed(false);
            workspace.draft_fixed_lots_changed(0.10);
            workspace.open_buy_trade();
            workspace.draft_stop_loss_text_changed("1.05000");
            workspace.draft_take_profit_text_changed("1.15000");
            workspace.confirm_draft_trade();
        }
        QApplication::processEvents();
        runtime.replay_application_controller().set_speed(std::string("MAX"));
        runtime.replay_application_controller().play();
        return workspace.position_manager().open_position_count() == (with_position ? 1u : 0u) &&
               runtime.replay_playback_coordinator->is_running();
    };
    if (!start()) {
        state.SkipWithError("the candle simulation did not start as asked");
        return;
    }
    std::int64_t units = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        if (!runtime.replay_playback_coordinator->is_running()) {
            state.PauseTiming();
            if (!start()) {
                state.SkipWithError("the candle simulation did not restart");
                return;
            }
            state.ResumeTiming();
        }
        const auto began = steady_clock::now();
        timer->armed = false;
        units += runtime.replay_playback_coordinator->process_scheduled_slice().units_executed;
        seconds += duration<double>(steady_clock::now() - began).count();
    }
    state.SetItemsProcessed(units);
    const double rate = seconds > 0.0 ? static_cast<double>(units) / seconds : 0.0;
    state.counters["units_per_second"] = rate;
    if (attached) {
        const auto& metrics = shell.challenge->challenge_publication_gate().metrics();
        state.counters["gate_received"] = static_cast<double>(metrics.floating_pnl_events_received);
        state.counters["gate_suppressed"] = static_cast<double>(metrics.challenge_events_suppressed);
        if (detached_rate[with_position] > 0.0 && rate > 0.0) {
            // Fewer units per second, and the time a unit costs more, than in Training Mode.
            state.counters["overhead_percent"] = (1.0 - rate / detached_rate[with_position]) * 100.0;
            state.counters["unit_cost_percent"] = (detached_rate[with_position] / rate - 1.0) * 100.0;
            state.counters["overhead_ns_per_unit"] = 1e9 / rate - 1e9 / detached_rate[with_position];
        }
    } else {
        detached_rate[with_position] = rate;
    }
    state.SetLabel(std::string(attached ? "Prop Firm Challenge" : "Training Mode") +
                   (with_position ? ", one open position" : ", flat") +
                   (every_unit ? ", every unit to the engine" : ""));
}
// Training Mode first: the attached runs report their overhead against it.
BENCHMARK(BM_CandlePlaybackChallenge)
    ->Args({0, 0, 0})
    ->Args({0, 1, 0})
    ->Args({1, 0, 0})
    ->Args({1, 1, 0})
    ->Args({1, 1, 1})
    ->ArgNames({"attached", "position", "every_unit"})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

}  // namespace
