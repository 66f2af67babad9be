// ovt_engine/renderers/RasterCopy.cpp
#include "ovt_engine/renderers/RasterCopy.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include <QPaintEngine>
#include <QPainter>

#include "ovt_engine/renderers/DeviceRaster.hpp"

namespace tav::ovt_engine {

const QImage* raster_image_of(const QPainter& painter) noexcept {
    const QPaintEngine* engine = painter.paintEngine();
    if (engine == nullptr || engine->type() != QPaintEngine::Raster || engine->paintDevice() == nullptr ||
        engine->paintDevice()->devType() != QInternal::Image) {
        return nullptr;
    }
    const auto* image = static_cast<const QImage*>(engine->paintDevice());
    const QImage::Format format = image->format();
    return format == QImage::Format_ARGB32_Premultiplied || format == QImage::Format_RGB32 ? image : nullptr;
}

bool composites_exactly(const QPainter& painter) noexcept {
    if (painter.testRenderHint(QPainter::Antialiasing) ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() != 1.0 ||
        raster_image_of(painter) == nullptr) {
        return false;
    }
    const QTransform transform = painter.deviceTransform();
    return transform.type() <= QTransform::TxScale && transform.m11() > 0.0 && transform.m22() > 0.0;
}

void composite_device_copy(QPainter& painter, const QImage& copy) {
    painter.save();
    painter.setWorldTransform(painter.deviceTransform().inverted() * painter.worldTransform());  // device pixels
    painter.drawImage(QPointF(0.0, 0.0), copy);
    painter.restore();
}

namespace {

//! The device pixels `line`, shifted by `offset` and drawn with `pen` under `device`, can touch,
//! within the device's own rectangle.
QRect device_reach(const QLineF& line, QPointF offset, const QPen& pen, const QTransform& device, QSize size) {
    const QTransform mapping = QTransform::fromTranslate(offset.x(), offset.y()) * device;
    const QPointF p1 = mapping.map(line.p1());
    const QPointF p2 = mapping.map(line.p2());
    const double left = std::min(p1.x(), p2.x());
    const double right = std::max(p1.x(), p2.x());
    const double top = std::min(p1.y(), p2.y());
    const double bottom = std::max(p1.y(), p2.y());
    const QRect device_rect(QPoint(0, 0), size);
    if (!std::isfinite(left) || !std::isfinite(right) || !std::isfinite(top) || !std::isfinite(bottom)) {
        return device_rect;
    }
    // Room for the pen's width (cosmetic or scaled) and its caps on every side.
    const double scale = std::max(std::abs(device.m11()), std::abs(device.m22()));
    const double width = std::max(1.0, pen.widthF() * std::max(1.0, scale));
    const double margin = 2.0 + std::ceil(width);
    const double limit = 1.0e6;  // far outside any device: the device's rectangle cuts it
    const auto edge = [&](double value) { return static_cast<int>(std::clamp(value, -limit, limit)); };
    const QRect around(QPoint(edge(std::floor(left - margin)), edge(std::floor(top - margin))),
                       QPoint(edge(std::ceil(right + margin)), edge(std::ceil(bottom + margin))));
    return around.intersected(device_rect);
}

//! The smallest rectangle holding every pixel of `image` that is not transparent (empty for none).
QRect painted_bounds(const QImage& image) {
    const int width = image.width();
    const int height = image.height();
    int left = width;
    int right = -1;
    int top = height;
    int bottom = -1;
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            if (row[x] != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

}  // namespace

void LineCopy::make(std::span<const QLineF> lines, const QPen& pen, QPointF offset, const QTransform& device,
                    QSize size, bool keep_shapes) {
    // Lines that moved by whole pixels (a scroll, a drag, a price line one row down) keep their
    // copies: drawing a line a pixel wide down the device is the costly part of a copy.
    std::vector<Shape> earlier;
    if (keep_shapes) {
        earlier = std::move(shapes_);
    }
    shapes_.clear();
    placed_.clear();
    copied_ = QRect();
    const QTransform mapping = QTransform::fromTranslate(offset.x(), offset.y()) * device;
    const auto same_shape = [&](const Shape& known, const QPointF& first, const QPointF& second, const QRect& around) {
        return known.shared && known.around == around && known.first.x() == first.x() &&
               known.first.y() == first.y() && known.second.x() == second.x() && known.second.y() == second.y();
    };
    for (const QLineF& line : lines) {
        const QRect reach = device_reach(line, offset, pen, device, size);
        if (reach.isEmpty()) {
            continue;
        }
        // A line is copied as any other at the same place within a pixel whose copy the device's
        // edges cut the same way: the copy is drawn the same, moved by whole pixels.
        const QPointF p1 = mapping.map(line.p1());
        const QPointF p2 = mapping.map(line.p2());
        const QPoint anchor(static_cast<int>(std::floor(p1.x())), static_cast<int>(std::floor(p1.y())));
        const QPointF first(p1.x() - anchor.x(), p1.y() - anchor.y());
        const QPointF second(p2.x() - anchor.x(), p2.y() - anchor.y());
        const QRect around = reach.translated(-anchor);
        const bool shareable = first.x() + anchor.x() == p1.x() && first.y() + anchor.y() == p1.y() &&
                               second.x() + anchor.x() == p2.x() && second.y() + anchor.y() == p2.y();
        std::size_t shape = shapes_.size();
        if (shareable) {
            for (std::size_t i = 0; i < shapes_.size(); ++i) {
                if (same_shape(shapes_[i], first, second, around)) {
                    shape = i;
                    break;
                }
            }
            if (shape == shapes_.size()) {
                const auto kept = std::find_if(earlier.begin(), earlier.end(), [&](const Shape& known) {
                    return same_shape(known, first, second, around);
                });
                if (kept != earlier.end()) {
                    shapes_.push_back(std::move(*kept));  // now shapes_[shape]
                    kept->shared = false;                 // taken
                }
            }
        }
        if (shape == shapes_.size()) {
            QImage image(reach.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            {
                QPainter copy(&image);
                // The device's mapping moved by whole pixels onto the copy's corner.
                const QPoint corner = reach.topLeft();
                copy.setWorldTransform(device * QTransform::fromTranslate(-corner.x(), -corner.y()));
                copy.translate(offset);
                copy.setPen(pen);
                copy.drawLine(line);  // from the start of the pen's dash pattern
            }
            const QRect painted = painted_bounds(image);
            shapes_.push_back(Shape{painted.isEmpty() ? QImage() : image.copy(painted),
                                    reach.topLeft() + painted.topLeft() - anchor, first, second, around,
                                    shareable});
        }
        const Shape& drawn = shapes_[shape];
        if (drawn.image.isNull()) {
            continue;
        }
        placed_.push_back(Placed{shape, anchor});
        copied_ |= QRect(anchor + drawn.origin, drawn.image.size());
    }
}

bool LineCopy::draw(QPainter& painter, const QPen& pen, QPointF offset, std::span<const QLineF> lines) {
    if (!composites_exactly(painter)) {
        clear();
        return false;
    }
    const QTransform device = painter.deviceTransform();
    const QSize size = raster_image_of(painter)->size();
    const bool current = valid_ && device_size_ == size && device_ == device && offset_ == offset && pen_ == pen &&
                         std::equal(lines.begin(), lines.end(), lines_.begin(), lines_.end());
    if (!current) {
        const bool same_pen_and_device = valid_ && pen_ == pen && device_ == device && device_size_ == size;
        valid_ = false;
        make(lines, pen, offset, device, size, same_pen_and_device);
        lines_.assign(lines.begin(), lines.end());
        pen_ = pen;
        offset_ = offset;
        device_ = device;
        device_size_ = size;
        valid_ = true;
    }
    if (placed_.empty()) {
        return true;
    }
    // The raster engine composites an image a pixel or a few wide row by row, at a cost per row
    // far above its pixels'; the copies are composited here by its arithmetic instead.
    if (std::optional<DeviceRaster> raster = DeviceRaster::onto(painter)) {
        // Each copy with every place it is drawn at, together.
        for (std::size_t shape = 0; shape < shapes_.size(); ++shape) {
            places_.clear();
            for (const Placed& placed : placed_) {
                if (placed.shape == shape) {
                    places_.push_back(placed.anchor + shapes_[shape].origin);
                }
            }
            raster->composite(shapes_[shape].image, places_);
        }
        return true;
    }
    painter.save();
    painter.setWorldTransform(painter.deviceTransform().inverted() * painter.worldTransform());  // device pixels
    for (const Placed& placed : placed_) {
        const Shape& shape = shapes_[placed.shape];
        painter.drawImage(QPointF(placed.anchor + shape.origin), shape.image);
    }
    painter.restore();
    return true;
}

}  // namespace tav::ovt_engine
