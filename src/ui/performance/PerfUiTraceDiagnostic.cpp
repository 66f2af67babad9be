// ui/performance/PerfUiTraceDiagnostic.cpp
#include "ui/performance/PerfUiTraceDiagnostic.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "ui/performance/DeveloperArtifactPaths.hpp"
#include "ui/performance/DiagnosticSwitches.hpp"
#include "ui/performance/ThreadIdentity.hpp"

namespace tav::ui {
namespace {

constexpr std::array<std::string_view, 16> MUTATION_CORRELATED_EVENTS = {
    "PAINT",
    "UI_STALL",
    "INVALIDATION",
    "UPDATE_REQUEST",
    "AUTOSCALE_RANGE",
    "VIEWPORT_FOLLOW",
    "CHART_PUBLICATION",
    "RENDER_PREPARATION",
    "VIEWPORT_AUTOSCALE",
    "CHART_MODEL_MUTATION",
    "TIMEFRAME_PROJECTION",
    "INDICATOR_CALCULATION",
    "INDICATOR_PUBLICATION",
    "INDICATOR_MATERIALIZATION",
    "CHART_GEOMETRY_PREPARATION",
    "CAUSAL_METADATA_PREPARATION",
};

//! Merges the members of `fields` that have a value (null members dropped).
void merge_present(core::Json& into, const core::Json& fields) {
    if (!fields.is_object()) {
        return;
    }
    for (const auto& [key, value] : fields.items()) {
        if (!value.is_null()) {
            into[key] = value;
        }
    }
}

void perf_ui_trace_diagnostic_merge_all(core::Json& into, const core::Json& fields) {
    if (!fields.is_object()) {
        return;
    }
    for (const auto& [key, value] : fields.items()) {
        into[key] = value;
    }
}

std::string local_offset_timestamp(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[48];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
    return std::string(text, length);
}

storage::EnvironmentLookup environment_of(const PerfUiTraceOptions& options) {
    return options.environment ? options.environment : storage::process_environment();
}

std::filesystem::path default_qa_folder() {
    return DeveloperArtifactPaths::artifacts_directory(storage::ApplicationLayout::of_running_program()) / "qa";
}

}  // namespace

bool PerfUiTraceDiagnostic::is_mutation_correlated(std::string_view event) noexcept {
    return std::find(MUTATION_CORRELATED_EVENTS.begin(), MUTATION_CORRELATED_EVENTS.end(), event) !=
           MUTATION_CORRELATED_EVENTS.end();
}

PerfUiTraceDiagnostic::PerfUiTraceDiagnostic(PerfUiTraceOptions options)
    : enabled_(options.enabled.has_value() ? *options.enabled
                                           : environment_switch_on(environment_of(options), OVT_PERF_UI_TRACE)),
      slow_threshold_ms_(std::max(options.slow_threshold_ms, 0.0)),
      sample_every_(std::max<std::int64_t>(options.sample_every, 1)),
      max_events_(std::max<std::int64_t>(options.max_events, 1)),
      priority_event_reserve_(std::max<std::int64_t>(options.priority_event_reserve, 1)),
      clock_(options.clock != nullptr ? options.clock : &system_diagnostic_clock()),
      run_id_(local_file_stamp(clock_->wall_now()) + "_" + std::to_string(::getpid())),
      writer_((options.log_directory.has_value() ? *options.log_directory
                                                 : (enabled_ ? default_qa_folder() : std::filesystem::path())) /
              ("perf_ui_trace_002_" + run_id_ + ".log")) {
    if (enabled_) {
        write_line("SESSION_START", session_start_fields());
    }
}

PerfUiTraceDiagnostic::~PerfUiTraceDiagnostic() { close(); }

core::Json PerfUiTraceDiagnostic::session_start_fields() const {
    core::Json fields = core::Json::object();
    fields["diagnostic_version"] = std::string(DIAGNOSTIC_VERSION);
    fields["timestamp"] = local_offset_timestamp(clock_->wall_now());
    fields["log_path"] = writer_.path().string();
    fields["slow_event_threshold_ms"] = slow_threshold_ms_;
    fields["sample_every"] = sample_every_;
    fields["max_events"] = max_events_;
    fields["priority_event_reserve"] = priority_event_reserve_;
    return fields;
}

void PerfUiTraceDiagnostic::write_line(std::string_view event, core::Json fields) {
    try {
        core::Json line = std::move(fields);
        if (!line.is_object()) {
            line = core::Json::object();
        }
        line["event"] = std::string(event);
        line["run_id"] = run_id_;
        line["monotonic_s"] = round_to(clock_->monotonic_seconds(), 6);
        writer_.append(line);
    } catch (...) {
        // The trace never raises into the code it observes.
    }
}

const core::Json* PerfUiTraceDiagnostic::current_envelope() const noexcept {
    if (active_mutation_.has_value()) {
        return &*active_mutation_;
    }
    if (pending_render_mutation_.has_value()) {
        return &*pending_render_mutation_;
    }
    return nullptr;
}

void PerfUiTraceDiagnostic::update_context(const core::Json& fields) {
    if (enabled_) {
        merge_present(context_, fields);
    }
}

void PerfUiTraceDiagnostic::marker(std::string_view event, const core::Json& fields, bool priority) {
    if (!enabled_) {
        return;
    }
    TraceRecordOptions options;
    options.force = true;
    options.priority = priority;
    record(event, fields, options);
}

std::optional<std::string> PerfUiTraceDiagnostic::begin_replay_mutation(const core::Json& fields) {
    if (!enabled_) {
        return std::nullopt;
    }
    if (active_mutation_.has_value()) {
        core::Json reason = core::Json::object();
        reason[std::string(COMPLETION_REASON_KEY)] = "superseded_by_next_mutation";
        finish_open_mutation(reason);
    }
    ++mutation_sequence_;
    char sequence[32];
    std::snprintf(sequence, sizeof sequence, ":M%06lld", static_cast<long long>(mutation_sequence_));
    core::Json envelope = core::Json::object();
    envelope["mutation_id"] = run_id_ + sequence;
    envelope["mutation_operation"] = "pending";
    envelope["mutation_started_monotonic_s"] = round_to(clock_->monotonic_seconds(), 6);
    merge_present(envelope, fields);
    const std::string id = envelope["mutation_id"].get<std::string>();
    active_mutation_ = envelope;
    pending_render_mutation_ = std::move(envelope);
    TraceRecordOptions options;
    options.force = true;
    options.priority = true;
    options.interaction = "replay";
    record("REPLAY_MUTATION_BEGIN", {}, options);
    return id;
}

void PerfUiTraceDiagnostic::annotate_replay_mutation(const core::Json& fields) {
    if (!enabled_) {
        return;
    }
    if (active_mutation_.has_value()) {
        merge_present(*active_mutation_, fields);
    }
    if (pending_render_mutation_.has_value()) {
        merge_present(*pending_render_mutation_, fields);
    }
}

void PerfUiTraceDiagnostic::finish_replay_mutation(const core::Json& fields) {
    if (enabled_ && active_mutation_.has_value()) {
        finish_open_mutation(fields);
    }
}

void PerfUiTraceDiagnostic::finish_open_mutation(const core::Json& fields) {
    annotate_replay_mutation(fields);
    const double now = clock_->monotonic_seconds();
    const double started = (*active_mutation_)["mutation_started_monotonic_s"].get<double>();
    const double duration_ms = std::max((now - started) * 1000.0, 0.0);
    (*active_mutation_)["mutation_ended_monotonic_s"] = round_to(now, 6);
    pending_render_mutation_ = *active_mutation_;
    last_mutation_ = *active_mutation_;
    TraceRecordOptions options;
    options.duration_ms = duration_ms;
    options.force = true;
    options.priority = true;
    options.interaction = "replay";
    core::Json scope = core::Json::object();
    scope["gui_blocked_scope"] = "mutation_begin_to_sync_publication_end";
    record("GUI_BLOCKED_TIME", scope, options);
    record("REPLAY_MUTATION_END", {}, options);
    active_mutation_.reset();
}

void PerfUiTraceDiagnostic::indicator_set_changed(const std::vector<std::pair<std::string, bool>>& indicators) {
    if (!enabled_) {
        return;
    }
    core::Json names = core::Json::array();
    for (const auto& [name, visible] : indicators) {
        names.push_back(visible ? name : name + " (hidden)");
    }
    core::Json fields = core::Json::object();
    fields["active_indicator_count"] = indicators.size();
    fields["active_indicators"] = std::move(names);
    marker("INDICATOR_SET_CHANGED", fields);
}

void PerfUiTraceDiagnostic::record_enabled(std::string_view event, const core::Json& fields,
                                           const TraceRecordOptions& options) {
    try {
        if (!options.interaction.empty()) {
            last_interaction_ = options.interaction;
        }
        auto sample = samples_.find(event);
        if (sample == samples_.end()) {
            sample = samples_.emplace(std::string(event), 0).first;
        }
        const std::int64_t count = ++sample->second;

        const core::Json* envelope = current_envelope();
        const bool correlated = envelope != nullptr && is_mutation_correlated(event);
        const bool slow = options.duration_ms.has_value() && *options.duration_ms >= slow_threshold_ms_;
        const bool sampled = count % sample_every_ == 0;
        if (!(options.force || slow || sampled || correlated)) {
            return;
        }
        if (options.priority) {
            if (priority_event_count_ >= priority_event_reserve_) {
                ++dropped_priority_events_;
                return;
            }
            ++priority_event_count_;
        } else {
            if (event_count_ >= max_events_) {
                ++dropped_events_;
                return;
            }
            ++event_count_;
        }

        core::Json line = context_;
        if (envelope != nullptr) {
            perf_ui_trace_diagnostic_merge_all(line, *envelope);
        }
        perf_ui_trace_diagnostic_merge_all(line, fields);
        if (options.duration_ms.has_value()) {
            line["duration_ms"] = round_to(std::max(*options.duration_ms, 0.0), 3);
        }
        line["interaction"] = last_interaction_;
        const ThreadIdentity thread = current_thread_identity();
        line["thread_id"] = thread.thread_id;
        line["thread_name"] = thread.thread_name;
        line["gui_thread"] = thread.gui_thread;
        if (event == "PAN_STEP" || event == "MOUSE_MOVE") {
            const double now = clock_->monotonic_seconds();
            if (last_mouse_event_s_.has_value()) {
                line["mouse_event_gap_ms"] = round_to((now - *last_mouse_event_s_) * 1000.0, 3);
            }
            last_mouse_event_s_ = now;
            if (last_mutation_.has_value() && last_mutation_->contains("mutation_ended_monotonic_s")) {
                line["previous_mutation_id"] = (*last_mutation_)["mutation_id"];
                line["mutation_to_mouse_gap_ms"] = round_to(
                    (now - (*last_mutation_)["mutation_ended_monotonic_s"].get<double>()) * 1000.0, 3);
            }
        }
        write_line(event, std::move(line));

        if (event == "PAINT" && envelope != nullptr && pending_render_mutation_.has_value() &&
            (*envelope)["mutation_id"] == (*pending_render_mutation_)["mutation_id"]) {
            pending_render_mutation_.reset();
        }
    } catch (...) {
        // Observing must not fail the observed code.
    }
}

void PerfUiTraceDiagnostic::count_update_request(const core::Json& chart_context, std::string_view dirty_flags,
                                                 std::string_view pending_paint_flags, std::string_view reason) {
    if (!enabled_) {
        return;
    }
    core::Json fields = chart_context.is_object() ? chart_context : core::Json::object();
    fields["update_reason"] = std::string(reason);
    fields["dirty_flags_before_update"] = std::string(dirty_flags);
    fields["pending_paint_flags"] = std::string(pending_paint_flags);
    TraceRecordOptions options;
    options.duration_ms = 0.0;
    record("UPDATE_REQUEST", fields, options);
}

void PerfUiTraceDiagnostic::heartbeat_fired(double& expected_at, const core::Json& chart_context) {
    if (!enabled_) {
        return;
    }
    const double now = clock_->monotonic_seconds();
    const double lateness_ms = std::max((now - expected_at) * 1000.0, 0.0);
    expected_at = now + HEARTBEAT_INTERVAL_S;
    if (lateness_ms >= 16.0) {
        core::Json fields = chart_context.is_object() ? chart_context : core::Json::object();
        fields["stall_duration_ms"] = round_to(lateness_ms, 3);
        TraceRecordOptions options;
        options.duration_ms = lateness_ms;
        options.force = true;
        record("UI_STALL", fields, options);
    }
}

void PerfUiTraceDiagnostic::heartbeat_unavailable(const core::Json& chart_context) {
    marker("UI_STALL_HEARTBEAT_UNAVAILABLE", chart_context);
}

void PerfUiTraceDiagnostic::close() {
    if (!enabled_ || closed_) {
        return;
    }
    closed_ = true;
    try {
        core::Json fields = core::Json::object();
        fields["event_count"] = event_count_;
        fields["priority_event_count"] = priority_event_count_;
        fields["dropped_event_count"] = dropped_events_;
        fields["dropped_priority_event_count"] = dropped_priority_events_;
        core::Json counts = core::Json::object();
        for (const auto& [name, count] : samples_) {
            counts[name] = count;
        }
        fields["sample_counts"] = std::move(counts);
        write_line("SESSION_END", std::move(fields));
    } catch (...) {
    }
}

void PerfUiTraceDiagnostic::Measure::start(std::string_view event, const TraceRecordOptions& options,
                                           const core::Json& fields) {
    event_ = event;
    active_.emplace();
    active_->options = options;
    active_->fields = fields;
    active_->started = trace_->clock().monotonic_seconds();
}

void PerfUiTraceDiagnostic::Measure::stop() noexcept {
    try {
        active_->options.duration_ms = (trace_->clock().monotonic_seconds() - active_->started) * 1000.0;
        trace_->record(event_, active_->fields, active_->options);
    } catch (...) {
    }
}

PerfUiTraceDiagnostic& perf_ui_trace_diagnostic() {
    // Destroyed at normal exit, which writes "SESSION_END".
    static PerfUiTraceDiagnostic trace;
    return trace;
}

}  // namespace tav::ui
