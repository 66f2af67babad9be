// ui/performance/PerfUiTraceDiagnostic.hpp
//
// The opt-in UI timing trace (OVT_PERF_UI_TRACE=1, read once at creation):
// paints, mouse work, publications, projections and late timer deliveries as
// JSON lines in "perf_ui_trace_002_<run id>.log" under artifacts/qa. It only
// observes. Off, every hook is one flag test: no clock read, no record, no
// file; callers test `enabled()` before preparing fields.
//
// Records are written when forced, slow (>= 3.0 ms), every 25th call of an
// event name, or correlated with an open replay mutation; two budgets (3000
// ordinary, 2000 priority lines) bound a run's file. A line that cannot be
// written is lost silently.
//
// GUI thread; only the file appends are serialised.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Json.hpp"
#include "storage/ApplicationLayout.hpp"
#include "ui/performance/DiagnosticClock.hpp"
#include "ui/performance/JsonLineWriter.hpp"

namespace tav::ui {

struct PerfUiTraceOptions {
    std::optional<bool> enabled;  //!< nullopt: OVT_PERF_UI_TRACE is exactly "1"
    double slow_threshold_ms = 3.0;
    std::int64_t sample_every = 25;
    std::int64_t max_events = 3000;
    std::int64_t priority_event_reserve = 2000;
    //! nullopt: "qa" in the running program's artifacts folder.
    std::optional<std::filesystem::path> log_directory;
    storage::EnvironmentLookup environment;  //!< empty: the process environment
    DiagnosticClock* clock = nullptr;        //!< null: the system clocks
};

struct TraceRecordOptions {
    std::optional<double> duration_ms;
    bool force = false;
    bool priority = false;
    std::string interaction;  //!< empty: the last interaction
};

class PerfUiTraceDiagnostic {
public:
    static constexpr std::string_view DIAGNOSTIC_ENVIRONMENT_FLAG = "OVT_PERF_UI_TRACE";
    static constexpr double DEFAULT_SLOW_THRESHOLD_MS = 3.0;
    static constexpr std::int64_t DEFAULT_SAMPLE_EVERY = 25;
    static constexpr std::int64_t DEFAULT_MAX_EVENTS = 3000;
    static constexpr std::int64_t DEFAULT_PRIORITY_EVENT_RESERVE = 2000;
    static constexpr std::string_view DIAGNOSTIC_VERSION = "PERF-UI-TRACE-002";
    static constexpr double HEARTBEAT_INTERVAL_S = 0.016;
    //! The field carrying how a replay mutation ended.
    static constexpr std::string_view COMPLETION_REASON_KEY = "mutation_completion_reason";

    //! The 16 event names always written while a mutation is current.
    [[nodiscard]] static bool is_mutation_correlated(std::string_view event) noexcept;

    explicit PerfUiTraceDiagnostic(PerfUiTraceOptions options = {});
    //! Writes "SESSION_END" when not closed yet.
    ~PerfUiTraceDiagnostic();
    PerfUiTraceDiagnostic(const PerfUiTraceDiagnostic&) = delete;
    PerfUiTraceDiagnostic& operator=(const PerfUiTraceDiagnostic&) = delete;

    [[nodiscard]] bool enabled() const noexcept { return enabled_; }
    [[nodiscard]] const std::string& run_id() const noexcept { return run_id_; }
    [[nodiscard]] const std::filesystem::path& log_path() const noexcept { return writer_.path(); }
    [[nodiscard]] DiagnosticClock& clock() const noexcept { return *clock_; }

    void update_context(const core::Json& fields);
    void marker(std::string_view event, const core::Json& fields = {}, bool priority = false);
    //! The new envelope's id; nullopt when off.
    std::optional<std::string> begin_replay_mutation(const core::Json& fields = {});
    void annotate_replay_mutation(const core::Json& fields);
    void finish_replay_mutation(const core::Json& fields = {});
    //! Each indicator as (type or name, visible).
    void indicator_set_changed(const std::vector<std::pair<std::string, bool>>& indicators);
    void record(std::string_view event) {
        if (enabled_) {
            record_enabled(event, core::Json{}, TraceRecordOptions{});
        }
    }
    void record(std::string_view event, const core::Json& fields, const TraceRecordOptions& options = {}) {
        if (enabled_) {
            record_enabled(event, fields, options);
        }
    }
    //! "UPDATE_REQUEST" with the widget's dirty and pending paint flags as text.
    void count_update_request(const core::Json& chart_context, std::string_view dirty_flags,
                              std::string_view pending_paint_flags, std::string_view reason = "chart");
    //! One timeout of a 16 ms heartbeat whose previous timeout expected the
    //! next at `expected_at` (monotonic seconds, updated here); writes
    //! "UI_STALL" when it is 16 ms late or more.
    void heartbeat_fired(double& expected_at, const core::Json& chart_context);
    //! The marker for a widget whose heartbeat timer could not be made.
    void heartbeat_unavailable(const core::Json& chart_context);
    //! Writes "SESSION_END" once; later calls do nothing.
    void close();

