// app/ShellReplayRuntime.cpp
#include "app/ShellReplayRuntime.hpp"

#include "app/ReplayWorkspaceWindow.hpp"
#include "app/ShellIndicators.hpp"
#include "app/ShellReplayDiagnostics.hpp"
#include "app/ShellTradingWorkspace.hpp"
#include "app/WorkspaceNews.hpp"
#include "core/IsoTime.hpp"
#include "core/Log.hpp"
#include "drawing/DrawingScene.hpp"
#include "drawing/drawing_persistence.hpp"
#include "indicators/IndicatorManager.hpp"
#include "instruments/price_text.hpp"
#include "replay/ReplayBurstSchedulerConfig.hpp"
#include "replay/TickTimeframePreparationCoordinator.hpp"
#include "trading/SpreadEngine.hpp"
#include "trading/snapshot_prices.hpp"
#include "replay/ui/ChartReplayBinding.hpp"
#include "replay/ui/OVTChartCandlePort.hpp"
#include "replay/ui/QtCandleReplaySchedule.hpp"
#include "replay/ui/QtReplayNavigationScheduler.hpp"
#include "replay/ui/QtReplayTimer.hpp"
#include "ui/guarded.hpp"
#include "ui/performance/DiagnosticSwitches.hpp"
#include "ui/performance/JsonLineWriter.hpp"
#include "ui/performance/LargeCandleUiTimingDiagnostic.hpp"
#include "ui/performance/PerfFinal001B2Telemetry.hpp"
#include "ui/performance/PerfUiTraceDiagnostic.hpp"

#include <algorithm>
#include <iostream>
#include <cmath>
#include <thread>

