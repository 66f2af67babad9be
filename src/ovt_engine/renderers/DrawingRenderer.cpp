// ovt_engine/renderers/DrawingRenderer.cpp
#include "ovt_engine/renderers/DrawingRenderer.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPen>

namespace tav::ovt_engine {

namespace {

constexpr std::string_view DRAWING_RENDERER_RECTANGLE = "annotation.rectangle";
constexpr std::string_view DRAWING_RENDERER_PATH = "annotation.path";
constexpr std::string_view DRAWING_RENDERER_TREND_LINE = "annotation.trend_line";
constexpr std::string_view DRAWING_RENDERER_HORIZONTAL_LINE = "annotation.horizontal_line";
constexpr std::string_view DRAWING_RENDERER_VERTICAL_LINE = "annotation.vertical_line";
constexpr std::string_view DRAWING_RENDERER_RISK_REWARD = "annotation.risk_reward";
constexpr const char* HOVER_HALO = "#90CAF9";
constexpr const char* HANDLE_OUTLINE = "#111827";

struct Halo {
    int selected_alpha;
    int hovered_alpha;
    double selected_extra;
    double hovered_extra;
};
constexpr Halo LINE_HALO{180, 110, 4.0, 3.0};
constexpr Halo FIBONACCI_HALO{150, 95, 3.0, 2.0};
constexpr std::string_view DRAWING_RENDERER_FIB_RETRACEMENT = "annotation.fibonacci_retracement";
constexpr std::string_view DRAWING_RENDERER_FIB_EXTENSION = "annotation.fibonacci_extension";

std::string text_or(const ChartDrawingItem& item, std::string_view key, std::string_view fallback) {
    if (auto value = item.appearance_text(key)) {
        return *value;
    }
    return std::string(fallback);
}

double number_or(const ChartDrawingItem& item, std::string_view key, double fallback) {
    return item.appearance_number(key).value_or(fallback);
}

std::string line_color_or(const ChartDrawingItem& item, std::string_view fallback) {
    if (auto value = item.appearance_text("line_color")) {
        return *value;
    }
    if (auto value = item.line_color()) {
        return *value;
    }
    return std::string(fallback);
}

QColor drawing_renderer_color_of(const std::string& name) { return QColor(QString::fromStdString(name)); }

QPen make_pen(const QColor& color, double width, std::string_view style) {
    QPen pen(color);
    pen.setWidthF(width);
    pen.setStyle(static_cast<Qt::PenStyle>(DrawingRenderer::pen_style(style)));
    return pen;
}

//! The halo pen for the item's state, or nothing when it is neither selected nor hovered.
std::optional<QPen> halo_pen(const FrameContext& context, const ChartDrawingItem& item, const QPen& stroke,
                             const Halo& halo) {
    if (!item.selected() && !item.hovered()) {
        return std::nullopt;
    }
    QColor color = item.selected() && context.appearance ? drawing_renderer_color_of(context.appearance->selection_color)
                                                         : QColor(HOVER_HALO);
    color.setAlpha(item.selected() ? halo.selected_alpha : halo.hovered_alpha);
    QPen pen = stroke;
    pen.setColor(color);
    pen.setWidthF(stroke.widthF() + (item.selected() ? halo.selected_extra : halo.hovered_extra));
    return pen;
}

void draw_handle(const FrameContext& context, QPointF centre, int radius) {
    QPainter& painter = *context.painter;
    painter.save();
    painter.setPen(QPen(QColor(HANDLE_OUTLINE), 1.0));
    painter.setBrush(context.appearance ? drawing_renderer_color_of(context.appearance->selection_color) : QColor("#4E8CFF"));
    painter.drawEllipse(QRectF(centre.x() - radius, centre.y() - radius, 2.0 * radius, 2.0 * radius));
    painter.restore();
}

bool handles_shown(const ChartDrawingItem& item) { return item.selected() && !item.locked(); }

double opacity_of(const ChartDrawingItem& item) { return std::clamp(number_or(item, "overall_opacity", 1.0), 0.0, 1.0); }

QRectF plot_rect(const Viewport& viewport) {
    return QRectF(QPointF(viewport.plot_left(), viewport.plot_top()),
                  QPointF(viewport.plot_right(), viewport.plot_bottom()));
}

//! Clips the painter to the visible chart space; nothing shows when it lies outside the plot.
void apply_visibility_clip(const FrameContext& context, const VisibilityResult& visibility) {
    const double a = context.mapper->logical_to_screen_x(visibility.visible_left_boundary);
    const double b = context.mapper->logical_to_screen_x(visibility.visible_right_boundary);
    const double left = std::max<double>(context.viewport->plot_left(), std::min(a, b));
    const double right = std::min<double>(context.viewport->plot_right(), std::max(a, b));
    if (right <= left) {
        context.painter->setClipRect(QRectF(), Qt::ReplaceClip);
        return;
    }
    context.painter->setClipRect(QRectF(QPointF(left, context.viewport->plot_top()),
                                        QPointF(right, context.viewport->plot_bottom())),
                                 Qt::IntersectClip);
}

QPointF to_screen(const FrameContext& context, double x, double price) {
    return {context.mapper->logical_to_screen_x(x), context.mapper->price_to_screen_y(price)};
}

//! Keeps `box` inside the plot: sides first, then top and bottom.
void push_inside(QRectF& box, const Viewport& viewport, bool sides) {
    if (sides) {
        if (box.left() < viewport.plot_left()) box.moveLeft(viewport.plot_left());
        if (box.right() > viewport.plot_right()) box.moveRight(viewport.plot_right());
    }
    if (box.top() < viewport.plot_top()) box.moveTop(viewport.plot_top());
    if (box.bottom() > viewport.plot_bottom()) box.moveBottom(viewport.plot_bottom());
}

enum class BoxAlignment { RIGHT, CENTRE };

constexpr int RISK_REWARD_HANDLE_RADIUS = 5;

//! The first of `areas` that `box` overlaps, or nullptr.
const QRectF* first_overlap(const QRectF& box, std::span<const QRectF> areas) {
    const auto found = std::find_if(areas.begin(), areas.end(), [&](const QRectF& area) { return box.intersects(area); });
    return found != areas.end() ? &*found : nullptr;
}

}  // namespace

int DrawingRenderer::pen_style(std::string_view name) noexcept {
    if (name == "dash") return Qt::DashLine;
    if (name == "dot") return Qt::DotLine;
    if (name == "dash_dot" || name == "dashdot") return Qt::DashDotLine;
    return Qt::SolidLine;
}

std::span<const ChartDrawingItemPtr> DrawingRenderer::items(const FrameContext& context) const {
    if (!context.drawing_items) {
        return {};
    }
    return context.drawing_items->objects;
}

void DrawingRenderer::render(const FrameContext& context) {
    const auto objects = items(context);
    if (objects.empty() || context.painter == nullptr || context.mapper == nullptr || context.viewport == nullptr ||
        context.drawing_visibility_policy == nullptr) {
        return;
    }
    QPainter& painter = *context.painter;
    painter.save();
    painter.setClipRect(plot_rect(*context.viewport), Qt::ReplaceClip);
    for (const ChartDrawingItemPtr& item : objects) {
        if (item && item->visible()) {
            draw_item(context, *item);
        }
    }
    painter.restore();
}

void DrawingRenderer::draw_item(const FrameContext& context, const ChartDrawingItem& item) const {
    const std::string_view type = item.type_id();
    if (type == DRAWING_RENDERER_RECTANGLE) {
        draw_rectangle(context, item);
    } else if (type == DRAWING_RENDERER_FIB_RETRACEMENT) {
        draw_fibonacci(context, item, false);
    } else if (type == DRAWING_RENDERER_FIB_EXTENSION) {
        draw_fibonacci(context, item, true);
    } else if (type == DRAWING_RENDERER_PATH) {
        draw_path(context, item);
    } else if (type == DRAWING_RENDERER_TREND_LINE) {
        draw_line_node(context, item);
    } else if (type == DRAWING_RENDERER_HORIZONTAL_LINE) {
        draw_horizontal_line(context, item);
    } else if (type == DRAWING_RENDERER_VERTICAL_LINE) {
        draw_vertical_line(context, item);
    } else if (type == DRAWING_RENDERER_RISK_REWARD) {
        draw_rr_tool(context, item);
    }
}

void DrawingRenderer::draw_line_node(const FrameContext& context, const ChartDrawingItem& item) const {
    const auto p = item.line_points();
    if (!p) {
        return;
    }
    const std::array<HandlePosition, 2> handles{{{HandleType::START, p->x1}, {HandleType::END, p->x2}}};
    const VisibilityResult visibility = context.drawing_visibility_policy->evaluate_span(p->x1, p->x2, handles);
    if (!visibility.visible) {
        return;
    }
    QPainter& painter = *context.painter;
    const QPointF start = to_screen(context, p->x1, p->y1);
    const QPointF end = to_screen(context, p->x2, p->y2);
    const QPen pen = make_pen(drawing_renderer_color_of(line_color_or(item, "#4FC3F7")), number_or(item, "line_width", 2.0),
                              text_or(item, "line_style", "solid"));
    painter.save();
    apply_visibility_clip(context, visibility);
    painter.setOpacity(opacity_of(item));
    if (const auto halo = halo_pen(context, item, pen, LINE_HALO)) {
        painter.setPen(*halo);
        painter.drawLine(start, end);
    }
    painter.setPen(pen);
    painter.drawLine(start, end);
    if (handles_shown(item)) {
        if (visibility.is_handle_visible(HandleType::START)) draw_handle(context, start, 4);
        if (visibility.is_handle_visible(HandleType::END)) draw_handle(context, end, 4);
    }
    painter.restore();
}

void DrawingRenderer::draw_path(const FrameContext& context, const ChartDrawingItem& item) const {
    const auto anchors = item.path_anchors();
    if (anchors.size() < 2) {
        return;
    }
    const auto [lo, hi] = std::minmax_element(anchors.begin(), anchors.end(),
                                              [](const auto& a, const auto& b) { return a.time < b.time; });
    const VisibilityResult visibility = context.drawing_visibility_policy->evaluate_span(lo->time, hi->time);
    if (!visibility.visible) {
        return;
    }
    QPainter& painter = *context.painter;
    const QPen pen = make_pen(drawing_renderer_color_of(line_color_or(item, "#4FC3F7")), number_or(item, "line_width", 2.0),
                              text_or(item, "line_style", "solid"));
    painter.save();
    apply_visibility_clip(context, visibility);
    painter.setOpacity(opacity_of(item));
    const auto draw_segments = [&](const QPen& segment_pen) {
        painter.setPen(segment_pen);
        for (std::size_t i = 0; i + 1 < anchors.size(); ++i) {
            painter.drawLine(to_screen(context, anchors[i].time, anchors[i].price),
                             to_screen(context, anchors[i + 1].time, anchors[i + 1].price));
        }
    };
    if (const auto halo = halo_pen(context, item, pen, LINE_HALO)) {
        draw_segments(*halo);
    }
    draw_segments(pen);
    if (handles_shown(item)) {
        for (const DrawingPathPoint& anchor : anchors) {
            if (context.drawing_visibility_policy->is_logical_x_visible(anchor.time)) {
                draw_handle(context, to_screen(context, anchor.time, anchor.price), 4);
            }
        }
    }
    painter.restore();
}

void DrawingRenderer::draw_rectangle(const FrameContext& context, const ChartDrawingItem& item) const {
    const auto rect = item.rectangle();
    if (!rect) {
        return;
    }
    const double left = std::min(rect->x, rect->x + rect->width);
    const double right = std::max(rect->x, rect->x + rect->width);
    const double top = std::max(rect->y, rect->y + rect->height);
    const double bottom = std::min(rect->y, rect->y + rect->height);
    const std::array<HandlePosition, 2> handles{{{HandleType::LEFT, left}, {HandleType::RIGHT, right}}};
    const VisibilityResult visibility = context.drawing_visibility_policy->evaluate_span(left, right, handles);
    if (!visibility.visible) {
        return;
    }
    const QRectF screen = QRectF(to_screen(context, left, top), to_screen(context, right, bottom)).normalized();
    if (screen.width() <= 0.0 || screen.height() <= 0.0) {
        return;
    }
    const std::string border_color =
        item.appearance_text("border_color").value_or(line_color_or(item, "#4FC3F7"));
    const double border_width =
        item.appearance_number("border_width").value_or(number_or(item, "line_width", 2.0));
    const std::string border_style =
        item.appearance_text("border_style").value_or(text_or(item, "line_style", "solid"));
    QColor fill = drawing_renderer_color_of(text_or(item, "fill_color", "#4FC3F7"));
    fill.setAlphaF(static_cast<float>(std::clamp(number_or(item, "fill_opacity", 0.18), 0.0, 1.0)));

    QPainter& painter = *context.painter;
    painter.save();
    apply_visibility_clip(context, visibility);
    painter.setOpacity(opacity_of(item));
    const QPen pen = make_pen(drawing_renderer_color_of(border_color), border_width + (item.selected() ? 1.0 : 0.0), border_style);
    if (const auto halo = halo_pen(context, item, make_pen(drawing_renderer_color_of(border_color), border_width, border_style),
                                   LINE_HALO)) {
        painter.setPen(*halo);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(screen.adjusted(-1.0, -1.0, 1.0, 1.0));
    }
    painter.setPen(pen);
    painter.setBrush(fill);
    painter.drawRect(screen);
    if (handles_shown(item)) {
        const double centre = (left + right) / 2.0;
        const double middle = (top + bottom) / 2.0;
        const std::array<std::pair<double, double>, 8> points{{{left, bottom},
                                                               {left, top},
                                                               {right, bottom},
                                                               {right, top},
                                                               {centre, bottom},
                                                               {centre, top},
                                                               {left, middle},
                                                               {right, middle}}};
        for (const auto& [x, price] : points) {
            if (context.drawing_visibility_policy->is_logical_x_visible(x)) {
                draw_handle(context, to_screen(context, x, price), 5);
            }
        }
    }
    painter.restore();
}

std::string DrawingRenderer::fibonacci_label_text(const DrawingDerivedLevel& level) {
    std::array<char, 64> price{};
    std::snprintf(price.data(), price.size(), "%.5f", level.price);
    return level.label + "  " + price.data();
}

QFont DrawingRenderer::drawing_label_font() {
    QFont font("Arial");
    font.setPointSizeF(8.0);
    return font;
}

std::vector<DrawingRenderer::LabelBox> DrawingRenderer::fibonacci_label_layout(
    const FrameContext& context, const ChartDrawingItem& item, double x_left, double x_right,
    const QFontMetricsF& metrics) {
    const bool at_right = text_or(item, "label_position", "right") == "right";
    std::vector<LabelBox> boxes;
    // Levels closer than a label's height would print their labels over one
    // another: a label that meets an earlier one goes to the drawing's other
    // end, or, when that end is taken too, is left out (its line stays).
    boost::container::small_vector<QRectF, 12> placed;
    const auto taken = [&placed](const QRectF& box) {
        return first_overlap(box, std::span<const QRectF>(placed.data(), placed.size())) != nullptr;
    };
    for (const DrawingDerivedLevel& level : item.derived_levels()) {
        if (!level.visible) {
            continue;
        }
        const double y = context.mapper->price_to_screen_y(level.price);
        // A label names its level's price where that level is: a level above
        // or below the plot has no label, instead of one held at the edge.
        const Viewport& viewport = *context.viewport;
        if (!std::isfinite(y) || y < viewport.plot_top() || y > viewport.plot_bottom()) {
            continue;
        }
        QString text = QString::fromStdString(fibonacci_label_text(level));
        const double width = metrics.horizontalAdvance(text) + 8.0;
        const double height = metrics.height() + 4.0;
        const auto box_at = [&](bool right_end) {
            QRectF box(right_end ? x_right - 4.0 - width : x_left + 4.0, y - height / 2.0, width, height);
            push_inside(box, *context.viewport, true);
            return box;
        };
        QRectF box = box_at(at_right);
        if (taken(box)) {
            box = box_at(!at_right);
        }
        if (taken(box)) {
            continue;
        }
        placed.push_back(box);
        boxes.push_back({std::move(text), box});
    }
    return boxes;
}

void DrawingRenderer::draw_fibonacci(const FrameContext& context, const ChartDrawingItem& item,
                                     bool extension) const {
    boost::container::small_vector<HandlePosition, 3> handles;
    boost::container::small_vector<QPointF, 3> anchors;
    double left = 0.0;
    double right = 0.0;
    if (extension) {
        const auto p = item.extension_points();
        if (!p) {
            return;
        }
        handles = {{HandleType::START, p->x1}, {HandleType::END, p->x2}, {HandleType::ENTRY, p->x3}};
        anchors = {to_screen(context, p->x1, p->y1), to_screen(context, p->x2, p->y2),
                   to_screen(context, p->x3, p->y3)};
        left = std::min({p->x1, p->x2, p->x3});
        right = std::max({p->x1, p->x2, p->x3});
    } else {
        const auto p = item.line_points();
        if (!p) {
            return;
        }
        handles = {{HandleType::START, p->x1}, {HandleType::END, p->x2}};
        anchors = {to_screen(context, p->x1, p->y1), to_screen(context, p->x2, p->y2)};
        left = std::min(p->x1, p->x2);
        right = std::max(p->x1, p->x2);
    }
    const VisibilityResult visibility = context.drawing_visibility_policy->evaluate_span(
        left, right, std::span<const HandlePosition>(handles.data(), handles.size()));
    if (!visibility.visible) {
        return;
    }
    const auto levels = item.derived_levels();
    const std::string line_color = line_color_or(item, "#C9A227");
    const QPen pen = make_pen(drawing_renderer_color_of(line_color), number_or(item, "line_width", 1.5),
                              text_or(item, "line_style", "solid"));
    const double x_left = context.mapper->logical_to_screen_x(left);
    const double x_right = context.mapper->logical_to_screen_x(right);
    QPainter& painter = *context.painter;
    painter.save();
    apply_visibility_clip(context, visibility);
    painter.setOpacity(opacity_of(item));
    if (item.appearance_flag("fill_between_levels").value_or(false) && levels.size() > 1) {
        std::vector<double> prices;
        prices.reserve(levels.size());
        for (const DrawingDerivedLevel& level : levels) {
            prices.push_back(level.price);
        }
        std::sort(prices.begin(), prices.end());
        QColor fill = drawing_renderer_color_of(line_color);
        fill.setAlphaF(static_cast<float>(std::clamp(number_or(item, "fill_opacity", 0.08), 0.0, 1.0)));
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        for (std::size_t i = 0; i + 1 < prices.size(); ++i) {
            painter.drawRect(QRectF(to_screen(context, left, prices[i + 1]), to_screen(context, right, prices[i]))
                                 .normalized());
        }
        painter.setBrush(Qt::NoBrush);
    }
    const auto halo = halo_pen(context, item, pen, FIBONACCI_HALO);
    for (const DrawingDerivedLevel& level : levels) {
        if (!level.visible) {
            continue;
        }
        const double y = context.mapper->price_to_screen_y(level.price);
        const QLineF line(x_left, y, x_right, y);
        if (halo) {
            painter.setPen(*halo);
            painter.drawLine(line);
        }
        painter.setPen(pen);
        painter.drawLine(line);
    }
    if (item.appearance_flag("label_visible").value_or(true)) {
        painter.save();
        const QFont font = drawing_label_font();
        painter.setFont(font);
        const QFontMetricsF metrics(font);
        QColor background("#121722");
        background.setAlpha(192);
        for (const LabelBox& box : fibonacci_label_layout(context, item, x_left, x_right, metrics)) {
            painter.setPen(QPen(drawing_renderer_color_of(line_color), 1.0));
            painter.setBrush(background);
            painter.drawRoundedRect(box.rect, 2.0, 2.0);
            painter.setPen(QColor("#FFFFFF"));
            painter.drawText(box.rect.adjusted(4.0, 2.0, -4.0, -2.0), Qt::AlignCenter, box.text);
        }
        painter.restore();
    }
    if (handles_shown(item)) {
        for (std::size_t i = 0; i < handles.size(); ++i) {
            if (visibility.is_handle_visible(handles[i].handle)) {
                draw_handle(context, anchors[i], 4);
            }
        }
    }
    painter.restore();
}

void DrawingRenderer::draw_horizontal_line(const FrameContext& context, const ChartDrawingItem& item) const {
    const ChartSpaceVisibilityPolicy& policy = *context.drawing_visibility_policy;
    if (!policy.evaluate_span(policy.viewport_left(), policy.viewport_right()).visible) {
        return;
    }
    const double price = item.price().value_or(item.y().value_or(0.0));
    const double y = context.mapper->price_to_screen_y(price);
    const Viewport& viewport = *context.viewport;
    const QPen pen = make_pen(drawing_renderer_color_of(line_color_or(item, "#FFD700")), number_or(item, "line_width", 2.0),
                              text_or(item, "line_style", "solid"));
    QPainter& painter = *context.painter;
    painter.save();
    painter.setClipRect(plot_rect(viewport), Qt::IntersectClip);
    painter.setOpacity(opacity_of(item));
    const QLineF line(viewport.plot_left(), y, viewport.plot_right(), y);
    if (const auto halo = halo_pen(context, item, pen, LINE_HALO)) {
        painter.setPen(*halo);
        painter.drawLine(line);
    }
    painter.setPen(pen);
    painter.drawLine(line);
    painter.restore();
    if (handles_shown(item)) {
        draw_handle(context, to_screen(context, (policy.viewport_left() + policy.viewport_right()) / 2.0, price), 5);
    }
}

void DrawingRenderer::draw_vertical_line(const FrameContext& context, const ChartDrawingItem& item) const {
    const double time = item.time().value_or(item.x().value_or(0.0));
    const std::array<HandlePosition, 1> handles{{{HandleType::ENTRY, time}}};
    const VisibilityResult visibility = context.drawing_visibility_policy->evaluate_span(time, time, handles);
    if (!visibility.visible) {
        return;
    }
    const double x = context.mapper->logical_to_screen_x(time);
    const Viewport& viewport = *context.viewport;
    const QPen pen = make_pen(drawing_renderer_color_of(line_color_or(item, "#FFD700")), number_or(item, "line_width", 2.0),
                              text_or(item, "line_style", "solid"));
    QPainter& painter = *context.painter;
    painter.save();
    painter.setClipRect(plot_rect(viewport), Qt::IntersectClip);
    painter.setOpacity(opacity_of(item));
    const QLineF line(x, viewport.plot_top(), x, viewport.plot_bottom());
    if (const auto halo = halo_pen(context, item, pen, LINE_HALO)) {
        painter.setPen(*halo);
        painter.drawLine(line);
    }
    painter.setPen(pen);
    painter.drawLine(line);
    painter.restore();
    if (handles_shown(item) && visibility.is_handle_visible(HandleType::ENTRY) && context.camera != nullptr) {
        draw_handle(context, to_screen(context, time, (context.camera->price_min + context.camera->price_max) / 2.0),
                    5);
    }
}

namespace {

std::string fixed_price(double price, int precision) {
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), "%.*f", std::clamp(precision, 0, 12), price);
    return text.data();
}

