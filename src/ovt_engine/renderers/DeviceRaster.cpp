// ovt_engine/renderers/DeviceRaster.cpp
#include "ovt_engine/renderers/DeviceRaster.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include <QColor>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <QTransform>

#include "ovt_engine/renderers/RasterCopy.hpp"

namespace tav::ovt_engine {
namespace {

//! Coordinates beyond this, in device pixels, are left to the painter (26.6 stays within an int).
constexpr double COORDINATE_LIMIT = 1 << 20;

bool in_range(double value) noexcept { return std::abs(value) <= COORDINATE_LIMIT; }

//! 26.6 fixed point, truncated toward zero, as the raster engine's line stroker takes it.
int fixed(double value) noexcept { return static_cast<int>(value * 64.0); }

//! The pixel row or column of a line end.
int pixel_of_end(double value) noexcept { return fixed(value) >> 6; }

struct Calibrated {
    quint64 rgba64 = 0;
    QImage::Format format = QImage::Format_Invalid;
    std::uint32_t pixel = 0;
};

//! Each 8-bit channel of `x` times `a`, divided by 255 as the raster engine rounds it.
std::uint32_t byte_mul(std::uint32_t x, std::uint32_t a) noexcept {
    std::uint32_t t = (x & 0xff00ffU) * a;
    t = (t + ((t >> 8) & 0xff00ffU) + 0x800080U) >> 8;
    t &= 0xff00ffU;
    x = ((x >> 8) & 0xff00ffU) * a;
    x = x + ((x >> 8) & 0xff00ffU) + 0x800080U;
    x &= 0xff00ff00U;
    return x | t;
}

//! The painter's mapping onto its device moves by whole pixels only.
bool moves_by_whole_pixels(const QTransform& mapping) noexcept {
    return mapping.type() <= QTransform::TxTranslate && mapping.dx() == std::trunc(mapping.dx()) &&
           mapping.dy() == std::trunc(mapping.dy()) && in_range(mapping.dx()) && in_range(mapping.dy());
}

//! The image the painter draws on, where it paints plainly: no antialiasing, source over, opaque.
const QImage* plain_device(const QPainter& painter) {
    const QImage* image = raster_image_of(painter);
    if (image == nullptr || painter.testRenderHint(QPainter::Antialiasing) ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() != 1.0) {
        return nullptr;
    }
    return image;
}

}  // namespace

DeviceRaster DeviceRaster::within(const QPainter& painter, const QImage& image, QRegion region) {
    DeviceRaster raster;
    const QTransform mapping = painter.deviceTransform();
    raster.writes_shapes_ = moves_by_whole_pixels(mapping);
    raster.dx_ = raster.writes_shapes_ ? mapping.dx() : 0.0;
    raster.dy_ = raster.writes_shapes_ ? mapping.dy() : 0.0;
    raster.format_ = image.format();
    // The image is the one the raster engine writes into; its pixels are not shared once painted on.
    raster.bits_ = reinterpret_cast<std::uint32_t*>(const_cast<uchar*>(image.constBits()));
    raster.words_per_line_ = image.bytesPerLine() / static_cast<qsizetype>(sizeof(std::uint32_t));
    const QRect device(QPoint(0, 0), image.size());
    region &= device;
    raster.unclipped_ = device;
    if (const QRegion system = painter.paintEngine()->systemClip(); !system.isEmpty()) {
        region &= system;
        raster.unclipped_ = (system & device).boundingRect();
    }
    for (const QRect& rect : region) {
        raster.clip_.push_back(rect);
    }
    return raster;
}

std::optional<DeviceRaster> DeviceRaster::onto(const QPainter& painter, const QRect& clip) {
    const QImage* image = plain_device(painter);
    const QTransform mapping = painter.deviceTransform();
    if (image == nullptr || !moves_by_whole_pixels(mapping)) {
        return std::nullopt;
    }
    return within(painter, *image,
                  QRegion(clip.translated(static_cast<int>(mapping.dx()), static_cast<int>(mapping.dy()))));
}

std::optional<DeviceRaster> DeviceRaster::onto(const QPainter& painter) {
    const QImage* image = plain_device(painter);
    if (image == nullptr || painter.hasClipping()) {
        return std::nullopt;
    }
    return within(painter, *image, QRegion(QRect(QPoint(0, 0), image->size())));
}

std::optional<std::uint32_t> DeviceRaster::pixel_of(const QColor& color) const {
    if (color.alpha() != 255) {
        return std::nullopt;
    }
    // The raster engine's own value for the colour, drawn once per colour and format.
    thread_local std::vector<Calibrated> calibrated;
    const quint64 key = color.rgba64();
    for (const Calibrated& entry : calibrated) {
        if (entry.rgba64 == key && entry.format == format_) {
            return entry.pixel;
        }
    }
    QImage probe(1, 1, format_);
    probe.fill(Qt::transparent);
    {
        QPainter painter(&probe);
        painter.fillRect(QRect(0, 0, 1, 1), color);
    }
    const std::uint32_t pixel = *reinterpret_cast<const std::uint32_t*>(probe.constBits());
    constexpr std::size_t KEPT = 64;
    if (calibrated.size() == KEPT) {
        calibrated.erase(calibrated.begin());
    }
    calibrated.push_back(Calibrated{key, format_, pixel});
    return pixel;
}

void DeviceRaster::write(int left, int top, int right, int bottom, std::uint32_t pixel) noexcept {
    if (left > right || top > bottom) {
        return;
    }
    for (const QRect& rect : clip_) {
        const int x0 = std::max(left, rect.left());
        const int x1 = std::min(right, rect.right());
        const int y0 = std::max(top, rect.top());
        const int y1 = std::min(bottom, rect.bottom());
        if (x0 > x1 || y0 > y1) {
            continue;
        }
        std::uint32_t* row = bits_ + static_cast<qsizetype>(y0) * words_per_line_ + x0;
        const int rows = y1 - y0 + 1;
        if (x0 == x1) {  // a column: most of a candle's pixels
            for (int y = 0; y < rows; ++y, row += words_per_line_) {
                *row = pixel;
            }
            continue;
        }
        const auto width = static_cast<std::size_t>(x1 - x0 + 1);
        for (int y = 0; y < rows; ++y, row += words_per_line_) {
            std::fill_n(row, width, pixel);
        }
    }
}

std::optional<DeviceRaster::Span> DeviceRaster::line_pixels(const QLineF& line) const noexcept {
    if (!writes_shapes_) {
        return std::nullopt;
    }
    const QPointF p1(line.x1() + dx_, line.y1() + dy_);  // on the device
    const QPointF p2(line.x2() + dx_, line.y2() + dy_);
    if (p1 == p2) {  // drawn as a point: the nearest pixel
        const double x = p1.x();
        const double y = p1.y();
        // A point is dropped before it is rounded where it lies past the device's edge.
        if (!(x >= unclipped_.left() + 1.0 && x < unclipped_.right() && y >= unclipped_.top() + 1.0 &&
              y < unclipped_.bottom())) {
            return std::nullopt;
        }
        const int column = (fixed(x) + 32) >> 6;
        const int row = (fixed(y) + 32) >> 6;
        return Span{column, row, column, row};
    }
    if (p1.x() != p2.x() || p1.y() > p2.y()) {
        return std::nullopt;
    }
    const double x = p1.x();
    const double top = p1.y();
    const double bottom = p2.y();
    if (!in_range(x) || !in_range(top) || !in_range(bottom)) {
        return std::nullopt;
    }
    if (fixed(top) == fixed(bottom)) {
        return Span{};  // shorter than the fixed point's step: no pixel
    }
    const int column = pixel_of_end(x);
    return Span{column, pixel_of_end(top), column, pixel_of_end(bottom)};
}

std::optional<DeviceRaster::Span> DeviceRaster::fill_pixels(const QRectF& rect) const noexcept {
    if (!writes_shapes_) {
        return std::nullopt;
    }
    // As the raster engine moves and rounds a rectangle it fills.
    const double x = rect.x() + dx_;
    const double y = rect.y() + dy_;
    const double right = x + rect.width();
    const double bottom = y + rect.height();
    if (!in_range(x) || !in_range(y) || !in_range(right) || !in_range(bottom)) {
        return std::nullopt;
    }
    int x1 = qRound(x);
    int y1 = qRound(y);
    int x2 = qRound(right);
    int y2 = qRound(bottom);
    if (x2 < x1) {
        std::swap(x1, x2);
    }
    if (y2 < y1) {
        std::swap(y1, y2);
    }
    return Span{x1, y1, x2 - 1, y2 - 1};  // empty when an edge rounds onto the other
}

std::optional<DeviceRaster::Span> DeviceRaster::outline_pixels(const QRectF& rect) const noexcept {
    if (!writes_shapes_ || !(rect.width() >= 1.0) || !(rect.height() >= 1.0)) {
        return std::nullopt;
    }
    // The stroker maps the rectangle's corners, each edge as the rectangle gives it.
    const double left = rect.left() + dx_;
    const double right = rect.right() + dx_;
    const double top = rect.top() + dy_;
    const double bottom = rect.bottom() + dy_;
    // The stroker cuts what reaches past the device (or its system clip) before it rounds, which
    // moves the corners of a cut outline: only whole outlines are written.
    if (!(left >= unclipped_.left() && right < unclipped_.right() + 1.0 && top >= unclipped_.top() &&
          bottom < unclipped_.bottom() + 1.0)) {
        return std::nullopt;
    }
    return Span{pixel_of_end(left), pixel_of_end(top), pixel_of_end(right), pixel_of_end(bottom)};
}

void DeviceRaster::write(const Span& span, std::uint32_t pixel) noexcept {
    if (!span.empty()) {
        write(span.left, span.top, span.right, span.bottom, pixel);
    }
}

void DeviceRaster::write_border(const Span& box, std::uint32_t pixel) noexcept {
    write(box.left, box.top, box.right, box.top, pixel);
    write(box.left, box.bottom, box.right, box.bottom, pixel);
    write(box.left, box.top + 1, box.left, box.bottom - 1, pixel);
    write(box.right, box.top + 1, box.right, box.bottom - 1, pixel);
}

bool DeviceRaster::line(const QLineF& line, std::uint32_t pixel) noexcept {
    const std::optional<Span> pixels = line_pixels(line);
    if (pixels) {
        write(*pixels, pixel);
    }
    return pixels.has_value();
}

bool DeviceRaster::fill(const QRectF& rect, std::uint32_t pixel) noexcept {
    const std::optional<Span> pixels = fill_pixels(rect);
    if (pixels) {
        write(*pixels, pixel);
    }
    return pixels.has_value();
}

bool DeviceRaster::outline(const QRectF& rect, std::uint32_t pixel) noexcept {
    const std::optional<Span> box = outline_pixels(rect);
    if (box) {
        write_border(*box, pixel);
    }
    return box.has_value();
}

bool DeviceRaster::candle(const QLineF& wick, const QRectF& body, std::uint32_t wick_pixel, std::uint32_t body_pixel,
                          std::uint32_t border_pixel) noexcept {
    const std::optional<Span> line = line_pixels(wick);
    const std::optional<Span> fill = fill_pixels(body);
    const std::optional<Span> box = outline_pixels(body);
    if (!line || !fill || !box) {
        return false;
    }
    // Drawn in turn, the outline covers its border and the body what it fills, so only what
    // stays in sight of the wick and the body is written before the border. The body fills just
    // the outline's inside as a rule (its edges round to within a pixel of the outline's):
    // the box is then written once, and the wick only above and below it where it runs through.
    const bool fills_inside = fill->left >= box->left && fill->left <= box->left + 1 && fill->right <= box->right &&
                              fill->right >= box->right - 1 && fill->top >= box->top && fill->top <= box->top + 1 &&
                              fill->bottom <= box->bottom && fill->bottom >= box->bottom - 1;
    if (fills_inside) {
        if (!line->empty()) {
            const int column = line->left;
            if (column >= box->left && column <= box->right) {
                write(column, line->top, column, std::min(line->bottom, box->top - 1), wick_pixel);
                write(column, std::max(line->top, box->bottom + 1), column, line->bottom, wick_pixel);
            } else {
                write(*line, wick_pixel);
            }
        }
        if (box->right - box->left < 2 || box->bottom - box->top < 2) {
            write(*box, border_pixel);  // all border
        } else {
            write(box->left + 1, box->top + 1, box->right - 1, box->bottom - 1, body_pixel);
            write_border(*box, border_pixel);
        }
        return true;
    }
    const bool fill_inside = fill->empty() || (fill->left >= box->left && fill->right <= box->right &&
                                               fill->top >= box->top && fill->bottom <= box->bottom);
    // The rows of the wick's column the body and border cover wholly, when they are one run.
    int covered_top = 0;
    int covered_bottom = -1;
    if (!line->empty()) {
        const int column = line->left;
        const bool on_border = column == box->left || column == box->right;
        const bool through_fill = fill_inside && !fill->empty() && column > box->left && column < box->right &&
                                  column >= fill->left && column <= fill->right && fill->top <= box->top + 1 &&
                                  fill->bottom >= box->bottom - 1;
        if (on_border || through_fill) {
            covered_top = box->top;
            covered_bottom = box->bottom;
        }
        if (covered_bottom < covered_top) {
            write(*line, wick_pixel);
        } else {
            write(Span{column, line->top, column, std::min(line->bottom, covered_top - 1)}, wick_pixel);
            write(Span{column, std::max(line->top, covered_bottom + 1), column, line->bottom}, wick_pixel);
        }
    }
    if (fill_inside) {
        write(Span{std::max(fill->left, box->left + 1), std::max(fill->top, box->top + 1),
                   std::min(fill->right, box->right - 1), std::min(fill->bottom, box->bottom - 1)},
              body_pixel);
    } else {
        write(*fill, body_pixel);
    }
    write_border(*box, border_pixel);
    return true;
}

namespace {

//! How many rows ahead a column's pixels are fetched while compositing.
constexpr qsizetype PREFETCH_ROWS = 4;

//! Source over of one premultiplied pixel, remembering the last blend: lines are drawn in one
//! colour over one background mostly.
struct Blender {
    std::uint32_t last_pixel = 0;
    std::uint32_t last_under = 0;
    std::uint32_t last_blend = 0;

