// indicators/ui/UiIndicatorDiagnostics.cpp
#include "indicators/ui/UiIndicatorDiagnostics.hpp"

namespace tav::indicators {

UiIndicatorDiagnostics::UiIndicatorDiagnostics()
    : UiIndicatorDiagnostics(ui::perf_ui_trace_diagnostic(), ui::large_candle_ui_diagnostic(), ui::tick_ui_profiler()) {
}

UiIndicatorDiagnostics::UiIndicatorDiagnostics(ui::PerfUiTraceDiagnostic& trace,
                                               ui::LargeCandleUiTimingDiagnostic& large_candle,
                                               ui::TickUiProfiler& profiler)
    : trace_(trace), large_candle_(large_candle), profiler_(profiler) {}

double UiIndicatorDiagnostics::monotonic_ms() {
    // The three diagnostics share the system clocks unless a test gave them
    // their own; durations here are only ever taken between two reads.
    if (trace_.enabled()) return trace_.clock().monotonic_seconds() * 1000.0;
    if (large_candle_.enabled()) return large_candle_.clock().monotonic_seconds() * 1000.0;
    return profiler_.clock().monotonic_seconds() * 1000.0;
}

void UiIndicatorDiagnostics::trace(std::string_view event, const core::Json& fields,
                                   const IndicatorTraceOptions& options) {
    ui::TraceRecordOptions record;
    record.duration_ms = options.duration_ms;
    record.force = options.keep;
    record.interaction = std::string(options.interaction);
    trace_.record(event, fields, record);
}

void UiIndicatorDiagnostics::indicator_set_changed(const std::vector<std::pair<std::string, bool>>& indicators) {
    trace_.indicator_set_changed(indicators);
}

void UiIndicatorDiagnostics::large_candle_segment(std::string_view name, double duration_ms) {
    large_candle_.record_segment(name, duration_ms);
}

void UiIndicatorDiagnostics::large_candle_count(std::string_view name, std::int64_t amount) {
    large_candle_.increment(name, amount);
}

void UiIndicatorDiagnostics::drag_count(std::string_view name, std::int64_t amount) {
    profiler_.count_drag(name, amount);
}

void UiIndicatorDiagnostics::drag_timing(std::string_view name, double duration_ms) {
    profiler_.add_drag_ms(name, duration_ms);
}

void UiIndicatorDiagnostics::ema_calculation(const core::Json& fields) { large_candle_.record_ema_calculation(fields); }

}  // namespace tav::indicators