//! Places one text box at screen x and the price's screen y; with an occupied
//! list, searches up and down for a free place and records the box. A box on
//! one of the `handles` first slides right past it, so it stays level with its
//! line; only when that finds no free place does it move up or down.
QRectF place_text_box(const FrameContext& context, const QFontMetricsF& metrics, const QString& text, double x,
                      double price, BoxAlignment alignment, std::vector<QRectF>* occupied,
                      std::span<const QRectF> handles = {}) {
    const double y = context.mapper->price_to_screen_y(price);
    const double width = metrics.horizontalAdvance(text) + 10.0;
    const double height = metrics.height() + 6.0;
    const double left = alignment == BoxAlignment::RIGHT ? x - width : x - width / 2.0;
    QRectF box(left, y - height / 2.0, width, height);
    push_inside(box, *context.viewport, true);
    if (occupied != nullptr) {
        const auto blocked = [&](const QRectF& candidate) {
            return first_overlap(candidate, *occupied) != nullptr || first_overlap(candidate, handles) != nullptr;
        };
        QRectF slid = box;
        for (int moves = 0; moves < 3; ++moves) {
            const QRectF* handle = first_overlap(slid, handles);
            if (handle == nullptr) break;
            slid.moveLeft(handle->right() + 2.0);
            push_inside(slid, *context.viewport, true);
        }
        if (!blocked(slid)) {
            box = slid;
        }
        const double step = height + 2.0;
        for (int moves = 0; moves < 8 && blocked(box); ++moves) {
            box.translate(0.0, moves % 2 == 0 ? step : -2.0 * step);
        }
        push_inside(box, *context.viewport, false);
        occupied->push_back(box);
    }
    return box;
}

}  // namespace

