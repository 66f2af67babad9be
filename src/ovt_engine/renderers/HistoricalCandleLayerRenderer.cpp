// ovt_engine/renderers/HistoricalCandleLayerRenderer.cpp
#include "ovt_engine/renderers/HistoricalCandleLayerRenderer.hpp"

#include <cstdio>

#include <QPainter>
#include <QPen>
#include <QString>

#include "ovt_engine/history/CandleProjectionCache.hpp"
#include "ovt_engine/renderers/cache/CandleCache.hpp"

namespace tav::ovt_engine {
namespace {

bool historical_candle_layer_renderer_playback_trace_on() { return qEnvironmentVariable("OVT_TRACE_PLAYBACK") == QStringLiteral("1"); }

QColor historical_layer_color_of(const std::string& text) { return QColor(QString::fromStdString(text)); }

}  // namespace

void HistoricalCandleLayerRenderer::rebuild_cache(const FrameContext& context) {
    if (context.historical_candle_store == nullptr || context.candle_projection_cache == nullptr ||
        context.camera == nullptr || context.viewport == nullptr || context.render_range == nullptr) {
        return;
    }
    const ChunkRangeResult result = context.candle_projection_cache->ensure_range(
        *context.historical_candle_store, *context.camera, *context.viewport, context.price_revision,
        static_cast<double>(context.render_range->first_visible_index),
        static_cast<double>(context.render_range->last_visible_index + 1), context.appearance.get());
    if (context.profiler == nullptr) {
        return;
    }
    if (result.built > 0) {
        context.profiler->record_cache_rebuild(result.built);
    }
    if (result.misses > 0) {
        context.profiler->record_cache_miss();
    } else {
        context.profiler->record_cache_hit();
    }
}

void HistoricalCandleLayerRenderer::render(const FrameContext& context) {
    const CandleProjectionCache* cache = context.candle_projection_cache;
    if (cache == nullptr || !cache->valid) {
        last_rendered_candle_count = 0;
        return;
    }
    if (context.painter == nullptr || context.camera == nullptr || context.viewport == nullptr ||
        context.render_range == nullptr) {
        last_rendered_candle_count = 0;
        return;
    }
    QPainter& painter = *context.painter;
    const Camera& camera = *context.camera;
    const Viewport& viewport = *context.viewport;
    const RenderRange& range = *context.render_range;
    static const ChartAppearance DEFAULT_APPEARANCE{};
    const ChartAppearance& appearance = context.appearance ? *context.appearance : DEFAULT_APPEARANCE;

    painter.save();
    painter.setClipRect(viewport.plot_left(), viewport.plot_top(), viewport.plot_width(), viewport.plot_height());
    const double dx = camera.pixel_offset_x - camera.visible_start * camera.candle_spacing;
    const double dy = camera.pixel_offset_y;
    const QPointF offset(dx, dy);

    if (historical_candle_layer_renderer_playback_trace_on()) {
        std::printf("[OVT_PLAYBACK_TRACE] HistoricalCandleLayerRenderer render: playback_index=%lld "
                    "draw_range=%lld-%lld cache_chunks=%zu cache_hit_ratio=%.3f\n",
                    static_cast<long long>(context.current_playback_index),
                    static_cast<long long>(range.render_start), static_cast<long long>(range.render_end),
                    cache->chunks.size(), cache->hit_ratio());
        std::fflush(stdout);
    }

    const QColor bull_body = historical_layer_color_of(appearance.bull_body_color);
    const QColor bear_body = historical_layer_color_of(appearance.bear_body_color);
    QPen bull_wick(historical_layer_color_of(appearance.bull_wick_color));
    QPen bear_wick(historical_layer_color_of(appearance.bear_wick_color));
    for (QPen* pen : {&bull_wick, &bear_wick}) {
        pen->setCosmetic(true);
        pen->setWidthF(appearance.wick_width);
    }
    QPen bull_border(historical_layer_color_of(appearance.bull_border_color));
    QPen bear_border(historical_layer_color_of(appearance.bear_border_color));
    for (QPen* pen : {&bull_border, &bear_border}) {
        pen->setWidthF(1.0);
    }
    painter.setBrush(Qt::NoBrush);

    std::int64_t drawn = 0;
    cache->iter_projected(range.render_start, range.render_end,
                          [&](const CandleProjectionChunk& chunk, std::size_t position) {
                              const bool bullish = chunk.colors[position] == BULL_COLOR;
                              painter.setPen(bullish ? bull_wick : bear_wick);
                              painter.drawLine(chunk.wick_geometry[position].translated(offset));
                              const QRectF body = chunk.body_geometry[position].translated(offset);
                              painter.fillRect(body, bullish ? bull_body : bear_body);
                              painter.setPen(bullish ? bull_border : bear_border);
                              painter.drawRect(body);
                              ++drawn;
                          });
    if (context.profiler != nullptr) {
        context.profiler->record_draw_call(drawn * 3);
    }
    last_rendered_candle_count = drawn;
    painter.restore();
}

}  // namespace tav::ovt_engine
