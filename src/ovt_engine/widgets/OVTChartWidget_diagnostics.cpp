// ovt_engine/widgets/OVTChartWidget_diagnostics.cpp
//
// The chart's developer diagnostics: developer mode (the overlay panel and
// the profiler's recording), the stress pan, and three trace lines behind
// OVT_TRACE_CAMERA, OVT_TRACE_PLAYBACK and OVT_TRACE_RENDER_RANGE. The trace
// switches are read once at construction; a trace that is off costs one flag
// test. Each line goes to standard output, flushed at once.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include <QTimer>
#include <fmt/format.h>

#include "core/EnumText.hpp"
#include "ovt_engine/renderers/CandleRenderer.hpp"
#include "ovt_engine/renderers/HistoricalCandleLayerRenderer.hpp"
#include "ovt_engine/widgets/OVTChartWidget.hpp"

namespace tav::ovt_engine {
namespace {

constexpr double STRESS_STEP_PX = 140.0;
constexpr double STRESS_TURN_PX = 280.0;
constexpr int STRESS_INTERVAL_MS = 16;

const char* diagnostics_truth(bool value) noexcept { return value ? "True" : "False"; }

void write_line(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

//! Candles the CANDLES layer painted in its last frame; 0 when it reports none.
std::int64_t drawn_candles(const RenderPipeline& pipeline) {
    const Renderer& layer = pipeline.renderer(RenderLayer::CANDLES);
    if (const auto* candles = dynamic_cast<const CandleRenderer*>(&layer)) {
        return candles->last_rendered_candle_count;
    }
    if (const auto* history = dynamic_cast<const HistoricalCandleLayerRenderer*>(&layer)) {
        return history->last_rendered_candle_count;
    }
    return 0;
}

}  // namespace

bool OVTChartWidget::toggle_developer_mode() {
    const bool enabled = settings.toggle_developer_mode();
    profiler.enabled = enabled;
    if (enabled) {
        profiler.reset();
    }
    update();
    return enabled;
}

void OVTChartWidget::toggle_stress() {
    if (stress_timer->isActive()) {
        stress_timer->stop();
        return;
    }
    stress_timer->start(STRESS_INTERVAL_MS);
}

void OVTChartWidget::stress_tick() {
    const double centre_x = width() / 2.0;
    const double centre_y = height() / 2.0;
    if (!camera.is_panning) {
        viewport_controller->begin_pan(centre_x, centre_y);
        stress_pan_x_ = centre_x;
    }
    // The pan point moves on each tick, so the offset sweeps out to the turning point.
    stress_pan_x_ += stress_direction_ * STRESS_STEP_PX;
    viewport_controller->update_pan(stress_pan_x_, centre_y);
    if (std::abs(camera.pixel_offset_x) > STRESS_TURN_PX) {
        viewport_controller->end_pan(replay_cursor_if_active());
        sync_chart_space_from_camera();
        stress_direction_ = -stress_direction_;
        candle_cache.invalidate();
    }
    mark_dirty(DirtyFlag::VIEWPORT);
    update();
}

void OVTChartWidget::trace_camera(std::string_view label, std::initializer_list<CameraReference> references) const {
    if (!trace_camera_on_) {
        return;
    }
    std::string same = fmt::format("widget={}, viewport={}", diagnostics_truth(true),
                                   diagnostics_truth(&viewport_controller->camera() == &camera));
    for (const auto& [name, reference] : references) {
        same += fmt::format(", {}={}", name, diagnostics_truth(reference == &camera));
    }
    write_line(fmt::format(
        "[OVT_CAMERA_TRACE] {}: dragging={} pixel_offset_x={:.6f} pixel_offset_y={:.6f} visible_start={:.6f} "
        "visible_end={:.6f} price_center={:.8f} price_min={:.8f} price_max={:.8f} zoom_level={:.6f} revision={} "
        "camera_id={} same_camera=({}) cache_valid={} cache_range={}-{} cache_visible={}-{} "
        "cache_price_revision={} widget_price_revision={}",
        label, diagnostics_truth(camera.is_panning), camera.pixel_offset_x, camera.pixel_offset_y, camera.visible_start,
        camera.visible_end, camera.price_center, camera.price_min, camera.price_max, camera.zoom_level,
        camera.revision, camera_serial_.value(), same, diagnostics_truth(candle_cache.valid), candle_cache.cache_start,
        candle_cache.cache_end, candle_cache.visible_start, candle_cache.visible_end, candle_cache.price_revision,
        price_revision));
}

void OVTChartWidget::trace_playback_state(std::string_view label) const {
    if (!trace_playback_on_) {
        return;
    }
    write_line(fmt::format(
        "[OVT_PLAYBACK_TRACE] {}: focus={} focus_policy={} state={} index={}/{} timer_active={} camera={:.2f}-{:.2f} "
        "cache={}-{} update_pending={}",
        label, diagnostics_truth(hasFocus()), static_cast<int>(focusPolicy()), core::enum_text(playback_controller.state),
        playback_controller.current_index(), playback_controller.candle_count,
        diagnostics_truth(playback_timer != nullptr && playback_timer->isActive()), camera.visible_start, camera.visible_end,
        candle_cache.cache_start, candle_cache.cache_end, diagnostics_truth(updatesEnabled())));
}

void OVTChartWidget::trace_render_plan(std::string_view label, const FrameContext& context) const {
    if (!trace_render_range_on_) {
        return;
    }
    const Camera& frame_camera = context.camera != nullptr ? *context.camera : camera;
    const RenderRange range = context.render_range != nullptr ? *context.render_range : RenderRange{};
    write_line(fmt::format(
        "[OVT_RENDER_RANGE_TRACE] {}: camera={:.4f}-{:.4f} viewport_visible_count={:.4f} first_last_visible={}-{} "
        "render={}-{} history={}-{} replay_current={} replay_end={} drawn={} expected={} cache={}-{}",
        label, frame_camera.visible_start, frame_camera.visible_end,
        std::max(0.0, frame_camera.visible_end - frame_camera.visible_start), range.first_visible_index,
        range.last_visible_index, range.render_start, range.render_end, range.history_start, range.history_end,
        playback_controller.current_index(), playback_controller.replay_end, drawn_candles(*pipeline),
        range.rendered_candle_count(), candle_cache.cache_start, candle_cache.cache_end));
}

}  // namespace tav::ovt_engine