std::vector<DrawingRenderer::RiskRewardTextBox> DrawingRenderer::risk_reward_label_layout(
    const FrameContext& context, const ChartDrawingItem& item, double left, double right,
    const QFontMetricsF& metrics) {
    const auto rr = item.risk_reward();
    const auto labels = item.risk_reward_labels();
    if (!rr) {
        return {};
    }
    if (!labels) {
        throw std::invalid_argument("risk/reward drawing has no label settings");
    }
    const DrawingRiskRewardTexts texts = item.risk_reward_texts().value_or(DrawingRiskRewardTexts{});
    const bool stats = labels->stats_visibility == "always" ||
                       (labels->stats_visibility == "selection" && item.selected());
    const bool full = stats && !labels->compact_stats;
    const double right_column = context.mapper->logical_to_screen_x(right) - 6.0;
    const double centre_column = context.mapper->logical_to_screen_x((left + right) / 2.0);
    const int precision = labels->price_precision;
    const auto q = [](const std::string& text) { return QString::fromStdString(text); };

    std::vector<RiskRewardTextBox> boxes;
    boxes.reserve(8);
    std::vector<QRectF> occupied;
    occupied.reserve(5);
    // The handles a selected tool shows, with a little room: no text box covers them.
    boost::container::small_vector<QRectF, 5> handles;
    if (handles_shown(item)) {
        const double reach = RISK_REWARD_HANDLE_RADIUS + 2.0;
        const auto keep_clear = [&](double logical, double price) {
            const QPointF at = to_screen(context, logical, price);
            handles.emplace_back(at.x() - reach, at.y() - reach, 2.0 * reach, 2.0 * reach);
        };
        keep_clear((left + right) / 2.0, rr->entry);
        keep_clear((left + right) / 2.0, rr->stop);
        keep_clear((left + right) / 2.0, rr->target);
        keep_clear(left, rr->entry);
        keep_clear(right, rr->entry);
    }
    const auto add = [&](QString text, double x, double price, BoxAlignment alignment) {
        const QRectF rect = place_text_box(context, metrics, text, x, price, alignment, &occupied,
                                           std::span<const QRectF>(handles.data(), handles.size()));
        boxes.push_back({std::move(text), rect});
    };
    if (labels->show_target) {
        add(full ? q(texts.target) : q("Target " + fixed_price(rr->target, precision)), right_column, rr->target,
            BoxAlignment::RIGHT);
    }
    if (labels->show_entry) {
        std::string text = texts.entry;
        if (stats && labels->show_ratio) {
            text += "  " + texts.ratio;
        }
        add(q(text), right_column, rr->entry, BoxAlignment::RIGHT);
    }
    if (labels->show_stop) {
        add(full ? q(texts.stop) : q("Stop " + fixed_price(rr->stop, precision)), right_column, rr->stop,
            BoxAlignment::RIGHT);
    }
    if (stats && labels->show_reward) {
        add(q(texts.reward), centre_column, (rr->entry + rr->target) / 2.0, BoxAlignment::CENTRE);
    }
    if (stats && labels->show_risk) {
        add(q(texts.risk), centre_column, (rr->entry + rr->stop) / 2.0, BoxAlignment::CENTRE);
    }
    if (labels->show_price_axis_labels) {
        const double tag_x = context.viewport->plot_right() - 3.0;
        const std::array<std::pair<const char*, double>, 3> tags{
            {{"T ", rr->target}, {"E ", rr->entry}, {"S ", rr->stop}}};
        for (const auto& [prefix, price] : tags) {
            QString text = q(prefix + fixed_price(price, precision));
            const QRectF rect = place_text_box(context, metrics, text, tag_x, price, BoxAlignment::RIGHT, nullptr);
            boxes.push_back({std::move(text), rect});
        }
    }
    return boxes;
}

