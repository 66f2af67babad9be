// ovt_engine/renderers/DeviceRaster.cpp
#include "ovt_engine/renderers/DeviceRaster.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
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

bool DeviceRaster::line(const QLineF& line, std::uint32_t pixel) noexcept {
    if (!writes_shapes_) {
        return false;
    }
    const QPointF p1(line.x1() + dx_, line.y1() + dy_);  // on the device
    const QPointF p2(line.x2() + dx_, line.y2() + dy_);
    if (p1 == p2) {  // drawn as a point: the nearest pixel
        const double x = p1.x();
        const double y = p1.y();
        // A point is dropped before it is rounded where it lies past the device's edge.
        if (!(x >= unclipped_.left() + 1.0 && x < unclipped_.right() && y >= unclipped_.top() + 1.0 &&
              y < unclipped_.bottom())) {
            return false;
        }
        const int column = (fixed(x) + 32) >> 6;
        const int row = (fixed(y) + 32) >> 6;
        write(column, row, column, row, pixel);
        return true;
    }
    if (p1.x() != p2.x() || p1.y() > p2.y()) {
        return false;
    }
    const double x = p1.x();
    const double top = p1.y();
    const double bottom = p2.y();
    if (!in_range(x) || !in_range(top) || !in_range(bottom)) {
        return false;
    }
    if (fixed(top) == fixed(bottom)) {
        return true;  // shorter than the fixed point's step: no pixel
    }
    const int column = pixel_of_end(x);
    write(column, pixel_of_end(top), column, pixel_of_end(bottom), pixel);
    return true;
}

bool DeviceRaster::fill(const QRectF& rect, std::uint32_t pixel) noexcept {
    if (!writes_shapes_) {
        return false;
    }
    // As the raster engine moves and rounds a rectangle it fills.
    const double x = rect.x() + dx_;
    const double y = rect.y() + dy_;
    const double right = x + rect.width();
    const double bottom = y + rect.height();
    if (!in_range(x) || !in_range(y) || !in_range(right) || !in_range(bottom)) {
        return false;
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
    if (x2 > x1 && y2 > y1) {
        write(x1, y1, x2 - 1, y2 - 1, pixel);
    }
    return true;
}

bool DeviceRaster::outline(const QRectF& rect, std::uint32_t pixel) noexcept {
    if (!writes_shapes_ || !(rect.width() >= 1.0) || !(rect.height() >= 1.0)) {
        return false;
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
        return false;
    }
    const int x0 = pixel_of_end(left);
    const int x1 = pixel_of_end(right);
    const int y0 = pixel_of_end(top);
    const int y1 = pixel_of_end(bottom);
    write(x0, y0, x1, y0, pixel);
    write(x0, y1, x1, y1, pixel);
    write(x0, y0 + 1, x0, y1 - 1, pixel);
    write(x1, y0 + 1, x1, y1 - 1, pixel);
    return true;
}

bool DeviceRaster::composite(std::span<const Placement> copies) noexcept {
    struct Source {
        const std::uint32_t* first_row;  // the copy's pixel at device column 0 of its first row
        qsizetype words_per_line;
        int top;
        int bottom;
        int left;
        int right;
    };
    QVarLengthArray<Source, 64> sources;
    for (const Placement& placement : copies) {
        const QImage& copy = *placement.copy;
        if (copy.format() != QImage::Format_ARGB32_Premultiplied) {
            return false;
        }
        if (copy.isNull()) {
            continue;
        }
        sources.push_back(Source{reinterpret_cast<const std::uint32_t*>(copy.constBits()) - placement.at.x(),
                                 copy.bytesPerLine() / static_cast<qsizetype>(sizeof(std::uint32_t)), placement.at.y(),
                                 placement.at.y() + copy.height() - 1, placement.at.x(),
                                 placement.at.x() + copy.width() - 1});
    }
    // In the order of their first rows, so each row looks only at the copies that reach it.
    std::sort(sources.begin(), sources.end(), [](const Source& a, const Source& b) { return a.top < b.top; });
    QVarLengthArray<const Source*, 64> reaching;
    // Lines are drawn in one colour over one background mostly: the last blend is kept.
    std::uint32_t last_pixel = 0;
    std::uint32_t last_under = 0;
    std::uint32_t last_blend = 0;
    for (const QRect& rect : clip_) {
        std::size_t next = 0;
        reaching.clear();
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            while (next < static_cast<std::size_t>(sources.size()) && sources[static_cast<qsizetype>(next)].top <= y) {
                reaching.push_back(&sources[static_cast<qsizetype>(next++)]);
            }
            if (reaching.isEmpty()) {
                if (next == static_cast<std::size_t>(sources.size())) {
                    break;
                }
                y = std::max(y, sources[static_cast<qsizetype>(next)].top - 1);
                continue;
            }
            std::uint32_t* target = bits_ + static_cast<qsizetype>(y) * words_per_line_;
            for (qsizetype i = 0; i < reaching.size();) {
                const Source& source = *reaching[i];
                if (source.bottom < y) {
                    reaching[i] = reaching.back();
                    reaching.removeLast();
                    continue;
                }
                ++i;
                const int left = std::max(rect.left(), source.left);
                const int right = std::min(rect.right(), source.right);
                const std::uint32_t* from = source.first_row + static_cast<qsizetype>(y - source.top) * source.words_per_line;
                for (int x = left; x <= right; ++x) {
                    const std::uint32_t pixel = from[x];
                    if (pixel >= 0xff000000U) {
                        target[x] = pixel;
                    } else if (pixel != 0) {
                        if (pixel != last_pixel || target[x] != last_under) {
                            last_pixel = pixel;
                            last_under = target[x];
                            last_blend = pixel + byte_mul(last_under, 255U - (pixel >> 24));
                        }
                        target[x] = last_blend;
                    }
                }
            }
        }
    }
    return true;
}

}  // namespace tav::ovt_engine
