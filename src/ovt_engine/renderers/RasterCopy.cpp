// ovt_engine/renderers/RasterCopy.cpp
#include "ovt_engine/renderers/RasterCopy.hpp"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QTransform>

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

}  // namespace tav::ovt_engine