void DrawingRenderer::draw_price_line(const FrameContext& context, double left, double right, double price,
                                      const QColor& color, double width, std::string_view style) {
    const double y = context.mapper->price_to_screen_y(price);
    context.painter->setPen(make_pen(color, width, style));
    context.painter->drawLine(QLineF(context.mapper->logical_to_screen_x(left), y,
                                     context.mapper->logical_to_screen_x(right), y));
}

void DrawingRenderer::draw_rr_labels(const FrameContext& context, const ChartDrawingItem& item, double left,
                                     double right) {
    QPainter& painter = *context.painter;
    const QFont font = drawing_label_font();
    const QFontMetricsF metrics(font, painter.device());
    QColor background = drawing_renderer_color_of(text_or(item, "label_background_color", "#121722"));
    background.setAlpha(224);
    const QColor text_color = drawing_renderer_color_of(text_or(item, "label_text_color", "#FFFFFF"));
    for (const RiskRewardTextBox& box : risk_reward_label_layout(context, item, left, right, metrics)) {
        painter.save();
        painter.setFont(font);
        painter.setPen(QPen(QColor("#5B6576"), 1.0));
        painter.setBrush(background);
        painter.drawRoundedRect(box.rect, 3.0, 3.0);
        painter.setPen(text_color);
        painter.drawText(box.rect.adjusted(5.0, 3.0, -5.0, -3.0), Qt::AlignCenter, box.text);
        painter.restore();
    }
}

