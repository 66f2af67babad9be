// ovt_engine/renderers/IndicatorRenderer.cpp
#include "ovt_engine/renderers/IndicatorRenderer.hpp"
#include "ovt_engine/renderers/CoveredArea.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <limits>

#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <fmt/format.h>

namespace tav::ovt_engine {
namespace {

constexpr std::string_view LINE_FALLBACK_COLOR = "#FACC15";
constexpr std::string_view BULLISH_FALLBACK_COLOR = "#22C55E";
constexpr std::string_view BEARISH_FALLBACK_COLOR = "#EF4444";
constexpr std::string_view SESSION_FALLBACK_COLOR = "#000000";

QRectF indicator_plot_rect(const Viewport& viewport) {
    return QRectF(viewport.plot_left(), viewport.plot_top(), viewport.plot_width(), viewport.plot_height());
}

QColor appearance_color(const std::string& text) { return IndicatorRenderer::parse_color(text, "#000000"); }

QPen line_pen(std::string_view color, int width, std::string_view style) {
    QPen pen(IndicatorRenderer::parse_color(color, LINE_FALLBACK_COLOR));
    pen.setWidth(std::max(1, width));
    pen.setStyle(IndicatorRenderer::line_style(style));
    pen.setCosmetic(true);
    return pen;
}

std::string normalized_type(std::string_view type) {
    std::string out;
    out.reserve(type.size());
    for (const char c : type) {
        out.push_back(c == ' ' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    return out;
}

std::int64_t clamp_to_int64(double value) noexcept {
    constexpr double LIMIT = 9.0e18;
    if (std::isnan(value)) {
        return 0;
    }
    return static_cast<std::int64_t>(std::clamp(value, -LIMIT, LIMIT));
}

//! Builds the price-pane path of one line series; empty when nothing lies in range.
QPainterPath price_path(const FrameContext& context, const IndicatorSeriesData& series) {
    QPainterPath path;
    const IndexRange range =
        IndicatorRenderer::projected_range(series.values.size(), series.logical_offset, context.camera->visible_start,
                                           context.camera->visible_end, context.current_playback_index);
    bool in_segment = false;
    for (std::int64_t i = range.start; i < range.end; ++i) {
        const std::optional<double> value = series.values.finite_at(i);
        if (!value) {
            in_segment = false;
            continue;
        }
        const QPointF point(context.mapper->logical_to_screen_x(static_cast<double>(i + series.logical_offset)),
                            context.mapper->price_to_screen_y(*value));
        if (in_segment) {
            path.lineTo(point);
        } else {
            path.moveTo(point);
            in_segment = true;
        }
    }
    return path;
}

double pane_value_to_y(double value, double low, double high, const IndicatorPaneRect& pane) noexcept {
    return pane.top + pane.height - (value - low) / std::max(1e-06, high - low) * pane.height;
}

void record_draw_calls(const FrameContext& context, std::int64_t count) {
    if (context.profiler != nullptr && count > 0) {
        context.profiler->record_draw_call(count);
    }
}

}  // namespace

QColor IndicatorRenderer::parse_color(std::string_view text, std::string_view fallback) {
    QColor color(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    if (!color.isValid()) {
        color = QColor(QString::fromUtf8(fallback.data(), static_cast<qsizetype>(fallback.size())));
    }
    return color;
}

Qt::PenStyle IndicatorRenderer::line_style(std::string_view style) noexcept {
    if (style == "dashed") {
        return Qt::DashLine;
    }
    if (style == "dotted") {
        return Qt::DotLine;
    }
    return Qt::SolidLine;
}

IndexRange IndicatorRenderer::projected_range(std::size_t length, std::int64_t offset, double visible_start,
                                              double visible_end, std::int64_t current_playback_index) noexcept {
    const auto count = static_cast<std::int64_t>(std::min<std::size_t>(length, std::numeric_limits<std::int64_t>::max()));
    const double shift = static_cast<double>(offset);
    const std::int64_t start = std::max<std::int64_t>(0, clamp_to_int64(std::floor(visible_start - shift)) - 1);
    const std::int64_t end =
        std::min({count, current_playback_index + 1, clamp_to_int64(std::ceil(visible_end - shift)) + 2});
    return {start, std::max(start, end)};
}

IndexRange IndicatorRenderer::visible_value_range(std::int64_t render_start, std::int64_t render_end,
                                                  std::size_t length) noexcept {
    const std::int64_t start = std::max<std::int64_t>(render_start, 0);
    const std::int64_t end = std::min<std::int64_t>(render_end, static_cast<std::int64_t>(length));
    return {start, std::max(start, end)};
}

std::pair<double, double> IndicatorRenderer::pane_value_range(const IndicatorData& data,
                                                              const std::vector<double>& values) {
    if (data.fixed_range) {
        return *data.fixed_range;
    }
    if (data.indicator_type == "RSI") {
        return {0.0, 100.0};
    }
    const auto [low_it, high_it] = std::minmax_element(values.begin(), values.end());
    double low = values.empty() ? 0.0 : *low_it;
    double high = values.empty() ? 0.0 : *high_it;
    if (high <= low) {
        const double pad = std::max(std::abs(high) * 0.05, 0.0001);
        return {low - pad, high + pad};
    }
    const double pad = (high - low) * 0.12;
    return {low - pad, high + pad};
}

std::string IndicatorRenderer::pane_label(const IndicatorData& data) {
    for (auto it = data.values.rbegin(); it != data.values.rend(); ++it) {
        if (*it && std::isfinite(**it)) {
            return data.indicator_type == "RSI" ? fmt::format("{} {:.2f}", data.name, **it)
                                                : fmt::format("{} {:.5f}", data.name, **it);
        }
    }
    return data.name;
}

std::string IndicatorRenderer::level_label(double level) {
    return level == std::round(level) ? fmt::format("{:.0f}", level) : fmt::format("{:.2f}", level);
}

double IndicatorRenderer::histogram_bar_width(double candle_spacing) noexcept {
    if (!std::isfinite(candle_spacing)) {
        return 1.0;
    }
    return std::clamp(candle_spacing * 0.7, 1.0, 8.0);
}

std::vector<IndicatorPaneRect> IndicatorRenderer::fallback_pane_rects(const std::vector<std::string>& ids,
                                                                      const Viewport& viewport) {
    std::vector<IndicatorPaneRect> out;
    if (ids.empty()) {
        return out;
    }
    const auto n = static_cast<double>(ids.size());
    const double total = FALLBACK_PANE_HEIGHT * n + FALLBACK_PANE_GAP * (n - 1.0);
    const double top = std::max<double>(viewport.plot_top(), viewport.workspace_bottom() - total);
    out.reserve(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        out.push_back({ids[i], static_cast<double>(viewport.plot_left()),
                       top + (FALLBACK_PANE_HEIGHT + FALLBACK_PANE_GAP) * static_cast<double>(i),
                       static_cast<double>(viewport.plot_width()), FALLBACK_PANE_HEIGHT});
    }
    return out;
}

// --- frame ------------------------------------------------------------------------------------

void IndicatorRenderer::render(const FrameContext& context) {
    if (context.painter == nullptr || context.camera == nullptr || context.viewport == nullptr ||
        context.mapper == nullptr || !context.appearance) {
        return;
    }
    _draw_session_overlay(context);
    for (const IndicatorData& data : context.indicator_data) {
        if (data.visible && data.is_overlay()) {
            _draw_price_overlay(context, data);
        }
    }
    _draw_indicator_panes(context);
}

// --- sessions ---------------------------------------------------------------------------------

void IndicatorRenderer::_draw_session_overlay(const FrameContext& context) const {
    if (context.session_overlay == nullptr) {
        return;
    }
    if (const auto* single = std::get_if<SessionOverlayData>(context.session_overlay)) {
        _draw_single_session_overlay(context, *single);
    } else if (const auto* many = std::get_if<std::vector<SessionOverlayData>>(context.session_overlay)) {
        for (const SessionOverlayData& session : *many) {
            _draw_single_session_overlay(context, session);
        }
    }
}

void IndicatorRenderer::_draw_single_session_overlay(const FrameContext& context,
                                                     const SessionOverlayData& session) const {
    if (session.ranges.empty()) {
        return;
    }
    QPainter& painter = *context.painter;
    const Viewport& viewport = *context.viewport;
    QColor fill = parse_color(session.color, SESSION_FALLBACK_COLOR);
    QColor border = fill;
    fill.setAlpha(std::clamp(session.alpha, 0, 255));
    border.setAlpha(std::clamp(session.alpha * 3, 96, 255));
    const QColor label_color = appearance_color(context.appearance->panel_label_color);
    const double visible_start = context.camera->visible_start;
    const double visible_end = context.camera->visible_end;
    const double top = viewport.plot_top();
    const double bottom = viewport.plot_bottom();

    painter.save();
    painter.setClipRect(indicator_plot_rect(viewport));
    painter.setPen(Qt::NoPen);
    painter.setBrush(session.background_visible ? QBrush(fill) : QBrush(Qt::NoBrush));
    for (const auto& [start, end] : session.ranges) {
        if (static_cast<double>(end) < visible_start || static_cast<double>(start) > visible_end) {
            continue;
        }
        const double left = context.mapper->logical_to_screen_x(std::max(static_cast<double>(start), visible_start) - 0.5);
        const double right = context.mapper->logical_to_screen_x(std::min(static_cast<double>(end), visible_end) + 0.5);
        const double width = right - left;
        if (session.background_visible) {
            painter.fillRect(QRectF(left, top, width, bottom - top), fill);
        }
        if (session.border_visible) {
            QPen pen(border);
            pen.setWidth(1);
            pen.setCosmetic(true);
            painter.setPen(pen);
            painter.drawLine(QPointF(left, top), QPointF(left, bottom));
            painter.drawLine(QPointF(right, top), QPointF(right, bottom));
            painter.setPen(Qt::NoPen);
        }
        if (session.label_visible && width > SESSION_LABEL_MIN_WIDTH) {
            painter.setPen(label_color);
            painter.drawText(QRectF(left + 4.0, top + 12.0, width - 8.0, 16.0), Qt::AlignLeft | Qt::AlignVCenter,
                             QString::fromStdString(session.name));
            painter.setPen(Qt::NoPen);
        }
        record_draw_calls(context, 1);
    }
    painter.restore();
}

// --- price pane -------------------------------------------------------------------------------

void IndicatorRenderer::_draw_price_overlay(const FrameContext& context, const IndicatorData& data) const {
    QPainter& painter = *context.painter;
    const Viewport& viewport = *context.viewport;
    painter.save();
    painter.setClipRect(indicator_plot_rect(viewport));
    std::int64_t draw_calls = 0;
    if (data.status_message) {
        painter.setPen(appearance_color(context.appearance->panel_label_color));
        const QString text = QString::fromStdString(data.name + ": " + *data.status_message);
        const double width = std::min(std::max(120.0, viewport.plot_width() - 20.0),
                                      painter.fontMetrics().horizontalAdvance(text) + 4.0);
        // Right of a window floating at the plot's top left (the challenge dashboard).
        const QRectF box = clear_of_covers(QRectF(viewport.plot_left() + 10.0, viewport.plot_top() + 10.0, width, 20.0),
                                           context.covered_rects, ClearSide::RIGHTWARDS, viewport.plot_left(),
                                           viewport.plot_right());
        painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, text);
        ++draw_calls;
    }
    for (const IndicatorBandData& band : data.bands) {
        if (band.visible) {
            _draw_price_band(context, data, band);
        }
    }
    const double opacity = std::clamp(context.appearance->overlay_opacity, 0.0, 1.0);
    const auto stroke = [&](const IndicatorSeriesData& series) {
        if (!series.visible || series.primitive != "line") {
            return;
        }
        const QPainterPath path = price_path(context, series);
        if (path.isEmpty()) {
            return;
        }
        QPen pen = line_pen(series.color, series.width, series.style);
        QColor color = pen.color();
        color.setAlphaF(static_cast<float>(opacity));
        pen.setColor(color);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
        ++draw_calls;
    };
    if (data.series.empty()) {
        stroke(data.main_series());
    } else {
        for (const IndicatorSeriesData& series : data.series) {
            stroke(series);
        }
    }
    painter.restore();
    record_draw_calls(context, draw_calls);
}

void IndicatorRenderer::_draw_price_band(const FrameContext& context, const IndicatorData& data,
                                         const IndicatorBandData& band) const {
    const std::size_t length = std::min(band.upper.size(), band.lower.size());
    const IndexRange range = projected_range(length, band.logical_offset, context.camera->visible_start,
                                             context.camera->visible_end, context.current_playback_index);
    if (range.end - range.start < 2) {
        return;
    }
    const bool ichimoku = normalized_type(data.indicator_type).find("ICHIMOKU") != std::string::npos;
    const ChartAppearance& appearance = *context.appearance;
    QColor bullish = ichimoku ? parse_color(appearance.ichimoku_cloud_bull_color, BULLISH_FALLBACK_COLOR)
                              : parse_color(band.bullish_color, BULLISH_FALLBACK_COLOR);
    QColor bearish = ichimoku ? parse_color(appearance.ichimoku_cloud_bear_color, BEARISH_FALLBACK_COLOR)
                              : parse_color(band.bearish_color, BEARISH_FALLBACK_COLOR);
    const double opacity = std::clamp(ichimoku ? appearance.cloud_opacity : appearance.band_fill_opacity, 0.0, 1.0);
    bullish.setAlphaF(static_cast<float>(opacity));
    bearish.setAlphaF(static_cast<float>(opacity));

    QPainter& painter = *context.painter;
    painter.setPen(Qt::NoPen);
    const double shift = static_cast<double>(band.logical_offset);
    const CoordinateMapper& mapper = *context.mapper;

    // Neighbouring segments of one colour whose edges do not cross are filled as one
    // polygon (the upper edge forwards, the lower edge back): the same pixels as one
    // quadrilateral per candle, at the cost of one fill per run instead of per candle.
    QPolygonF run;
    std::vector<QPointF> lower_edge;
    bool run_bullish = true;
    const auto flush = [&] {
        if (lower_edge.size() >= 2) {
            for (auto it = lower_edge.rbegin(); it != lower_edge.rend(); ++it) {
                run.append(*it);
            }
            painter.setBrush(run_bullish ? bullish : bearish);
            painter.drawPolygon(run);
        }
        run.clear();
        lower_edge.clear();
    };
    for (std::int64_t i = range.start; i + 1 < range.end; ++i) {
        const std::optional<double> upper0 = band.upper.finite_at(i);
        const std::optional<double> lower0 = band.lower.finite_at(i);
        const std::optional<double> upper1 = band.upper.finite_at(i + 1);
        const std::optional<double> lower1 = band.lower.finite_at(i + 1);
        if (!upper0 || !lower0 || !upper1 || !lower1) {
            flush();
            continue;
        }
        const double x0 = mapper.logical_to_screen_x(static_cast<double>(i) + shift);
        const double x1 = mapper.logical_to_screen_x(static_cast<double>(i + 1) + shift);
        const QPointF top0(x0, mapper.price_to_screen_y(*upper0));
        const QPointF top1(x1, mapper.price_to_screen_y(*upper1));
        const QPointF bottom0(x0, mapper.price_to_screen_y(*lower0));
        const QPointF bottom1(x1, mapper.price_to_screen_y(*lower1));
        const bool is_bullish = *upper0 + *upper1 >= *lower0 + *lower1;
        const double gap0 = *upper0 - *lower0;
        const double gap1 = *upper1 - *lower1;
        if ((gap0 > 0.0 && gap1 < 0.0) || (gap0 < 0.0 && gap1 > 0.0)) {
            // The edges cross inside the segment: its own polygon, filled even-odd.
            flush();
            const std::array<QPointF, 4> quad{top0, top1, bottom1, bottom0};
            painter.setBrush(is_bullish ? bullish : bearish);
            painter.drawPolygon(quad.data(), static_cast<int>(quad.size()));
            continue;
        }
        if (!lower_edge.empty() && (is_bullish != run_bullish || run.back() != top0)) {
            flush();
        }
        if (lower_edge.empty()) {
            run_bullish = is_bullish;
            run.append(top0);
            lower_edge.push_back(bottom0);
        }
        run.append(top1);
        lower_edge.push_back(bottom1);
    }
    flush();
    painter.setBrush(Qt::NoBrush);
}

// --- sub-panes --------------------------------------------------------------------------------

void IndicatorRenderer::_draw_indicator_panes(const FrameContext& context) const {
    std::vector<const IndicatorData*> panes;
    for (const IndicatorData& data : context.indicator_data) {
        if (data.visible && !data.is_overlay()) {
            panes.push_back(&data);
        }
    }
    if (panes.empty()) {
        return;
    }
    if (context.indicator_pane_rects.empty()) {
        std::vector<std::string> ids;
        ids.reserve(panes.size());
        for (const IndicatorData* data : panes) {
            ids.push_back(data->indicator_id);
        }
        const std::vector<IndicatorPaneRect> rects = fallback_pane_rects(ids, *context.viewport);
        for (std::size_t i = 0; i < panes.size(); ++i) {
            _draw_divider(context, rects[i]);
            _draw_pane(context, *panes[i], rects[i]);
        }
        return;
    }
    for (const IndicatorData* data : panes) {
        const auto rect = std::find_if(context.indicator_pane_rects.begin(), context.indicator_pane_rects.end(),
                                       [&](const IndicatorPaneRect& r) { return r.indicator_id == data->indicator_id; });
        if (rect == context.indicator_pane_rects.end()) {
            continue;
        }
        _draw_divider(context, *rect);
        _draw_pane(context, *data, *rect);
    }
}

void IndicatorRenderer::_draw_divider(const FrameContext& context, const IndicatorPaneRect& pane) const {
    QPainter& painter = *context.painter;
    const Viewport& viewport = *context.viewport;
    const ChartAppearance& appearance = *context.appearance;
    const double left = viewport.plot_left();
    const double width = viewport.plot_width();
    painter.fillRect(QRectF(left, pane.top - DIVIDER_HEIGHT, width, DIVIDER_HEIGHT),
                     appearance_color(appearance.panel_background));
    QPen border(appearance_color(appearance.panel_border));
    border.setWidth(1);
    border.setCosmetic(true);
    painter.setPen(border);
    painter.drawLine(QPointF(left, pane.top - 3.0), QPointF(left + width, pane.top - 3.0));
    QPen grip(appearance_color(appearance.axis_text_color));
    grip.setWidth(1);
    grip.setCosmetic(true);
    painter.setPen(grip);
    const double grip_left = left + width / 2.0 - GRIP_LENGTH / 2.0;
    painter.drawLine(QPointF(grip_left, pane.top - 4.0), QPointF(grip_left + GRIP_LENGTH, pane.top - 4.0));
    painter.drawLine(QPointF(grip_left, pane.top - 2.0), QPointF(grip_left + GRIP_LENGTH, pane.top - 2.0));
    record_draw_calls(context, 4);
}

void IndicatorRenderer::_draw_pane(const FrameContext& context, const IndicatorData& data,
                                   const IndicatorPaneRect& pane) const {
    QPainter& painter = *context.painter;
    const ChartAppearance& appearance = *context.appearance;
    const std::int64_t render_start = context.render_range != nullptr ? context.render_range->render_start : 0;
    const std::int64_t render_end = context.render_range != nullptr ? context.render_range->render_end : 0;
    const IndexRange range = visible_value_range(render_start, render_end, data.values.size());

    IndicatorSeriesData fallback;
    const IndicatorSeriesData* single = nullptr;
    if (data.series.empty()) {
        fallback = data.main_series();
        single = &fallback;
    }
    const auto for_each_series = [&](auto&& action) {
        if (single != nullptr) {
            action(*single);
            return;
        }
        for (const IndicatorSeriesData& series : data.series) {
            if (series.visible) {
                action(series);
            }
        }
    };

    std::vector<double> collected;
    for_each_series([&](const IndicatorSeriesData& series) {
        const std::int64_t end = std::min<std::int64_t>(range.end, static_cast<std::int64_t>(series.values.size()));
        for (std::int64_t i = range.start; i < end; ++i) {
            if (const std::optional<double> value = series.values.finite_at(i)) {
                collected.push_back(*value);
            }
        }
    });

    const QRectF rect(pane.left, pane.top, pane.width, pane.height);
    painter.save();
    painter.setClipRect(rect);
    painter.fillRect(rect, appearance_color(appearance.panel_background));
    QPen frame(appearance_color(appearance.panel_border));
    frame.setWidth(1);
    frame.setCosmetic(true);
    painter.setPen(frame);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect.adjusted(0.0, 0.0, -1.0, -1.0));
    // The title (with the value) and the status start at the pane's left, or
    // right of a window floating there; the level labels end at its right, or
    // left of a window there (the trading panel).
    const auto left_text = [&](double top, double height, const QString& text) {
        const double width = std::min(pane.width - 16.0, painter.fontMetrics().horizontalAdvance(text) + 4.0);
        const QRectF box = clear_of_covers(QRectF(pane.left + 8.0, top, width, height), context.covered_rects,
                                           ClearSide::RIGHTWARDS, pane.left, pane.left + pane.width);
        painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, text);
    };
    painter.setPen(appearance_color(appearance.panel_label_color));
    left_text(pane.top + 4.0, 16.0, QString::fromStdString(pane_label(data)));

