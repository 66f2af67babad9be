// app/ShellReplayRuntimeTick.cpp
//
// The tick side of the shell's replay runtime: the tick shell over the same
// replay context as the candle replay, its playback executor, the ports it
// reaches the composition root with (preparation supersede, the dataset
// source session, the history provider's identity and leases, zero-delay
// continuations of Next Bar on the event loop) and the hooks it refreshes the
// workspace window and the trading workspace with.
#include <QTimer>
#include <exception>

#include "app/ShellReplayRuntime.hpp"
#include "app/ShellTradingWorkspace.hpp"
#include "app/simulation_conversion.hpp"
#include "core/IsoTime.hpp"
#include "core/Log.hpp"
#include "replay/TickTimeframePreparationCoordinator.hpp"
#include "replay/ui/QtReplayTimer.hpp"
#include "storage/DatasetSourceCoordinator.hpp"
#include "ui/performance/TickUiProfiler.hpp"

namespace tav::app {
namespace {

auto shell_replay_runtime_tick_logger() { return core::get_logger("tavrello.replay.tick"); }

constexpr std::string_view TICK_REPLAY_SETUP_REASON = "tick_replay_setup";

//! The tick set-up of `config`; `symbol` stands for a configuration that names none.
replay::TickReplaySetupConfig tick_setup_config(const setup::SimulationConfig& config, const std::string& symbol) {
    replay::TickReplaySetupConfig setup;
    setup.tick_path = config.tick_path;
    setup.timeframe = config.timeframe.empty() ? std::string("M1") : config.timeframe;
    setup.symbol = config.symbol.empty() ? symbol : config.symbol;
    setup.start_datetime = config_instant_utc(config.start_datetime);
    return setup;
}

}  // namespace

void ShellReplayRuntime::run_guarded_on_loop(std::string_view what, const std::function<void()>& work,
                                             const std::function<void()>& recover) noexcept {
    try {
        work();
    } catch (const std::exception& error) {
        shell_replay_runtime_tick_logger()->error("{} failed: {}", what, error.what());
        try {
            recover();
            show_status(error.what());
        } catch (const std::exception& again) {
            shell_replay_runtime_tick_logger()->error("{} could not be ended: {}", what, again.what());
        }
    } catch (...) {
        shell_replay_runtime_tick_logger()->error("{} failed with an unknown error.", what);
    }
}

void ShellReplayRuntime::build_tick_replay() {
    replay::TickReplayWorkspaceHooks hooks;
    hooks.update_view = [this] { replay_controls->update_view(true, false); };
    hooks.refresh_indicators = [this] { refresh_indicators(); };
    hooks.refresh_account_and_open_rows = [this] {
        if (trading_) trading_->workspace().refresh_account_and_open_rows();
    };
    hooks.refresh_trade_lines = [this] {
        if (trading_) trading_->workspace().refresh_trade_lines();
    };
    hooks.sync_replay_controls = [this] { replay_controls->sync_replay_controls(); };
    hooks.show_status_message = [this](const std::string& text) { show_status(text); };
    tick_replay = std::make_unique<replay::TickReplayShell>(*candle_context, replay::TickReplayTradingHooks{},
                                                            std::move(hooks), tick_replay_ports());
    tick_replay_unit_executor = tick_replay->make_unit_executor();
}

replay::TickReplayPorts ShellReplayRuntime::tick_replay_ports() {
    replay::TickReplayPorts ports;
    // The tick UI profiler is always on: its summary line every two seconds of tick replay.
    tav::ui::TickUiProfiler* profiler = &tav::ui::tick_ui_profiler();
    ports.profile.tick_timer = [profiler](std::int64_t interval_ms, double started_seconds) {
        profiler->record_tick_timer(interval_ms, started_seconds);
    };
    ports.profile.tick_processed = [profiler](std::int64_t ticks, double steps_ms) {
        profiler->count(&tav::ui::TickUiWindow::ticks_processed, ticks);
        profiler->add_ms(&tav::ui::TickUiWindow::tick_processing_ms, steps_ms);
    };
    ports.profile.dataframe_export = [profiler](double ms) {
        profiler->add_ms(&tav::ui::TickUiWindow::dataframe_export_ms, ms);
    };
    ports.profile.view_updated = [profiler](double ms) { profiler->add_ms(&tav::ui::TickUiWindow::update_view_ms, ms); };
    ports.profile.visuals_refreshed = [profiler] { profiler->maybe_log(); };
    ports.trace_historical_context_handoff = [this](std::string_view point, const core::Json& values,
                                                    const std::optional<replay::TickHandoffCandles>& candles) {
        std::optional<tav::ui::HandoffCandles> seen;
        if (candles) {
            seen.emplace();
            seen->count = candles->count;
            seen->first_timestamp = candles->first ? core::format_iso_utc(*candles->first) : std::string("None");
            seen->last_timestamp = candles->last ? core::format_iso_utc(*candles->last) : std::string("None");
        }
        (void)replay_diagnostic_traces.trace_historical_context_handoff(point, values, seen);
    };
    // Earlier preparations and reads belong to the replay being replaced.
    ports.supersede_preparations = [this] {
        if (tick_services_.preparation != nullptr) tick_services_.preparation->supersede();
        if (tick_services_.sources) (void)tick_services_.sources->advance_session(TICK_REPLAY_SETUP_REASON);
    };
    ports.sync_simulation_runtime_references = [this] {
        replay_shell->state().tick_replay_engine = tick_replay->tick_replay_engine();
        if (tick_services_.sync_runtime_references) tick_services_.sync_runtime_references();
    };
    ports.provider_identity_fields = [this](const std::string& symbol) {
        if (tick_services_.provider_identity) return tick_services_.provider_identity(symbol);
        replay::TickPreparationInstrument instrument;
        instrument.symbol = symbol;
        return instrument;
    };
    ports.make_history_provider = [this](const std::filesystem::path& path, core::UtcTime start,
                                         const replay::TickPreparationInstrument& instrument) {
        return std::make_shared<replay::BoundedTickHistoricalContextProvider>(path, start, instrument, 0, std::nullopt,
                                                                              tick_services_.sources);
    };
    // Next Bar yields to the event loop between chunks. A chunk that fails ends
    // the navigation, so the controls never wait for a continuation that will not come.
    ports.schedule_zero_delay = [this](std::function<void()> work) {
        QTimer::singleShot(0, scheduling_context_.get(), [this, work = std::move(work)]() noexcept {
            run_guarded_on_loop("Tick Next Bar", work, [this] { tick_replay->cancel_tick_next_bar(); });
        });
    };
    ports.schedule_after = [this](int delay_ms, std::function<void()> work) {
        QTimer::singleShot(delay_ms, Qt::PreciseTimer, scheduling_context_.get(),
                           [this, work = std::move(work)]() noexcept {
                               run_guarded_on_loop("Tick publication", work, [] {});
                           });
    };
    return ports;
}

void ShellReplayRuntime::set_tick_services(ShellTickReplayServices services) {
    tick_services_ = std::move(services);
    replay::TickTimeframeSwitchParts parts;
    parts.shell = tick_replay.get();
    parts.coordinator = tick_services_.preparation;
    parts.make_poll_timer = [] { return std::make_unique<replay::QtReplayTimer>(); };
    timeframe_switcher->set_tick_parts(std::move(parts));
}

replay::OpenedTickReplay ShellReplayRuntime::open_tick_replay(const setup::SimulationConfig& config,
                                                           const std::string& symbol,
                                                           std::optional<std::int64_t> start_tick_index,
                                                           bool reconstruct_current_candle) {
    return tick_replay->open_tick_replay(tick_setup_config(config, symbol), start_tick_index,
                                         reconstruct_current_candle);
}

void ShellReplayRuntime::position_tick_replay(const setup::SimulationConfig& config,
                                              std::optional<std::int64_t> start_tick_index,
                                              std::optional<int> historical_context_bars,
                                              bool reconstruct_current_candle) {
    const replay::TickReplaySetupConfig setup = tick_setup_config(config, candle_context->symbol);
    enter_tick_replay(setup, [&] {
        tick_replay->setup_tick_replay(setup, start_tick_index, historical_context_bars, reconstruct_current_candle);
    });
}

void ShellReplayRuntime::position_tick_replay(const setup::SimulationConfig& config, replay::OpenedTickReplay opened) {
    const replay::TickReplaySetupConfig setup = tick_setup_config(config, candle_context->symbol);
    enter_tick_replay(setup, [&] { tick_replay->setup_tick_replay(setup, std::move(opened)); });
}

void ShellReplayRuntime::enter_tick_replay(const replay::TickReplaySetupConfig& setup,
                                           const std::function<void()>& set_up) {
    timeframe_manager.set_current_timeframe(setup.timeframe);
    candle_context->tick_replay = true;
    candle_context->active_df.reset();
    try {
        set_up();
    } catch (...) {
        candle_context->tick_replay = false;
        throw;
    }
}

void ShellReplayRuntime::clear_tick_replay() noexcept {
    tick_replay->clear_tick_replay();
    replay_shell->state().tick_replay_engine = nullptr;
    candle_context->tick_replay = false;
}

bool ShellReplayRuntime::tick_replay_running() const {
    return replay_shell->is_tick_replay_mode() && tick_replay->tick_replay_engine() != nullptr;
}

std::shared_ptr<const core::CandleSeries> ShellReplayRuntime::shown_candles() {
    if (tick_replay_running()) {
        return tick_replay->tick_candles_for_chart();
    }
    std::shared_ptr<const replay::CausalProjection> projection = candle_context->active_df;
    if (!projection) {
        return nullptr;
    }
    // The table lives as long as its projection.
    const core::CandleSeries* candles = &projection->candles();
    return std::shared_ptr<const core::CandleSeries>(std::move(projection), candles);
}

void ShellReplayRuntime::bind_tick_trading_hooks() {
    tick_replay->set_trading_hooks(trading_ ? trading_->workspace().tick_replay_hooks() : replay::TickReplayTradingHooks{});
}

}  // namespace tav::app
