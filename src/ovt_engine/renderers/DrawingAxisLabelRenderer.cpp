// ovt_engine/renderers/DrawingAxisLabelRenderer.cpp
#include "ovt_engine/renderers/DrawingAxisLabelRenderer.hpp"

#include <algorithm>
#include <cmath>
#include <exception>

#include <QColor>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>

#include "core/TimeFormat.hpp"
#include "ovt_engine/core/CoordinateMapper.hpp"
#include "ovt_engine/core/TimestampProjection.hpp"
#include "ovt_engine/renderers/AxisRenderer.hpp"

namespace tav::ovt_engine {
namespace {

constexpr std::string_view DRAWING_AXIS_LABEL_RENDERER_HORIZONTAL_LINE = "annotation.horizontal_line";
constexpr std::string_view DRAWING_AXIS_LABEL_RENDERER_VERTICAL_LINE = "annotation.vertical_line";

int axis_label_price_digits(const ChartModel* model) noexcept {
    return model != nullptr ? std::clamp(model->price_precision(), 0, 12) : ChartModel::DEFAULT_PRICE_PRECISION;
}

template <class F>
double with_mapper(const FrameContext& context, F&& use) {
    if (context.mapper != nullptr) {
        return use(*context.mapper);
    }
    const CoordinateMapper mapper(*context.camera, *context.viewport, context.chart_space);
    return use(mapper);
}

}  // namespace

void AxisLabelPainter::draw_box(QPainter& painter, const QRectF& box, const QString& text,
                                const std::optional<std::string>& line_color) {
    QColor base(QString::fromStdString(line_color.value_or(DEFAULT_COLOR)));
    if (!base.isValid()) {
        base = QColor(QString::fromLatin1(DEFAULT_COLOR));
    }
    QColor fill = base;
    fill.setAlpha(235);
    QPen outline(base.lighter(120));
    outline.setWidth(1);
    outline.setCosmetic(true);
    painter.setPen(outline);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, 3.0, 3.0);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QColor(0xFF, 0xFF, 0xFF));
    painter.drawText(box.adjusted(4.0, 1.0, -4.0, -1.0), Qt::AlignCenter, text);
}

// --- horizontal lines -----------------------------------------------------------------------

std::optional<QRectF> PriceAxisLabelRenderer::box_for(const FrameContext& context, double price) {
    if (context.camera == nullptr || context.viewport == nullptr) {
        return std::nullopt;
    }
    const Viewport& viewport = *context.viewport;
    double y = with_mapper(context, [price](const CoordinateMapper& mapper) { return mapper.price_to_screen_y(price); });
    const double top = viewport.plot_top();
    const double bottom = viewport.plot_bottom();
    if (!std::isfinite(y) || y < top - PIN_INSET || y > bottom + PIN_INSET) {
        return std::nullopt;
    }
    // Bottom pin first, then the top one, so a plot under 20 pixels keeps the box at its top.
    y = std::max(top + PIN_INSET, std::min(y, bottom - PIN_INSET));
    return QRectF(viewport.plot_right() + 4.0, y - 10.0, std::max(44.0, viewport.right_axis_width - 8.0), 20.0);
}

bool PriceAxisLabelRenderer::render(const FrameContext& context, const ChartDrawingItem& item) const {
    const double price = item.price().value_or(item.y().value_or(0.0));
    const std::optional<QRectF> box = box_for(context, price);
    if (!box || context.painter == nullptr) {
        return false;
    }
    AxisLabelPainter::draw_box(*context.painter, *box, QString::number(price, 'f', axis_label_price_digits(context.model)),
                               item.line_color());
    return true;
}

// --- vertical lines -------------------------------------------------------------------------

std::optional<core::UtcTime> TimeAxisLabelRenderer::interpolated_timestamp(const FrameContext& context,
                                                                           double logical_time) const {
    if (!std::isfinite(logical_time) || std::abs(logical_time) > 9.0e15) {
        return std::nullopt;
    }
    const double left_position = std::trunc(logical_time);
    const auto left_index = static_cast<std::int64_t>(left_position);
    const double fraction = logical_time - left_position;
    const std::optional<core::UtcTime> left = axis_->projected_timestamp(context, left_index);
    if (!left) {
        return std::nullopt;
    }
    if (std::abs(fraction) < 1e-06) {
        return left;
    }
    const std::optional<core::UtcTime> right = axis_->projected_timestamp(context, left_index + 1);
    if (!right) {
        return left;
    }
    try {
        return *left + scale_interval(*right - *left, fraction);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QString TimeAxisLabelRenderer::text_for(const FrameContext& context, double logical_time) const {
    if (const std::optional<core::UtcTime> instant = interpolated_timestamp(context, logical_time)) {
        try {
            const core::LocalTime local = axis_->display_time(context, *instant);
            return QString::fromStdString(core::format_time("%Y-%m-%d %H:%M", local));
        } catch (const std::exception&) {
            // falls through to the logical time
        }
    }
    return QString::number(logical_time, 'f', 2);
}

std::optional<QRectF> TimeAxisLabelRenderer::box_for(const FrameContext& context, double logical_time,
                                                     double text_advance) {
    if (context.camera == nullptr || context.viewport == nullptr) {
        return std::nullopt;
    }
    const Viewport& viewport = *context.viewport;
    const double x = with_mapper(
        context, [logical_time](const CoordinateMapper& mapper) { return mapper.logical_to_screen_x(logical_time); });
    if (!std::isfinite(x) || x < viewport.plot_left() - 1.0 || x > viewport.plot_right() + 1.0) {
        return std::nullopt;
    }
    const double width = std::max(92.0, text_advance + 14.0);
    const double left = std::max(2.0, std::min(x - width / 2.0, viewport.width - width - 2.0));
    return QRectF(left, viewport.workspace_bottom() + 5.0, width, std::max(20.0, viewport.bottom_axis_height - 8.0));
}

bool TimeAxisLabelRenderer::render(const FrameContext& context, const ChartDrawingItem& item) const {
    if (context.painter == nullptr) {
        return false;
    }
    const double logical_time = item.time().value_or(item.x().value_or(0.0));
    const QString text = text_for(context, logical_time);
    const double advance = context.painter->fontMetrics().horizontalAdvance(text);
    const std::optional<QRectF> box = box_for(context, logical_time, advance);
    if (!box) {
        return false;
    }
    AxisLabelPainter::draw_box(*context.painter, *box, text, item.line_color());
    return true;
}

// --- all drawings ---------------------------------------------------------------------------

int DrawingAxisLabelRenderer::render(const FrameContext& context) const {
    if (!context.drawing_items || context.painter == nullptr) {
        return 0;
    }
    int drawn = 0;
    for (const ChartDrawingItemPtr& item : context.drawing_items->objects) {
        if (!item || !item->visible()) {
            continue;
        }
        const std::string_view type = item->type_id();
        if (type == DRAWING_AXIS_LABEL_RENDERER_HORIZONTAL_LINE) {
            drawn += price_labels_.render(context, *item) ? 1 : 0;
        } else if (type == DRAWING_AXIS_LABEL_RENDERER_VERTICAL_LINE) {
            drawn += time_labels_.render(context, *item) ? 1 : 0;
        }
    }
    return drawn;
}

}  // namespace tav::ovt_engine
