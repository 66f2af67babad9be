// ovt_engine/renderers/RasterCopy.hpp
//
// When a layer may keep a raster copy of what it draws and composite it on
// later frames. Qt's raster engine blends a semi-transparent vertical line
// span by span, handing each batch of rows to its thread pool, and redraws
// every glyph and wick from scratch; a copy composited in one call avoids
// both. A copy is used only where compositing it gives exactly the pixels of
// drawing directly.
//
// GUI thread only.
#pragma once

#include <span>
#include <vector>

#include <QImage>
#include <QLineF>
#include <QPen>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QTransform>

class QPainter;

namespace tav::ovt_engine {

//! The plain 32-bit raster image (premultiplied ARGB or RGB32) the painter draws into, or null.
[[nodiscard]] const QImage* raster_image_of(const QPainter& painter) noexcept;

//! Whether a copy drawn over transparency with this painter's device mapping composites to
//! exactly the pixels of drawing directly: a plain raster image, no antialiasing, plain
//! source-over at full opacity, a mapping without rotation or mirroring. The layer itself
//! must also draw nothing twice onto one pixel of the copy.
[[nodiscard]] bool composites_exactly(const QPainter& painter) noexcept;

//! Draws `copy`, made with the painter's device mapping, onto the device pixel for pixel.
void composite_device_copy(QPainter& painter, const QImage& copy);

//! Lines that never share a pixel (a layer's vertical lines, columns apart), drawn with one
//! pen and shifted by one offset, kept as a raster copy while all of that and the device hold.
//! The copy covers only the device pixels around the lines (a moving price line remakes a strip
//! one line high, not a device-sized image), placed at a whole-pixel origin: a line is cut at
//! the device's edges as before, and nowhere else.
class LineCopy {
public:
    //! Composites the copy, made anew when anything changed, and returns true; returns false
    //! and draws nothing where the copy would not give exactly the painter's own pixels.
    bool draw(QPainter& painter, const QPen& pen, QPointF offset, std::span<const QLineF> lines);
    //! Lets the copy go.
    void clear() noexcept {
        image_ = QImage();
        valid_ = false;
    }
    //! The device pixels the copy covers (empty before the first copy).
    [[nodiscard]] QRect copied_rect() const noexcept { return valid_ ? QRect(origin_, image_.size()) : QRect(); }

private:
    QImage image_;
    QPoint origin_;
    bool valid_ = false;
    std::vector<QLineF> lines_;
    QPen pen_;
    QPointF offset_;
    QTransform device_;
    QSize device_size_;
};

}  // namespace tav::ovt_engine
