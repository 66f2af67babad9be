// ovt_engine/renderers/RasterCopy.cpp
#include "ovt_engine/renderers/RasterCopy.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QPaintEngine>
#include <QPainter>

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

//! The device pixels `lines`, shifted by `offset` and drawn with `pen` under `device`, can touch,
//! within the device's own rectangle.
QRect device_bounds(std::span<const QLineF> lines, QPointF offset, const QPen& pen, const QTransform& device,
                    QSize size) {
    if (lines.empty()) {
        return QRect();
    }
    const QTransform mapping = QTransform::fromTranslate(offset.x(), offset.y()) * device;
    double left = std::numeric_limits<double>::infinity();
    double top = left;
    double right = -left;
    double bottom = -left;
    for (const QLineF& line : lines) {
        for (const QPointF& point : {mapping.map(line.p1()), mapping.map(line.p2())}) {
            left = std::min(left, point.x());
            right = std::max(right, point.x());
            top = std::min(top, point.y());
            bottom = std::max(bottom, point.y());
        }
    }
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

}  // namespace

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
        valid_ = false;
        const QRect covered = device_bounds(lines, offset, pen, device, size);
        origin_ = covered.topLeft();
        if (covered.isEmpty()) {
            image_ = QImage();
        } else {
            if (image_.size() != covered.size()) {
                image_ = QImage(covered.size(), QImage::Format_ARGB32_Premultiplied);
            }
            image_.fill(Qt::transparent);
            QPainter copy(&image_);
            // The device's mapping moved by whole pixels onto the copy's origin.
            copy.setWorldTransform(device * QTransform::fromTranslate(-origin_.x(), -origin_.y()));
            copy.translate(offset);
            copy.setPen(pen);
            for (const QLineF& line : lines) {  // each from the start of the pen's dash pattern
                copy.drawLine(line);
            }
            copy.end();
        }
        lines_.assign(lines.begin(), lines.end());
        pen_ = pen;
        offset_ = offset;
        device_ = device;
        device_size_ = size;
        valid_ = true;
    }
    if (!image_.isNull()) {
        painter.save();
        painter.setWorldTransform(painter.deviceTransform().inverted() * painter.worldTransform());  // device pixels
        painter.drawImage(QPointF(origin_), image_);
        painter.restore();
    }
    return true;
}

}  // namespace tav::ovt_engine
