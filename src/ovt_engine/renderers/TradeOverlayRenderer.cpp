// ovt_engine/renderers/TradeOverlayRenderer.cpp
#include "ovt_engine/renderers/TradeOverlayRenderer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <exception>
#include <vector>

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <fmt/format.h>

#include "instruments/PricePresentation.hpp"
#include "ui/qt_text.hpp"

namespace tav::ovt_engine {
namespace {

QColor trade_overlay_renderer_color_of(std::string_view text) {
    return QColor(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

QPen level_pen(std::string_view color, int width, Qt::PenStyle style) {
    QPen pen(trade_overlay_renderer_color_of(color));
    pen.setWidth(width);
    pen.setCosmetic(true);
    if (style == Qt::CustomDashLine) {
        // Qt counts dash lengths in pen widths; the pattern is 3 px on, 3 px off at any width.
        const double unit = 3.0 / std::max(1, width);
        pen.setDashPattern({unit, unit});
    } else {
        pen.setStyle(style);
    }
    return pen;
}

using tav::ui::qs;

}  // namespace

std::optional<std::string> TradeOverlayRenderer::format_price(const FrameContext& context, double price) {
    if (!std::isfinite(price)) {
        return std::nullopt;
    }
    const int precision = context.model != nullptr ? context.model->price_precision()
                                                   : instruments::PricePresentation::DEFAULT_PRECISION;
    try {
        return instruments::PricePresentation::for_precision(precision).format(price);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string TradeOverlayRenderer::trade_label(const TradeOverlay& trade, const FrameContext& context) {
    std::string label;
    if (!trade.visible_trade_id.empty()) {
        label = "#" + trade.visible_trade_id + " ";
    }
    label += trade.direction;
    label += fmt::format(" {:.2f}", trade.lot_size);
    label += " at ";
    label += format_price(context, trade.entry_price).value_or("");
    return label;
}

bool TradeOverlayRenderer::pending_level_edited(const PendingOrderOverlayRecord& order, std::string_view level) {
    if (!order.editing) {
        return false;
    }
    const std::string_view edited =
        order.editing_level && !order.editing_level->empty() ? std::string_view(*order.editing_level) : "entry";
    return edited == level;
}

std::string TradeOverlayRenderer::pending_label(const PendingOrderOverlayRecord& order, const FrameContext& context) {
    if (!pending_level_edited(order, "entry")) {
        return order.label;
    }
    const std::optional<std::string> price = format_price(context, order.entry_price);
    return price ? order.label + " " + *price : order.label;
}

QRectF TradeOverlayRenderer::label_rect(double y, double advance, const Viewport& viewport) noexcept {
    const double width = std::min(advance + 4.0, std::max(24.0, viewport.plot_width() - 16.0));
    const double top = std::max(viewport.plot_top() + 1.0, std::min(y - 16.0, viewport.plot_bottom() - 15.0));
    return QRectF(viewport.plot_left() + 8.0, top, width, 14.0);
}

QRectF TradeOverlayRenderer::beside_placed_labels(QRectF rect, const std::vector<QRectF>& placed) {
    std::vector<std::uint32_t> scratch;
    return beside_placed_labels(rect, placed, scratch);
}

QRectF TradeOverlayRenderer::beside_placed_labels(QRectF rect, const std::vector<QRectF>& placed,
                                                  std::vector<std::uint32_t>& scratch) {
    // Each pass moves the label right of the first label, in the order they
    // were placed, that it covers; a label moved never goes back left, so as
    // many passes as labels settle it.
    //
    // With finite figures and a positive width the label keeps its rows and
    // only moves right, so only the labels sharing a row with it can ever
    // cover it, and one whose right edge it has reached is behind it for good:
    // the passes walk a list of the labels sharing its rows, in placement
    // order, that drops each label passed. Labels held at a plot edge chain
    // side by side, and each pass then finds its label at the list's head.
    const bool plain = std::isfinite(rect.x()) && std::isfinite(rect.y()) && std::isfinite(rect.width()) &&
                       std::isfinite(rect.height()) && rect.width() > 0.0;
    if (plain && placed.size() < std::numeric_limits<std::uint32_t>::max() / 2) {
        const double top = std::min(rect.top(), rect.bottom());
        const double bottom = std::max(rect.top(), rect.bottom());
        if (top == bottom) {
            return rect;  // no height: it covers nothing
        }
        // Entries of two: the placed label's index and the next entry's.
        constexpr std::uint32_t END = std::numeric_limits<std::uint32_t>::max();
        scratch.clear();
        bool finite = true;  // and no placed label of negative width
        for (std::size_t i = 0; i < placed.size(); ++i) {
            const QRectF& other = placed[i];
            const double left = other.x() + std::min(other.width(), 0.0);
            const double right = other.x() + std::max(other.width(), 0.0);
            const double other_top = other.y() + std::min(other.height(), 0.0);
            const double other_bottom = other.y() + std::max(other.height(), 0.0);
            // A label is moved to a placed one's right edge (x + width): one of
            // negative width would send it back left, which the plain loop handles.
            if (!(std::isfinite(left) && std::isfinite(right) && std::isfinite(other_top) &&
                  std::isfinite(other_bottom)) ||
                other.width() < 0.0) {
                finite = false;
                break;
            }
            if (left == right || other_top == other_bottom || top >= other_bottom || other_top >= bottom) {
                continue;
            }
            const auto entry = static_cast<std::uint32_t>(scratch.size() / 2);
            scratch.push_back(static_cast<std::uint32_t>(i));
            scratch.push_back(entry + 1);
        }
        if (finite) {
            if (scratch.empty()) return rect;
            scratch.back() = END;
            std::uint32_t head = 0;
            for (std::size_t pass = 0; pass <= placed.size(); ++pass) {
                const double left = rect.x();
                const double right = left + rect.width();
                if (left == right) break;
                bool moved = false;
                std::uint32_t previous = END;
                for (std::uint32_t entry = head; entry != END;) {
                    const QRectF& other = placed[scratch[2 * entry]];
                    const std::uint32_t next = scratch[2 * entry + 1];
                    const double other_left = other.x();
                    const double other_right = other.x() + other.width();
                    if (left >= other_right) {
                        // Passed for good: dropped from the list.
                        if (previous == END) {
                            head = next;
                        } else {
                            scratch[2 * previous + 1] = next;
                        }
                        entry = next;
                        continue;
                    }
                    if (!(other_left >= right)) {
                        rect.moveLeft(other_right + LABEL_GAP);
                        moved = true;
                        break;
                    }
                    previous = entry;
                    entry = next;
                }
                if (!moved) break;
            }
            return rect;
        }
    }
    for (std::size_t pass = 0; pass <= placed.size(); ++pass) {
        const auto covered = std::find_if(placed.begin(), placed.end(),
                                          [&rect](const QRectF& other) { return other.intersects(rect); });
        if (covered == placed.end()) {
            break;
        }
        rect.moveLeft(covered->right() + LABEL_GAP);
    }
    return rect;
}

void TradeOverlayRenderer::render(const FrameContext& context) {
    if (context.trade_overlays.empty() && context.pending_order_overlays.empty()) {
        return;
    }
    if (context.painter == nullptr || context.viewport == nullptr || context.mapper == nullptr) {
        return;
    }
    QPainter& painter = *context.painter;
    const Viewport& viewport = *context.viewport;
    // A pending order's stop and target take the draft colours, so its target
    // is told from its stop before it becomes a position.
    const std::string_view pending_stop = context.appearance ? std::string_view(context.appearance->draft_stop_loss_color)
                                                             : STOP;
    const std::string_view pending_target =
        context.appearance ? std::string_view(context.appearance->draft_take_profit_color) : PENDING_TARGET;
    std::vector<QRectF> placed;
    painter.save();
    painter.setClipRect(QRectF(viewport.plot_left(), viewport.plot_top(), viewport.plot_width(), viewport.plot_height()));
    painter.setFont(QFont("Arial", 8));

    for (const PendingOrderOverlayRecord& order : context.pending_order_overlays) {
        if (!order.visible) {
            continue;
        }
        const bool entry_edited = pending_level_edited(order, "entry");
        _draw_level(context, placed, order.entry_price, qs(pending_label(order, context)),
                    level_pen(entry_edited ? PREVIEW : PENDING_BUY, entry_edited ? 2 : 1, Qt::CustomDashLine));
        const auto side = [&](const std::optional<double>& price, std::string_view level, std::string_view plain,
                              std::string_view colour) {
            if (!price) {
                return;
            }
            if (pending_level_edited(order, level)) {
                const std::optional<std::string> text = format_price(context, *price);
                if (!text) {
                    return;
                }
                _draw_level(context, placed, *price, qs(fmt::format("PREVIEW {} {}", plain, *text)),
                            level_pen(PREVIEW, 2, Qt::CustomDashLine));
            } else {
                _draw_level(context, placed, *price, qs(std::string(plain)), level_pen(colour, 1, Qt::CustomDashLine));
            }
        };
        side(order.stop_loss, "sl", "SL", pending_stop);
        side(order.take_profit, "tp", "TP", pending_target);
    }

    for (const TradeOverlay& trade : context.trade_overlays) {
        if (!trade.visible) {
            continue;
        }
        const bool preview = trade.preview_price.has_value() && trade.preview_level.has_value() &&
                             (*trade.preview_level == "sl" || *trade.preview_level == "tp");
        _draw_level(context, placed, trade.entry_price, qs(trade_label(trade, context)),
                    level_pen(trade.direction == "BUY" ? ENTRY_BUY : ENTRY_SELL, 1, Qt::SolidLine));
        if (trade.stop_loss && !(preview && *trade.preview_level == "sl")) {
            _draw_level(context, placed, *trade.stop_loss, "SL", level_pen(STOP, 1, Qt::CustomDashLine));
        }
        if (trade.take_profit && !(preview && *trade.preview_level == "tp")) {
            _draw_level(context, placed, *trade.take_profit, "TP", level_pen(TARGET, 1, Qt::CustomDashLine));
        }
        if (preview) {
            const std::optional<std::string> text = format_price(context, *trade.preview_price);
            if (text) {
                const std::string level = *trade.preview_level == "sl" ? "SL" : "TP";
                _draw_level(context, placed, *trade.preview_price, qs(fmt::format("PREVIEW {} {}", level, *text)),
                            level_pen(PREVIEW, 1, Qt::DotLine));
            }
        }
    }
    painter.restore();
}

void TradeOverlayRenderer::_draw_level(const FrameContext& context, std::vector<QRectF>& placed, double price,
                                       const QString& label, const QPen& pen) const {
    if (!std::isfinite(price)) {
        return;
    }
    const Viewport& viewport = *context.viewport;
    const double y = context.mapper->price_to_screen_y(price);
    if (!std::isfinite(y) || y < viewport.plot_top() - OFF_PLOT_MARGIN || y > viewport.plot_bottom() + OFF_PLOT_MARGIN) {
        return;
    }
    QPainter& painter = *context.painter;
    painter.setPen(pen);
    painter.drawLine(QPointF(viewport.plot_left(), y), QPointF(viewport.plot_right(), y));
    const QFontMetricsF metrics(painter.font());
    const QRectF rect =
        beside_placed_labels(label_rect(y, metrics.horizontalAdvance(label), viewport), placed, label_scratch_);
    placed.push_back(rect);
    painter.setPen(trade_overlay_renderer_color_of(LABEL_TEXT));
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignBottom, label);
    if (context.profiler != nullptr) {
        context.profiler->record_draw_call(2);
    }
}

}  // namespace tav::ovt_engine
