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

#include <cstddef>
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
//! pen and shifted by one offset, kept as raster copies while all of that and the device hold.
//! Each line has a copy of only the device pixels it covers (a moving price line remakes a strip
//! one line high, a grid column one a pixel wide, not a device-sized image), and lines that are
//! the same up to a shift by whole pixels, which the device's edges cut alike, share one: a grid's
//! columns are drawn once for all. Each copy is drawn where its line reaches (a line is cut at the
//! device's edges as before, and nowhere else) and then cut to its pixels.
class LineCopy {
public:
    //! Composites the copies, made anew when anything changed, and returns true; returns false
    //! and draws nothing where the copies would not give exactly the painter's own pixels.
    bool draw(QPainter& painter, const QPen& pen, QPointF offset, std::span<const QLineF> lines);
    //! Lets the copies go.
    void clear() noexcept {
        shapes_.clear();
        placed_.clear();
        copied_ = QRect();
        valid_ = false;
    }
    //! The device pixels the copies cover, as one rectangle (empty before the first copy).
    [[nodiscard]] QRect copied_rect() const noexcept { return valid_ ? copied_ : QRect(); }
    //! How many copies were drawn for the current lines (lines of one shape share one).
    [[nodiscard]] std::size_t copy_count() const noexcept { return valid_ ? shapes_.size() : 0; }

private:
    //! One line's pixels, placed relative to the whole pixel under its first end.
    struct Shape {
        QImage image;
        QPoint origin;
        QPointF first;  // the line's ends on the device, from that pixel
        QPointF second;
        QRect around;  // what the copy was drawn on, cut to the device, from that pixel
        bool shared = false;
    };
    struct Placed {
        std::size_t shape = 0;
        QPoint anchor;
    };

    //! With `keep_shapes` (the pen and the device as before), the copies of lines that only moved
    //! by whole pixels are kept.
    void make(std::span<const QLineF> lines, const QPen& pen, QPointF offset, const QTransform& device, QSize size,
              bool keep_shapes);

    std::vector<Shape> shapes_;
    std::vector<Placed> placed_;
    std::vector<QPoint> places_;  // kept for its room
    QRect copied_;
    bool valid_ = false;
    std::vector<QLineF> lines_;
    QPen pen_;
    QPointF offset_;
    QTransform device_;
    QSize device_size_;
};

}  // namespace tav::ovt_engine