    std::uint32_t over(std::uint32_t pixel, std::uint32_t under) noexcept {
        if (pixel >= 0xff000000U) {
            return pixel;
        }
        if (pixel == 0) {
            return under;
        }
        if (pixel != last_pixel || under != last_under) {
            last_pixel = pixel;
            last_under = under;
            last_blend = pixel + byte_mul(under, 255U - (pixel >> 24));
        }
        return last_blend;
    }
};

}  // namespace

bool DeviceRaster::composite(const QImage& copy, std::span<const QPoint> places) {
    if (copy.format() != QImage::Format_ARGB32_Premultiplied) {
        return false;
    }
    if (copy.isNull() || places.empty()) {
        return true;
    }
    // Places in the order of their rows, then columns: each run of one row is walked together.
    QVarLengthArray<QPoint, 64> ordered(places.begin(), places.end());
    std::sort(ordered.begin(), ordered.end(),
              [](const QPoint& a, const QPoint& b) { return a.y() != b.y() ? a.y() < b.y() : a.x() < b.x(); });
    const auto* pixels = reinterpret_cast<const std::uint32_t*>(copy.constBits());
    const qsizetype copy_words = copy.bytesPerLine() / static_cast<qsizetype>(sizeof(std::uint32_t));
    const int width = copy.width();
    const int height = copy.height();
    Blender blender;
    QVarLengthArray<int, 64> columns;  // a run's places inside the clip, for a copy a pixel wide
    for (const QRect& rect : clip_) {
        for (qsizetype begin = 0; begin < ordered.size();) {
            qsizetype end = begin + 1;
            while (end < ordered.size() && ordered[end].y() == ordered[begin].y()) {
                ++end;
            }
            const int top = ordered[begin].y();
            const int first = std::max(top, rect.top());
            const int last = std::min(top + height - 1, rect.bottom());
            if (width == 1) {
                columns.clear();
                for (qsizetype i = begin; i < end; ++i) {
                    if (ordered[i].x() >= rect.left() && ordered[i].x() <= rect.right()) {
                        columns.push_back(ordered[i].x());
                    }
                }
            }
            for (int y = first; y <= last; ++y) {
                const std::uint32_t* source = pixels + static_cast<qsizetype>(y - top) * copy_words;
                std::uint32_t* target = bits_ + static_cast<qsizetype>(y) * words_per_line_;
                if (width == 1) {
                    // Each column's pixel is in a cache line of its own, rows apart: the lines a
                    // few rows down are asked for ahead of their turn.
                    if (y + PREFETCH_ROWS <= last) {
                        const std::uint32_t* ahead = target + PREFETCH_ROWS * words_per_line_;
                        for (const int x : columns) {
                            __builtin_prefetch(ahead + x, 1);
                        }
                    }
                    const std::uint32_t pixel = source[0];
                    if (pixel != 0) {  // else a gap in a dashed column
                        for (const int x : columns) {
                            target[x] = blender.over(pixel, target[x]);
                        }
                    }
                    continue;
                }
                for (qsizetype i = begin; i < end; ++i) {
                    const int at = ordered[i].x();
                    const int left = std::max(at, rect.left());
                    const int right = std::min(at + width - 1, rect.right());
                    const std::uint32_t* from = source - at;
                    for (int x = left; x <= right; ++x) {
                        target[x] = blender.over(from[x], target[x]);
                    }
                }
            }
            begin = end;
        }
    }
    return true;
}

}  // namespace tav::ovt_engine
