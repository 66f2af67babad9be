// replay/TickReplayShellChart.cpp
// The candle history a tick replay shows and the rows it hands the chart.
#include "replay/TickReplayShell.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "core/IsoTime.hpp"
#include "core/Log.hpp"
#include "replay/TickReplayHistory.hpp"
#include "replay/tick_replay_shell_support.hpp"
namespace tav::replay {

using tick_shell::tick_handoff_candles;
using tick_shell::tick_logger;
using tick_shell::tick_time;

namespace {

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

}  // namespace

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

}  // namespace tav::replay