void DrawingRenderer::draw_rr_tool(const FrameContext& context, const ChartDrawingItem& item) const {
    const auto rr = item.risk_reward();
    if (!rr) {
        return;
    }
    const double left = std::min(rr->left_x, rr->right_x);
    const double right = std::max(rr->left_x, rr->right_x);
    const double centre = (left + right) / 2.0;
    const std::array<HandlePosition, 2> handles{{{HandleType::LEFT, left}, {HandleType::RIGHT, right}}};
    const VisibilityResult visibility = context.drawing_visibility_policy->evaluate_span(left, right, handles);
    if (!visibility.visible || !(right > left)) {
        return;
    }
    const QColor reward = drawing_renderer_color_of(text_or(item, "reward_color", "#26A69A"));
    const QColor risk = drawing_renderer_color_of(text_or(item, "risk_color", "#EF5350"));
    const QColor entry = drawing_renderer_color_of(text_or(item, "entry_color", "#DDE3EE"));
    const QColor border = drawing_renderer_color_of(text_or(item, "border_color", "#5B6576"));
    const double line_width = number_or(item, "line_width", 1.5) + (item.selected() ? 0.5 : 0.0);
    const std::string line_style = text_or(item, "line_style", "solid");
    const double border_width = number_or(item, "border_width", 1.0);

    QPainter& painter = *context.painter;
    painter.save();
    painter.setOpacity(opacity_of(item));
    apply_visibility_clip(context, visibility);

    const auto zone = [&](double a, double b, const QColor& color, std::string_view opacity_key) {
        QColor fill = color;
        fill.setAlphaF(static_cast<float>(std::clamp(number_or(item, opacity_key, 0.18), 0.0, 1.0)));
        painter.setPen(make_pen(color, line_width, line_style));
        painter.setBrush(fill);
        painter.drawRect(QRectF(to_screen(context, left, std::max(a, b)), to_screen(context, right, std::min(a, b)))
                             .normalized());
    };
    zone(rr->entry, rr->target, reward, "reward_fill_opacity");
    zone(rr->stop, rr->entry, risk, "risk_fill_opacity");

    const QRectF outer = QRectF(to_screen(context, left, std::max({rr->entry, rr->stop, rr->target})),
                                to_screen(context, right, std::min({rr->entry, rr->stop, rr->target})))
                             .normalized();
    painter.setBrush(Qt::NoBrush);
    if (item.selected() || item.hovered()) {
        QColor halo = item.selected() && context.appearance ? drawing_renderer_color_of(context.appearance->selection_color)
                                                            : QColor(HOVER_HALO);
        halo.setAlpha(item.selected() ? 180 : 120);
        painter.setPen(make_pen(halo, border_width + (item.selected() ? 3.0 : 2.0), "solid"));
        painter.drawRect(outer.adjusted(-1.0, -1.0, 1.0, 1.0));
    }
    painter.setPen(make_pen(border, border_width, "solid"));
    painter.drawRect(outer);

    draw_price_line(context, left, right, rr->entry, entry, line_width, line_style);
    draw_price_line(context, left, right, rr->stop, risk, line_width, line_style);
    draw_price_line(context, left, right, rr->target, reward, line_width, line_style);

    draw_rr_labels(context, item, left, right);

    if (handles_shown(item)) {
        const int radius = RISK_REWARD_HANDLE_RADIUS;
        draw_handle(context, to_screen(context, centre, rr->entry), radius);
        draw_handle(context, to_screen(context, centre, rr->stop), radius);
        draw_handle(context, to_screen(context, centre, rr->target), radius);
        if (visibility.is_handle_visible(HandleType::LEFT)) draw_handle(context, to_screen(context, left, rr->entry), radius);
        if (visibility.is_handle_visible(HandleType::RIGHT)) {
            draw_handle(context, to_screen(context, right, rr->entry), radius);
        }
    }
    painter.restore();
}

}  // namespace tav::ovt_engine
