// ui/performance/TickUiProfiler.hpp
//
// Always-on rolling counters of where GUI-thread time goes during tick
// replay: one "[TICK_UI_PROFILE]" line on standard output per window of at
// least 2 s, and a profile of every right-button chart pan (at most its first
// 10 s) printed as a block and written to a report file in
// artifacts/qa/profiling of the application's root folder, where only the
// newest KEPT_DRAG_REPORTS reports stay: a long session of pans leaves a few,
// not thousands. Counters are plain additions on fields; each operation first
// tests `enabled`.
//
// A pan report that cannot be written (read-only install, no artifacts
// folder) is skipped with one warning in the process log; the printed block
// still appears and the mouse-release caller returns normally.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include "ui/performance/DeveloperArtifactPaths.hpp"
#include "ui/performance/DiagnosticClock.hpp"

namespace tav::ui {

//! The counters of one summary window; all zero after a reset.
struct TickUiWindow {
    std::int64_t ticks_processed = 0;
    double tick_processing_ms = 0.0;
    double dataframe_export_ms = 0.0;
    double update_view_ms = 0.0;
    double render_visible_candles_ms = 0.0;
    double indicator_ms = 0.0;
    double trade_ui_refresh_ms = 0.0;
    double trade_line_refresh_ms = 0.0;
    double terminal_refresh_ms = 0.0;
    std::int64_t crosshair_events = 0;
    double mouse_move_ms = 0.0;
    std::int64_t mouse_move_events = 0;
    std::int64_t qt_timer_interval_ms = 0;
    double qt_timer_actual_gap_ms = 0.0;
    std::int64_t candlestick_items_created = 0;
    std::int64_t candlestick_items_removed = 0;
    std::int64_t text_items_created = 0;
    std::int64_t text_items_removed = 0;
    std::int64_t indicators_during_mouse_move = 0;
    std::int64_t trade_line_refreshes = 0;
    std::int64_t trade_line_creates = 0;
    std::int64_t trade_line_removes = 0;
    double chart_mouse_move_ms = 0.0;
    std::int64_t chart_mouse_move_events = 0;
    double chart_drag_ms = 0.0;
    std::int64_t chart_drag_events = 0;
    double autosave_ms = 0.0;
    std::int64_t autosave_events = 0;
    bool in_mouse_move = false;
};

//! A function-level profiler of the calling thread, run for one pan.
class CallProfiler {
public:
    virtual ~CallProfiler() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
    //! Plain-text statistics sorted by cumulative time, at most `limit` entries.
    [[nodiscard]] virtual std::string report(std::size_t limit) = 0;
};

struct TickUiProfilerOptions {
    double log_interval_seconds = 2.0;
    DiagnosticClock* clock = nullptr;            //!< null: the system clocks
    std::ostream* output = nullptr;              //!< null: standard output
    std::optional<DeveloperArtifactPaths> artifacts;  //!< nullopt: the running program's
    //! Makes the profiler of one pan; empty: the report lists the pan's own
    //! timed steps by cumulative time.
    std::function<std::unique_ptr<CallProfiler>()> call_profiler_factory;
};

class TickUiProfiler {
public:
    static constexpr double DRAG_PROFILE_LIMIT_SECONDS = 10.0;
    static constexpr std::size_t REPORT_ENTRY_LIMIT = 40;
    //! The drag reports kept in the profiling folder; older ones go as a new one is written.
    static constexpr std::size_t KEPT_DRAG_REPORTS = 5;

    explicit TickUiProfiler(TickUiProfilerOptions options = {});
    ~TickUiProfiler();
    TickUiProfiler(const TickUiProfiler&) = delete;
    TickUiProfiler& operator=(const TickUiProfiler&) = delete;

    bool enabled = true;

    [[nodiscard]] const TickUiWindow& window() const noexcept { return window_; }
    [[nodiscard]] bool drag_active() const noexcept { return drag_active_; }
    [[nodiscard]] DiagnosticClock& clock() const noexcept { return *clock_; }
    //! Where the drag reports go: the artifacts folder of the application the shell runs.
    void set_artifacts(DeveloperArtifactPaths artifacts) { artifacts_ = std::move(artifacts); }
    [[nodiscard]] const DeveloperArtifactPaths& artifacts() const noexcept { return artifacts_; }

    //! Adds to a window counter.
    void count(std::int64_t TickUiWindow::*field, std::int64_t amount = 1) noexcept {
        if (enabled) {
            window_.*field += amount;
        }
    }
    void add_ms(double TickUiWindow::*field, double milliseconds) noexcept {
        if (enabled) {
            window_.*field += milliseconds;
        }
    }

