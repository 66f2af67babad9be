// ovt_engine/widgets/chart_diagnostics.cpp
#include "ovt_engine/widgets/chart_diagnostics.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "ovt_engine/widgets/OVTChartWidget.hpp"
#include "ui/performance/UiHeartbeat.hpp"

namespace tav::ovt_engine {
namespace {

constexpr std::array<std::string_view, 16> FLAG_NAMES{
    "BACKGROUND",       "GRID",           "CANDLES",      "AXIS",       "CROSSHAIR", "OVERLAY", "FORMING_CANDLE",
    "COMPLETED_CANDLE", "VIEWPORT",       "REPLAY_STATE", "INDICATORS", "SESSION",   "NEWS",    "TRADE_OVERLAYS",
    "DRAWINGS",         "DRAWING_PREVIEW"};

//! One past the last visible index, clamped into [start, count]; start at least 0.
std::int64_t visible_candle_count(const Camera& camera, std::int64_t count) {
    const auto start = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(camera.visible_start)));
    const auto last = static_cast<std::int64_t>(std::floor(camera.visible_end));
    const std::int64_t end = std::min(std::max(start, last + 1), count);
    return std::max<std::int64_t>(0, end - start);
}

}  // namespace

std::string dirty_flag_text(DirtyFlag flags) {
    if (flags == DirtyFlag::NONE) {
        return "NONE";
    }
    if (flags == DirtyFlag::FULL) {
        return "FULL";
    }
    std::string text;
    for (std::size_t bit = 0; bit < FLAG_NAMES.size(); ++bit) {
        if (has_any(flags, static_cast<DirtyFlag>(1U << bit))) {
            if (!text.empty()) {
                text += '|';
            }
            text += FLAG_NAMES[bit];
        }
    }
    return text;
}

core::Json perf_chart_context(const OVTChartWidget& chart) {
    const auto count = static_cast<std::int64_t>(chart.model.candle_count());
    core::Json context = core::Json::object();
    context["symbol"] = chart.model.symbol();
    context["timeframe"] = chart.model.timeframe();
    context["model_candle_count"] = count;
    context["visible_candle_count"] = visible_candle_count(chart.camera, count);
    // The chart carries no indicator data of its own yet.
    context["active_indicator_count"] = 0;
    context["active_indicators"] = core::Json::array();
    context["camera_panning"] = chart.camera.is_panning;
    context["replay_state"] = chart.playback_controller.state == PlaybackState::PLAYING ? "playing" : "paused";
    return context;
}

core::Json large_candle_chart_context(const OVTChartWidget& chart) {
    const auto count = static_cast<std::int64_t>(chart.model.candle_count());
    core::Json context = core::Json::object();
    context["model_candle_count"] = count;
    context["visible_candle_count"] = visible_candle_count(chart.camera, count);
    context["render_geometry_count"] = static_cast<std::int64_t>(chart.candle_cache.x_positions.size());
    context["timeframe"] = chart.model.timeframe();
    context["symbol"] = chart.model.symbol();
    context["camera_panning"] = chart.camera.is_panning;
    return context;
}

void attach_chart_heartbeat(OVTChartWidget& chart) {
    ui::PerfUiTraceDiagnostic& trace = ui::perf_ui_trace_diagnostic();
    if (!trace.enabled()) {
        return;
    }
    ui::attach_ui_heartbeat(chart, trace, [&chart] { return perf_chart_context(chart); });
}

void count_chart_update_request(const OVTChartWidget& chart) {
    ui::PerfUiTraceDiagnostic& trace = ui::perf_ui_trace_diagnostic();
    if (!trace.enabled()) {
        return;
    }
    trace.count_update_request(perf_chart_context(chart), dirty_flag_text(chart.scheduler().dirty_flags()),
                               dirty_flag_text(chart.scheduler().pending_paint_flags()));
}

}  // namespace tav::ovt_engine
