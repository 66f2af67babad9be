// replay/TickReplayShell.cpp
#include "replay/TickReplayShell.hpp"

#include <algorithm>
#include <cctype>
#include <utility>

#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "core/Log.hpp"
#include "replay/TickReplayHistory.hpp"
#include "replay/tick_replay_shell_support.hpp"
#include "storage/TickStoreErrors.hpp"
namespace tav::replay {

using tick_shell::position_index;
using tick_shell::tick_handoff_candles;
using tick_shell::tick_logger;
using tick_shell::tick_time;

namespace {

std::string lower_extension(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

}  // namespace

TickReplayShell::TickReplayShell(CandleReplayContext& context, TickReplayTradingHooks trading,
                                 TickReplayWorkspaceHooks workspace, TickReplayPorts ports, ReplayClock* clock)
    : context_(&context),
      trading_(std::move(trading)),
      workspace_(std::move(workspace)),
      ports_(std::move(ports)),
      clock_(clock != nullptr ? clock : &steady_replay_clock()) {}

const std::string& TickReplayShell::current_timeframe() const { return context_->timeframe_manager->current_timeframe(); }

void TickReplayShell::sync_controls() const {
    if (workspace_.sync_replay_controls) {
        workspace_.sync_replay_controls();
    }
}

void TickReplayShell::show_status(const std::string& text) const {
    if (workspace_.show_status_message) {
        workspace_.show_status_message(text);
    }
}

// --- set-up ---------------------------------------------------------------------

void TickReplayShell::setup_tick_replay(const TickReplaySetupConfig& config, std::optional<std::int64_t> start_tick_index,
                                        std::optional<int> historical_context_bars, bool reconstruct_current_candle) {
    if (config.tick_path.empty()) {
        throw core::ValueError(std::string(TICK_REPLAY_REQUIRES_TICK_FILE_MESSAGE));
    }
    if (ports_.supersede_preparations) {
        ports_.supersede_preparations();
    }
    OpenedTickReplay opened;
    try {
        opened = open_tick_replay(config, start_tick_index, reconstruct_current_candle);
    } catch (...) {
        clear_tick_replay();
        if (ports_.sync_simulation_runtime_references) {
            ports_.sync_simulation_runtime_references();
        }
        throw;
    }
    install_tick_replay(config, std::move(opened), historical_context_bars);
}

void TickReplayShell::setup_tick_replay(const TickReplaySetupConfig& config, OpenedTickReplay opened,
                                        std::optional<int> historical_context_bars) {
    if (ports_.supersede_preparations) {
        ports_.supersede_preparations();
    }
    install_tick_replay(config, std::move(opened), historical_context_bars);
}

OpenedTickReplay TickReplayShell::open_tick_replay(const TickReplaySetupConfig& config,
                                                   std::optional<std::int64_t> start_tick_index,
                                                   bool reconstruct_current_candle) {
    if (config.tick_path.empty()) {
        throw core::ValueError(std::string(TICK_REPLAY_REQUIRES_TICK_FILE_MESSAGE));
    }
    const std::filesystem::path path(config.tick_path);
    OpenedTickReplay opened;
    if (ports_.open_stack) {
        opened.stack = ports_.open_stack(path, config.timeframe, config.symbol);
    } else {
        opened.stack = open_tick_replay_stack(path, config.timeframe, config.symbol,
                                              [this](std::string_view message) { show_status(std::string(message)); });
    }
    if (!opened.stack.is_open() || opened.stack.cursor() == nullptr) {
        throw core::RuntimeError("The tick replay stack was not opened");
    }
    ReplayCursor& cursor = *opened.stack.cursor();
    const std::int64_t total = opened.stack.engine->statistics().total_ticks;
    if (total == 0) {
        throw core::ValueError(std::string(TICK_REPLAY_NO_TICKS_MESSAGE));
    }

    std::int64_t start_index = 0;
    if (start_tick_index) {
        start_index = *start_tick_index;
    } else {
        cursor.seek_timestamp(core::to_utc_time_ns(config.start_datetime));
        const auto index = position_index(cursor);
        if (!index) {
            throw storage::InvalidSeek("No tick exists at or after timestamp: " +
                                       core::format_iso_utc(config.start_datetime, core::IsoPrecision::MICROSECONDS));
        }
        start_index = *index;
    }
    opened.start_index = std::clamp<std::int64_t>(start_index, 0, total - 1);
    opened.start_time = tick_time(cursor.seek_tick(opened.start_index));

    opened.reconstruction_start = opened.start_index;
    if (reconstruct_current_candle) {
        cursor.seek_timestamp(core::to_utc_time_ns(timeframe_bucket_start(opened.start_time, config.timeframe)));
        opened.reconstruction_start = std::min(cursor.current_index(), opened.start_index);
    }
    if (opened.reconstruction_start <= 0) {
        cursor.reset();
    } else {
        cursor.seek_tick(opened.reconstruction_start - 1);
    }
    return opened;
}

void TickReplayShell::install_tick_replay(const TickReplaySetupConfig& config, OpenedTickReplay opened,
                                          std::optional<int> historical_context_bars) {
    const std::filesystem::path path(config.tick_path);
    // Everything is built in locals; only a complete replay is committed.
    TickReplayStack stack = std::move(opened.stack);
    auto provider = state_.tick_historical_context_provider;
    TickHistoryTrace trace = state_.tick_historical_context_trace;
    try {
        TickReplayEngine& engine = *stack.engine;
        if (lower_extension(path) == ".vaza") {
            TickPreparationInstrument instrument;
            if (ports_.provider_identity_fields) {
                instrument = ports_.provider_identity_fields(config.symbol);
            } else {
                instrument.symbol = config.symbol;
            }
            provider = ports_.make_history_provider
                           ? ports_.make_history_provider(path, opened.start_time, instrument)
                           : std::make_shared<BoundedTickHistoricalContextProvider>(path, opened.start_time, instrument);
            trace.clear();
        }

        // Seed the selected timeframe's history, then step into the start tick.
        const std::string& timeframe = engine.timeframe();
        core::CandleSeries history;
        if (provider) {
            history = provider_history(*provider, timeframe, historical_context_bars, trace);
        } else {
            history = tick_context_candles(timeframe, opened.start_time, historical_context_bars);
        }
        tick_logger()->info("Tick historical context hand-off workspace_input timeframe={} rows={} start={}",
                            timeframe, history.size(), core::format_iso_utc(opened.start_time));
        trace_handoff("workspace_input",
                      core::Json{{"timeframe", timeframe}, {"replay_start", core::format_iso_utc(opened.start_time)}},
                      tick_handoff_candles(history));
        engine.candle_builder().seed_candles(timeframe, history);
        for (std::int64_t index = opened.reconstruction_start; index <= opened.start_index; ++index) {
            (void)engine.step();
        }
    } catch (...) {
        stack.close();
        clear_tick_replay();
        if (ports_.sync_simulation_runtime_references) {
            ports_.sync_simulation_runtime_references();
        }
        throw;
    }

    state_.stack = std::move(stack);
    state_.tick_historical_context_provider = std::move(provider);
    state_.tick_historical_context_trace = std::move(trace);
    state_.tick_replay_start = opened.start_time;
    state_.selected_tick_path = config.tick_path;
    state_.tick_next_bar_state.reset();
    state_.tick_next_bar_result.reset();
    state_.tick_chart_cache_df.reset();
    state_.tick_chart_cache_timeframe.clear();
    state_.tick_chart_cache_count = 0;
    state_.active_df.reset();
    if (ports_.sync_simulation_runtime_references) {
        ports_.sync_simulation_runtime_references();
    }

    state_.active_df = tick_candles_for_chart(config.timeframe);
    const auto rows = static_cast<std::int64_t>(state_.active_df ? state_.active_df->size() : 0);
    tick_logger()->info("Tick historical context hand-off replay_engine_seed timeframe={} historical_seed_count={}",
                        config.timeframe, std::max<std::int64_t>(0, rows - 1));
    trace_handoff("replay_engine_seed",
                  core::Json{{"timeframe", config.timeframe},
                             {"historical_seed_count", std::max<std::int64_t>(0, rows - 1)}},
                  state_.active_df ? std::optional(tick_handoff_candles(*state_.active_df)) : std::nullopt);
    context_->replay_manager->set_current_bar(rows);
    reset_tick_state();
    state_.tick_chart_cache_timeframe = config.timeframe;
    state_.tick_chart_cache_count = static_cast<std::size_t>(rows);
}

void TickReplayShell::reset_tick_state() {
    state_.tick_indicator_update_due = true;
    state_.tick_last_chart_redraw_at = 0.0;
    state_.tick_last_account_refresh_at = 0.0;
    state_.tick_last_terminal_refresh_at = 0.0;
    state_.tick_last_indicator_refresh_at = 0.0;
    state_.tick_perf_window_started_at = now_seconds();
    state_.tick_perf_processed = 0;
    state_.tick_perf_chart_redraws = 0;
    state_.tick_perf_dataframe_exports = 0;
    state_.tick_perf_indicator_updates = 0;
    state_.tick_perf_terminal_updates = 0;
    state_.tick_perf_last_chart_redraw_ms = 0.0;
    state_.tick_next_bar_state.reset();
}

void TickReplayShell::clear_tick_replay() noexcept {
    state_.stack.close();
    state_.tick_historical_context_provider.reset();
    state_.tick_historical_context_trace.clear();
    state_.tick_replay_start.reset();
    state_.selected_tick_path.clear();
    state_.active_df.reset();
    state_.tick_next_bar_state.reset();
    state_.tick_next_bar_result.reset();
    state_.tick_chart_cache_df.reset();
    state_.tick_chart_cache_timeframe.clear();
    state_.tick_chart_cache_count = 0;
}

std::int64_t TickReplayShell::tick_index_at_or_after(core::UtcTime instant) {
    ReplayCursor* cursor = tick_replay_cursor();
    if (cursor == nullptr) {
        throw storage::TickStoreError("TickReplayEngine is not open.");
    }
    cursor->seek_timestamp(core::to_utc_time_ns(instant));
    const auto index = position_index(*cursor);
    if (!index) {
        throw storage::InvalidSeek("No tick exists at or after timestamp: " +
                                   core::format_iso_utc(instant, core::IsoPrecision::MICROSECONDS));
    }
    return *index;
}

void TickReplayShell::position_cursor_before_tick(std::int64_t index) {
    ReplayCursor* cursor = tick_replay_cursor();
    if (cursor == nullptr) {
        throw storage::TickStoreError("TickReplayEngine is not open.");
    }
    if (index <= 0) {
        cursor->reset();
    } else {
        cursor->seek_tick(index - 1);
    }
}

// --- accessors --------------------------------------------------------------------

std::int64_t TickReplayShell::tick_replay_current_index() const {
    const TickReplayEngine* engine = tick_replay_engine();
    if (engine == nullptr || !engine->current_tick()) {
        return -1;
    }
    return engine->statistics().current_tick_index.value_or(-1);
}

std::optional<storage::Tick> TickReplayShell::tick_replay_current_tick() const {
    const TickReplayEngine* engine = tick_replay_engine();
    if (engine == nullptr) {
        return std::nullopt;
    }
    return engine->current_tick();
}

std::optional<core::UtcTime> TickReplayShell::tick_replay_current_time() const {
    const auto tick = tick_replay_current_tick();
    if (!tick) {
        return std::nullopt;
    }
    return tick_time(*tick);
}

std::int64_t TickReplayShell::tick_replay_candle_count() const {
    TickReplayEngine* engine = tick_replay_engine();
    if (engine == nullptr) {
        return 0;
    }
    return static_cast<std::int64_t>(engine->candle_builder().candle_count(engine->timeframe()));
}

std::unique_ptr<TickReplayUnitExecutor> TickReplayShell::make_unit_executor() {
    ReplayUnitCallbacks callbacks;
    callbacks.can_step = [this] {
        const ReplayCursor* cursor = tick_replay_cursor();
        return cursor != nullptr && cursor->has_next();
    };
    callbacks.step_one = [this] { return replay_tick_mode_step(false, true); };
    callbacks.force_final_state = [this](bool force) { return refresh_tick_replay_visuals(force); };
    callbacks.begin_slice = [this] {
        CandleChartPort* chart = context_->chart;
        if (chart != nullptr && chart->offers_publication_batch()) {
            chart->begin_publication_batch();
            batch_chart_ = chart;
        }
        slice_open_ = true;
        slice_profile_ = SliceProfile{};
    };
    callbacks.end_slice = [this] {
        // Before the publication that may follow, inside the chart's batch.
        end_slice_work();
        if (batch_chart_ != nullptr) {
            CandleChartPort* chart = batch_chart_;
            batch_chart_ = nullptr;
            chart->end_publication_batch();
        }
    };
    return std::make_unique<TickReplayUnitExecutor>(std::move(callbacks));
}

void bind_tick_replay_commands(ReplayShellPorts& ports, TickReplayShell& tick) {
    ports.tick_mode_step = [&tick] { return std::optional<ReplayWorkResult>(tick.replay_tick_mode_step()); };
    ports.tick_next_bar = [&tick] { tick.next_tick_replay_bar(); };
    ports.tick_next_bar_running = [&tick] { return tick.tick_next_bar_running(); };
    ports.cancel_tick_next_bar = [&tick] { tick.cancel_tick_next_bar(); };
    ports.tick_candles_present = [&tick] {
        const auto& rows = tick.state().active_df;
        return rows != nullptr && !rows->empty();
    };
}

}  // namespace tav::replay
