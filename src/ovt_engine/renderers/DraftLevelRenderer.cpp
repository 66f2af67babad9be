// ovt_engine/renderers/DraftLevelRenderer.cpp
#include "ovt_engine/renderers/DraftLevelRenderer.hpp"

#include <algorithm>
#include <cmath>

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPen>

#include "ovt_engine/renderers/TradeOverlayRenderer.hpp"
#include "ui/performance/OrdMod001nEntryTrace.hpp"

namespace tav::ovt_engine {
namespace {

QColor draft_level_color_of(const std::string& text) {
    QColor color(QString::fromStdString(text));
    return color.isValid() ? color : QColor(Qt::black);
}

QColor level_color(const std::string& text) {
    QColor color = draft_level_color_of(text);
    color.setAlpha(DraftLevelRenderer::LEVEL_ALPHA);
    return color;
}

core::Json optional_price(const std::optional<double>& price) {
    if (!price || !std::isfinite(*price)) {
        return nullptr;
    }
    return *price;
}

void trace_render_input(const FrameContext& context) {
    ui::OrdMod001nEntryTrace& trace = ui::ord_mod_001n_entry_trace();
    if (!trace.trace_enabled()) {
        return;
    }
    core::Json values = core::Json::object();
    values["symbol"] = context.model != nullptr ? context.model->symbol() : std::string();
    values["timeframe"] = context.model != nullptr ? context.model->timeframe() : std::string();
    values["backing_state"] = "FrameContext.draft_entry";
    values["renderer_source"] = "FrameContext.draft_entry";
    values["pending_order_overlay_count"] = context.pending_order_overlays.size();
    const core::Json entry = optional_price(context.draft_entry);
    trace.trace_entry_event("DRAFT_LEVEL_RENDERER_INPUT", "DraftLevelRenderer.render", "RENDER_INPUT", entry, entry,
                            "renderer.draft_entry", values);
}

bool usable(const std::optional<double>& price) { return price.has_value() && std::isfinite(*price); }

}  // namespace

Qt::PenStyle DraftLevelRenderer::line_style(std::string_view style) noexcept {
    if (style == "solid") {
        return Qt::SolidLine;
    }
    if (style == "dotted") {
        return Qt::DotLine;
    }
    return Qt::DashLine;
}

QRectF DraftLevelRenderer::label_box(double y, double text_width, const Viewport& viewport) noexcept {
    const double plot_left = viewport.plot_left();
    const double plot_width = viewport.plot_width();
    const double widest = std::max(96.0, 0.32 * plot_width);
    const double width = std::clamp(text_width + 18.0, 96.0, widest);
    const double x = std::max(plot_left + 12.0, std::min(plot_left + 0.34 * plot_width, viewport.plot_right() - width - 12.0));
    const double top = std::max(viewport.plot_top() + 2.0, std::min(y - 17.0, viewport.plot_bottom() - 36.0));
    return QRectF(x, top, width, 34.0);
}

QRectF DraftLevelRenderer::price_tag(double y, const Viewport& viewport) noexcept {
    const double top = std::max(viewport.plot_top() + 1.0, std::min(y - 8.0, viewport.plot_bottom() - 15.0));
    const double width = std::max(40.0, viewport.right_axis_width - 10.0);
    return QRectF(viewport.plot_right() + 6.0, top, width, 16.0);
}

void DraftLevelRenderer::render(const FrameContext& context) {
    trace_render_input(context);
    if (context.painter == nullptr || context.viewport == nullptr || context.mapper == nullptr || !context.appearance) {
        return;
    }
    _draw_areas(context);
    const ChartAppearance& appearance = *context.appearance;
    if (usable(context.draft_entry)) {
        _draw_level(context, *context.draft_entry, "ENTRY", level_color(appearance.draft_entry_color));
    }
    if (usable(context.draft_stop_loss)) {
        _draw_level(context, *context.draft_stop_loss, "STOP LOSS", level_color(appearance.draft_stop_loss_color));
    }
    if (usable(context.draft_take_profit)) {
        _draw_level(context, *context.draft_take_profit, "TAKE PROFIT",
                    level_color(appearance.draft_take_profit_color));
    }
}

void DraftLevelRenderer::_draw_areas(const FrameContext& context) const {
    if (!usable(context.draft_entry) || !usable(context.draft_stop_loss) || !usable(context.draft_take_profit)) {
        return;
    }
    const ChartAppearance& appearance = *context.appearance;
    const double opacity = std::clamp(appearance.draft_fill_opacity, 0.0, 1.0);
    QColor risk = draft_level_color_of(appearance.draft_risk_fill_color);
    QColor reward = draft_level_color_of(appearance.draft_reward_fill_color);
    risk.setAlphaF(static_cast<float>(opacity));
    reward.setAlphaF(static_cast<float>(opacity));

    const Viewport& viewport = *context.viewport;
    const CoordinateMapper& mapper = *context.mapper;
    const double entry_y = mapper.price_to_screen_y(*context.draft_entry);
    const double stop_y = mapper.price_to_screen_y(*context.draft_stop_loss);
    const double target_y = mapper.price_to_screen_y(*context.draft_take_profit);
    QPainter& painter = *context.painter;
    painter.save();
    painter.setClipRect(QRectF(viewport.plot_left(), viewport.plot_top(), viewport.plot_width(), viewport.plot_height()));
    painter.setPen(Qt::NoPen);
    painter.fillRect(QRectF(viewport.plot_left(), std::min(entry_y, stop_y), viewport.plot_width(),
                            std::abs(stop_y - entry_y)),
                     risk);
    painter.fillRect(QRectF(viewport.plot_left(), std::min(entry_y, target_y), viewport.plot_width(),
                            std::abs(target_y - entry_y)),
                     reward);
    painter.restore();
    if (context.profiler != nullptr) {
        context.profiler->record_draw_call(2);
    }
}

void DraftLevelRenderer::_draw_level(const FrameContext& context, double price, std::string_view label,
                                     const QColor& color) const {
    const Viewport& viewport = *context.viewport;
    const double y = context.mapper->price_to_screen_y(price);
    if (!std::isfinite(y) || y < viewport.plot_top() - OFF_PLOT_MARGIN || y > viewport.plot_bottom() + OFF_PLOT_MARGIN) {
        return;
    }
    const std::optional<std::string> price_text = TradeOverlayRenderer::format_price(context, price);
    const QString price_label = QString::fromStdString(price_text.value_or(""));
    const QString word = QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size()));
    const ChartAppearance& appearance = *context.appearance;
    const QColor background = draft_level_color_of(appearance.trading_label_background);
    const QColor text_color = draft_level_color_of(appearance.trading_label_text);

    QPainter& painter = *context.painter;
    painter.save();
    painter.setClipRect(QRectF(0.0, 0.0, viewport.width, viewport.height));
    painter.setFont(QFont("Arial", 8));

    QPen line(color);
    line.setWidthF(std::max(0.0, appearance.draft_line_width));
    line.setStyle(line_style(appearance.draft_line_style));
    line.setCosmetic(true);
    painter.setPen(line);
    painter.drawLine(QPointF(viewport.plot_left(), y), QPointF(viewport.plot_right(), y));

    const QFontMetricsF metrics(painter.font());
    const double text_width = std::max(metrics.horizontalAdvance(word), metrics.horizontalAdvance(price_label));
    const QRectF box = label_box(y, text_width, viewport);
    QPen frame(color);
    frame.setWidth(1);
    frame.setCosmetic(true);
    painter.setPen(frame);
    painter.setBrush(background);
    painter.drawRoundedRect(box, 3.0, 3.0);
    const QRectF inner = box.adjusted(7.0, 2.0, -7.0, -2.0);
    const double half = inner.height() / 2.0;
    painter.setPen(text_color);
    painter.drawText(QRectF(inner.left(), inner.top(), inner.width(), half), Qt::AlignCenter, word);
    painter.drawText(QRectF(inner.left(), inner.top() + half, inner.width(), half), Qt::AlignCenter, price_label);

    const QRectF tag = price_tag(y, viewport);
    painter.setPen(frame);
    painter.setBrush(background);
    painter.drawRoundedRect(tag, 2.0, 2.0);
    painter.setPen(text_color);
    painter.drawText(tag.adjusted(4.0, 0.0, -4.0, 0.0), Qt::AlignCenter, price_label);
    painter.restore();
    if (context.profiler != nullptr) {
        context.profiler->record_draw_call(6);
    }
}

}  // namespace tav::ovt_engine
