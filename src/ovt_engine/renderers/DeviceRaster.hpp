// ovt_engine/renderers/DeviceRaster.hpp
//
// Writes opaque, axis-aligned shapes straight into the raster image a painter
// draws on, pixel for pixel as Qt's raster engine draws the same calls without
// antialiasing, at a fraction of their cost: a cosmetic one-pixel line down a
// column (QPainter::drawLine), a filled rectangle (QPainter::fillRect with a
// colour) and the one-pixel outline of a rectangle (QPainter::drawRect with a
// cosmetic pen and no brush). An opaque colour replaces what it covers, so a
// shape is only a set of pixels, written in drawing order. Which pixels, the
// raster engine's rules decide, taken here as they are:
// - a line maps its ends to 26.6 fixed point, truncated toward zero, and runs
//   down the column of its x from the row of its upper end to the row of its
//   lower end, both included (a cosmetic pen's square caps); a line whose ends
//   compare equal on the device (QPointF's fuzzy comparison) is the one pixel
//   nearest them, and one whose ends differ by less than the fixed point's
//   step is nothing;
// - a filled rectangle covers the whole pixels between its edges each rounded
//   to the nearest pixel boundary (qRound), right and bottom excluded;
// - an outline is the border of the whole-pixel rectangle whose corners are the
//   pixels of its edges, taken as for a line.
// The unit test holds these rules against QPainter over many random shapes,
// clips, system clips and device mappings.
//
// A writer exists only where the rules hold: a 32-bit raster image, no
// antialiasing, plain source-over at full opacity, and a device mapping that
// moves by whole pixels only. The value each colour is written as comes from
// the raster engine itself (one pixel drawn once per colour and format). A
// shape whose coordinates lie far outside the device, or that the rules do not
// cover (a slanted or upward line, an outline under a pixel wide or reaching
// past the device or its system clip), is refused, and the caller paints it
// through the painter.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include <QImage>
#include <QLineF>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QVarLengthArray>

class QColor;
class QPainter;
class QRegion;

namespace tav::ovt_engine {

class DeviceRaster {
public:
    //! A writer onto the image `painter` draws on, cut to `clip` (in the painter's logical
    //! coordinates: the rectangle the painter is itself clipped to) and to the painter's system
    //! clip; absent where the painter would not give these rules' pixels.
    [[nodiscard]] static std::optional<DeviceRaster> onto(const QPainter& painter, const QRect& clip);
    //! The same for a painter without a clip of its own, cut to its system clip only. Under a
    //! mapping that scales, it only composites (`writes_shapes` is false).
    [[nodiscard]] static std::optional<DeviceRaster> onto(const QPainter& painter);

    //! Whether the shapes below can be written (the mapping moves by whole pixels only).
    [[nodiscard]] bool writes_shapes() const noexcept { return writes_shapes_; }

    //! The value an opaque colour is written as on this device; absent for one that is not opaque.
    [[nodiscard]] std::optional<std::uint32_t> pixel_of(const QColor& color) const;

    //! Each writes its shape and answers true, or writes nothing and answers false for a shape
    //! these rules do not cover.
    bool line(const QLineF& line, std::uint32_t pixel) noexcept;
    bool fill(const QRectF& rect, std::uint32_t pixel) noexcept;
    bool outline(const QRectF& rect, std::uint32_t pixel) noexcept;
    //! The three in turn, as a candle is drawn (wick, filled body, its outline), each pixel
    //! written once; false, writing nothing, where the rules do not cover one of them.
    bool candle(const QLineF& wick, const QRectF& body, std::uint32_t wick_pixel, std::uint32_t body_pixel,
                std::uint32_t border_pixel) noexcept;

    //! Composites a premultiplied 32-bit copy with its top-left corner at each of the device
    //! pixels `places` (the copies must not overlap), source over, as the raster engine
    //! composites such an image: a transparent pixel leaves the device alone, an opaque one
    //! replaces it, any other adds itself to the device's pixel scaled by its own transparency
    //! (each 8-bit channel multiplied and divided by 255 with the engine's rounding). Places in
    //! one row are walked together, row by row, so a copy a pixel wide set side by side (a
    //! grid's columns) costs its pixels only. False, writing nothing, for another format.
    bool composite(const QImage& copy, std::span<const QPoint> places);

private:
    DeviceRaster() = default;
    //! The writer onto `image` within `region` (device pixels), cut to the painter's system clip.
    static DeviceRaster within(const QPainter& painter, const QImage& image, QRegion region);
    //! Device pixels [left, right] × [top, bottom], both ends included.
    struct Span {
        int left = 0;
        int top = 0;
        int right = -1;
        int bottom = -1;
        [[nodiscard]] bool empty() const noexcept { return right < left || bottom < top; }
    };
    //! The pixels of each shape; absent where the rules do not cover it.
    [[nodiscard]] std::optional<Span> line_pixels(const QLineF& line) const noexcept;
    [[nodiscard]] std::optional<Span> fill_pixels(const QRectF& rect) const noexcept;
    //! The outline's whole-pixel rectangle, whose border it covers.
    [[nodiscard]] std::optional<Span> outline_pixels(const QRectF& rect) const noexcept;

    //! Pixels [left, right] × [top, bottom] (inclusive), cut to the clip.
    void write(int left, int top, int right, int bottom, std::uint32_t pixel) noexcept;
    void write(const Span& span, std::uint32_t pixel) noexcept;
    void write_border(const Span& box, std::uint32_t pixel) noexcept;

    std::uint32_t* bits_ = nullptr;
    qsizetype words_per_line_ = 0;
    QImage::Format format_ = QImage::Format_Invalid;
    double dx_ = 0.0;
    double dy_ = 0.0;
    QVarLengthArray<QRect, 4> clip_;  // device pixels, disjoint
    QRect unclipped_;                 // where the stroker cuts nothing: the device, or its system clip's bounds
    bool writes_shapes_ = false;
};

}  // namespace tav::ovt_engine