    if (collected.empty()) {
        if (data.status_message) {
            painter.setPen(appearance_color(appearance.axis_text_color));
            left_text(pane.top + 24.0, 20.0, QString::fromStdString(*data.status_message));
        }
        painter.restore();
        record_draw_calls(context, data.status_message ? 3 : 2);
        return;
    }

    const auto [low, high] = pane_value_range(data, collected);
    QPen grid(appearance_color(appearance.panel_grid));
    grid.setWidth(1);
    grid.setCosmetic(true);
    painter.setPen(grid);
    for (const double level : data.reference_levels) {
        if (!std::isfinite(level)) {
            continue;
        }
        const double y = pane_value_to_y(level, low, high, pane);
        painter.drawLine(QPointF(pane.left, y), QPointF(pane.left + pane.width, y));
    }
    // Each level is named at the pane's right edge (RSI's 70, 50 and 30), so
    // the pane reads as a scale; the faint grid line alone was taken for none.
    painter.setPen(appearance_color(appearance.axis_text_color));
    for (const double level : data.reference_levels) {
        if (!std::isfinite(level)) {
            continue;
        }
        const double y = pane_value_to_y(level, low, high, pane);
        const QRectF box =
            clear_of_covers(QRectF(pane.left + pane.width - LEVEL_LABEL_WIDTH - 4.0, y - 7.0, LEVEL_LABEL_WIDTH, 14.0),
                            context.covered_rects, ClearSide::LEFTWARDS, pane.left, pane.left + pane.width);
        if (box.top() >= pane.top + 20.0 && box.bottom() <= pane.top + pane.height) {
            painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, QString::fromStdString(level_label(level)));
        }
    }
    painter.setPen(grid);

