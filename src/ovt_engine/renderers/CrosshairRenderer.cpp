// ovt_engine/renderers/CrosshairRenderer.cpp
#include "ovt_engine/renderers/CrosshairRenderer.hpp"

#include <algorithm>

#include <QColor>
#include <QPainter>
#include <QPen>
#include <QTextOption>

namespace tav::ovt_engine {

Qt::PenStyle CrosshairRenderer::pen_style(std::string_view style) noexcept {
    if (style == "solid") {
        return Qt::SolidLine;
    }
    if (style == "dotted") {
        return Qt::DotLine;
    }
    return Qt::DashLine;
}

double CrosshairRenderer::time_box_width(qsizetype characters) noexcept {
    return std::max(68.0, std::min(132.0, static_cast<double>(characters) * 7.0 + 12.0));
}

void CrosshairRenderer::render(const FrameContext& context) {
    if (context.painter == nullptr || context.crosshair == nullptr || context.viewport == nullptr ||
        !context.crosshair->visible) {
        return;
    }
    static const ChartAppearance DEFAULT_APPEARANCE{};
    const ChartAppearance& appearance = context.appearance ? *context.appearance : DEFAULT_APPEARANCE;
    if (!appearance.crosshair_visible) {
        return;
    }
    QPainter& painter = *context.painter;
    const Viewport& viewport = *context.viewport;
    const CrosshairState& crosshair = *context.crosshair;
    const double plot_left = viewport.plot_left();
    const double plot_right = viewport.plot_right();
    const double plot_top = viewport.plot_top();
    const double plot_bottom = viewport.plot_bottom();
    const double x = std::clamp(crosshair.mouse_x, plot_left, plot_right);
    const double y = std::clamp(crosshair.mouse_y, plot_top, plot_bottom);

    painter.save();
    QPen pen{QColor(QString::fromStdString(appearance.crosshair_color))};
    pen.setWidth(1);
    pen.setCosmetic(true);
    pen.setStyle(pen_style(appearance.crosshair_style));
    painter.setPen(pen);
    painter.drawLine(QPointF(x, plot_top), QPointF(x, plot_bottom));
    painter.drawLine(QPointF(plot_left, y), QPointF(plot_right, y));

    const QColor label_color(QString::fromStdString(appearance.panel_label_color));
    const int digits = context.model != nullptr ? std::clamp(context.model->price_precision(), 0, 12)
                                                : ChartModel::DEFAULT_PRICE_PRECISION;
    painter.fillRect(QRectF(plot_right + 4.0, y - 10.0, 64.0, 20.0),
                     QColor(QString::fromStdString(appearance.replay_cursor_color)));
    painter.setPen(label_color);
    painter.drawText(QRectF(plot_right + 6.0, y - 8.0, 60.0, 16.0), QString::number(crosshair.price, 'f', digits),
                     QTextOption());
    std::int64_t draw_calls = 4;

    if (!crosshair.time_label.empty()) {
        const QString label = QString::fromStdString(crosshair.time_label);
        const double width = time_box_width(label.size());
        const double box_top = viewport.workspace_bottom() + 4.0;
        painter.fillRect(QRectF(x - width / 2.0, box_top, width, 20.0),
                         QColor(QString::fromStdString(appearance.time_scale_background)));
        painter.setPen(label_color);
        painter.drawText(QRectF(x - width / 2.0 + 2.0, viewport.workspace_bottom() + 6.0, width - 4.0, 16.0),
                         Qt::AlignCenter, label);
        draw_calls = 6;
    }
    painter.restore();
    if (context.profiler != nullptr) {
        context.profiler->record_draw_call(draw_calls);
    }
}

}  // namespace tav::ovt_engine