namespace tav::app {
namespace {

auto shell_replay_runtime_logger() { return core::get_logger("tavrello.replay"); }

}  // namespace

ChartDrawingTimes::ChartDrawingTimes(ovt_engine::OVTChartWidget& chart) : chart_(&chart) {}

std::optional<core::UtcTime> ChartDrawingTimes::logical_to_drawing_time(double logical) const {
    return chart_ ? chart_->logical_to_drawing_time(logical) : std::nullopt;
}

double ChartDrawingTimes::drawing_time_to_logical(core::UtcTime time) const {
    return chart_ ? chart_->drawing_time_to_logical(storage::TimeValue(time)) : 0.0;
}

std::int64_t ChartDrawingTimes::drawing_time_domain_size() const {
    return chart_ ? chart_->drawing_time_domain_size() : 0;
}

ShellReplayRuntime::ShellReplayRuntime(std::unique_ptr<replay::ReplayTimer> timer)
    : trading_engines(trading_ui::TradingWorkspaceEngines::make_default()),
      scheduling_context_(std::make_unique<QObject>()) {
    if (!timer) {
        timer = std::make_unique<replay::QtReplayTimer>();
    }
    // The MAX-capable coordinator first, then the manager over it.
    replay::ReplayPlaybackCoordinatorOptions options;
    options.burst_config = replay::ReplayBurstSchedulerConfig{};
    replay_playback_coordinator = std::make_unique<replay::ReplayPlaybackCoordinator>(std::move(timer), options);
    replay_manager = std::make_unique<replay::ReplayManager>(*replay_playback_coordinator, REPLAY_WARMUP_BARS);
    candle_context = std::make_unique<replay::CandleReplayContext>(timeframe_manager, *replay_manager);
    candle_context->publication_gate = &timeframe_switch_publication_gate;
    diagnostics_ = std::make_unique<ShellReplayDiagnostics>(tav::ui::perf_ui_trace_diagnostic(),
                                                            tav::ui::large_candle_ui_diagnostic(),
                                                            [this] { return large_candle_perf_diagnostic_context(); });
    // Both switches were read once, when their diagnostics were made: with
    // both off the replay holds no diagnostics at all.
    if (tav::ui::perf_ui_trace_diagnostic().enabled() || tav::ui::large_candle_ui_diagnostic().enabled()) {
        candle_context->diagnostics = diagnostics_.get();
    }
    if (tav::ui::perf_ui_trace_diagnostic().enabled()) {
        timeframe_manager.set_diagnostics(diagnostics_.get());
    }
    publisher = std::make_unique<replay::CandleProjectionPublisher>(*candle_context);
    candle_step = std::make_unique<replay::CandleReplayStep>(*candle_context, *publisher);
    candle_replay_unit_executor = candle_step->make_unit_executor();
    build_tick_replay();
    // Asked anew for every slice: the executor of the replay mode.
    replay_playback_coordinator->set_executor_provider([this]() -> replay::ReplayUnitExecutor* {
        if (replay_shell->is_tick_replay_mode()) {
            return tick_replay_unit_executor.get();
        }
        return candle_context->source_length() > 0 ? candle_replay_unit_executor.get() : nullptr;
    });
    replay_playback_coordinator->set_failure_handler([this](const std::string& message) {
        shell_replay_runtime_logger()->error("{}", message);
        show_status(message);
        sync_replay_controls();
    });

    replay::ReplayShellPorts ports;
    ports.can_step_forward = [this] {
        if (replay_playback_coordinator->is_running() || replay_shell->navigation().active()) {
            return false;
        }
        if (replay_shell->is_tick_replay_mode()) {
            const replay::ReplayCursor* cursor = tick_replay->tick_replay_cursor();
            return cursor != nullptr && cursor->has_next() && !tick_replay->tick_next_bar_running();
        }
        return candle_step->source_cursor_bar() < candle_context->source_length();
    };
    ports.engine_available = [this] {
        return replay_shell->is_tick_replay_mode() ? tick_replay->tick_replay_engine() != nullptr
                                                   : candle_context->source_length() > 0;
    };
    replay::bind_tick_replay_commands(ports, *tick_replay);
    ports.make_navigation_scheduler = [](replay::ReplayNavigationOperations operations) {
        return replay::make_qt_replay_navigation_scheduler(std::move(operations));
    };
    // A Next Candle in candle replay opens a large-candle run before playback is interrupted.
    ports.begin_next_candle = [this] { diagnostics_->begin_next_candle(); };
    // Next Bar in either mode is timed for the telemetry, with the timeframe it ran on.
    ports.time_next_bar = [this](std::string_view timeframe, const std::function<void()>& body) {
        if (telemetry_ == nullptr || !telemetry_->enabled()) {
            body();
            return;
        }
        telemetry_->timed("NEXT_BAR", body, core::Json{{"timeframe", std::string(timeframe)}});
    };
    ports.change_timeframe = [this](const std::string& timeframe) {
        timeframe_switcher->execute_replay_timeframe_change(timeframe);
    };
    replay_shell = std::make_unique<replay::ReplayShell>(
        *candle_step, replay::qt_candle_replay_schedule(scheduling_context_.get()), std::move(ports));

    replay::ReplayControlSources sources;
    sources.replay_mode = [this] { return replay_shell->state().replay_mode; };
    sources.candle_navigation_busy = [this] { return replay_shell->navigation().active(); };
    sources.trading_mode = [this] { return trading_mode_; };
    sources.trading_panel_mode = [] { return std::string("standard"); };
    sources.refresh_indicators = [this] { refresh_indicators(); };
    sources.refresh_news_chart_markers = [this] {
        if (news_ != nullptr) news_->refresh_news_chart_markers();
    };
    sources.set_chart_mode = [this](const std::string& mode) {
        if (chart_) {
            chart_->set_mode(mode);
        }
    };
    sources.trader_utility_values = [this] { return trader_utility_values(); };
    sources.replay_diagnostics_enabled = [this] { return replay_diagnostics_enabled(); };
    sources.tick_replay_engine = [this] { return tick_replay->tick_replay_engine(); };
    sources.tick_active_rows = [this] {
        const auto& rows = tick_replay->state().active_df;
        return rows ? rows->size() : std::size_t{0};
    };
    sources.selected_tick_path = [this] { return tick_replay->state().selected_tick_path; };
    sources.apply_tick_replay_timeframe_context = [this](const std::string& timeframe) {
        timeframe_switcher->apply_tick_replay_timeframe_context(timeframe, false, false);
    };
    // The view refresh is a runtime event of the UI timing trace; off, nothing is wrapped.
    if (tav::ui::perf_ui_trace_diagnostic().enabled()) {
        sources.time_view_update = [](const std::function<void()>& body) {
            tav::ui::timed_runtime_event(tav::ui::perf_ui_trace_diagnostic(), "CHART_MODEL_PUBLICATION", body);
        };
    }
    sources.trace_final_rendered = [this](std::int64_t progress_position, std::int64_t chart_current_bar) {
        trace_final_rendered(progress_position, chart_current_bar);
    };
    replay_controls =
        std::make_unique<replay::ReplayControlState>(replay_shell->controller(), *candle_step, std::move(sources));

    replay::CandleReplayWorkspaceHooks hooks;
    hooks.sync_replay_controls = [this] { replay_controls->sync_replay_controls(); };
    hooks.show_status_message = [this](const std::string& text) { show_status(text); };
    // Every published step starts here, before the trading refreshes: the
    // indicators and session overlays catch up with the revealed candles.
    hooks.follow_replay_cursor = [this] { refresh_indicators(); };
    candle_step->set_workspace_hooks(std::move(hooks));

    timeframe_switcher = std::make_unique<replay::TimeframeSwitcher>(*replay_controls, *candle_step,
                                                                     replay_shell->controller(), timeframe_switch_hooks());
}

replay::TimeframeSwitchHooks ShellReplayRuntime::timeframe_switch_hooks() {
    // Every hook reaches what is bound when it runs: the simulation's trading
    // workspace, the indicators, the drawings and the chart may all change
    // between two switches, and a switch in either replay mode uses the same hooks.
    replay::TimeframeSwitchHooks hooks;
    hooks.clear_replay_navigation_queue = [this] {
        replay_shell->clear_navigation_scheduler();
        (void)replay_shell->navigation().cancel("timeframe_switch");
        tick_replay->cancel_tick_next_bar();
    };
    hooks.capture_missing_drawing_anchors = [this] {
        if (drawing::DrawingScene* scene = drawing_scene()) {
            (void)drawing::capture_missing(drawing_time_source(), *scene);
        }
    };
    hooks.remap_all_drawings = [this] {
        if (drawing::DrawingScene* scene = drawing_scene()) {
            (void)drawing::remap_all(drawing_time_source(), *scene);
        }
    };
    hooks.end_chart_trade_interaction = [this](std::string_view reason) {
        if (trading_) {
            (void)trading_->workspace().clear_chart_trade_interaction(reason, false);
        }
    };
    hooks.invalidate_indicators_keep_published = [this] {
        if (indicators_ != nullptr) {
            indicators::InvalidateOptions options;
            options.clear_chart = false;
            options.preserve_publication_results = true;
            indicators_->indicator_manager().invalidate_caches(options);
        }
    };
    hooks.remove_indicator_panes = [this] {
        if (indicators_ != nullptr) {
            indicators_->indicator_manager().clear_panes();
        }
    };
    hooks.refresh_trade_engine = [this] {
        if (trading_) {
            trading_->workspace().refresh_trade_engine(false);
        }
    };
    hooks.trace_timeframe_switch = [this](std::string_view event, const core::Json& fields) {
        (void)replay_diagnostic_traces.trace_timeframe_switch(event, fields);
    };
    hooks.record_event = [this](std::string_view event, const core::Json& fields) {
        record_tick_async_event(event, nullptr, fields);
    };
    hooks.publication_assertions_enabled = [this] {
        return tav::ui::timeframe_publication_assertions_enabled(diagnostic_environment_);
    };
    return hooks;
}

void ShellReplayRuntime::set_diagnostic_environment(storage::EnvironmentLookup environment,
                                                    std::filesystem::path artifacts_directory) {
    diagnostic_environment_ = std::move(environment);
    artifacts_directory_ = std::move(artifacts_directory);
    replay_diagnostic_traces = tav::ui::ReplayDiagnosticTraces(diagnostic_environment_);
}

bool ShellReplayRuntime::replay_diagnostics_enabled() const {
    return tav::ui::replay_diagnostics_enabled(diagnostic_environment_);
}

void ShellReplayRuntime::debug_replay_initialization_state(std::string_view label,
                                                           std::optional<core::UtcTime> replay_start,
                                                           int visible_bars) {
    if (!replay_diagnostics_enabled()) {
        return;
    }
    const auto time_or_null = [](std::optional<core::UtcTime> time) {
        return time ? core::Json(core::format_iso_utc(*time, core::IsoPrecision::AUTO)) : core::Json(nullptr);
    };
    core::Json record = core::Json::object();
    record["label"] = std::string(label);
    record["mode"] = replay_shell->state().replay_mode;
    record["timeframe"] = timeframe_manager.current_timeframe();
    record["replay_start_timestamp"] = time_or_null(replay_start);
    const std::int64_t cursor = replay_manager->current_bar();
    record["replay_cursor_index"] = cursor;
    const std::shared_ptr<const core::CandleSeries> loaded = shown_candles();
    const std::size_t rows = loaded ? loaded->size() : 0;
    std::optional<core::UtcTime> cursor_time;
    if (rows > 0) {
        const auto row = std::clamp<std::int64_t>(cursor - 1, 0, static_cast<std::int64_t>(rows) - 1);
        cursor_time = loaded->times()[static_cast<std::size_t>(row)];
    }
    record["replay_cursor_timestamp"] = time_or_null(cursor_time);
    record["loaded_candle_count"] = rows;
    record["first_loaded_candle_timestamp"] = time_or_null(rows > 0 ? std::optional(loaded->times().front()) : std::nullopt);
    record["last_loaded_candle_timestamp"] = time_or_null(rows > 0 ? std::optional(loaded->times().back()) : std::nullopt);
    record["warmup_bars"] = replay_manager->warmup_bars();
    record["visible_bars_setting"] = visible_bars;
    if (replay::TickReplayEngine* engine = tick_replay->tick_replay_engine()) {
        record["tick_cursor_index"] = tick_replay->tick_replay_current_index();
        record["tick_cursor_timestamp"] = time_or_null(tick_replay->tick_replay_current_time());
        core::Json builder_counts = core::Json::object();
        for (const replay::TimeframeRule& rule : replay::TIMEFRAME_RULES) {
            try {
                builder_counts[std::string(rule.code)] = engine->candle_builder().candle_count(rule.code);
            } catch (const std::exception&) {
                builder_counts[std::string(rule.code)] = nullptr;  // no builder of that timeframe
            }
        }
        record["tick_builder_counts"] = std::move(builder_counts);
    }
    if (chart_) {
        add_chart_initialization_state(record);
    }
    const std::string line = tav::ui::format_json_line(record);
    std::cout << "[REPLAY_INIT_STATE] " << line << '\n' << std::flush;
    std::error_code error;
    std::filesystem::create_directories(artifacts_directory_, error);
    if (error || !tav::ui::append_text_line(artifacts_directory_ / "replay_init_state.jsonl", line)) {
        shell_replay_runtime_logger()->warn("Unable to write replay initialization debug state");
    }
}

void ShellReplayRuntime::add_chart_initialization_state(core::Json& record) {
    ovt_engine::OVTChartWidget& chart = *chart_;
    const auto time_or_null = [](std::optional<core::UtcTime> time) {
        return time ? core::Json(core::format_iso_utc(*time, core::IsoPrecision::AUTO)) : core::Json(nullptr);
    };
    const auto& candles = chart.model.candles();
    record["chart_model_candle_count"] = candles.size();
    record["chart_first_candle_timestamp"] =
        time_or_null(candles.empty() ? std::nullopt : std::optional(candles[0].timestamp));
    record["chart_last_candle_timestamp"] =
        time_or_null(candles.empty() ? std::nullopt : std::optional(candles.back().timestamp));
    record["viewport_left_index"] = chart.camera.visible_start;
    record["viewport_right_index"] = chart.camera.visible_end;
    record["chart_space_bounds"] = core::Json::array({chart.chart_space.logical_start, chart.chart_space.logical_end});
    const ovt_engine::ReplaySession& playback = chart.playback_controller;
    record["playback_current_index"] = playback.current_index();
    record["visible_history_start"] = playback.visible_history_start();
    record["visible_history_end"] = playback.visible_history_end();
    record["playback_replay_start"] = playback.replay_start;
    record["playback_replay_end"] = playback.replay_end;
    const ovt_engine::CandleCache& cache = chart.candle_cache;
    record["candle_cache_valid"] = cache.valid;
    record["cached_visible_range"] = core::Json::array({cache.visible_start, cache.visible_end});
    record["cached_render_range"] = core::Json::array({cache.cache_start, cache.cache_end});
    record["renderer_candle_count"] = cache.x_positions.size();
    // The candles the next frame draws, as the paint computes them.
    try {
        chart.viewport_state.width = std::max(chart.width(), 1);
        chart.viewport_state.height = std::max(chart.height(), 1);
        const ovt_engine::RenderRange range = chart.viewport_controller->build_render_range(
            playback.current_index(), chart.viewport_state, playback.visible_history_start(),
            playback.visible_history_end());
        record["first_visible_candle_index"] = range.first_visible_index;
        record["last_visible_candle_index"] = range.last_visible_index;
        record["render_start"] = range.render_start;
        record["render_end"] = range.render_end;
        record["rendered_candle_count"] = range.rendered_candle_count();
        record["render_history_start"] = range.history_start;
        record["render_history_end"] = range.history_end;
    } catch (const std::exception& error) {
        record["render_range_error"] = error.what();
    }
}

void ShellReplayRuntime::trace_historical_context_handoff(std::string_view point, const core::Json& values,
                                                          const core::CandleSeries* candles) {
    std::optional<tav::ui::HandoffCandles> seen;
    if (candles != nullptr) {
        seen = tav::ui::handoff_candles(candles->times(), [](core::UtcTime time) { return core::format_iso_utc(time); });
    }
    (void)replay_diagnostic_traces.trace_historical_context_handoff(point, values, seen);
}

void ShellReplayRuntime::trace_final_rendered(std::int64_t progress_position, std::int64_t chart_current_bar) {
    core::Json values = core::Json::object();
    values["replay_progress_position"] = progress_position;
    values["chart_current_bar"] = chart_current_bar;
    std::optional<tav::ui::HandoffCandles> seen;
    if (chart_) {
        values["visible_history_start"] = chart_->playback_controller.visible_history_start();
        values["visible_history_end"] = chart_->playback_controller.visible_history_end();
        const ovt_engine::CandleList& candles = chart_->model.candles();
        seen.emplace();
        seen->count = candles.size();
        if (!candles.empty()) {
            seen->first_timestamp = core::format_iso_utc(candles[0].timestamp);
            seen->last_timestamp = core::format_iso_utc(candles.back().timestamp);
        }
    }
    (void)replay_diagnostic_traces.trace_historical_context_handoff("final_rendered", values, seen);
}

core::Json ShellReplayRuntime::large_candle_perf_diagnostic_context() const {
    const replay::CandleReplayContext& context = *candle_context;
    core::Json fields = core::Json::object();
    fields["symbol"] = context.symbol;
    fields["market"] = context.market;
    fields["replay_mode"] = replay_shell ? replay_shell->state().replay_mode : std::string();
    fields["timeframe"] = timeframe_manager.current_timeframe();
    const std::size_t rows = context.source_length();
    fields["dataset_start"] =
        rows > 0 ? core::Json(core::format_iso_utc(context.source->times().front())) : core::Json(nullptr);
    fields["dataset_end"] =
        rows > 0 ? core::Json(core::format_iso_utc(context.source->times().back())) : core::Json(nullptr);
    fields["source_row_count"] = rows;
    fields["active_candle_count"] = context.active_df ? context.active_df->size() : std::size_t{0};
    fields["source_cursor_bar"] = candle_step->source_cursor_bar();
    std::size_t chart_candles = 0;
    std::int64_t visible = 0;
    core::Json indicator_types = core::Json::array();
    if (chart_) {
        chart_candles = chart_->model.candle_count();
        const auto first = static_cast<std::int64_t>(std::floor(chart_->camera.visible_start));
        const auto last = static_cast<std::int64_t>(std::floor(chart_->camera.visible_end));
        const std::int64_t start = std::max<std::int64_t>(first, 0);
        const std::int64_t end = std::min<std::int64_t>(last, static_cast<std::int64_t>(chart_candles) - 1);
        visible = std::max<std::int64_t>(end - start + 1, 0);
        if (const auto& data = chart_->indicator_data()) {
            for (const auto& record : *data) {
                indicator_types.push_back(record.indicator_type);
            }
        }
    }
    fields["chart_model_candle_count"] = chart_candles;
    fields["visible_candle_count"] = visible;
    fields["indicator_count"] = indicator_types.size();
    fields["indicator_types"] = std::move(indicator_types);
    fields["replay_state"] = replay_playback_coordinator->is_running() ? "playing" : "paused";
    fields["playback_speed"] = replay_playback_coordinator->is_max_speed()
                                   ? std::string(replay::MAX_REPLAY_SPEED)
                                   : std::to_string(replay_playback_coordinator->numeric_speed());
    fields["chart_publication_operations"] = publisher->last_operation_sequence();
    return fields;
}

void ShellReplayRuntime::record_tick_async_event(std::string_view event, const replay::PreparationWork* work,
                                                 const core::Json& fields) {
    if (telemetry_ == nullptr || !telemetry_->enabled()) {
        return;
    }
    core::Json record = core::Json::object();
    if (work != nullptr) {
        record["request_id"] = work->token;
        record["requested_timeframe"] = work->request.timeframe;
        record["source_generation"] = work->request.source_generation;
        record["session_generation"] = work->request.session_generation;
    }
    if (fields.is_object()) {
        for (const auto& [key, value] : fields.items()) {
            record[key] = value;
        }
    }
    // A timed switch counts into the session summary; its duration is the switch's own.
    if (event == "TIMEFRAME_SWITCH") {
        if (const auto found = record.find("duration_ms"); found != record.end() && found->is_number()) {
            const double duration_ms = found->get<double>();
            record.erase(found);
            telemetry_->record_duration(event, duration_ms, record);
            return;
        }
    }
    // The worker's events carry no snapshot of GUI state: the context is read
    // only on the thread that owns it.
    const bool gui_thread = std::this_thread::get_id() == gui_thread_;
    telemetry_->record(event, record, gui_thread && !replay::is_preparation_worker_event(event));
}

drawing::DrawingScene* ShellReplayRuntime::drawing_scene() const {
    return drawing_scene_source_ ? drawing_scene_source_() : nullptr;
}

drawing::DrawingTimeSource ShellReplayRuntime::drawing_time_source() const {
    if (chart_times_ && chart_times_->drawing_time_domain_size() > 0) {
        return drawing::DrawingTimeSource::chart(*chart_times_);
    }
    if (const auto& frame = candle_context->active_df; frame && !frame->empty()) {
        return drawing::DrawingTimeSource::candle_table(frame->candles());
    }
    return {};
}

ShellReplayRuntime::~ShellReplayRuntime() {
    detach_workspace();
    candle_step->set_trading_hooks({});
    tick_replay->set_trading_hooks({});
    trading_.reset();
    if (replay_playback_coordinator) {
        (void)replay_playback_coordinator->interrupt("shutdown");
    }
    candle_context->diagnostics = nullptr;
    timeframe_manager.set_diagnostics(nullptr);
}

void ShellReplayRuntime::load_source(std::shared_ptr<const core::CandleSeries> source, std::string symbol,
                                     std::string market, std::string selected_csv_path, std::string trading_mode) {
    candle_context->source = std::move(source);
    candle_context->symbol = std::move(symbol);
    candle_context->market = std::move(market);
    candle_context->selected_csv_path = std::move(selected_csv_path);
    candle_context->tick_replay = false;
    candle_context->active_df.reset();
    trading_mode_ = trading_mode.empty() ? std::string("Training Mode") : std::move(trading_mode);
}

void ShellReplayRuntime::position_candle_replay(const std::string& timeframe, core::UtcTime start) {
    timeframe_manager.set_current_timeframe(timeframe);
    if (!candle_context->source || candle_context->source->empty()) {
        return;
    }
    const std::int64_t cursor = replay_manager->start_from_date(*candle_context->source, start);
    (void)candle_step->rebuild_projection_for_source_cursor(static_cast<std::size_t>(cursor),
                                                            replay::CandlePublicationMode::REPLACE, true);
}

void ShellReplayRuntime::start_trading_workspace(const setup::SimulationConfig& config,
                                                 const std::filesystem::path& workspace_folder,
                                                 const std::filesystem::path& journal_folder) {
    // The steps must never call into a workspace that is going away.
    candle_step->set_trading_hooks({});
    tick_replay->set_trading_hooks({});
    if (trading_) {
        trading_.reset();
        // The adapter held the old workspace's book: it is bound again before anything can use it.
        if (bind_adapter_without_workspace_) bind_adapter_without_workspace_();
    }
    trading_ = std::make_unique<ShellTradingWorkspace>(*this, trading_engines, config, workspace_folder, journal_folder,
                                                       trade_engine_adapter_);
    // The instrument and product the setup resolved for the dataset: price
    // precision, quantity rules and contract size all follow from them. Data
    // that names no currency cannot be valued: the adapter keeps its forex default.
    const setup::ReplayDataSelection& selection = session_dataset_.selection;
    if (selection.active_trading_instrument && selection.active_trading_product &&
        !selection.active_trading_instrument->currency().empty()) {
        trading_->workspace().current_trade_adapter().set_trading_context(*selection.active_trading_instrument,
                                                                          *selection.active_trading_product);
    }
    replay::CandleReplayStep* step = candle_step.get();
    candle_step->set_trading_hooks(
        trading_->workspace().candle_replay_hooks([step] { step->mark_deferred_trade_ui_dirty(); }));
    bind_tick_trading_hooks();
    if (chart_) {
        trading_->chart_port().set_chart(chart_.data());
    }
}

void ShellReplayRuntime::set_trade_engine_adapter(std::shared_ptr<trading::TradeEngineAdapter> adapter,
                                                  std::function<void()> bind_without_workspace) {
    trade_engine_adapter_ = std::move(adapter);
    bind_adapter_without_workspace_ = std::move(bind_without_workspace);
}

std::optional<trading::MarketSnapshot> ShellReplayRuntime::current_replay_market_snapshot() const {
    if (trading_) {
        return trading_->workspace().current_replay_market_snapshot();
    }
    return trading_ui::replay_market_snapshot(ShellReplayView(*this));
}

std::string ShellReplayRuntime::current_trade_symbol() const {
    return trading_ ? trading_->workspace().current_trade_symbol() : candle_context->symbol;
}

void ShellReplayRuntime::attach_chart(ovt_engine::OVTChartWidget& chart) {
    detach_workspace();
    chart_ = &chart;
    chart_port_ = std::make_unique<replay::OVTChartCandlePort>(chart);
    chart_times_ = std::make_unique<ChartDrawingTimes>(chart);
    candle_context->chart = chart_port_.get();
    replay::bind_chart_to_replay_controller(chart, replay_shell->controller());
    if (trading_) {
        trading_->chart_port().set_chart(&chart);
    }
    if (indicators_ != nullptr) {
        indicators_->attach_chart(&chart);
    }
    // A chart destroyed without the close sequence must not stay bound.
    chart_destroyed_ = QObject::connect(&chart, &QObject::destroyed, scheduling_context_.get(), [this] {
        candle_context->chart = nullptr;
        window_ = nullptr;
        replay_controls->set_workspace_window(nullptr);
        chart_port_.reset();
        chart_times_.reset();
    });
}

void ShellReplayRuntime::set_workspace_window(replay::ReplayWorkspaceWindowPort* window) {
    window_ = window;
    replay_controls->set_workspace_window(window);
    if (trading_) {
        trading_->attach_window(dynamic_cast<ReplayWorkspaceWindow*>(window), chart_.data());
    }
    if (indicators_ != nullptr) {
        indicators_->set_window(dynamic_cast<QWidget*>(window));
    }
}

void ShellReplayRuntime::detach_workspace() {
    if (chart_destroyed_) {
        QObject::disconnect(chart_destroyed_);
        chart_destroyed_ = {};
    }
    candle_context->chart = nullptr;
    candle_context->workspace_window = nullptr;
    window_ = nullptr;
    replay_controls->set_workspace_window(nullptr);
    chart_port_.reset();
    chart_times_.reset();
    chart_ = nullptr;
    if (trading_) {
        trading_->attach_window(nullptr, nullptr);
    }
    if (indicators_ != nullptr) {
        indicators_->attach_chart(nullptr);
        indicators_->set_window(nullptr);
    }
}

std::string ShellReplayRuntime::replay_state_label() const { return replay_controls->replay_state_label(); }

bool ShellReplayRuntime::replay_is_at_end() const { return replay_controls->replay_is_at_end(); }

std::int64_t ShellReplayRuntime::replay_header_total_bars() const { return replay_controls->replay_header_total_bars(); }

std::pair<std::int64_t, std::int64_t> ShellReplayRuntime::replay_progress_extent() const {
    return replay_controls->replay_progress_extent();
}

std::optional<std::int64_t> ShellReplayRuntime::current_position() const {
    return replay_shell->controller().state().current_position;
}

std::optional<core::UtcTime> ShellReplayRuntime::current_session_reference_datetime() const {
    if (replay_shell->is_tick_replay_mode()) {
        return tick_replay->tick_replay_current_time();
    }
    return candle_step->source_cursor_timestamp();
}

std::optional<std::string> ShellReplayRuntime::current_timeframe() const {
    const std::string& timeframe = timeframe_manager.current_timeframe();
    return timeframe.empty() ? std::nullopt : std::optional<std::string>(timeframe);
}

void ShellReplayRuntime::change_workspace_timeframe(const std::string& timeframe) {
    timeframe_switcher->change_workspace_timeframe(timeframe);
}

void ShellReplayRuntime::sync_replay_controls() { replay_controls->sync_replay_controls(); }

void ShellReplayRuntime::set_indicators(ShellIndicators* indicators) {
    indicators_ = indicators;
    if (indicators_ != nullptr && chart_) {
        indicators_->attach_chart(chart_.data());
    }
}

void ShellReplayRuntime::refresh_indicators() {
    if (indicators_ != nullptr) {
        indicators_->refresh();
    }
}

std::pair<std::string, std::string> ShellReplayRuntime::trader_utility_values() const {
    std::string session;
    if (indicators_ != nullptr) {
        session = indicators_->session_presets().active_display_name(current_session_reference_datetime());
    }
    std::string spread;
    if (trading_) {
        // The spread the trader pays: the spread engine's quote over the
        // current market, the tick's own quote or the configured spread
        // around a candle's close.
        trading_ui::TradingWorkspace& workspace = trading_->workspace();
        const auto snapshot = workspace.current_replay_market_snapshot();
        std::optional<double> value = trading::snapshot_spread(snapshot);
        if (const auto& engine = workspace.current_trade_adapter().spread_engine(); engine && snapshot) {
            try {
                const trading::ExecutionQuote quote = engine->quote(snapshot->prices());
                value = quote.ask - quote.bid;
            } catch (const std::exception&) {
                // A market the engine cannot quote keeps the snapshot's own spread.
            }
        }
        spread = instruments::format_spread_value(value ? std::optional<instruments::PriceInput>(*value) : std::nullopt,
                                                  workspace.current_trade_adapter().instrument());
    }
    return {std::move(session), std::move(spread)};
}

void ShellReplayRuntime::cancel_candle_replay_navigation(std::string_view reason) {
    (void)replay_shell->navigation().cancel(reason);
}

void ShellReplayRuntime::interrupt_playback(std::string_view reason) {
    (void)replay_playback_coordinator->interrupt(reason);
}

void ShellReplayRuntime::shutdown_runtime() { detach_workspace(); }

void ShellReplayRuntime::clear_chart_trade_interaction(std::string_view reason) {
    if (trading_) {
        (void)trading_->workspace().clear_chart_trade_interaction(reason);
    }
}

void ShellReplayRuntime::save_simulation_shortcut() {
    if (save_handler_) {
        save_handler_();
    } else {
        WorkspaceReplayPort::save_simulation_shortcut();
    }
}

void ShellReplayRuntime::show_status(const std::string& text) {
    if (window_ != nullptr) {
        window_->show_status_message(text);
    }
}

}  // namespace tav::app
