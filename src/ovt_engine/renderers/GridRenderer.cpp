// ovt_engine/renderers/GridRenderer.cpp
#include "ovt_engine/renderers/GridRenderer.hpp"

#include <algorithm>
#include <cmath>

#include <QColor>
#include <QPainter>
#include <QPen>


namespace tav::ovt_engine {
namespace {

constexpr std::size_t KEY_SIZE = 5;

std::array<double, KEY_SIZE> grid_key(double candle_spacing, const Viewport& viewport) noexcept {
    return {static_cast<double>(CandleCache::bucket_for_spacing(candle_spacing)),
            static_cast<double>(viewport.plot_left()), static_cast<double>(viewport.plot_top()),
            static_cast<double>(viewport.plot_right()), static_cast<double>(viewport.plot_bottom())};
}

bool key_matches(const GeometryCache& cache, const std::array<double, KEY_SIZE>& key) noexcept {
    if (!cache.dependency_key || cache.dependency_key->size() != KEY_SIZE) {
        return false;
    }
    for (std::size_t i = 0; i < KEY_SIZE; ++i) {
        if ((*cache.dependency_key)[i] != key[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

double GridRenderer::column_step(double candle_spacing) noexcept {
    const double step = std::isfinite(candle_spacing) ? std::trunc(candle_spacing * 8.0) : 0.0;
    return std::max(MIN_COLUMN_STEP, step);
}

void GridRenderer::lay_out(GeometryCache& cache, double candle_spacing, const Viewport& viewport) {
    const auto key = grid_key(candle_spacing, viewport);
    cache.line_geometry.clear();
    cache.bucket = static_cast<std::int64_t>(key[0]);
    cache.dependency_key = std::vector<double>(key.begin(), key.end());
    const double left = viewport.plot_left();
    const double right = viewport.plot_right();
    const double top = viewport.plot_top();
    const double bottom = viewport.plot_bottom();
    const double step_x = column_step(candle_spacing);
    for (double x = left; x <= right; x += step_x) {
        cache.line_geometry.emplace_back(x, top, x, bottom);
    }
    for (double y = top; y <= bottom; y += ROW_STEP) {
        cache.line_geometry.emplace_back(left, y, right, y);
    }
    cache.rebuild();
}

void GridRenderer::rebuild_cache(const FrameContext& context) {
    if (context.grid_cache == nullptr || context.camera == nullptr || context.viewport == nullptr) {
        return;
    }
    GeometryCache& cache = *context.grid_cache;
    if (cache.valid &&
        (key_matches(cache, grid_key(context.camera->candle_spacing, *context.viewport)) || context.camera->is_panning)) {
        return;
    }
    lay_out(cache, context.camera->candle_spacing, *context.viewport);
}

void GridRenderer::render(const FrameContext& context) {
    if (context.painter == nullptr || context.grid_cache == nullptr || context.camera == nullptr) {
        return;
    }
    static const ChartAppearance DEFAULT_APPEARANCE{};
    const ChartAppearance& appearance = context.appearance ? *context.appearance : DEFAULT_APPEARANCE;
    if (!appearance.grid_visible) {
        return;
    }
    QPainter& painter = *context.painter;
    QColor color(QString::fromStdString(appearance.grid_color));
    color.setAlphaF(static_cast<float>(std::clamp(appearance.grid_opacity, 0.0, 1.0)));
    QPen pen(color);
    pen.setWidth(1);
    pen.setCosmetic(true);
    const QPointF offset(context.camera->pixel_offset_x, context.camera->pixel_offset_y);
    const std::vector<QLineF>& lines = context.grid_cache->line_geometry;
    // The vertical lines come first, then the horizontal ones; lines of one direction never
    // share a pixel, so each direction composites from its own copy in that order.
    const auto is_column = [](const QLineF& line) { return line.x1() == line.x2() && line.y1() != line.y2(); };
    const auto is_row = [](const QLineF& line) { return line.y1() == line.y2() && line.x1() != line.x2(); };
    const auto first_row = std::find_if_not(lines.begin(), lines.end(), is_column);
    const auto columns = static_cast<std::size_t>(first_row - lines.begin());
    const std::span<const QLineF> all(lines);
    last_frame_composited_ =
        columns > 0 && std::all_of(first_row, lines.end(), is_row) && composites_exactly(painter);
    if (last_frame_composited_) {
        columns_.draw(painter, pen, offset, all.first(columns));
        if (columns < lines.size()) {
            rows_.draw(painter, pen, offset, all.subspan(columns));
        }
    } else if (!lines.empty()) {
        columns_.clear();
        rows_.clear();
        painter.save();
        painter.setPen(pen);
        painter.translate(offset);
        painter.drawLines(lines.data(), static_cast<int>(lines.size()));
        painter.restore();
    }
    if (context.profiler != nullptr) {
        context.profiler->record_draw_call(static_cast<std::int64_t>(lines.size()));
    }
}

}  // namespace tav::ovt_engine
