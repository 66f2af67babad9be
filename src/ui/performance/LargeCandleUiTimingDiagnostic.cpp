// ui/performance/LargeCandleUiTimingDiagnostic.cpp
#include "ui/performance/LargeCandleUiTimingDiagnostic.hpp"

#include <algorithm>

#include "ui/performance/DeveloperArtifactPaths.hpp"
#include "ui/performance/DiagnosticSwitches.hpp"

namespace tav::ui {
namespace {

void merge_all(core::Json& into, const core::Json& fields) {
    if (fields.is_object()) {
        for (const auto& [key, value] : fields.items()) {
            into[key] = value;
        }
    }
}

bool switched_on(const LargeCandleOptions& options) {
    if (options.enabled.has_value()) {
        return *options.enabled;
    }
    return environment_switch_on(options.environment ? options.environment : storage::process_environment(),
                                 OVT_PERF_DIAG_LARGE_CANDLE);
}

std::filesystem::path log_path_of(const LargeCandleOptions& options, bool enabled) {
    if (options.log_path.has_value()) {
        return *options.log_path;
    }
    if (!enabled) {
        return "perf_diag_large_candle_ui.log";  // never written
    }
    return DeveloperArtifactPaths::artifacts_directory(storage::ApplicationLayout::of_running_program()) / "qa" /
           "perf_diag_large_candle_ui.log";
}

}  // namespace

LargeCandleUiTimingDiagnostic::LargeCandleUiTimingDiagnostic(LargeCandleOptions options)
    : enabled_(switched_on(options)),
      slow_ui_threshold_ms_(std::max(options.slow_ui_threshold_ms, 0.0)),
      max_ui_events_(std::max<std::int64_t>(options.max_ui_events, 1)),
      clock_(options.clock != nullptr ? options.clock : &system_diagnostic_clock()),
      run_id_(local_file_stamp(clock_->wall_now())),
      writer_(log_path_of(options, enabled_)) {
    if (enabled_) {
        core::Json fields = core::Json::object();
        fields["slow_ui_threshold_ms"] = slow_ui_threshold_ms_;
        fields["max_ui_events"] = max_ui_events_;
        write_line("SESSION_START", std::move(fields));
    }
}

void LargeCandleUiTimingDiagnostic::write_line(std::string_view event, core::Json fields) {
    if (!enabled_) {
        return;
    }
    try {
        core::Json line = fields.is_object() ? std::move(fields) : core::Json::object();
        line["event"] = std::string(event);
        line["run_id"] = run_id_;
        line["monotonic_s"] = round_to(clock_->monotonic_seconds(), 6);
        writer_.append(line);
    } catch (...) {
        // Observing must not fail the observed code.
    }
}

std::optional<std::int64_t> LargeCandleUiTimingDiagnostic::begin_next_candle(const core::Json& context) {
    if (!enabled_) {
        return std::nullopt;
    }
    if (active_next_id_.has_value()) {
        finish("superseded_without_final_paint");
    }
    const std::int64_t id = ++next_sequence_;
    active_next_id_ = id;
    last_next_id_ = id;
    next_started_at_ = clock_->monotonic_seconds();
    awaiting_final_paint_ = false;
    metrics_.clear();
    context_ = context.is_object() ? context : core::Json::object();
    core::Json fields = context_;
    fields["id"] = id;
    write_line("NEXT_CANDLE_BEGIN", std::move(fields));
    return id;
}

void LargeCandleUiTimingDiagnostic::record_segment(std::string_view name, double duration_ms,
                                                   const core::Json& fields) {
    if (!enabled_ || !active_next_id_.has_value()) {
        return;
    }
    auto found = metrics_.find(name);
    if (found == metrics_.end()) {
        found = metrics_.emplace(std::string(name), 0.0).first;
    }
    found->second += std::max(duration_ms, 0.0);
    merge_all(context_, fields);
}

void LargeCandleUiTimingDiagnostic::update_context(const core::Json& fields) {
    if (enabled_ && active_next_id_.has_value()) {
        merge_all(context_, fields);
    }
}

void LargeCandleUiTimingDiagnostic::increment(std::string_view name, std::int64_t amount) {
    if (!enabled_ || !active_next_id_.has_value()) {
        return;
    }
    const std::string key(name);
    std::int64_t current = 0;
    if (const core::Json* value = core::find_key(context_, key); value != nullptr && value->is_number()) {
        current = value->get<std::int64_t>();
    }
    context_[key] = current + amount;
}

void LargeCandleUiTimingDiagnostic::record_ema_calculation(const core::Json& fields) {
    if (!enabled_ || !active_next_id_.has_value()) {
        return;
    }
    increment("ema_calculation_calls");
    core::Json line = context_;
    merge_all(line, fields);
    line["next_candle_id"] = *active_next_id_;
    write_line("EMA_CALCULATION", std::move(line));
}

void LargeCandleUiTimingDiagnostic::mark_next_processing_complete(const core::Json& context) {
    if (!enabled_ || !active_next_id_.has_value()) {
        return;
    }
    merge_all(context_, context);
    if (next_started_at_.has_value()) {
        metrics_["processing_complete_ms"] = (clock_->monotonic_seconds() - *next_started_at_) * 1000.0;
    }
    awaiting_final_paint_ = true;
}

void LargeCandleUiTimingDiagnostic::abort_next_candle(std::string_view reason) {
    if (!enabled_ || !active_next_id_.has_value()) {
        return;
    }
    context_["abort_reason"] = std::string(reason);
    finish("aborted");
}

double LargeCandleUiTimingDiagnostic::metric(std::string_view name) const {
    const auto found = metrics_.find(name);
    return found != metrics_.end() ? found->second : 0.0;
}

void LargeCandleUiTimingDiagnostic::finish(std::string_view status) {
    core::Json fields = core::Json::object();
    fields["id"] = *active_next_id_;
    fields["status"] = std::string(status);
    fields["replay_advance_ms_nested"] = metric("event_total_ms");
    fields["timeframe_projection_ms_nested"] = metric("projection_ms");
    fields["trade_account_processing_ms_nested"] = metric("pending_orders_ms") + metric("prepare_trade_ms") +
                                                   metric("open_trade_exit_ms") + metric("market_state_ms");
    for (const char* name : {"indicator_compute_ms", "chart_model_publish_ms", "viewport_autoscale_ms",
                             "update_schedule_ms", "actual_paint_ms", "processing_complete_ms"}) {
        fields[name] = metric(name);
    }
    fields["total_next_candle_ms"] =
        next_started_at_.has_value() ? (clock_->monotonic_seconds() - *next_started_at_) * 1000.0 : 0.0;
    fields["timing_relationships"] = std::string(TIMING_RELATIONSHIPS);
    merge_all(fields, context_);
    write_line("NEXT_CANDLE_END", std::move(fields));
    last_next_id_ = active_next_id_;
    last_context_ = context_;
    active_next_id_.reset();
    next_started_at_.reset();
    awaiting_final_paint_ = false;
    metrics_.clear();
    context_ = core::Json::object();
}

void LargeCandleUiTimingDiagnostic::record_ui_event(std::string_view event_name, double duration_ms,
                                                    const core::Json& fields) {
    if (!enabled_ || !last_next_id_.has_value()) {
        return;
    }
    const double duration = std::max(duration_ms, 0.0);
    if (event_name == "PAINT" && active_next_id_.has_value()) {
        record_segment("actual_paint_ms", duration, fields);
        if (awaiting_final_paint_) {
            finish("complete");
        }
    }
    if (duration < slow_ui_threshold_ms_ || ui_event_count_ >= max_ui_events_) {
        return;
    }
    ++ui_event_count_;
    core::Json line = active_next_id_.has_value() ? context_ : last_context_;
    merge_all(line, fields);
    line["duration_ms"] = duration;
    line["next_candle_id"] = active_next_id_.has_value() ? *active_next_id_ : *last_next_id_;
    write_line(event_name, std::move(line));
}

LargeCandleUiTimingDiagnostic& large_candle_ui_diagnostic() {
    static LargeCandleUiTimingDiagnostic diagnostic;
    return diagnostic;
}

}  // namespace tav::ui
