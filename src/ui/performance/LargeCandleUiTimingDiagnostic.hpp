// ui/performance/LargeCandleUiTimingDiagnostic.hpp
//
// The opt-in large-candle diagnostic (OVT_PERF_DIAG_LARGE_CANDLE=1, read once
// at creation): each Next Candle of candle replay is one run, from the
// command to the paint that shows it, whose step timings are grouped into
// one "NEXT_CANDLE_END" line; slow chart UI events (2.0 ms or more, at most
// 240 lines per process) are written with the run they belong to. All lines
// go to artifacts/qa/perf_diag_large_candle_ui.log; a line that cannot be
// written is lost silently. Off, every hook is one flag test.
//
// GUI thread; only the file appends are serialised.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/Json.hpp"
#include "storage/ApplicationLayout.hpp"
#include "ui/performance/DiagnosticClock.hpp"
#include "ui/performance/JsonLineWriter.hpp"

namespace tav::ui {

struct LargeCandleOptions {
    std::optional<bool> enabled;  //!< nullopt: OVT_PERF_DIAG_LARGE_CANDLE is exactly "1"
    std::optional<std::filesystem::path> log_path;  //!< nullopt: artifacts/qa/perf_diag_large_candle_ui.log
    double slow_ui_threshold_ms = 2.0;
    std::int64_t max_ui_events = 240;
    storage::EnvironmentLookup environment;  //!< empty: the process environment
    DiagnosticClock* clock = nullptr;        //!< null: the system clocks
};

class LargeCandleUiTimingDiagnostic {
public:
    static constexpr std::string_view DIAGNOSTIC_ENVIRONMENT_FLAG = "OVT_PERF_DIAG_LARGE_CANDLE";
    static constexpr double DEFAULT_SLOW_UI_THRESHOLD_MS = 2.0;
    static constexpr std::int64_t DEFAULT_MAX_UI_EVENTS_PER_RUN = 240;
    static constexpr std::string_view TIMING_RELATIONSHIPS =
        "replay_advance includes projection/trade; chart_model_publish may include update scheduling; "
        "actual_paint includes autoscale/render work";

    explicit LargeCandleUiTimingDiagnostic(LargeCandleOptions options = {});

    [[nodiscard]] bool enabled() const noexcept { return enabled_; }
    [[nodiscard]] const std::filesystem::path& log_path() const noexcept { return writer_.path(); }
    [[nodiscard]] std::optional<std::int64_t> active_next_id() const noexcept { return active_next_id_; }
    [[nodiscard]] DiagnosticClock& clock() const noexcept { return *clock_; }

    //! Opens a run (finishing an open one as "superseded_without_final_paint"); its number, nullopt when off.
    std::optional<std::int64_t> begin_next_candle(const core::Json& context = {});
    void record_segment(std::string_view name, double duration_ms, const core::Json& fields = {});
    void update_context(const core::Json& fields);
    void increment(std::string_view name, std::int64_t amount = 1);
    void record_ema_calculation(const core::Json& fields = {});
    void mark_next_processing_complete(const core::Json& context = {});
    void abort_next_candle(std::string_view reason);
    void record_ui_event(std::string_view event_name, double duration_ms, const core::Json& fields = {});

    //! Adds its body's milliseconds to a segment of the open run, also when it throws.
    class MeasureSegment {
    public:
        MeasureSegment(LargeCandleUiTimingDiagnostic& diagnostic, std::string_view name, const core::Json& fields = {})
            : diagnostic_(diagnostic.enabled() && diagnostic.active_next_id_.has_value() ? &diagnostic : nullptr),
              name_(name) {
            if (diagnostic_ != nullptr) {
                fields_ = fields;
                started_ = diagnostic_->clock().monotonic_seconds();
            }
        }
        ~MeasureSegment() {
            if (diagnostic_ != nullptr) {
                diagnostic_->record_segment(name_, (diagnostic_->clock().monotonic_seconds() - started_) * 1000.0,
                                            fields_);
            }
        }
        MeasureSegment(const MeasureSegment&) = delete;
        MeasureSegment& operator=(const MeasureSegment&) = delete;

    private:
        LargeCandleUiTimingDiagnostic* diagnostic_;
        std::string_view name_;
        core::Json fields_;
        double started_ = 0.0;
    };

    //! Times a chart UI event and hands it to `record_ui_event`, also when it throws.
    class MeasureChartEvent {
    public:
        MeasureChartEvent(LargeCandleUiTimingDiagnostic& diagnostic, std::string_view event,
                          const core::Json& chart_context = {})
            : diagnostic_(diagnostic.enabled() ? &diagnostic : nullptr), event_(event) {
            if (diagnostic_ != nullptr) {
                fields_ = chart_context;
                started_ = diagnostic_->clock().monotonic_seconds();
            }
        }
        ~MeasureChartEvent() {
            if (diagnostic_ != nullptr) {
                diagnostic_->record_ui_event(event_, (diagnostic_->clock().monotonic_seconds() - started_) * 1000.0,
                                             fields_);
            }
        }
        MeasureChartEvent(const MeasureChartEvent&) = delete;
        MeasureChartEvent& operator=(const MeasureChartEvent&) = delete;

    private:
        LargeCandleUiTimingDiagnostic* diagnostic_;
        std::string_view event_;
        core::Json fields_;
        double started_ = 0.0;
    };

private:
    void finish(std::string_view status);
    void write_line(std::string_view event, core::Json fields);
    [[nodiscard]] double metric(std::string_view name) const;

    bool enabled_;
    double slow_ui_threshold_ms_;
    std::int64_t max_ui_events_;
    DiagnosticClock* clock_;
    std::string run_id_;
    JsonLineWriter writer_;
    std::int64_t next_sequence_ = 0;
    std::optional<std::int64_t> active_next_id_;
    std::optional<std::int64_t> last_next_id_;
    std::optional<double> next_started_at_;
    bool awaiting_final_paint_ = false;
    std::map<std::string, double, std::less<>> metrics_;
    core::Json context_ = core::Json::object();
    core::Json last_context_ = core::Json::object();
    std::int64_t ui_event_count_ = 0;
};

//! The process-wide diagnostic, created on first use with the switch read then.
[[nodiscard]] LargeCandleUiTimingDiagnostic& large_candle_ui_diagnostic();

//! Runs `function`; while the diagnostic is on, its time goes to `record_ui_event`.
template <class Function>
decltype(auto) timed_chart_event(LargeCandleUiTimingDiagnostic& diagnostic, std::string_view event,
                                 const core::Json& chart_context, Function&& function) {
    if (!diagnostic.enabled()) {
        return std::forward<Function>(function)();
    }
    const LargeCandleUiTimingDiagnostic::MeasureChartEvent measure(diagnostic, event, chart_context);
    return std::forward<Function>(function)();
}

//! Runs `function`; while a run is open, its time is added to `segment`.
template <class Function>
decltype(auto) timed_next_segment(LargeCandleUiTimingDiagnostic& diagnostic, std::string_view segment,
                                  Function&& function) {
    if (!diagnostic.enabled() || !diagnostic.active_next_id().has_value()) {
        return std::forward<Function>(function)();
    }
    const LargeCandleUiTimingDiagnostic::MeasureSegment measure(diagnostic, segment);
    return std::forward<Function>(function)();
}

}  // namespace tav::ui
