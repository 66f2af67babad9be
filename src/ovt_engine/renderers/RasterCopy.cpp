// ovt_engine/renderers/RasterCopy.cpp
#include "ovt_engine/renderers/RasterCopy.hpp"

#include <algorithm>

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

bool LineCopy::draw(QPainter& painter, const QPen& pen, QPointF offset, std::span<const QLineF> lines) {
    if (!composites_exactly(painter)) {
        clear();
        return false;
    }
    const QTransform device = painter.deviceTransform();
    const QSize size = raster_image_of(painter)->size();
    const bool current = !image_.isNull() && image_.size() == size && device_ == device && offset_ == offset &&
                         pen_ == pen && std::equal(lines.begin(), lines.end(), lines_.begin(), lines_.end());
    if (!current) {
        image_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
        image_.fill(Qt::transparent);
        QPainter copy(&image_);
        copy.setWorldTransform(device);
        copy.translate(offset);
        copy.setPen(pen);
        for (const QLineF& line : lines) {  // each from the start of the pen's dash pattern
            copy.drawLine(line);
        }
        copy.end();
        lines_.assign(lines.begin(), lines.end());
        pen_ = pen;
        offset_ = offset;
        device_ = device;
    }
    composite_device_copy(painter, image_);
    return true;
}

}  // namespace tav::ovt_engine
