// replay/CandleProjectionPublisher.cpp
#include "replay/CandleProjectionPublisher.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

#include "core/EnumText.hpp"
#include "ovt_engine/adapters/replay_candles.hpp"
#include "replay/ReplayClock.hpp"
#include "replay/projection_timestamp_text.hpp"

namespace tav::replay {

namespace {

ovt_engine::Candle candle_at(const CausalProjection& frame, std::size_t row, std::int64_t index) {
    const auto& candles = frame.candles();
    double volume = 0.0;
    if (const auto column = candles.volumes(); !column.empty() && !std::isnan(column[row])) {
        volume = column[row];
    }
    return ovt_engine::Candle{index,           candles.times()[row], candles.opens()[row], candles.highs()[row],
                              candles.lows()[row], candles.closes()[row], volume};
}

ChartCandleRecord record_at(const CausalProjection& frame, std::size_t row) {
    const auto& candles = frame.candles();
    ChartCandleRecord record;
    record.timestamp = candles.times()[row];
    record.open = candles.opens()[row];
    record.high = candles.highs()[row];
    record.low = candles.lows()[row];
    record.close = candles.closes()[row];
    if (const auto column = candles.volumes(); !column.empty() && !std::isnan(column[row])) {
        record.volume = column[row];
    }
    const auto states = frame.candle_states();
    record.candle_state = row < states.size() ? states[row] : CandleState::CLOSED;
    return record;
}

//! The chart port as the chart engine's record applier sees a chart: every record
//! time is already canonical, so none is converted again.
struct PortTarget {
    CandleChartPort* port;

