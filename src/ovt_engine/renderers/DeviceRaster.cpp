// ovt_engine/renderers/DeviceRaster.cpp
#include "ovt_engine/renderers/DeviceRaster.hpp"

#include <algorithm>
#include <cmath>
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

}  // namespace

std::optional<DeviceRaster> DeviceRaster::onto(const QPainter& painter, const QRect& clip) {
    const QImage* image = raster_image_of(painter);
    if (image == nullptr || painter.testRenderHint(QPainter::Antialiasing) ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() != 1.0) {
        return std::nullopt;
    }
    const QTransform mapping = painter.deviceTransform();
    if (mapping.type() > QTransform::TxTranslate || mapping.dx() != std::trunc(mapping.dx()) ||
        mapping.dy() != std::trunc(mapping.dy()) || !in_range(mapping.dx()) || !in_range(mapping.dy())) {
        return std::nullopt;
    }
    DeviceRaster raster;
    raster.dx_ = mapping.dx();
    raster.dy_ = mapping.dy();
    raster.format_ = image->format();
    // The image is the one the raster engine writes into; its pixels are not shared once painted on.
    raster.bits_ = reinterpret_cast<std::uint32_t*>(const_cast<uchar*>(image->constBits()));
    raster.words_per_line_ = image->bytesPerLine() / static_cast<qsizetype>(sizeof(std::uint32_t));
    QRegion region(clip.translated(static_cast<int>(raster.dx_), static_cast<int>(raster.dy_)) &
                   QRect(QPoint(0, 0), image->size()));
    const QRect device(QPoint(0, 0), image->size());
    raster.unclipped_ = device;
    const QPaintEngine* engine = painter.paintEngine();
    if (const QRegion system = engine->systemClip(); !system.isEmpty()) {
        region &= system;
        raster.unclipped_ = (system & device).boundingRect();
    }
    for (const QRect& rect : region) {
        raster.clip_.push_back(rect);
    }
    return raster;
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
        const auto width = static_cast<std::size_t>(x1 - x0 + 1);
        for (int y = y0; y <= y1; ++y, row += words_per_line_) {
            std::fill_n(row, width, pixel);
        }
    }
}

bool DeviceRaster::line(const QLineF& line, std::uint32_t pixel) noexcept {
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
    if (!(rect.width() >= 1.0) || !(rect.height() >= 1.0)) {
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

}  // namespace tav::ovt_engine
