// replay/TickReplayShell.cpp
#include "replay/TickReplayShell.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <utility>

#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "core/Log.hpp"
#include "replay/TickReplayHistory.hpp"
#include "replay/tick_replay_batch.hpp"
#include "storage/TickStoreErrors.hpp"

namespace tav::replay {

namespace {

//! The hand-off candles of a candle table.
TickHandoffCandles tick_handoff_candles(const core::CandleSeries& candles) {
    TickHandoffCandles seen;
    seen.count = candles.size();
    if (!candles.empty()) {
        seen.first = candles.times().front();
        seen.last = candles.times().back();
    }
    return seen;
}


const std::shared_ptr<spdlog::logger>& tick_logger() {
    static const auto logger = core::get_logger("replay.tick");
    return logger;
}

core::UtcTime tick_time(const storage::Tick& tick) noexcept { return core::to_utc_time(tick.timestamp()); }

std::string lower_extension(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

core::CandleRow chart_row(const TickCandle& candle) {
    std::optional<double> volume;
    if (!std::isnan(candle.volume)) {
        volume = candle.volume;
    }
    return core::CandleRow{candle.timestamp, candle.open, candle.high, candle.low, candle.close, volume};
}

ovt_engine::Candle chart_candle(const TickCandle& candle, std::int64_t index) noexcept {
    ovt_engine::Candle out;
    out.index = index;
    out.timestamp = candle.timestamp;
    out.open = candle.open;
    out.high = candle.high;
    out.low = candle.low;
    out.close = candle.close;
    out.volume = std::isnan(candle.volume) ? 0.0 : candle.volume;
    return out;
}

//! Closes an open chart publication batch on every way out.
class ChartBatch {
public:
    explicit ChartBatch(CandleChartPort* chart) {
        if (chart != nullptr && chart->offers_publication_batch()) {
            chart->begin_publication_batch();
            chart_ = chart;
        }
    }
    ChartBatch(const ChartBatch&) = delete;
    ChartBatch& operator=(const ChartBatch&) = delete;
    ~ChartBatch() {
        if (chart_ != nullptr) {
            try {
                chart_->end_publication_batch();
            } catch (...) {  // already leaving through another error
            }
        }
    }
    [[nodiscard]] bool active() const noexcept { return chart_ != nullptr; }
    void close() {
        if (chart_ != nullptr) {
            CandleChartPort* chart = chart_;
            chart_ = nullptr;
            chart->end_publication_batch();
        }
    }

private:
    CandleChartPort* chart_ = nullptr;
};

std::optional<std::int64_t> position_index(const ReplayCursor& cursor) { return cursor.position().global_tick_index; }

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

// --- history ------------------------------------------------------------------------

core::CandleSeries TickReplayShell::provider_history(BoundedTickHistoricalContextProvider& provider,
                                                     std::string_view timeframe, std::optional<int> context_bars,
                                                     TickHistoryTrace& trace) {
    const int target = tick_context_bar_count(timeframe, context_bars.value_or(TICK_CONTEXT_BARS));
    const auto context = provider.get(timeframe, target);
    core::CandleSeries history = context ? context->candles : core::CandleSeries{};
    if (!history.has_volume()) {
        history.add_volume_column();
    }
    core::Json record = core::Json::object();
    record["replay_start_timestamp"] = core::format_iso_utc(provider.replay_start(), core::IsoPrecision::MICROSECONDS);
    record["requested_timeframe"] = std::string(timeframe);
    record["historical_source_type"] = std::string(VAZA_HISTORY_SOURCE_TYPE);
    record["historical_source_start"] =
        context ? core::Json(core::format_iso_utc(core::to_utc_time(context->context_start), core::IsoPrecision::MICROSECONDS))
                : core::Json(nullptr);
    record["historical_source_end"] =
        history.empty() ? core::Json(nullptr)
                        : core::Json(core::format_iso_utc(history.times().back(), core::IsoPrecision::MICROSECONDS));
    record["source_ticks"] = context ? context->ticks_loaded : 0;
    record["source_chunks_read"] = context ? context->chunks_loaded : 0;
    const auto rows = static_cast<std::int64_t>(history.size());
    record["source_candle_count"] = rows;
    record["resampled_historical_count"] = rows;
    record["indicator_warmup_count"] = std::min<std::int64_t>(rows, target);
    record["workspace_seed_count"] = rows;
    trace[std::string(timeframe)] = std::move(record);
    return history;
}

core::CandleSeries TickReplayShell::bounded_tick_history_for_timeframe(std::string_view timeframe, core::UtcTime start,
                                                                       std::optional<int> context_bars) {
    if (!state_.tick_historical_context_provider) {
        return tick_context_candles(timeframe, start, context_bars);
    }
    return provider_history(*state_.tick_historical_context_provider, timeframe, context_bars,
                            state_.tick_historical_context_trace);
}

void TickReplayShell::seed_tick_replay_timeframe_history(core::UtcTime start, std::optional<std::string> timeframe,
                                                         std::optional<int> context_bars) {
    TickReplayEngine* engine = tick_replay_engine();
    if (engine == nullptr) {
        return;
    }
    const std::string code = timeframe.value_or(engine->timeframe());
    const core::CandleSeries history = bounded_tick_history_for_timeframe(code, start, context_bars);
    tick_logger()->info("Tick historical context hand-off workspace_input timeframe={} rows={} start={}", code,
                        history.size(), core::format_iso_utc(start));
    trace_handoff("workspace_input", core::Json{{"timeframe", code}, {"replay_start", core::format_iso_utc(start)}},
                  tick_handoff_candles(history));
    engine->candle_builder().seed_candles(code, history);
}

void TickReplayShell::ensure_tick_replay_timeframe_history(std::string_view timeframe, std::optional<int> context_bars) {
    TickReplayEngine* engine = tick_replay_engine();
    const auto& provider = state_.tick_historical_context_provider;
    // A container replay has its history from the container; a tick file's
    // from the one-minute source before the start.
    const std::optional<core::UtcTime> replay_start =
        provider ? std::optional<core::UtcTime>(provider->replay_start()) : state_.tick_replay_start;
    if (engine == nullptr || !replay_start) {
        return;
    }
    const core::UtcTime start = *replay_start;
    const core::CandleSeries history = bounded_tick_history_for_timeframe(timeframe, start, context_bars);
    const core::UtcTime start_bucket = timeframe_bucket_start(start, timeframe);
    auto& builder = engine->candle_builder();
    const auto& live = builder.get_candles(timeframe);
    const auto live_from = static_cast<std::int64_t>(std::count_if(
        live.begin(), live.end(), [&](const TickCandle& candle) { return candle.timestamp >= start_bucket; }));
    const std::vector<core::CandleRow> combined = merge_tick_history_with_live(history, live, start_bucket);
    builder.seed_candles(timeframe, std::span<const core::CandleRow>(combined));
    auto& record = state_.tick_historical_context_trace[std::string(timeframe)];
    if (!record.is_object()) {
        record = core::Json::object();
    }
    record["current_live_candle_count"] = live_from;
    record["final_rendered_count"] = static_cast<std::int64_t>(combined.size());
    tick_logger()->info("Tick timeframe historical context {}", record.dump());
}

core::CandleSeries TickReplayShell::tick_context_candles(std::string_view timeframe, core::UtcTime start,
                                                         std::optional<int> context_bars) const {
    const auto& source = context_->source;
    if (!source || source->empty()) {
        core::CandleSeries empty;
        empty.add_volume_column();
        return empty;
    }
    return utc_grid_tick_history(*source, timeframe, start, context_bars);
}

// --- chart rows -----------------------------------------------------------------------

std::shared_ptr<const core::CandleSeries> TickReplayShell::tick_candles_for_chart(std::optional<std::string> timeframe) {
    TickReplayEngine* engine = tick_replay_engine();
    if (engine == nullptr) {
        return state_.active_df;
    }
    ++state_.tick_perf_dataframe_exports;
    const auto export_started = clock_->now();
    struct DataframeExportFeed {
        const TickUiProfileFeeds& feeds;
        ReplayClock& clock;
        std::chrono::nanoseconds started;
        ~DataframeExportFeed() {
            if (feeds.dataframe_export) {
                feeds.dataframe_export(static_cast<double>((clock.now() - started).count()) / 1e6);
            }
        }
    } const export_feed{ports_.profile, *clock_, export_started};
    const std::string code = timeframe.value_or(current_timeframe());
    const auto& candles = engine->candle_builder().get_candles(code);
    if (candles.empty()) {
        auto table = std::make_shared<core::CandleSeries>();
        table->add_volume_column();
        if (const auto& tick = engine->current_tick()) {
            table->append(tick_time(*tick), tick->mid(), tick->mid(), tick->mid(), tick->mid(),
                          std::isnan(tick->volume()) ? std::nullopt : std::optional<double>(tick->volume()));
        }
        return table;
    }
    auto& cache = state_.tick_chart_cache_df;
    if (!cache || state_.tick_chart_cache_timeframe != code || state_.tick_chart_cache_count > candles.size()) {
        cache = std::make_shared<core::CandleSeries>();
        cache->add_volume_column();
        cache->reserve(candles.size());
        for (const TickCandle& candle : candles) {
            cache->append(chart_row(candle));
        }
        state_.tick_chart_cache_timeframe = code;
        state_.tick_chart_cache_count = candles.size();
        return cache;
    }
    if (candles.size() > state_.tick_chart_cache_count) {
        // The formerly last candle may have taken ticks since it was copied.
        if (state_.tick_chart_cache_count > 0) {
            cache->set_row(state_.tick_chart_cache_count - 1, chart_row(candles[state_.tick_chart_cache_count - 1]));
        }
        for (std::size_t k = state_.tick_chart_cache_count; k < candles.size(); ++k) {
            cache->append(chart_row(candles[k]));
        }
        state_.tick_chart_cache_count = candles.size();
    }
    cache->set_row(cache->size() - 1, chart_row(candles.back()));
    return cache;
}

void TickReplayShell::sync_tick_active_candles() {
    if (!context_->tick_replay || tick_replay_engine() == nullptr) {
        return;
    }
    if (own_chart()) {
        context_->replay_manager->set_current_bar(tick_replay_candle_count());
        return;
    }
    state_.active_df = tick_candles_for_chart();
    context_->replay_manager->set_current_bar(static_cast<std::int64_t>(state_.active_df ? state_.active_df->size() : 0));
}

void TickReplayShell::seed_ovt_tick_chart_model(std::optional<std::string> timeframe) {
    TickReplayEngine* engine = tick_replay_engine();
    if (!own_chart() || engine == nullptr) {
        return;
    }
    const std::string code = timeframe.value_or(current_timeframe());
    const auto& candles = engine->candle_builder().get_candles(code);
    CandleChartPort& chart = *context_->chart;
    if (chart.offers_replace_replay_candles()) {
        std::vector<ovt_engine::Candle> converted;
        converted.reserve(candles.size());
        for (std::size_t k = 0; k < candles.size(); ++k) {
            converted.push_back(chart_candle(candles[k], static_cast<std::int64_t>(k)));
        }
        std::string source = state_.selected_tick_path;
        if (source.empty()) {
            source = context_->selected_csv_path;
        }
        if (source.empty()) {
            source = "tick replay";
        }
        chart.replace_replay_candles(converted, context_->replay_manager->current_bar(), context_->symbol, code, source);
        tick_logger()->info("Tick historical context hand-off chart_model_seed timeframe={} candles={}", code,
                            chart.candle_count());
        TickHandoffCandles seeded;
        seeded.count = converted.size();
        if (!converted.empty()) {
            seeded.first = converted.front().timestamp;
            seeded.last = converted.back().timestamp;
        }
        trace_handoff("chart_model_seed",
                      core::Json{{"timeframe", code}, {"replay_progress_position", context_->replay_manager->current_bar()}},
                      seeded);
        return;
    }
    if (chart.offers_clear_candles()) {
        chart.clear_candles();
    }
    for (const TickCandle& candle : candles) {
        chart.append_seed_candle(chart_candle(candle, static_cast<std::int64_t>(chart.candle_count())));
    }
}

bool TickReplayShell::apply_latest_tick_candle_to_ovt_chart() {
    TickReplayEngine* engine = tick_replay_engine();
    if (engine == nullptr) {
        return false;
    }
    if (!own_chart()) {
        return tick_replay_candle_count() > context_->replay_manager->current_bar();
    }
    const std::string& code = current_timeframe();
    const auto& candles = engine->candle_builder().get_candles(code);
    if (candles.empty()) {
        return false;
    }
    CandleChartPort& chart = *context_->chart;
    const std::size_t held = chart.candle_count();
    const std::size_t total = candles.size();
    const bool started = total > held;
    if (held == 0) {
        chart.append_replay_candle(chart_candle(candles.back(), 0));
        return started;
    }
    if (started) {
        // The chart's latest candle gets its final values, then every new one is appended.
        chart.update_latest_replay_candle(chart_candle(candles[held - 1], static_cast<std::int64_t>(held - 1)));
        for (std::size_t k = held; k < total; ++k) {
            chart.append_replay_candle(chart_candle(candles[k], static_cast<std::int64_t>(k)));
        }
        return true;
    }
    const auto latest = chart.latest_candle();
    const std::int64_t index = latest ? latest->index : static_cast<std::int64_t>(held) - 1;
    chart.update_latest_replay_candle(chart_candle(candles.back(), index));
    return false;
}

// --- stepping -----------------------------------------------------------------------

TickReplayShell::TradingStep TickReplayShell::run_trading_step(bool pending, bool account) {
    TradingStep step;
    if (!pending && !account) {
        return step;
    }
    const auto& tick = tick_replay_engine()->current_tick();
    if (pending && trading_.evaluate_pending_orders && tick) {
        const auto results = trading_.evaluate_pending_orders(*tick);
        if (!results.empty()) {
            step.pending_results = true;
            if (std::any_of(results.begin(), results.end(), [](const PendingOrderResult& r) { return r.triggered; })) {
                account = true;
            }
        }
    }
    if (account) {
        const std::any trade_context =
            trading_.prepare_trade_replay_step ? trading_.prepare_trade_replay_step(tick ? &*tick : nullptr) : std::any{};
        step.trade_closed = trading_.evaluate_open_trade_exit && trading_.evaluate_open_trade_exit(trade_context);
        if (!step.trade_closed && trading_.update_tick_floating_pnl) {
            trading_.update_tick_floating_pnl(trade_context);
        }
    }
    return step;
}

ReplayWorkResult TickReplayShell::replay_tick_mode_step(bool force_redraw, bool defer_publication) {
    // One clock reading serves the step's timing and the profiler's timer gap.
    // Inside a playback slice only the first step reads it: the slice's end
    // times them all (report_slice_profile).
    std::chrono::nanoseconds step_started{};
    const bool read_clock = !slice_open_ || slice_profile_.started == 0;
    if (read_clock) {
        step_started = clock_->now();
        if (slice_open_) slice_profile_.first_started = step_started;
        if (ports_.profile.tick_timer) {
            // Scaled by multiplication: a division costs more than the last
            // bit it could change in a diagnostic figure.
            ports_.profile.tick_timer(coordinator().timer_interval_ms(),
                                      static_cast<double>(step_started.count()) * 1e-9);
        }
    }
    if (slice_open_) ++slice_profile_.started;
    TickReplayEngine* engine = tick_replay_engine();
    if (engine == nullptr) {
        if (!defer_publication) {
            sync_controls();
        }
        ReplayWorkResult result;
        result.processed = false;
        result.end_of_stream = true;
        return result;
    }
    try {
        (void)engine->step();
    } catch (const storage::EndOfStream&) {
        if (!defer_publication) {
            (void)refresh_tick_replay_visuals(true);
            sync_controls();
        }
        ReplayWorkResult result;
        result.processed = false;
        result.end_of_stream = true;
        result.publication_requested = true;
        return result;
    }
    const bool started = apply_latest_tick_candle_to_ovt_chart();
    TradingStep trading;
    // Inside a playback slice a quiet tick leaves its work to the end of its run.
    const bool quiet = slice_open_ && trading_.tick_is_quiet && engine->current_tick() &&
                       trading_.tick_is_quiet(*engine->current_tick());
    if (!quiet) {
        const bool pending = trading_.has_pending_orders && trading_.has_pending_orders();
        const bool account = trading_.requires_account_evaluation && trading_.requires_account_evaluation();
        trading = run_trading_step(pending, account);
    }
    ++state_.tick_perf_processed;
    if (started) {
        state_.tick_indicator_update_due = true;
    }
    if (!defer_publication) {
        const bool refreshed = (force_redraw || tick_redraw_due()) && refresh_tick_replay_visuals(force_redraw);
        if (!refreshed) {
            schedule_trailing_refresh();
        }
    }
    if (slice_open_) {
        ++slice_profile_.processed;
    } else if (ports_.profile.tick_processed) {
        ports_.profile.tick_processed(1, static_cast<double>((clock_->now() - step_started).count()) * 1e-6);
    }
    ReplayWorkResult result;
    result.processed = true;
    result.terminal_event = trading.trade_closed || trading.pending_results;
    result.publication_requested = force_redraw || result.terminal_event;
    return result;
}

void TickReplayShell::end_slice_work() noexcept {
    slice_open_ = false;
    end_quiet_run();
    report_slice_profile();
}

void TickReplayShell::report_slice_profile() noexcept {
    const SliceProfile slice = std::exchange(slice_profile_, SliceProfile{});
    if (!slice.first_started) return;
    // From the first step's start to now: the steps, the work the slice's
    // end did for them and nothing else.
    const std::chrono::nanoseconds span = clock_->now() - *slice.first_started;
    try {
        if (slice.started >= 2 && ports_.profile.tick_timer) {
            const double first = static_cast<double>(slice.first_started->count()) * 1e-9;
            const double mean = static_cast<double>(span.count()) * 1e-9 / static_cast<double>(slice.started);
            const std::int64_t interval = coordinator().timer_interval_ms();
            ports_.profile.tick_timer(interval, first + mean * static_cast<double>(slice.started - 2));
            ports_.profile.tick_timer(interval, first + mean * static_cast<double>(slice.started - 1));
        }
        if (slice.processed > 0 && ports_.profile.tick_processed) {
            ports_.profile.tick_processed(slice.processed, static_cast<double>(span.count()) * 1e-6);
        }
    } catch (const std::exception& error) {
        tick_logger()->error("The tick profile of a playback slice was not recorded: {}", error.what());
    }
}

void TickReplayShell::end_quiet_run() noexcept {
    try {
        if (trading_.quiet_run_ended) trading_.quiet_run_ended();
    } catch (const std::exception& error) {
        tick_logger()->error("The trade work at the end of a playback slice failed: {}", error.what());
    }
}

bool TickReplayShell::tick_redraw_due() const { return coordinator().publication_due(); }

void TickReplayShell::schedule_trailing_refresh() {
    if (trailing_refresh_scheduled_ || !ports_.schedule_after) {
        return;
    }
    // Single steps come faster than frames; the last one must not stay unseen.
    const double wait = TICK_CHART_FRAME_SECONDS - (now_seconds() - state_.tick_last_chart_redraw_at);
    const int delay_ms = std::clamp(static_cast<int>(std::lround(wait * 1000.0)), 0, TICK_CHART_FRAME_MS);
    trailing_refresh_scheduled_ = true;
    ports_.schedule_after(delay_ms, [this] {
        trailing_refresh_scheduled_ = false;
        // Playback publishes on its own; a dropped replay has nothing to show.
        if (tick_replay_engine() != nullptr && !coordinator().is_running()) {
            (void)refresh_tick_replay_visuals(true);
        }
    });
}

void TickReplayShell::next_tick_replay_bar() { run_next_bar(std::nullopt); }

void TickReplayShell::run_next_bar(std::optional<std::uint64_t> continuation_of) {
    auto& slot = state_.tick_next_bar_state;
    if (continuation_of && (!slot || slot->serial != *continuation_of)) {
        return;
    }
    TickReplayEngine* engine = tick_replay_engine();
    ReplayCursor* cursor = tick_replay_cursor();
    if (engine == nullptr || cursor == nullptr) {
        NextBarResult result;
        result.outcome = NextBarOutcome::UNAVAILABLE;
        result.completion_reason = std::string(NEXT_BAR_UNAVAILABLE_REASON);
        state_.tick_next_bar_result = std::move(result);
        slot.reset();
        sync_controls();
        return;
    }
    if (!slot) {
        const std::optional<storage::Tick> current = engine->current_tick();
        engine->pause();
        std::optional<storage::Tick> next;
        try {
            next = cursor->peek_next();
        } catch (const storage::EndOfStream&) {
        }
        if (!next) {
            NextBarResult result;
            result.outcome = NextBarOutcome::END_OF_STREAM;
            result.pause_tick = current;
            result.pause_tick_index = position_index(*cursor);
            result.completion_reason = std::string(NEXT_BAR_NO_NEXT_TICK_REASON);
            state_.tick_next_bar_result = std::move(result);
            sync_controls();
            return;
        }
        TickNextBarState created;
        created.serial = ++next_bar_serial_;
        created.target = capture_next_bar_target(current_timeframe(), current, *next, position_index(*cursor),
                                                 engine->candle_builder());
        created.generation = coordinator().generation();
        created.profile_next_candle = debug_tick_performance;
        slot = std::move(created);
        state_.tick_next_bar_result.reset();
        engine->set_profile_step_timings(debug_tick_performance);
    }
    for (;;) {
        const auto outcome = run_next_bar_chunk(*slot);
        if (outcome) {
            finish_next_bar(outcome->outcome, outcome->reason);
            return;
        }
        if (ports_.schedule_zero_delay) {
            const std::uint64_t serial = slot->serial;
            ports_.schedule_zero_delay([this, serial] { run_next_bar(serial); });
            return;
        }
    }
}

std::optional<TickReplayShell::ChunkOutcome> TickReplayShell::run_next_bar_chunk(TickNextBarState& state) {
    TickReplayEngine& engine = *tick_replay_engine();
    ReplayCursor& cursor = *tick_replay_cursor();
    const auto chunk_start = clock_->now();
    std::int64_t cumulative = state.ticks_processed;
    std::int64_t chunk_count = 0;
    bool pending = trading_.has_pending_orders && trading_.has_pending_orders();
    bool account = trading_.requires_account_evaluation && trading_.requires_account_evaluation();
    std::optional<ChunkOutcome> outcome;
    const auto store_counts = [&] {
        state.ticks_processed = cumulative;
        state_.tick_perf_processed += chunk_count;
    };

    // A change of playback intent ends the navigation before anything more is committed.
    if (state.generation != coordinator().generation()) {
        store_counts();
        return ChunkOutcome{NextBarOutcome::CANCELLED, NEXT_BAR_GENERATION_REASON};
    }

    TickBatchNavigationInputs gate;
    gate.pending_orders = pending;
    gate.prop_firm_active = trading_.current_mode && trading_.current_mode() == PROP_FIRM_CHALLENGE_MODE;
    gate.chart_model_active = engine.chart_model_active();
    gate.external_tick_dependency = false;
    gate.has_raw_records = true;
    gate.range_reaches_end = false;
    if (tick_batch_navigation_eligible(gate)) {
        const auto safety_start = clock_->now();
        const auto raw = engine.peek_raw_before(state.target.target_end_ms);
        const CursorStatistics statistics = cursor.statistics();
        const std::int64_t first = statistics.current_tick_index ? *statistics.current_tick_index + 1 : 0;
        gate.has_raw_records = raw && !raw->empty();
        gate.range_reaches_end =
            gate.has_raw_records && first + static_cast<std::int64_t>(raw->size()) >= statistics.total_ticks;
        bool allowed = tick_batch_navigation_eligible(gate);
        if (allowed && account) {
            allowed = trading_.safe_tick_batch_final_floating_pnl &&
                      trading_.safe_tick_batch_final_floating_pnl(*raw).has_value();
        }
        state.fast_safety_ms += static_cast<double>((clock_->now() - safety_start).count()) / 1e6;
        if (allowed) {
            const auto batch_start = clock_->now();
            const auto committed = engine.step_raw_batch_before(state.target.target_end_ms);
            if (committed) {
                cumulative += committed->count;
                chunk_count += committed->count;
                if (account) {
                    const auto& tick = engine.current_tick();
                    const std::any trade_context = trading_.prepare_trade_replay_step
                                                       ? trading_.prepare_trade_replay_step(tick ? &*tick : nullptr)
                                                       : std::any{};
                    if (trading_.update_tick_floating_pnl) {
                        trading_.update_tick_floating_pnl(trade_context);
                    }
                }
                outcome = ChunkOutcome{NextBarOutcome::COMPLETED, NEXT_BAR_BATCH_COMPLETED_REASON};
            }
            state.fast_batch_ms += static_cast<double>((clock_->now() - batch_start).count()) / 1e6;
        }
    }

    if (!outcome) {
        ChartBatch batch(context_->chart);
        while (!outcome) {
            if (state.generation != coordinator().generation()) {
                outcome = ChunkOutcome{NextBarOutcome::CANCELLED, NEXT_BAR_GENERATION_REASON};
                break;
            }
            ++state.peek_calls;
            std::optional<storage::Tick> next;
            try {
                next = cursor.peek_next();
            } catch (const storage::EndOfStream&) {
            }
            if (!next) {
                outcome = ChunkOutcome{NextBarOutcome::END_OF_STREAM, NEXT_BAR_STREAM_ENDED_REASON};
                break;
            }
            if (!state.target.contains(next->timestamp_ms())) {
                outcome = ChunkOutcome{NextBarOutcome::COMPLETED, NEXT_BAR_COMPLETED_REASON};
                break;
            }
            try {
                (void)engine.step();
            } catch (const storage::EndOfStream&) {
                outcome = ChunkOutcome{NextBarOutcome::END_OF_STREAM, NEXT_BAR_STREAM_ENDED_COMMITTING_REASON};
                break;
            }
            ++cumulative;
            ++chunk_count;
            TradingStep trading;
            if (pending || account) {
                trading = run_trading_step(pending, account);
                if (trading.pending_results) {
                    pending = trading_.has_pending_orders && trading_.has_pending_orders();
                    account = account || (trading_.requires_account_evaluation && trading_.requires_account_evaluation());
                }
            }
            if (trading.trade_closed || trading.pending_results) {
                outcome = ChunkOutcome{NextBarOutcome::INTERRUPTED_BY_EVENT, NEXT_BAR_TRADE_EVENT_REASON};
                break;
            }
            if (cumulative % TICK_NEXT_BAR_CHECK_INTERVAL == 0 &&
                static_cast<double>((clock_->now() - chunk_start).count()) / 1e6 >= TICK_NEXT_BAR_BUDGET_MS) {
                break;
            }
        }
        batch.close();
    }
    store_counts();
    return outcome;
}

void TickReplayShell::finish_next_bar(NextBarOutcome outcome, std::string_view reason) {
    auto& slot = state_.tick_next_bar_state;
    if (!slot) {
        return;
    }
    const auto apply_start = clock_->now();
    const bool started = apply_latest_tick_candle_to_ovt_chart();
    slot->chart_apply_ms += static_cast<double>((clock_->now() - apply_start).count()) / 1e6;
    if (started || slot->ticks_processed > 0) {
        state_.tick_indicator_update_due = true;
    }
    const auto refresh_start = clock_->now();
    if (refresh_tick_replay_visuals(true)) {
        coordinator().record_publication();
    }
    slot->visual_refresh_ms += static_cast<double>((clock_->now() - refresh_start).count()) / 1e6;
    if (slot->profile_next_candle) {
        const TickNextBarState& s = *slot;
        const double total = s.step_ms + s.trade_eval_ms + s.pnl_ms + s.pending_eval_ms + s.chart_apply_ms +
                             s.visual_refresh_ms + s.fast_batch_ms;
        std::printf(
            "[NEXT_CANDLE_PROFILE] timeframe=%s ticks_processed=%lld total_ms=%.3f next_tick_replay_bar_ms=%.3f "
            "engine_step_ms=%.3f peek_calls=%lld peek_ms=%.3f chart_apply_ms=%.3f pending_eval_ms=%.3f "
            "trade_eval_ms=%.3f tick_pnl_ms=%.3f fast_safety_ms=%.3f fast_batch_ms=%.3f visual_refresh_ms=%.3f\n",
            s.target.timeframe.c_str(), static_cast<long long>(s.ticks_processed), total, total, s.step_ms,
            static_cast<long long>(s.peek_calls), s.peek_ms, s.chart_apply_ms, s.pending_eval_ms, s.trade_eval_ms,
            s.pnl_ms, s.fast_safety_ms, s.fast_batch_ms, s.visual_refresh_ms);
        std::fflush(stdout);
    }
    state_.tick_next_bar_result = build_next_bar_result(outcome, &*slot, reason);
    slot.reset();
    if (TickReplayEngine* engine = tick_replay_engine()) {
        engine->set_profile_step_timings(false);
    }
    sync_controls();
    if (!state_.active_df || state_.active_df->empty()) {
        show_status("Not enough tick data to build " + current_timeframe() + " candles");
    }
}

void TickReplayShell::trace_handoff(std::string_view point, const core::Json& values,
                                    const std::optional<TickHandoffCandles>& candles) const {
    if (ports_.trace_historical_context_handoff) {
        ports_.trace_historical_context_handoff(point, values, candles);
    }
}

void TickReplayShell::cancel_tick_next_bar() {
    if (state_.tick_next_bar_state) {
        finish_next_bar(NextBarOutcome::CANCELLED, NEXT_BAR_CANCELLED_REASON);
    }
}

NextBarResult TickReplayShell::build_next_bar_result(NextBarOutcome outcome, const TickNextBarState* state,
                                                     std::string_view reason) const {
    NextBarResult result;
    result.outcome = outcome;
    result.completion_reason = std::string(reason);
    result.pause_tick = tick_replay_current_tick();
    if (state != nullptr) {
        result.target = state->target;
        result.ticks_processed = state->ticks_processed;
    }
    if (const ReplayCursor* cursor = tick_replay_cursor()) {
        result.pause_tick_index = position_index(*cursor);
        try {
            result.next_tick = cursor->peek_next();
            result.next_tick_index = result.pause_tick_index ? *result.pause_tick_index + 1 : 0;
        } catch (const storage::EndOfStream&) {
        }
    }
    return result;
}

// --- publication ------------------------------------------------------------------------

bool TickReplayShell::refresh_tick_replay_visuals(bool force) {
    const double now = now_seconds();
    if (!force && now - state_.tick_last_chart_redraw_at < TICK_CHART_FRAME_SECONDS) {
        return false;
    }
    CandleChartPort* chart = context_->chart;
    const bool batching = chart != nullptr && chart->offers_publication_batch();
    {
        ChartBatch batch(batching ? chart : nullptr);
        sync_tick_active_candles();
        const auto view_start = clock_->now();
        if (workspace_.update_view) {
            workspace_.update_view();
        }
        state_.tick_perf_last_chart_redraw_ms = static_cast<double>((clock_->now() - view_start).count()) / 1e6;
        if (ports_.profile.view_updated) {
            ports_.profile.view_updated(state_.tick_perf_last_chart_redraw_ms);
        }
        ++state_.tick_perf_chart_redraws;

        const bool indicators_due =
            live_indicator_update_in_tick_mode
                ? state_.tick_indicator_update_due ||
                      now - state_.tick_last_indicator_refresh_at >= TICK_INDICATOR_FRAME_SECONDS
                : state_.tick_indicator_update_due || !coordinator().is_running();
        if (indicators_due) {
            if (workspace_.refresh_indicators) {
                workspace_.refresh_indicators();
            }
            ++state_.tick_perf_indicator_updates;
            state_.tick_last_indicator_refresh_at = now;
            state_.tick_indicator_update_due = false;
        }
        state_.tick_last_chart_redraw_at = now;
        if (force || now - state_.tick_last_account_refresh_at >= TICK_ACCOUNT_FRAME_SECONDS) {
            if (workspace_.update_account_labels_only) {
                workspace_.update_account_labels_only();
            }
            if (workspace_.refresh_open_trade_rows_light) {
                workspace_.refresh_open_trade_rows_light();
            }
            state_.tick_last_account_refresh_at = now;
        }
        if (force || now - state_.tick_last_terminal_refresh_at >= TICK_TERMINAL_FRAME_SECONDS) {
            if (workspace_.refresh_trade_lines) {
                workspace_.refresh_trade_lines();
            }
            ++state_.tick_perf_terminal_updates;
            state_.tick_last_terminal_refresh_at = now;
        }
        batch.close();
    }
    if (batching) {
        (void)chart->publish_replay_frame(force);
    }
    log_tick_performance();
    if (ports_.profile.visuals_refreshed) {
        ports_.profile.visuals_refreshed();
    }
    return true;
}

void TickReplayShell::log_tick_performance() {
    if (!debug_tick_performance) {
        return;
    }
    const double now = now_seconds();
    const double window = now - state_.tick_perf_window_started_at;
    if (window < TICK_PERF_LOG_SECONDS) {
        return;
    }
    const auto rate = [window](std::int64_t count) { return static_cast<double>(count) / window; };
    std::printf(
        "[TICK_PERF] ticks_processed=%lld ticks_per_sec=%.0f chart_redraws_per_sec=%.1f "
        "dataframe_exports_per_sec=%.1f indicator_updates_per_sec=%.1f terminal_updates_per_sec=%.1f "
        "last_chart_redraw_ms=%.2f\n",
        static_cast<long long>(state_.tick_perf_processed), rate(state_.tick_perf_processed),
        rate(state_.tick_perf_chart_redraws), rate(state_.tick_perf_dataframe_exports),
        rate(state_.tick_perf_indicator_updates), rate(state_.tick_perf_terminal_updates),
        state_.tick_perf_last_chart_redraw_ms);
    std::fflush(stdout);
    state_.tick_perf_window_started_at = now;
    state_.tick_perf_processed = 0;
    state_.tick_perf_chart_redraws = 0;
    state_.tick_perf_dataframe_exports = 0;
    state_.tick_perf_indicator_updates = 0;
    state_.tick_perf_terminal_updates = 0;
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
