// The raster copy of a layer's lines: composited, it gives the pixels of drawing each line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QImage>
#include <QPainter>
#include <QPen>

#include "ovt_engine/renderers/RasterCopy.hpp"

namespace tav::ovt_engine {
namespace {

QImage blank(double ratio) {
    QImage image(QSize(800, 352) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(QColor(23, 29, 41));
    return image;
}

QImage drawn_line_by_line(double ratio, const QPen& pen, QPointF offset, const std::vector<QLineF>& lines) {
    QImage image = blank(ratio);
    QPainter painter(&image);
    painter.translate(offset);
    painter.setPen(pen);
    for (const QLineF& line : lines) {
        painter.drawLine(line);
    }
    return image;
}

QImage composited(LineCopy& copy, double ratio, const QPen& pen, QPointF offset, const std::vector<QLineF>& lines) {
    QImage image = blank(ratio);
    QPainter painter(&image);
    EXPECT_TRUE(copy.draw(painter, pen, offset, lines));
    return image;
}

QPen pen_of(Qt::PenStyle style, int alpha) {
    QPen pen(QColor(122, 145, 194, alpha));
    pen.setStyle(style);
    pen.setWidth(1);
    pen.setCosmetic(true);
    return pen;
}

TEST(LineCopy, GivesThePixelsOfDrawingEachLineAndCoversOnlyTheirPixels) {
    struct Case {
        std::string name;
        std::vector<QLineF> lines;
        QPointF offset;
        double ratio;
        Qt::PenStyle style;
    };
    const std::vector<QLineF> columns = {{0.0, 0.0, 0.0, 320.0}, {64.0, 0.0, 64.0, 320.0}, {431.0, 0.0, 431.0, 320.0}};
    const std::vector<Case> cases = {
        {"price line", {{0.0, 187.0, 728.0, 187.0}}, {}, 1.0, Qt::DashLine},
        {"price line on the top row", {{0.0, 0.0, 728.0, 0.0}}, {}, 1.0, Qt::DashLine},
        {"price line on the last row", {{0.0, 351.0, 728.0, 351.0}}, {}, 1.0, Qt::DashLine},
        {"price line, ratio 1.5", {{0.0, 187.0, 728.0, 187.0}}, {}, 1.5, Qt::DashLine},
        {"price line, ratio 2", {{0.0, 93.0, 728.0, 93.0}}, {}, 2.0, Qt::DashLine},
        {"columns shifted by a drag", columns, {13.5, -2.25}, 1.0, Qt::DashLine},
        {"columns, ratio 1.5, shifted", columns, {6.25, 1.5}, 1.5, Qt::SolidLine},
        {"a line running past both device edges", {{-50.0, 40.0, 900.0, 40.0}}, {}, 1.0, Qt::DashLine},
        {"a column starting above the device", {{100.0, -30.0, 100.0, 200.0}}, {0.0, 0.5}, 2.0, Qt::DashLine},
        {"a line outside the device", {{10.0, 400.0, 700.0, 400.0}}, {}, 1.0, Qt::SolidLine},
        {"a slanted line", {{3.0, 5.0, 700.0, 300.0}}, {0.25, 0.0}, 1.0, Qt::SolidLine},
    };
    for (const Case& c : cases) {
        const QPen pen = pen_of(c.style, 185);
        LineCopy copy;
        const QImage expected = drawn_line_by_line(c.ratio, pen, c.offset, c.lines);
        for (int frame = 0; frame < 2; ++frame) {  // the copy made, then reused
            EXPECT_TRUE(composited(copy, c.ratio, pen, c.offset, c.lines) == expected) << c.name << " frame " << frame;
        }
        // The copy stays near the lines: a price line's is a strip, not a device-sized image.
        const QRect covered = copy.copied_rect();
        EXPECT_TRUE(QRect(QPoint(0, 0), expected.size()).contains(covered) || covered.isEmpty()) << c.name;
        if (c.lines.size() == 1 && c.lines[0].y1() == c.lines[0].y2()) {
            EXPECT_LE(covered.height(), 12) << c.name;
        }
    }
}

TEST(LineCopy, LinesOfOneShapeShareOneCopyAndStillGiveTheirOwnPixels) {
    // A grid's columns and rows, well inside the device, at whole and fractional drag offsets and
    // densities: one copy per shape, composited at each line, pixel for pixel as drawn one by one.
    struct Case {
        std::string name;
        QPointF offset;
        double ratio;
        Qt::PenStyle style;
        std::size_t copies;  // columns, then rows
    };
    std::vector<QLineF> grid;
    for (double x = 8.0; x <= 760.0; x += 48.0) {
        grid.emplace_back(x, 8.0, x, 330.0);
    }
    for (double y = 8.0; y <= 330.0; y += 64.0) {
        grid.emplace_back(8.0, y, 760.0, y);
    }
    std::vector<QLineF> uneven;  // columns in two places within a pixel, in turn
    for (double x = 8.0; x <= 760.0; x += 48.5) {
        uneven.emplace_back(x, 8.0, x, 330.0);
    }
    const std::vector<Case> cases = {
        {"still", {}, 1.0, Qt::SolidLine, 2},
        {"dragged by whole pixels", {3.0, -4.0}, 1.0, Qt::SolidLine, 2},
        {"dragged by fractions", {2.375, 1.5}, 1.0, Qt::SolidLine, 2},
        {"dashed", {0.5, 0.0}, 1.0, Qt::DashLine, 2},
        {"ratio 1.5", {1.25, 0.0}, 1.5, Qt::SolidLine, 4},  // 48 × 1.5 and 64 × 1.5 are whole; the start moves by halves
    };
    for (const Case& c : cases) {
        const QPen pen = pen_of(c.style, 150);
        LineCopy copy;
        const QImage expected = drawn_line_by_line(c.ratio, pen, c.offset, grid);
        EXPECT_TRUE(composited(copy, c.ratio, pen, c.offset, grid) == expected) << c.name;
        EXPECT_LE(copy.copy_count(), c.copies) << c.name;
        LineCopy columns;
        EXPECT_TRUE(composited(columns, c.ratio, pen, c.offset, uneven) ==
                    drawn_line_by_line(c.ratio, pen, c.offset, uneven))
            << c.name << ", uneven columns";
        EXPECT_LE(columns.copy_count(), c.ratio == 1.0 ? 2U : 4U) << c.name << ", uneven columns";
    }
    // A column the device's edge cuts is copied apart from the rest.
    const std::vector<QLineF> cut = {{100.0, -20.0, 100.0, 200.0}, {148.0, 8.0, 148.0, 200.0}, {196.0, 8.0, 196.0, 200.0}};
    LineCopy copy;
    const QPen pen = pen_of(Qt::DashLine, 185);
    EXPECT_TRUE(composited(copy, 1.0, pen, {}, cut) == drawn_line_by_line(1.0, pen, {}, cut));
    EXPECT_EQ(copy.copy_count(), 2U);
    // Rows of one shape, the first cut by the device's left edge where its dashes start.
    const std::vector<QLineF> rows = {{-20.5, 10.0, 199.5, 10.0}, {30.5, 40.0, 250.5, 40.0}, {90.5, 70.0, 310.5, 70.0}};
    LineCopy row_copy;
    EXPECT_TRUE(composited(row_copy, 1.0, pen, {}, rows) == drawn_line_by_line(1.0, pen, {}, rows));
    EXPECT_EQ(row_copy.copy_count(), 2U);
}

TEST(LineCopy, AMovedLineIsCopiedAgainWhereItNowIs) {
    LineCopy copy;
    const QPen pen = pen_of(Qt::DashLine, 185);
    for (const double row : {187.0, 190.0, 12.0, 12.0, 300.0, 300.5, 41.0}) {
        const std::vector<QLineF> line = {{0.0, row, 728.0, row}};
        EXPECT_TRUE(composited(copy, 1.0, pen, {}, line) == drawn_line_by_line(1.0, pen, {}, line)) << row;
    }
    // Along itself, by whole pixels and fractions, into the device's edge (where its dashes
    // start outside) and back: a copy kept from the frame before is only the moved line's own.
    for (const double start : {0.0, 5.0, -37.0, -37.0, -30.0, 0.0, 2.25, 200.0}) {
        const std::vector<QLineF> line = {{start, 41.0, start + 728.0, 41.0}, {start + 100.0, 90.0, start + 100.0, 300.0}};
        EXPECT_TRUE(composited(copy, 1.0, pen, {}, line) == drawn_line_by_line(1.0, pen, {}, line)) << start;
    }
    // Another pen, another offset: the copy follows.
    const std::vector<QLineF> line = {{0.0, 40.0, 728.0, 40.0}};
    const QPen solid = pen_of(Qt::SolidLine, 255);
    EXPECT_TRUE(composited(copy, 1.0, solid, {0.0, 3.0}, line) == drawn_line_by_line(1.0, solid, {0.0, 3.0}, line));
}

TEST(LineCopy, DrawsNothingWhereTheCopyWouldNotBeExact) {
    LineCopy copy;
    QImage image = blank(1.0);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const std::vector<QLineF> line = {{0.0, 40.0, 728.0, 40.0}};
    EXPECT_FALSE(copy.draw(painter, pen_of(Qt::SolidLine, 255), {}, line));
    EXPECT_TRUE(copy.copied_rect().isEmpty());
    painter.end();
    EXPECT_TRUE(image == blank(1.0));
}

}  // namespace
}  // namespace tav::ovt_engine
