// ovt_engine/widgets/chart_diagnostics.hpp
//
// The chart's hooks into the application's opt-in timing diagnostics: the UI
// timing trace (OVT_PERF_UI_TRACE) and the large-candle timing diagnostic
// (OVT_PERF_DIAG_LARGE_CANDLE). Each hook runs the wrapped operation and
// passes its result and exceptions through unchanged; while a diagnostic is
// off it costs one flag test and gathers no chart context.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "core/Json.hpp"
#include "ovt_engine/core/DirtyFlag.hpp"
#include "ui/performance/LargeCandleUiTimingDiagnostic.hpp"
#include "ui/performance/PerfUiTraceDiagnostic.hpp"

namespace tav::ovt_engine {

class OVTChartWidget;

//! The flag names in declaration order joined by "|"; "NONE" and "FULL" for the two ends.
[[nodiscard]] std::string dirty_flag_text(DirtyFlag flags);

//! The UI timing trace's context of a chart: symbol, timeframe, model and
//! visible candle counts, active indicators, panning and replay state.
[[nodiscard]] core::Json perf_chart_context(const OVTChartWidget& chart);

//! The large-candle diagnostic's context of a chart: model and visible
//! candle counts, the candle geometry count, timeframe, symbol, panning.
[[nodiscard]] core::Json large_candle_chart_context(const OVTChartWidget& chart);

//! Starts the UI timing trace's heartbeat on the chart (nothing while the trace is off).
void attach_chart_heartbeat(OVTChartWidget& chart);

//! Offers the trace an "UPDATE_REQUEST" with the chart's dirty and pending paint flags.
void count_chart_update_request(const OVTChartWidget& chart);

//! Wraps a chart operation under a large-candle event name.
template <class Operation>
decltype(auto) timed_chart_event(const OVTChartWidget& chart, std::string_view event_name, Operation&& operation) {
    ui::LargeCandleUiTimingDiagnostic& diagnostic = ui::large_candle_ui_diagnostic();
    if (!diagnostic.enabled()) {
        return std::forward<Operation>(operation)();
    }
    return ui::timed_chart_event(diagnostic, event_name, large_candle_chart_context(chart),
                                 std::forward<Operation>(operation));
}

//! Wraps an operation that belongs to a named segment of a next-candle measurement.
template <class Operation>
decltype(auto) timed_next_segment(std::string_view segment_name, Operation&& operation) {
    return ui::timed_next_segment(ui::large_candle_ui_diagnostic(), segment_name, std::forward<Operation>(operation));
}

//! Wraps a chart handler under a UI timing trace event name.
template <class Operation>
decltype(auto) timed_ui_event(const OVTChartWidget& chart, std::string_view event_name, Operation&& operation) {
    ui::PerfUiTraceDiagnostic& trace = ui::perf_ui_trace_diagnostic();
    if (!trace.enabled()) {
        return std::forward<Operation>(operation)();
    }
    return ui::timed_ui_event(trace, event_name, perf_chart_context(chart), std::forward<Operation>(operation));
}

//! Times a stage of the chart's own work in the UI timing trace, with extra fields.
template <class Operation>
decltype(auto) measure_ui_stage(const OVTChartWidget& chart, std::string_view event_name, std::string_view interaction,
                                const core::Json& fields, Operation&& operation) {
    ui::PerfUiTraceDiagnostic& trace = ui::perf_ui_trace_diagnostic();
    if (!trace.enabled()) {
        return std::forward<Operation>(operation)();
    }
    core::Json context = perf_chart_context(chart);
    if (fields.is_object()) {
        for (const auto& [key, value] : fields.items()) {
            context[key] = value;
        }
    }
    ui::TraceRecordOptions options;
    options.interaction = std::string(interaction);
    const ui::PerfUiTraceDiagnostic::Measure measure(trace, event_name, options, context);
    return std::forward<Operation>(operation)();
}

}  // namespace tav::ovt_engine
