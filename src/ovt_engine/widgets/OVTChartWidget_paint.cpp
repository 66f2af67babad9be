// ovt_engine/widgets/OVTChartWidget_paint.cpp
//
// The paint handler. A failure inside the layers is contained here: logged
// once per distinct type and message, the next paint forced to FULL, the
// painter and the profiler frame closed, and the last good frame's
// signatures kept. Failures before the layers (preparation, mapping, range,
// context) are contained as well, so no exception reaches Qt's event loop.
#include <exception>
#include <typeinfo>

#include <QPaintEvent>
#include <QPainter>

#include "core/Log.hpp"
#include "ovt_engine/core/CoordinateMapper.hpp"
#include "ovt_engine/visibility/ChartSpaceVisibilityPolicy.hpp"
#include "ovt_engine/visibility/VisibilityPolicy.hpp"
#include "ovt_engine/widgets/OVTChartWidget.hpp"
#include "ovt_engine/widgets/chart_diagnostics.hpp"
#include "ovt_engine/widgets/render_state_trace.hpp"
#include "ui/guarded.hpp"

namespace tav::ovt_engine {
namespace {

//! The frame's flags for the trace, built only while the trace records.
core::Json render_stage_fields(DirtyFlag flags) {
    if (!ui::perf_ui_trace_diagnostic().enabled()) {
        return core::Json::object();
    }
    core::Json fields = core::Json::object();
    fields["dirty_flags"] = dirty_flag_text(flags);
    return fields;
}

}  // namespace

void OVTChartWidget::paintEvent(QPaintEvent* /*event*/) {
    ui::run_guarded(
        "chart paint",
        [&] { timed_ui_event(*this, "PAINT", [&] { timed_chart_event(*this, "PAINT", [&] { paint_frame(); }); }); },
        [this](const std::string&) { scheduler_.paint_failed(); });
    if (scheduler_.follow_up_publication_due()) {
        schedule_follow_up_publication();
    }
}

void OVTChartWidget::sync_chart_space() noexcept {
    chart_space.set_visible_chart_range(camera.visible_start, camera.visible_end);
}

void OVTChartWidget::paint_frame() {
    trace_camera("paintEvent.enter");
    trace_playback_state("paintEvent");
    viewport_state.width = std::max(1, width());
    viewport_state.height = std::max(1, height());
    if (sync_indicator_pane_layout()) {
        invalidate_indicator_pane_geometry();
    }

    DirtyFlag flags = scheduler_.begin_paint(current_camera_signature());
    outstanding_frame_watchdog_->stop();

    sync_chart_space();
    const bool crosshair_only = flags == DirtyFlag::CROSSHAIR;
    const bool panning_only = camera.is_panning && flags == DirtyFlag::VIEWPORT;
    if (!crosshair_only && !panning_only) {
        measure_ui_stage(*this, "CHART_GEOMETRY_PREPARATION", "paint", core::Json::object(), [&] { prepare_frame(); });
    }
    sync_chart_space();
    flags = scheduler_.camera_checked(flags, current_camera_signature());
    last_frame_flags_ = flags;

    synchronize_timestamp_projection();
    const CoordinateMapper mapper(camera, viewport_state, &chart_space, &timestamp_projection_);
    const RenderRange render_range =
        viewport_controller->build_render_range(playback_controller.current_index(), viewport_state,
                                                playback_controller.visible_history_start(),
                                                playback_controller.visible_history_end());

    QPainter painter(this);
    const VisibilityPolicy visibility(camera, render_range);
    const ChartSpaceVisibilityPolicy drawing_visibility(camera, chart_space);

    FrameContext context;
    context.painter = &painter;
    context.camera = &camera;
    context.viewport = &viewport_state;
    context.mapper = &mapper;
    context.model = &model;
    context.crosshair = &crosshair_state;
    context.profiler = &profiler;
    context.settings = &settings;
    context.current_playback_index = playback_controller.current_index();
    context.render_range = &render_range;
    context.drawing_items = frame_drawing_items();
    context.visibility_policy = &visibility;
    context.drawing_visibility_policy = &drawing_visibility;
    context.chart_space = &chart_space;
    context.candle_cache = &candle_cache;
    context.grid_cache = &grid_cache;
    context.text_cache = &text_cache;
    context.draft_entry = draft_entry_;
    context.draft_stop_loss = draft_stop_loss_;
    context.draft_take_profit = draft_take_profit_;
    if (indicator_data_) {
        context.indicator_data = std::span<const IndicatorData>(*indicator_data_);
        context.indicator_count = indicator_data_->size();
    }
    context.indicator_pane_rects = indicator_pane_rects();
    context.covered_rects = covering_windows_;
    context.session_overlay = &session_overlay_;
    context.has_session_overlay = !std::holds_alternative<std::monostate>(session_overlay_);
    context.trade_overlays = trade_overlays_;
    context.trade_overlay_count = trade_overlays_.size();
    context.pending_order_overlays = pending_order_overlays_;
    context.pending_order_overlay_count = pending_order_overlays_.size();
    context.price_revision = price_revision;
    context.preview_items = preview_items_;
    context.appearance = appearance;
    context.replay_active = replay_active_;
    context.news_markers = &news_markers_;
    context.news_marker_count = news_markers_.size();
    context.candle_projection_cache = &candle_projection_cache;
    context.historical_candle_store = &historical_candle_store;
    // A frame whose only change, marked or still waiting, is the forming candle tells the
    // pipeline where the layers can differ from the frame it painted last.
    constexpr DirtyFlag FORMING_ONLY = DirtyFlag::FORMING_CANDLE | DirtyFlag::CANDLES;
    if (has_any(flags, DirtyFlag::FORMING_CANDLE) && (scheduler_.dirty_flags() & ~FORMING_ONLY) == DirtyFlag::NONE) {
        const std::vector<PixelRect> damage = forming_region(flags, FORMING_ONLY);
        if (!damage.empty()) {
            frame_damage_.clear();
            for (const PixelRect& rect : damage) {
                frame_damage_.emplace_back(rect.x, rect.y, rect.width, rect.height);
            }
            context.base_damage = &frame_damage_;
        }
    }

    render_guarded(context, flags);
    trace_render_plan("paintEvent.after_pipeline_render", context);
    trace_camera("paintEvent.exit", {{"context", context.camera}});
}

void OVTChartWidget::render_guarded(const FrameContext& context, DirtyFlag flags) {
    QPainter& painter = *context.painter;
    bool frame_begun = false;
    bool succeeded = false;
    try {
        painter.setRenderHint(QPainter::Antialiasing, context.appearance && context.appearance->antialiasing);
        profiler.begin_frame();
        frame_begun = true;
        {
            const auto measurement = profiler.measure_paint();
            measure_ui_stage(*this, "RENDER_PREPARATION", "paint", render_stage_fields(flags),
                             [&] { pipeline->render(context, flags); });
        }
        if (trace_render_state_) {
            write_replay_render_debug_state("paintEvent.after_pipeline_render", context,
                                            playback_controller.visible_history_end());
        }
        last_render_exception_.reset();
        succeeded = true;
    } catch (const std::exception& error) {
        const std::string type = typeid(error).name();
        const std::string message = error.what();
        last_render_exception_ = message;
        scheduler_.paint_failed();
        if (reported_render_failures_.insert(type + ": " + message).second) {
            core::get_logger("ovt.chart.render")
                ->error("OVT frame rendering failed; symbol={} timeframe={} candles={}: {}: {}", model.symbol(),
                        model.timeframe(), model.candle_count(), type, message);
        }
    } catch (...) {
        last_render_exception_ = "unknown error";
        scheduler_.paint_failed();
        if (reported_render_failures_.insert("unknown error").second) {
            core::get_logger("ovt.chart.render")
                ->error("OVT frame rendering failed; symbol={} timeframe={} candles={}", model.symbol(),
                        model.timeframe(), model.candle_count());
        }
    }
    if (frame_begun) {
        profiler.end_frame();
    }
    if (painter.isActive()) {
        painter.end();
    }
    if (succeeded) {
        scheduler_.paint_succeeded(current_camera_signature(), crosshair_signature(crosshair_state),
                                   current_price_line_row());
    }
}

}  // namespace tav::ovt_engine
