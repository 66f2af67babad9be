// ovt_engine/widgets/chart_diagnostics.cpp
#include "ovt_engine/widgets/chart_diagnostics.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "core/EnumText.hpp"
#include "ovt_engine/widgets/OVTChartWidget.hpp"
#include "ui/performance/ChartFacts.hpp"
#include "ui/performance/UiHeartbeat.hpp"

namespace tav::ovt_engine {
namespace {

constexpr std::array<std::string_view, 16> FLAG_NAMES{
    "BACKGROUND",       "GRID",           "CANDLES",      "AXIS",       "CROSSHAIR", "OVERLAY", "FORMING_CANDLE",
    "COMPLETED_CANDLE", "VIEWPORT",       "REPLAY_STATE", "INDICATORS", "SESSION",   "NEWS",    "TRADE_OVERLAYS",
    "DRAWINGS",         "DRAWING_PREVIEW"};

//! What the diagnostics record about the chart.
ui::ChartFacts chart_facts(const OVTChartWidget& chart) {
    ui::ChartFacts facts;
    facts.symbol = chart.model.symbol();
    facts.timeframe = chart.model.timeframe();
    facts.model_candle_count = static_cast<std::int64_t>(chart.model.candle_count());
    facts.first_visible_index = static_cast<std::int64_t>(std::floor(chart.camera.visible_start));
    facts.last_visible_index = static_cast<std::int64_t>(std::floor(chart.camera.visible_end));
    facts.camera_panning = chart.camera.is_panning;
    facts.playback_state = std::string(core::enum_text(chart.playback_controller.state));
    facts.render_geometry_count = static_cast<std::int64_t>(chart.candle_cache.x_positions.size());
    if (const auto& data = chart.indicator_data()) {
        for (const IndicatorData& record : *data) {
            if (record.visible) {
                facts.active_indicators.push_back(record.indicator_type);
            }
        }
    }
    return facts;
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

core::Json perf_chart_context(const OVTChartWidget& chart) { return ui::chart_context(chart_facts(chart)); }

core::Json large_candle_chart_context(const OVTChartWidget& chart) {
    return ui::large_candle_chart_context(chart_facts(chart));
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
