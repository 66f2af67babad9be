// ovt_engine/renderers/CandleRenderer.cpp
#include "ovt_engine/renderers/CandleRenderer.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>

#include <QPainter>
#include <QPen>

#include "ovt_engine/renderers/DeviceRaster.hpp"
#include "ovt_engine/renderers/RasterCopy.hpp"

namespace tav::ovt_engine {
namespace {

bool playback_trace_on() { return qEnvironmentVariable("OVT_TRACE_PLAYBACK") == QStringLiteral("1"); }

const ChartAppearance& candle_appearance_of(const FrameContext& context) {
    static const ChartAppearance DEFAULT_APPEARANCE{};
    return context.appearance ? *context.appearance : DEFAULT_APPEARANCE;
}

//! The device values of the last two colours asked for in one role (body, wick or border): a
//! bull's and a bear's, in turn.
class PixelMemo {
public:
    std::optional<std::uint32_t> of(const DeviceRaster& raster, const QColor& color) {
        for (Entry& entry : entries_) {
            if (entry.known && entry.color == color) {
                return entry.pixel;
            }
        }
        Entry& older = entries_[next_];
        next_ = 1 - next_;
        older = Entry{color, raster.pixel_of(color), true};
        return older.pixel;
    }

private:
    struct Entry {
        QColor color;
        std::optional<std::uint32_t> pixel;
        bool known = false;
    };
    std::array<Entry, 2> entries_;
    std::size_t next_ = 0;
};

//! Entries [start, end) of the cache, in index order: the wick, the filled body, its outline.
//! The painter is clipped to `clip`. With `within`, only candles whose rectangle reaches into it
//! (the painter is clipped to it too). Where the device takes them, the shapes are written
//! straight into its pixels (see DeviceRaster.hpp); each one it refuses is drawn by the painter.
void draw_candles(QPainter& painter, const QRect& clip, const CandleCache& cache, std::int64_t start,
                  std::int64_t end, QPointF offset, double wick_width, const QRectF* within = nullptr) {
    QPen wick_pen(Qt::SolidLine);
    wick_pen.setCosmetic(true);
    wick_pen.setWidthF(wick_width);
    QPen border_pen(Qt::SolidLine);
    border_pen.setCosmetic(true);
    border_pen.setWidthF(1.0);
    painter.setBrush(Qt::NoBrush);
    const double margin = 2.0 + wick_width;
    std::optional<DeviceRaster> raster;
    if (wick_width == 1.0) {  // the raster's lines are one pixel wide
        raster = DeviceRaster::onto(painter, within != nullptr ? clip & within->toAlignedRect() : clip);
    }
    PixelMemo body_pixel;
    PixelMemo wick_pixel;
    PixelMemo border_pixel;
    for (std::int64_t i = start; i < end; ++i) {
        const auto slot = static_cast<std::size_t>(i);
        const QLineF wick = cache.wick_geometry[slot].translated(offset);
        const QRectF body = cache.body_geometry[slot].translated(offset);
        if (within != nullptr &&
            !QRectF(wick.p1(), wick.p2()).normalized().united(body).adjusted(-margin, -margin, margin, margin).intersects(
                *within)) {
            continue;
        }
        if (raster) {
            const std::optional<std::uint32_t> wick_value = wick_pixel.of(*raster, cache.wick_colors[slot]);
            const std::optional<std::uint32_t> body_value = body_pixel.of(*raster, cache.colors[slot]);
            const std::optional<std::uint32_t> border_value = border_pixel.of(*raster, cache.border_colors[slot]);
            if (wick_value && body_value && border_value) {
                if (raster->candle(wick, body, *wick_value, *body_value, *border_value)) {
                    continue;
                }
                if (!raster->line(wick, *wick_value)) {
                    wick_pen.setColor(cache.wick_colors[slot]);
                    painter.setPen(wick_pen);
                    painter.drawLine(wick);
                }
                if (!raster->fill(body, *body_value)) {
                    painter.fillRect(body, cache.colors[slot]);
                }
                if (!raster->outline(body, *border_value)) {
                    border_pen.setColor(cache.border_colors[slot]);
                    painter.setPen(border_pen);
                    painter.drawRect(body);
                }
                continue;
            }
        }
        if (wick_pen.color() != cache.wick_colors[slot]) {
            wick_pen.setColor(cache.wick_colors[slot]);
        }
        painter.setPen(wick_pen);
        painter.drawLine(wick);
        painter.fillRect(body, cache.colors[slot]);
        if (border_pen.color() != cache.border_colors[slot]) {
            border_pen.setColor(cache.border_colors[slot]);
        }
        painter.setPen(border_pen);
        painter.drawRect(body);
    }
}

//! Whether compositing a raster copy gives exactly the pixels of drawing on this painter.
bool copy_composites_exactly(const QPainter& painter, const ChartAppearance& appearance, const CandleCache& cache) {
    const auto opaque = [](const std::vector<QColor>& colors) {
        return std::all_of(colors.begin(), colors.end(), [](const QColor& color) { return color.alpha() == 255; });
    };
    return composites_exactly(painter) && appearance.wick_width > 0.0 && opaque(cache.colors) &&
           opaque(cache.wick_colors) && opaque(cache.border_colors);
}

}  // namespace

void CandleRenderer::invalidate() {
    layer_ = QImage();
    layer_valid_ = false;
    last_key_.reset();
}

void CandleRenderer::render(const FrameContext& context) {
    const bool trace = playback_trace_on();
    const CandleCache* cache = context.candle_cache;
    last_frame_composited_ = false;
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
    const ChartAppearance& appearance = candle_appearance_of(context);

    painter.save();
    const QRect plot(viewport.plot_left(), viewport.plot_top(), viewport.plot_width(), viewport.plot_height());
    painter.setClipRect(plot);

    const double dx =
        camera.pixel_offset_x + (cache->camera_visible_start - camera.visible_start) * camera.candle_spacing;
    const double dy = camera.pixel_offset_y;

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

    if (start < end && copy_composites_exactly(painter, appearance, *cache)) {
        // The copy has the device's own size and mapping, so every line is cut at the same edges.
        const LayerKey key{cache->cache_start, start,  end, dx, dy, plot, painter.deviceTransform(),
                           raster_image_of(painter)->size(),
                           appearance.wick_width};
        const bool same_layout = last_key_ == key;
        const std::vector<std::size_t> changed =
            same_layout ? changed_slots(*cache, start) : std::vector<std::size_t>{};
        const bool few_changed = same_layout && changed.size() <= MAX_PATCHED_CANDLES;
        if (layer_valid_ && few_changed) {
            if (!changed.empty()) {
                patch(*cache, key, changed);
            }
        } else if (same_layout) {
            rasterise(*cache, key);  // the geometry held still for a frame: worth keeping
            remember_drawn(*cache, start, end);
        } else {
            layer_valid_ = false;
            remember_drawn(*cache, start, end);
        }
        last_key_ = key;
        if (layer_valid_) {
            composite_device_copy(painter, layer_);
            last_frame_composited_ = true;
        }
    } else if (!layer_.isNull()) {
        invalidate();
    }
    if (!last_frame_composited_) {
        draw_candles(painter, plot, *cache, start, end, QPointF(dx, dy), appearance.wick_width);
    }

    const std::int64_t painted = std::max<std::int64_t>(0, end - start);
    if (context.profiler != nullptr) {
        context.profiler->record_draw_call(painted * 3);
    }
    last_rendered_candle_count = painted;
    painter.restore();
}

void CandleRenderer::remember_drawn(const CandleCache& cache, std::int64_t start, std::int64_t end) {
    const auto first = static_cast<std::ptrdiff_t>(start);
    const auto last = static_cast<std::ptrdiff_t>(end);
    drawn_wicks_.assign(cache.wick_geometry.begin() + first, cache.wick_geometry.begin() + last);
    drawn_bodies_.assign(cache.body_geometry.begin() + first, cache.body_geometry.begin() + last);
    drawn_colors_.assign(cache.colors.begin() + first, cache.colors.begin() + last);
    drawn_wick_colors_.assign(cache.wick_colors.begin() + first, cache.wick_colors.begin() + last);
    drawn_border_colors_.assign(cache.border_colors.begin() + first, cache.border_colors.begin() + last);
}

std::vector<std::size_t> CandleRenderer::changed_slots(const CandleCache& cache, std::int64_t start) const {
    std::vector<std::size_t> changed;
    const auto first = static_cast<std::size_t>(start);
    for (std::size_t i = 0; i < drawn_bodies_.size(); ++i) {
        const std::size_t slot = first + i;
        if (cache.wick_geometry[slot] != drawn_wicks_[i] || cache.body_geometry[slot] != drawn_bodies_[i] ||
            cache.colors[slot] != drawn_colors_[i] || cache.wick_colors[slot] != drawn_wick_colors_[i] ||
            cache.border_colors[slot] != drawn_border_colors_[i]) {
            changed.push_back(slot);
            if (changed.size() > MAX_PATCHED_CANDLES) {
                break;
            }
        }
    }
    return changed;
}

void CandleRenderer::rasterise(const CandleCache& cache, const LayerKey& key) {
    if (layer_.size() != key.device_size) {
        layer_ = QImage(key.device_size, QImage::Format_ARGB32_Premultiplied);
    }
    layer_.fill(Qt::transparent);
    layer_valid_ = false;
    QPainter painter(&layer_);
    painter.setWorldTransform(key.device);
    painter.setClipRect(key.plot);
    draw_candles(painter, key.plot, cache, key.start, key.end, QPointF(key.dx, key.dy), key.wick_width);
    painter.end();
    layer_valid_ = true;
}

void CandleRenderer::patch(const CandleCache& cache, const LayerKey& key, const std::vector<std::size_t>& changed) {
    const QPointF offset(key.dx, key.dy);
    const double margin = 2.0 + key.wick_width;
    const auto bounds = [&](const QLineF& wick, const QRectF& body) {
        return QRectF(wick.p1(), wick.p2()).normalized().united(body).translated(offset).adjusted(-margin, -margin,
                                                                                                  margin, margin);
    };
    layer_valid_ = false;
    QPainter painter(&layer_);
    painter.setWorldTransform(key.device);
    for (const std::size_t slot : changed) {
        const std::size_t drawn = slot - static_cast<std::size_t>(key.start);
        // Everything the candle covered before and covers now is cleared and drawn again,
        // with every candle reaching into it, in index order.
        const QRect dirty = bounds(drawn_wicks_[drawn], drawn_bodies_[drawn])
                                .united(bounds(cache.wick_geometry[slot], cache.body_geometry[slot]))
                                .toAlignedRect();
        painter.setClipRect(key.plot);
        painter.setClipRect(dirty, Qt::IntersectClip);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(dirty, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        const QRectF within(dirty);
        draw_candles(painter, key.plot, cache, key.start, key.end, offset, key.wick_width, &within);
        drawn_wicks_[drawn] = cache.wick_geometry[slot];
        drawn_bodies_[drawn] = cache.body_geometry[slot];
        drawn_colors_[drawn] = cache.colors[slot];
        drawn_wick_colors_[drawn] = cache.wick_colors[slot];
        drawn_border_colors_[drawn] = cache.border_colors[slot];
    }
    painter.end();
    layer_valid_ = true;
}

}  // namespace tav::ovt_engine