    const CoordinateMapper& mapper = *context.mapper;
    for_each_series([&](const IndicatorSeriesData& series) {
        const std::int64_t end = std::min<std::int64_t>(range.end, static_cast<std::int64_t>(series.values.size()));
        if (series.primitive == "histogram") {
            const double baseline = pane_value_to_y(0.0, low, high, pane);
            const double bar = histogram_bar_width(context.camera->candle_spacing);
            const QColor positive = parse_color(series.color, LINE_FALLBACK_COLOR);
            const QColor negative =
                parse_color(series.negative_color.value_or(std::string(BEARISH_FALLBACK_COLOR)), BEARISH_FALLBACK_COLOR);
            painter.setPen(Qt::NoPen);
            for (std::int64_t i = range.start; i < end; ++i) {
                const std::optional<double> value = series.values.finite_at(i);
                if (!value) {
                    continue;
                }
                const double x = mapper.logical_to_screen_x(static_cast<double>(i));
                const double y = pane_value_to_y(*value, low, high, pane);
                painter.fillRect(QRectF(x - bar / 2.0, std::min(y, baseline), bar, std::max(1.0, std::abs(baseline - y))),
                                 *value >= 0.0 ? positive : negative);
            }
            return;
        }
        QPainterPath path;
        bool in_segment = false;
        for (std::int64_t i = range.start; i < end; ++i) {
            const std::optional<double> value = series.values.finite_at(i);
            if (!value) {
                in_segment = false;
                continue;
            }
            const QPointF point(mapper.logical_to_screen_x(static_cast<double>(i)),
                                pane_value_to_y(*value, low, high, pane));
            if (in_segment) {
                path.lineTo(point);
            } else {
                path.moveTo(point);
                in_segment = true;
            }
        }
        if (!path.isEmpty()) {
            painter.setPen(line_pen(series.color, series.width, series.style));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(path);
        }
    });
    painter.restore();
    record_draw_calls(context, 4);
}

}  // namespace tav::ovt_engine