    [[nodiscard]] std::size_t candle_count() const { return port->candle_count(); }
    [[nodiscard]] std::optional<ovt_engine::Candle> latest_candle() const { return port->latest_candle(); }
    static ovt_engine::Candle canonical(const ovt_engine::RawCandle& candle) {
        if (const auto* instant = candle.timestamp.get_if<core::UtcTime>()) {
            return candle.with_timestamp(*instant);
        }
        return candle.with_timestamp(
            ovt_engine::canonical_candle_time(candle.timestamp, "causal candle replay", "publication"));
    }
    void append_candle(const ovt_engine::RawCandle& candle) { port->append_replay_candle(canonical(candle)); }
    void update_latest_candle(const ovt_engine::RawCandle& candle) {
        port->update_latest_replay_candle(canonical(candle));
    }
};

std::string cursor_text(const CausalProjection& frame) {
    return timestamp_text(frame.replay_cursor_timestamp(), frame.zone_aware_times());
}

double number_or(const core::Json& map, std::string_view key, double fallback) {
    const auto found = map.find(key);
    return found != map.end() && found->is_number() ? found->get<double>() : fallback;
}

}  // namespace

std::string_view candle_publication_mode_text(CandlePublicationMode mode) noexcept {
    return mode == CandlePublicationMode::REPLACE ? "replace" : "incremental";
}

std::vector<ovt_engine::Candle> chart_candles_of(const CausalProjection& frame) {
    std::vector<ovt_engine::Candle> candles;
    candles.reserve(frame.size());
    for (std::size_t row = 0; row < frame.size(); ++row) {
        candles.push_back(candle_at(frame, row, static_cast<std::int64_t>(row)));
    }
    return candles;
}

ovt_engine::CandleList chart_candle_list_of(const CausalProjection& frame) {
    // A projection reading its source's rows in place is that prefix of the source,
    // whose candles the chart can read in place too.
    if (auto table = frame.candles().shared_table(); table != nullptr && frame.size() <= table->size()) {
        return ovt_engine::CandleList::over_table(std::move(table), frame.size());
    }
    ovt_engine::CandleList candles;
    candles.reserve(frame.size());
    for (std::size_t row = 0; row < frame.size(); ++row) {
        candles.push_back(candle_at(frame, row, static_cast<std::int64_t>(row)));
    }
    return candles;
}

const std::vector<std::string_view>& CandleProjectionPublisher::publish(const CandlePublicationRequest& request) {
    CandleReplayDiagnostics* observed = context_->diagnostics;
    if (observed == nullptr) {
        return publish_projection(request, false);
    }
    CandleReplayDiagnostics& diagnostics = *observed;
    const bool traced = diagnostics.ui_trace_enabled();
    const bool next_candle = diagnostics.next_candle_open();
    if (!traced && !next_candle) {
        return publish_projection(request, false);
    }
    ReplayClock& clock = steady_replay_clock();
    const CandleChartPort* chart = context_->chart;
    const std::size_t before = chart != nullptr ? chart->candle_count() : 0;
    const std::chrono::nanoseconds started = clock.now();
    const auto finished_ms = [&clock, started] { return (clock.now() - started).count() / 1e6; };
    try {
        publish_projection(request, traced);
    } catch (...) {
        if (next_candle) {
            diagnostics.next_candle_segment("chart_model_publish_ms", finished_ms());
        }
        throw;
    }
    const double elapsed_ms = finished_ms();
    if (next_candle) {
        diagnostics.next_candle_segment("chart_model_publish_ms", elapsed_ms);
    }
    if (traced) {
        core::Json fields = core::Json::object();
        fields["chart_operation"] = std::string(last_dominant_operation());
        fields["chart_operation_sequence"] = last_operation_sequence();
        fields["model_candle_count_before"] = before;
        fields["model_candle_count_after"] = context_->chart != nullptr ? context_->chart->candle_count() : 0;
        fields["projection_row_count"] = context_->active_df ? context_->active_df->size() : 0;
        diagnostics.annotate_replay_mutation(fields);
        diagnostics.record_replay_event("CHART_PUBLICATION", elapsed_ms, fields, false);
    }
    return operations_;
}

const std::vector<std::string_view>& CandleProjectionPublisher::publish_projection(
    const CandlePublicationRequest& request, bool traced) {
    operations_.clear();
    auto& context = *context_;
    CandleChartPort* chart = context.chart;
    const CausalProjection* frame = context.active_df.get();
    if (chart == nullptr || frame == nullptr || frame->empty() || !chart->is_ovt_engine() || context.tick_replay) {
        return operations_;
    }
    const std::string& timeframe =
        request.requested_timeframe ? *request.requested_timeframe : context.timeframe_manager->current_timeframe();
    if (request.generation && context.publication_gate != nullptr &&
        !context.publication_gate->accepts(*request.generation, timeframe)) {
        return operations_;
    }
    // An incremental update is only sound onto candles of the same timeframe and
    // lineage: after a failed or interrupted switch the chart may still hold the
    // other timeframe's candles, and a new lineage may differ anywhere.
    const auto& identity = frame->indicator_source_identity();
    const std::uint64_t lineage = identity ? identity->lineage : 0;
    const bool foreign_chart = chart->offers_replace_replay_candles() &&
                               (chart->model().timeframe() != timeframe ||
                                (last_lineage_ && *last_lineage_ != lineage));
    const bool replace = request.mode == CandlePublicationMode::REPLACE || chart->candle_count() == 0 ||
                         frame->size() > chart->candle_count() + 1 || foreign_chart;

    if (granularity_serial_ != (context.source ? context.source->serial() : 0) ||
        granularity_length_ != context.source_length()) {
        granularity_serial_ = context.source ? context.source->serial() : 0;
        granularity_length_ = context.source_length();
        granularity_ = source_granularity_name(context.source.get());
    }
    auto fingerprint = projection_fingerprint(frame, context.symbol, context.market, granularity_, timeframe,
                                              frame->replay_cursor_timestamp());

    {
        const std::chrono::nanoseconds mutation_started = traced ? steady_replay_clock().now() : std::chrono::nanoseconds{};
        if (replace) {
            publish_replace(*frame, timeframe);
        } else {
            publish_incremental(*frame);
        }
        if (traced) {
            context.diagnostics->record_replay_event(
                "CHART_MODEL_MUTATION", (steady_replay_clock().now() - mutation_started).count() / 1e6,
                core::Json{{"chart_operation_sequence", last_operation_sequence()}}, false);
        }
    }

    if (chart->offers_replay_state()) {
        auto& coordinator = context.replay_manager->playback_coordinator();
        ChartReplayState state;
        state.current_bar = context.replay_manager->current_bar();
        state.total_bars = static_cast<std::int64_t>(frame->size());
        state.replay_active = true;
        state.playing = coordinator.is_running();
        state.speed = coordinator.speed();
        state.initialize_view = request.initialize_view;
        chart->set_replay_state(state);
    }
    if (!last_timeframe_ || *last_timeframe_ != timeframe) {
        last_timeframe_ = timeframe;
    }
    last_fingerprint_ = std::move(fingerprint);
    last_lineage_ = lineage;
    return operations_;
}

void CandleProjectionPublisher::publish_incremental(const CausalProjection& frame) {
    const std::size_t rows = frame.size();
    const std::size_t held = std::min<std::size_t>(2, rows);
    std::array<ChartCandleRecord, 2> records;
    for (std::size_t k = 0; k < held; ++k) {
        records[k] = record_at(frame, rows - held + k);
    }
    PortTarget target{context_->chart};
    // The applier reports its operations as texts; the per-event road keeps them
    // as the constant views instead, so nothing is allocated for them.
    const auto chart_before = target.candle_count();
    ovt_engine::apply_candle_records(target, std::span<const ChartCandleRecord>(records.data(), held), nullptr,
                                     static_cast<std::int64_t>(rows));
    if (rows > chart_before) {
        operations_.push_back(CHART_OPERATION_UPDATE);
        operations_.push_back(CHART_OPERATION_APPEND);
    } else {
        operations_.push_back(CHART_OPERATION_UPDATE);
    }
}

void CandleProjectionPublisher::publish_replace(const CausalProjection& frame, const std::string& timeframe) {
    auto& context = *context_;
    CandleChartPort& chart = *context.chart;
    if (chart.offers_replace_replay_candles()) {
        const auto candles = cached_timeframe_chart_candles(frame, timeframe);
        operations_.push_back(CHART_OPERATION_REPLACE);
        const std::string source =
            context.selected_csv_path.empty() ? std::string(CAUSAL_CANDLE_REPLAY_SOURCE) : context.selected_csv_path;
        chart.replace_replay_candle_list(*candles, context.replay_manager->current_bar(), context.symbol, timeframe,
                                         source);
        return;
    }
    if (chart.offers_clear_candles()) {
        chart.clear_candles();
    }
    for (std::size_t row = 0; row < frame.size(); ++row) {
        chart.append_seed_candle(candle_at(frame, row, static_cast<std::int64_t>(chart.candle_count())));
    }
}

std::string CandleProjectionPublisher::last_operation_sequence() const {
    if (operations_.empty()) {
        return "none";
    }
    std::string sequence;
    for (const auto operation : operations_) {
        if (!sequence.empty()) {
            sequence += '+';
        }
        sequence += operation;
    }
    return sequence;
}

std::string_view CandleProjectionPublisher::last_dominant_operation() const noexcept {
    for (const auto wanted : {CHART_OPERATION_REPLACE, CHART_OPERATION_APPEND, CHART_OPERATION_UPDATE}) {
        if (std::find(operations_.begin(), operations_.end(), wanted) != operations_.end()) {
            return wanted;
        }
    }
    return "none";
}

std::vector<ChartCandleRecord> CandleProjectionPublisher::causal_candle_records_for_chart(
    std::optional<std::size_t> limit) const {
    std::vector<ChartCandleRecord> records;
    const CausalProjection* frame = context_->active_df.get();
    if (frame == nullptr || frame->empty()) {
        return records;
    }
    const std::size_t rows = frame->size();
    const std::size_t take = limit ? std::min(rows, std::max<std::size_t>(1, *limit)) : rows;
    records.reserve(take);
    for (std::size_t row = rows - take; row < rows; ++row) {
        records.push_back(record_at(*frame, row));
    }
    return records;
}

ChartCandleCacheKey CandleProjectionPublisher::timeframe_chart_candle_cache_key(const CausalProjection& frame,
                                                                                std::string_view timeframe) const {
    ChartCandleCacheKey key;
    key.source_serial = context_->source ? context_->source->serial() : 0;
    key.source_length = context_->source_length();
    key.symbol = context_->symbol;
    key.timeframe = std::string(timeframe);
    key.cursor_timestamp = cursor_text(frame);
    key.row_count = frame.size();
    key.timestamps_hash = frame.projection_timestamps_hash().value_or(std::string());
    return key;
}

ChartCandles CandleProjectionPublisher::cached_timeframe_chart_candles(const CausalProjection& frame,
                                                                      std::string_view timeframe) {
    auto key = timeframe_chart_candle_cache_key(frame, timeframe);
    const auto found = cache_.find(timeframe);
    if (found != cache_.end() && found->second.key == key) {
        ++cache_hits_;
        return found->second.candles;
    }
    ++cache_misses_;
    auto candles = std::make_shared<const ovt_engine::CandleList>(chart_candle_list_of(frame));
    cache_.insert_or_assign(std::string(timeframe), CacheEntry{std::move(key), candles});
    return candles;
}

bool CandleProjectionPublisher::remember_current_chart_candles(std::string_view timeframe,
                                                               const CausalProjection& frame) {
    const CandleChartPort* chart = context_->chart;
    if (chart == nullptr || !chart->is_ovt_engine()) {
        return false;
    }
    const auto& model = chart->model();
    if (model.timeframe() != timeframe || model.candle_count() != frame.size()) {
        return false;
    }
    auto candles = std::make_shared<const ovt_engine::CandleList>(model.candles());
    cache_.insert_or_assign(std::string(timeframe),
                            CacheEntry{timeframe_chart_candle_cache_key(frame, timeframe), std::move(candles)});
    return true;
}

void CandleProjectionPublisher::clear_chart_candle_cache() noexcept {
    cache_.clear();
    last_lineage_.reset();
    cache_hits_ = 0;
    cache_misses_ = 0;
}

std::shared_ptr<const CausalProjection> CandleProjectionPublisher::causal_timeframe_projection(
    std::string_view timeframe, std::optional<core::UtcTime> cursor_timestamp) {
    auto& context = *context_;
    if (!context.source || context.source->empty()) {
        static const core::CandleSeries empty_source;
        return context.timeframe_manager->convert_causal(context.source ? *context.source : empty_source, timeframe,
                                                         cursor_timestamp);
    }
    return context.timeframe_manager->convert_causal_for_timeframe_switch(context.source, timeframe,
                                                                          cursor_timestamp);
}

std::optional<core::Json> CandleProjectionPublisher::capture_causal_replay_viewport_snapshot() {
    CandleChartPort* chart = context_->chart;
    if (chart == nullptr || !chart->is_ovt_engine()) {
        return std::nullopt;
    }
    if (chart->offers_replay_viewport_capture()) {
        return chart->capture_replay_viewport_state();
    }
    const auto parts = chart->viewport_parts();
    if (parts.camera == nullptr || parts.playback_controller == nullptr || parts.viewport_controller == nullptr) {
        return std::nullopt;
    }
    const auto& camera = *parts.camera;
    core::Json snapshot = core::Json::object();
    snapshot["visible_span"] = std::max(1.0, camera.visible_end - camera.visible_start);
    snapshot["cursor_offset"] = static_cast<double>(parts.playback_controller->current_index()) - camera.visible_start;
    snapshot["candle_spacing"] = camera.candle_spacing;
    snapshot["zoom_level"] = camera.zoom_level;
    snapshot["price_min"] = camera.price_min;
    snapshot["price_max"] = camera.price_max;
    snapshot["price_center"] = camera.price_center;
    snapshot["price_scale"] = camera.price_scale;
    snapshot["price_mode"] = camera.price_mode == ovt_engine::PriceCameraMode::AUTO_SCALE ? "auto_scale" : "manual_scale";
    snapshot["auto_scale"] = camera.auto_scale;
    snapshot["policy"] = std::string(core::enum_text(parts.viewport_controller->policy()));
    return snapshot;
}

bool CandleProjectionPublisher::restore_causal_replay_viewport_snapshot(const std::optional<core::Json>& snapshot,
                                                                        bool anchor_to_current_replay) {
    CandleChartPort* chart = context_->chart;
    if (!snapshot || !snapshot->is_object() || chart == nullptr || !chart->is_ovt_engine()) {
        return false;
    }
    const core::Json& state = *snapshot;
    const auto version = state.find("version");
    if (chart->offers_replay_viewport_restore() && version != state.end() && version->is_number_integer() &&
        version->get<std::int64_t>() == 1) {
        return chart->restore_replay_viewport_state(state, anchor_to_current_replay);
    }
    const auto parts = chart->viewport_parts();
    if (parts.camera == nullptr || parts.playback_controller == nullptr || parts.viewport_controller == nullptr ||
        parts.viewport_state == nullptr) {
        return false;
    }
    auto& camera = *parts.camera;
    const double current = static_cast<double>(std::max<std::int64_t>(0, parts.playback_controller->current_index()));
    double span = std::max(1.0, number_or(state, "visible_span", 1.0));
    const double spacing = std::clamp(number_or(state, "candle_spacing", 8.0), 2.0, 80.0);
    const double plot_width = std::max(1, parts.viewport_state->plot_width());
    span = std::max(span, plot_width / spacing);
    const double offset = std::clamp(number_or(state, "cursor_offset", span / 2.0), 0.0, span - 1.0);
    const double start = current - offset;
    const double end = start + span;

    auto& space = parts.viewport_controller->chart_space();
    space.ensure_past_space(start);
    space.ensure_future_space(end);
    camera.visible_start = start;
    camera.visible_end = end;
    camera.candle_spacing = spacing;
    camera.zoom_level = number_or(state, "zoom_level", camera.zoom_level);
    camera.price_min = number_or(state, "price_min", camera.price_min);
    camera.price_max = number_or(state, "price_max", camera.price_max);
    camera.price_center = number_or(state, "price_center", camera.price_center);
    camera.price_scale = number_or(state, "price_scale", camera.price_scale);
    if (const auto mode = state.find("price_mode"); mode != state.end() && mode->is_string()) {
        camera.price_mode = mode->get<std::string>() == "manual_scale" ? ovt_engine::PriceCameraMode::MANUAL_SCALE
                                                                       : ovt_engine::PriceCameraMode::AUTO_SCALE;
    }
    if (const auto automatic = state.find("auto_scale"); automatic != state.end() && automatic->is_boolean()) {
        camera.auto_scale = automatic->get<bool>();
    }
    if (const auto policy = state.find("policy"); policy != state.end() && policy->is_string()) {
        if (const auto parsed = core::try_parse_enum<ovt_engine::ViewportPolicy>(policy->get<std::string>())) {
            parts.viewport_controller->set_policy(*parsed, "causal viewport restore");
            camera.viewport_policy = *parsed;
        }
    }
    camera.pixel_offset_x = 0.0;
    camera.revision += 1;
    parts.viewport_controller->validate_camera();
    chart->viewport_restored();
    return true;
}

}  // namespace tav::replay
