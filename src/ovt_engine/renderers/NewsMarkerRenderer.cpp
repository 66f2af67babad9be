// ovt_engine/renderers/NewsMarkerRenderer.cpp
#include "ovt_engine/renderers/NewsMarkerRenderer.hpp"

#include <cmath>
#include <map>
#include <string>

#include <QPainter>
#include <QPen>

#include "ovt_engine/news_markers/NewsMarker.hpp"

namespace tav::ovt_engine {
namespace {

std::string news_marker_upper_cased(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return upper;
}

int truncated_pixel(double value) noexcept { return static_cast<int>(std::trunc(value)); }

}  // namespace

QColor news_marker_color(std::string_view impact, bool active) {
    const std::string key = news_marker_upper_cased(impact);
    std::string_view name = NEWS_DEFAULT_IMPACT_COLOR;
    for (const auto& [impact_name, color_name] : IMPACT_COLORS) {
        if (impact_name == key) {
            name = color_name;
            break;
        }
    }
    QColor color(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
    color.setAlpha(active ? NEWS_ACTIVE_ALPHA : NEWS_INACTIVE_ALPHA);
    return color;
}

void NewsMarkerRenderer::render(const FrameContext& context) {
    if (context.news_markers == nullptr || context.news_markers->empty() || context.painter == nullptr ||
        context.camera == nullptr || context.viewport == nullptr || context.mapper == nullptr) {
        return;
    }
    QPainter& painter = *context.painter;
    const Viewport& viewport = *context.viewport;
    const NewsMarkerWindow window = news_marker_window(context.camera->visible_start, context.camera->visible_end);
    const int top = viewport.plot_top();
    const int bottom = viewport.plot_bottom();

    painter.save();
    QPen pen(Qt::DashLine);
    pen.setWidth(1);
    pen.setCosmetic(true);
    // Events of one candle share a line: it takes the weightiest impact among them (the
    // first such marker's activity), never a blend of translucent lines.
    std::map<int, const NewsMarker*> lines;
    for (const NewsMarker& marker : *context.news_markers) {
        if (!window.contains(marker.logical_index)) {
            continue;
        }
        const int x = truncated_pixel(context.mapper->logical_to_screen_x(marker.logical_index));
        const auto [line, fresh] = lines.try_emplace(x, &marker);
        if (!fresh && news_impact_weight(marker.impact) > news_impact_weight(line->second->impact)) {
            line->second = &marker;
        }
    }
    for (const auto& [x, marker] : lines) {
        pen.setColor(news_marker_color(marker->impact, marker->active));
        painter.setPen(pen);
        painter.drawLine(x, top, x, bottom);
    }
    painter.restore();
}

}  // namespace tav::ovt_engine
