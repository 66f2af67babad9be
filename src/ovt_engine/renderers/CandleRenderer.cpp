// ovt_engine/renderers/CandleRenderer.cpp
#include "ovt_engine/renderers/CandleRenderer.hpp"

#include <algorithm>
#include <cstdio>

#include <QPainter>
#include <QPen>

namespace tav::ovt_engine {
namespace {

bool playback_trace_on() { return qEnvironmentVariable("OVT_TRACE_PLAYBACK") == QStringLiteral("1"); }

}  // namespace

void CandleRenderer::render(const FrameContext& context) {
    const bool trace = playback_trace_on();
    const CandleCache* cache = context.candle_cache;
    if (cache == nullptr || !cache->valid || cache->body_geometry.empty() || context.painter == nullptr ||
        context.camera == nullptr || context.viewport == nullptr) {
        last_rendered_candle_count = 0;
        if (trace) {
            std::fputs("[OVT_PLAYBACK_TRACE] CandleRenderer skipped: cache_invalid\n", stdout);
            std::fflush(stdout);
        }
        return;
    }
    QPainter& painter = *context.painter;
    const Camera& camera = *context.camera;
    const Viewport& viewport = *context.viewport;
    static const ChartAppearance DEFAULT_APPEARANCE{};
    const ChartAppearance& appearance = context.appearance ? *context.appearance : DEFAULT_APPEARANCE;

    painter.save();
    painter.setClipRect(viewport.plot_left(), viewport.plot_top(), viewport.plot_width(), viewport.plot_height());

    const double dx =
        camera.pixel_offset_x + (cache->camera_visible_start - camera.visible_start) * camera.candle_spacing;
    const double dy = camera.pixel_offset_y;
    const QPointF offset(dx, dy);

    const auto entries = static_cast<std::int64_t>(cache->body_geometry.size());
    const std::int64_t render_start = context.render_range != nullptr ? context.render_range->render_start : 0;
    const std::int64_t render_end =
        context.render_range != nullptr ? context.render_range->render_end : cache->cache_end;
    const std::int64_t start = std::max<std::int64_t>(0, render_start - cache->cache_start);
    const std::int64_t end = std::min<std::int64_t>(entries, render_end - cache->cache_start);
    if (trace) {
        std::printf("[OVT_PLAYBACK_TRACE] CandleRenderer render: playback_index=%lld cache_start=%lld "
                    "draw_range=%lld-%lld render_plan=%lld-%lld\n",
                    static_cast<long long>(context.current_playback_index),
                    static_cast<long long>(cache->cache_start), static_cast<long long>(start),
                    static_cast<long long>(end), static_cast<long long>(render_start),
                    static_cast<long long>(render_end));
        std::fflush(stdout);
    }

    // Pens change only when the colour does: neighbouring candles mostly share one.
    QPen wick_pen(Qt::SolidLine);
    wick_pen.setCosmetic(true);
    wick_pen.setWidthF(appearance.wick_width);
    QPen border_pen(Qt::SolidLine);
    border_pen.setCosmetic(true);
    border_pen.setWidthF(1.0);
    painter.setBrush(Qt::NoBrush);
    for (std::int64_t i = start; i < end; ++i) {
        const auto slot = static_cast<std::size_t>(i);
        if (wick_pen.color() != cache->wick_colors[slot]) {
            wick_pen.setColor(cache->wick_colors[slot]);
        }
        painter.setPen(wick_pen);
        painter.drawLine(cache->wick_geometry[slot].translated(offset));
        const QRectF body = cache->body_geometry[slot].translated(offset);
        painter.fillRect(body, cache->colors[slot]);
        if (border_pen.color() != cache->border_colors[slot]) {
            border_pen.setColor(cache->border_colors[slot]);
        }
        painter.setPen(border_pen);
        painter.drawRect(body);
    }
    const std::int64_t painted = std::max<std::int64_t>(0, end - start);
    if (context.profiler != nullptr) {
        context.profiler->record_draw_call(painted * 3);
    }
    last_rendered_candle_count = painted;
    painter.restore();
}

}  // namespace tav::ovt_engine