    [[nodiscard]] std::int64_t event_count() const noexcept { return event_count_; }
    [[nodiscard]] std::int64_t priority_event_count() const noexcept { return priority_event_count_; }
    [[nodiscard]] std::int64_t dropped_events() const noexcept { return dropped_events_; }
    [[nodiscard]] std::int64_t dropped_priority_events() const noexcept { return dropped_priority_events_; }
    [[nodiscard]] const std::string& last_interaction() const noexcept { return last_interaction_; }

    //! Times its body and records it when the body ends, also by an exception.
    class Measure {
    public:
        Measure(PerfUiTraceDiagnostic& trace, std::string_view event) : trace_(trace.enabled() ? &trace : nullptr) {
            if (trace_ != nullptr) {
                start(event, TraceRecordOptions{}, core::Json{});
            }
        }
        Measure(PerfUiTraceDiagnostic& trace, std::string_view event, const TraceRecordOptions& options,
                const core::Json& fields = {})
            : trace_(trace.enabled() ? &trace : nullptr) {
            if (trace_ != nullptr) {
                start(event, options, fields);
            }
        }
        ~Measure() {
            if (trace_ != nullptr) {
                stop();
            }
        }
        Measure(const Measure&) = delete;
        Measure& operator=(const Measure&) = delete;

    private:
        void start(std::string_view event, const TraceRecordOptions& options, const core::Json& fields);
        void stop() noexcept;

        // Only a switched-on trace builds the record state, so a switched-off
        // scope is one flag test and an empty optional.
        struct Active {
            TraceRecordOptions options;
            core::Json fields;
            double started = 0.0;
        };
        PerfUiTraceDiagnostic* trace_;
        std::string_view event_;
        std::optional<Active> active_;
    };

private:
    void record_enabled(std::string_view event, const core::Json& fields, const TraceRecordOptions& options);
    void write_line(std::string_view event, core::Json fields);
    [[nodiscard]] const core::Json* current_envelope() const noexcept;
    void finish_open_mutation(const core::Json& fields);
    [[nodiscard]] core::Json session_start_fields() const;

    bool enabled_;
    double slow_threshold_ms_;
    std::int64_t sample_every_;
    std::int64_t max_events_;
    std::int64_t priority_event_reserve_;
    DiagnosticClock* clock_;
    std::string run_id_;
    JsonLineWriter writer_;
    std::int64_t event_count_ = 0;
    std::int64_t priority_event_count_ = 0;
    std::int64_t dropped_events_ = 0;
    std::int64_t dropped_priority_events_ = 0;
    std::map<std::string, std::int64_t, std::less<>> samples_;
    core::Json context_ = core::Json::object();
    std::string last_interaction_ = "idle";
    std::int64_t mutation_sequence_ = 0;
    std::optional<core::Json> active_mutation_;
    std::optional<core::Json> pending_render_mutation_;
    std::optional<core::Json> last_mutation_;
    std::optional<double> last_mouse_event_s_;
    bool closed_ = false;
};

//! The process-wide trace, created on first use with the switch read then;
//! "SESSION_END" is written at normal process exit.
[[nodiscard]] PerfUiTraceDiagnostic& perf_ui_trace_diagnostic();

//! Runs `function` and, while the trace is on, records its time under `event`
//! with `interaction` (else the event name in lower case) and the chart
//! context, also when it throws. The result and errors pass unchanged.
template <class Function>
decltype(auto) timed_ui_event(PerfUiTraceDiagnostic& trace, std::string_view event, const core::Json& chart_context,
                              Function&& function, std::string_view interaction = {}) {
    if (!trace.enabled()) {
        return std::forward<Function>(function)();
    }
    TraceRecordOptions options;
    if (interaction.empty()) {
        options.interaction.reserve(event.size());
        for (const char c : event) {
            options.interaction.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
        }
    } else {
        options.interaction = std::string(interaction);
    }
    const PerfUiTraceDiagnostic::Measure measure(trace, event, options, chart_context);
    return std::forward<Function>(function)();
}

//! As `timed_ui_event` for any function, without chart context; interaction "replay".
template <class Function>
decltype(auto) timed_runtime_event(PerfUiTraceDiagnostic& trace, std::string_view event, Function&& function,
                                   std::string_view interaction = "replay") {
    if (!trace.enabled()) {
        return std::forward<Function>(function)();
    }
    TraceRecordOptions options;
    options.interaction = std::string(interaction);
    const PerfUiTraceDiagnostic::Measure measure(trace, event, options);
    return std::forward<Function>(function)();
}

}  // namespace tav::ui