    //! Adds its body's milliseconds to a window total, also when it throws.
    class Measure {
    public:
        Measure(TickUiProfiler& profiler, double TickUiWindow::*field) noexcept
            : profiler_(profiler.enabled ? &profiler : nullptr), field_(field) {
            if (profiler_ != nullptr) {
                started_ = profiler_->clock().monotonic_seconds();
            }
        }
        ~Measure() {
            if (profiler_ != nullptr) {
                profiler_->add_ms(field_, (profiler_->clock().monotonic_seconds() - started_) * 1000.0);
            }
        }
        Measure(const Measure&) = delete;
        Measure& operator=(const Measure&) = delete;

    private:
        TickUiProfiler* profiler_;
        double TickUiWindow::*field_;
        double started_ = 0.0;
    };

    //! While a drag profile is active: times its body under `name` and counts
    //! "<name>_calls". Otherwise the body simply runs.
    class MeasureDrag {
    public:
        MeasureDrag(TickUiProfiler& profiler, std::string_view name)
            : profiler_(profiler.enabled && profiler.drag_active_ ? &profiler : nullptr), name_(name) {
            if (profiler_ != nullptr) {
                begin();
            }
        }
        ~MeasureDrag() {
            if (profiler_ != nullptr) {
                end();
            }
        }
        MeasureDrag(const MeasureDrag&) = delete;
        MeasureDrag& operator=(const MeasureDrag&) = delete;

    private:
        void begin();
        void end() noexcept;

        TickUiProfiler* profiler_;
        std::string_view name_;
        double started_ = 0.0;
    };

    //! While a drag profile is active: adds to the named drag counter.
    void count_drag(std::string_view name, std::int64_t amount = 1) {
        if (enabled && drag_active_) {
            count_drag_active(name, amount);
        }
    }
    //! While a drag profile is active: adds to the named drag timing.
    void add_drag_ms(std::string_view name, double milliseconds) {
        if (enabled && drag_active_) {
            add_drag_ms_active(name, milliseconds);
        }
    }
    void start_drag_profile(std::string_view reason = "chart_drag");
    void finish_drag_profile(std::string_view reason = "manual");
    void maybe_finish_drag_profile();

    void record_tick_timer(std::int64_t interval_ms);
    //! The same with the caller's reading of the monotonic clock, in seconds,
    //! for a caller that reads it at that moment anyway. The gap compares
    //! readings of the same caller: a window is fed by one of the two forms.
    void record_tick_timer(std::int64_t interval_ms, double now_seconds);
    //! Prints the summary line and restarts the window once the interval has passed.
    void maybe_log();
    void reset();
    //! The summary line of the current window, as `maybe_log` would print it now.
    [[nodiscard]] std::string summary_line() const;

    void record_mouse_move(double elapsed_ms, bool crosshair = true);
    void record_crosshair_trace(double latency_ms, std::int64_t active_items, std::int64_t active_lines);
    void record_crosshair_paint();

    [[nodiscard]] const std::map<std::string, std::int64_t, std::less<>>& drag_counts() const noexcept {
        return drag_counts_;
    }
    [[nodiscard]] const std::map<std::string, double, std::less<>>& drag_timings_ms() const noexcept {
        return drag_timings_ms_;
    }

private:
    void count_drag_active(std::string_view name, std::int64_t amount);
    void add_drag_ms_active(std::string_view name, double milliseconds);
    std::string drag_report_text();
    //! Removes the drag reports beyond the newest KEPT_DRAG_REPORTS.
    void prune_drag_reports() noexcept;

    double log_interval_seconds_;
    DiagnosticClock* clock_;
    std::ostream* output_;
    DeveloperArtifactPaths artifacts_;
    std::function<std::unique_ptr<CallProfiler>()> call_profiler_factory_;
    TickUiWindow window_;
    double window_started_at_ = 0.0;
    std::optional<double> last_tick_timer_at_;

    bool drag_active_ = false;
    double drag_started_at_ = 0.0;
    std::map<std::string, std::int64_t, std::less<>> drag_counts_;
    std::map<std::string, double, std::less<>> drag_timings_ms_;
    std::unique_ptr<CallProfiler> drag_profiler_;
    bool report_failure_logged_ = false;

    double crosshair_trace_started_at_ = 0.0;
    double crosshair_trace_last_log_at_ = 0.0;
    std::int64_t crosshair_trace_events_ = 0;
    double crosshair_trace_total_latency_ms_ = 0.0;
    double crosshair_trace_max_latency_ms_ = 0.0;
    std::int64_t crosshair_trace_max_items_ = 0;
    std::int64_t crosshair_trace_max_lines_ = 0;
    std::int64_t crosshair_trace_paints_ = 0;
};

//! The process-wide profiler (log interval 2.0 s).
[[nodiscard]] TickUiProfiler& tick_ui_profiler();

}  // namespace tav::ui
