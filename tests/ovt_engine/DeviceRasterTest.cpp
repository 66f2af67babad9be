// Shapes written straight into the device give exactly the pixels the painter draws for them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <QColor>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPen>
#include <QPicture>
#include <QRegion>

#include "ovt_engine/renderers/DeviceRaster.hpp"

namespace tav::ovt_engine {
namespace {

struct Line {
    QLineF line;
};
struct Fill {
    QRectF rect;
};
struct Outline {
    QRectF rect;
};
using Shape = std::variant<Line, Fill, Outline>;

struct Drawn {
    Shape shape;
    QColor color;
};

QPen pen_of(const QColor& color) {
    QPen pen(Qt::SolidLine);
    pen.setCosmetic(true);
    pen.setWidthF(1.0);
    pen.setColor(color);
    return pen;
}

//! What the candle layer calls for each shape.
void paint(QPainter& painter, const Drawn& drawn) {
    if (const auto* line = std::get_if<Line>(&drawn.shape)) {
        painter.setPen(pen_of(drawn.color));
        painter.drawLine(line->line);
    } else if (const auto* fill = std::get_if<Fill>(&drawn.shape)) {
        painter.fillRect(fill->rect, drawn.color);
    } else {
        painter.setPen(pen_of(drawn.color));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(std::get<Outline>(drawn.shape).rect);
    }
}

struct Device {
    QImage::Format format;
    QSize size;
    QPointF shift;      // the painter's mapping onto the device
    QRect clip;         // in the painter's coordinates
    QRegion system;     // the device's system clip, none when empty
};

//! A fresh device after `draw` painted on it with the device's shift, clip and system clip.
QImage painted_on(const Device& device, const std::function<void(QPainter&)>& draw) {
    QImage image(device.size, device.format);
    image.fill(QColor(19, 23, 34));
    image.paintEngine()->setSystemClip(device.system);
    {
        QPainter painter(&image);
        painter.translate(device.shift);
        painter.setClipRect(device.clip);
        draw(painter);
    }
    image.paintEngine()->setSystemClip(QRegion());
    return image;
}

//! Paints `shapes` onto a fresh device, through the painter or, where it takes them, the raster.
QImage painted(const Device& device, const std::vector<Drawn>& shapes, bool raster, int* written = nullptr) {
    return painted_on(device, [&](QPainter& painter) {
        std::optional<DeviceRaster> writer;
        if (raster) {
            writer = DeviceRaster::onto(painter, device.clip);
            EXPECT_TRUE(writer.has_value());
        }
        for (const Drawn& drawn : shapes) {
            bool taken = false;
            if (writer) {
                const std::optional<std::uint32_t> pixel = writer->pixel_of(drawn.color);
                EXPECT_TRUE(pixel.has_value());
                if (const auto* line = std::get_if<Line>(&drawn.shape)) {
                    taken = writer->line(line->line, *pixel);
                } else if (const auto* fill = std::get_if<Fill>(&drawn.shape)) {
                    taken = writer->fill(fill->rect, *pixel);
                } else {
                    taken = writer->outline(std::get<Outline>(drawn.shape).rect, *pixel);
                }
            }
            if (taken && written != nullptr) {
                ++*written;
            }
            if (!taken) {
                paint(painter, drawn);
            }
        }
    });
}

//! Random shapes around and across a device of `size`: on the 1/64 and 1/128 lattices, anywhere
//! between, some tiny or empty, some far outside.
std::vector<Drawn> random_shapes(std::mt19937_64& generator, QSize size, int count) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const auto coordinate = [&](double extent) {
        const double value = -12.0 + unit(generator) * (extent + 24.0);
        switch (generator() % 6) {
            case 0: return std::round(value * 64.0) / 64.0;
            case 1: return std::round(value * 128.0) / 128.0;
            case 2: return std::round(value * 2.0) / 2.0;
            case 3: return value * 3000.0 / extent - 1500.0;  // far past the edges
            default: return value;
        }
    };
    const auto length = [&] {
        switch (generator() % 7) {
            case 0: return 0.0;
            case 1: return unit(generator) / 64.0;
            case 2: return 1e-13;
            case 3: return std::round(unit(generator) * 8.0) / 2.0;
            case 4: return 1.0;
            default: return unit(generator) * 30.0;
        }
    };
    const std::vector<QColor> colors = {QColor("#26A69A"), QColor("#EF5350"), QColor("#FFFFFF"),
                                        QColor::fromRgba64(12345, 54321, 999, 65535), QColor::fromHsvF(0.3, 0.7, 0.9)};
    std::vector<Drawn> shapes;
    for (int i = 0; i < count; ++i) {
        const QColor color = colors[generator() % colors.size()];
        const double x = coordinate(size.width());
        const double y = coordinate(size.height());
        switch (generator() % 3) {
            case 0: shapes.push_back(Drawn{Line{QLineF(x, y, x, y + length())}, color}); break;
            case 1: shapes.push_back(Drawn{Fill{QRectF(x, y, length(), length())}, color}); break;
            default:
                shapes.push_back(Drawn{Outline{QRectF(x, y, std::max(1.0, length()), std::max(1.0, length()))}, color});
        }
    }
    return shapes;
}

TEST(DeviceRaster, WritesThePixelsThePainterDrawsForEveryShape) {
    const QSize size(96, 72);
    QRegion two_bands = QRegion(0, 10, 96, 14) + QRegion(30, 40, 50, 25);
    const std::vector<std::pair<std::string, Device>> devices = {
        {"premultiplied, the whole device", {QImage::Format_ARGB32_Premultiplied, size, {}, QRect(0, 0, 96, 72), {}}},
        {"premultiplied, clipped", {QImage::Format_ARGB32_Premultiplied, size, {}, QRect(5, 3, 70, 61), {}}},
        {"32-bit RGB, moved by whole pixels",
         {QImage::Format_RGB32, size, QPointF(7.0, -3.0), QRect(-4, 6, 80, 60), {}}},
        {"a system clip of two bands", {QImage::Format_ARGB32_Premultiplied, size, {}, QRect(2, 2, 90, 66), two_bands}},
        {"moved, clipped, under a system clip",
         {QImage::Format_ARGB32_Premultiplied, size, QPointF(-5.0, 9.0), QRect(0, -6, 88, 70), two_bands}},
    };
    std::mt19937_64 generator(20240611);
    for (const auto& [name, device] : devices) {
        int written = 0;
        int shapes_drawn = 0;
        for (int round = 0; round < 300; ++round) {
            const std::vector<Drawn> shapes = random_shapes(generator, size, 40);
            shapes_drawn += static_cast<int>(shapes.size());
            ASSERT_TRUE(painted(device, shapes, true, &written) == painted(device, shapes, false))
                << name << ", round " << round;
        }
        // Nearly every shape took the raster's road: only the far ones and the thin outlines are refused.
        EXPECT_GT(written, shapes_drawn * 3 / 5) << name;
    }
}

TEST(DeviceRaster, WritesACandleAsItsThreeShapesDrawnInTurn) {
    // Wicks through, beside, inside and past bodies one to six pixels wide, flat wicks, bodies
    // at the device's edge (the outline is then refused and nothing written), moved and clipped.
    const QSize size(90, 70);
    std::mt19937_64 generator(20240614);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const QColor wick("#B2DFDB");
    const QColor body("#26A69A");
    const QColor border("#004D40");
    for (const QPointF shift : {QPointF(), QPointF(4.0, -6.0)}) {
        const Device device{QImage::Format_ARGB32_Premultiplied, size, shift, QRect(-2, 3, 88, 62),
                            QRegion(0, 0, 90, 30) + QRegion(10, 40, 60, 30)};
        int written = 0;
        for (int round = 0; round < 400; ++round) {
            std::vector<Drawn> shapes;
            std::vector<std::pair<QLineF, QRectF>> candles;
            for (int i = 0; i < 12; ++i) {
                const double x = -10.0 + unit(generator) * 100.0;
                const double width = generator() % 4 == 0 ? 1.0 : 1.0 + unit(generator) * 5.0;
                const double top = -10.0 + unit(generator) * 85.0;
                const double height = generator() % 3 == 0 ? 1.0 : 1.0 + unit(generator) * 12.0;
                const double wick_x = generator() % 3 == 0 ? x + (unit(generator) - 0.5) * 10.0 : x;
                const double high = generator() % 5 == 0 ? top + unit(generator) * height : top - unit(generator) * 8.0;
                const double low = generator() % 7 == 0 ? high : top + height + unit(generator) * 8.0;
                const QLineF line(wick_x, high, wick_x, std::max(high, low));
                const QRectF rect(x - width / 2.0, top, width, height);
                candles.emplace_back(line, rect);
                shapes.push_back(Drawn{Line{line}, wick});
                shapes.push_back(Drawn{Fill{rect}, body});
                shapes.push_back(Drawn{Outline{rect}, border});
            }
            const QImage expected = painted(device, shapes, false);
            const QImage image = painted_on(device, [&](QPainter& painter) {
                std::optional<DeviceRaster> raster = DeviceRaster::onto(painter, device.clip);
                ASSERT_TRUE(raster.has_value());
                for (std::size_t i = 0; i < candles.size(); ++i) {
                    const auto& [line, rect] = candles[i];
                    if (raster->candle(line, rect, *raster->pixel_of(wick), *raster->pixel_of(body),
                                       *raster->pixel_of(border))) {
                        ++written;
                        continue;
                    }
                    for (std::size_t k = 0; k < 3; ++k) {
                        paint(painter, shapes[3 * i + k]);
                    }
                }
            });
            ASSERT_TRUE(image == expected) << "round " << round << " shift " << shift.x();
        }
        EXPECT_GT(written, 400 * 12 / 3) << "shift " << shift.x();
    }
}

TEST(DeviceRaster, CompositesACopyAsThePainterDoes) {
    // Every alpha over every channel value of the device, then random copies placed across the
    // device's edges, on both device formats, with and without a system clip.
    std::mt19937_64 generator(20240613);
    const auto random_premultiplied = [&] {
        const auto alpha = static_cast<int>(generator() % 4 == 0 ? (generator() % 2) * 255 : generator() % 256);
        const auto channel = [&] { return alpha == 0 ? 0 : static_cast<int>(generator() % (alpha + 1)); };
        return qRgba(channel(), channel(), channel(), alpha);
    };
    QImage sweep(256, 256, QImage::Format_ARGB32_Premultiplied);
    for (int a = 0; a < 256; ++a) {
        for (int x = 0; x < 256; ++x) {
            const int c = a * ((x * 37) % 256) / 255;
            sweep.setPixel(x, a, qRgba(c, a - c / 2, c / 3, a));
        }
    }
    struct Case {
        std::string name;
        QImage::Format format;
        QRegion system;
    };
    const std::vector<Case> cases = {
        {"premultiplied", QImage::Format_ARGB32_Premultiplied, {}},
        {"32-bit RGB", QImage::Format_RGB32, {}},
        {"under a system clip", QImage::Format_ARGB32_Premultiplied, QRegion(0, 0, 300, 40) + QRegion(50, 90, 120, 150)},
    };
    for (const Case& c : cases) {
        QImage device(300, 280, c.format);
        for (int y = 0; y < device.height(); ++y) {
            for (int x = 0; x < device.width(); ++x) {
                const int value = x < 256 ? x : static_cast<int>(generator() % 256);
                device.setPixel(x, y, c.format == QImage::Format_RGB32 ? qRgb(value, 255 - value, (value * 5) % 256)
                                                                      : qRgba(value, value / 2, value / 3, value));
            }
        }
        std::vector<std::pair<QImage, QPoint>> copies = {{sweep, QPoint(0, 0)}};
        for (int i = 0; i < 60; ++i) {
            QImage copy(1 + static_cast<int>(generator() % 90), 1 + static_cast<int>(generator() % 90),
                        QImage::Format_ARGB32_Premultiplied);
            for (int y = 0; y < copy.height(); ++y) {
                for (int x = 0; x < copy.width(); ++x) {
                    copy.setPixel(x, y, random_premultiplied());
                }
            }
            copies.emplace_back(copy, QPoint(static_cast<int>(generator() % 360) - 40,
                                             static_cast<int>(generator() % 340) - 40));
        }
        const auto composited = [&](bool raster) {
            QImage image = device.copy();
            image.paintEngine()->setSystemClip(c.system);
            {
                QPainter painter(&image);
                std::optional<DeviceRaster> writer = DeviceRaster::onto(painter);
                EXPECT_TRUE(writer.has_value()) << c.name;
                for (const auto& [copy, at] : copies) {
                    if (!raster || !writer || !writer->composite(copy, std::span(&at, 1))) {
                        painter.drawImage(at, copy);
                    }
                }
            }
            image.paintEngine()->setSystemClip(QRegion());
            return image;
        };
        EXPECT_TRUE(composited(true) == composited(false)) << c.name;
        // One copy at many places side by side, some in one row, composited in one walk: a column
        // a pixel wide with gaps, and a wider one.
        for (const int width : {1, 5}) {
            QImage column(width, 200, QImage::Format_ARGB32_Premultiplied);
            for (int y = 0; y < column.height(); ++y) {
                for (int x = 0; x < column.width(); ++x) {
                    column.setPixel(x, y, y % 7 < 2 ? 0U : random_premultiplied());
                }
            }
            std::vector<QPoint> places;
            for (int i = 0; i < 24; ++i) {
                places.emplace_back(i * 13 - 6, i % 3 == 0 ? 50 : static_cast<int>(generator() % 120) - 40);
            }
            QImage walked = device.copy();
            QImage drawn = device.copy();
            for (QImage* image : {&walked, &drawn}) {
                image->paintEngine()->setSystemClip(c.system);
                QPainter painter(image);
                if (image == &walked) {
                    EXPECT_TRUE(DeviceRaster::onto(painter)->composite(column, places)) << c.name;
                } else {
                    for (const QPoint& place : places) {
                        painter.drawImage(place, column);
                    }
                }
                painter.end();
                image->paintEngine()->setSystemClip(QRegion());
            }
            EXPECT_TRUE(walked == drawn) << c.name << ", side by side, " << width << " wide";
        }
    }
    // A painter clipped on its own leaves compositing to itself; another format is refused.
    QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setClipRect(QRect(2, 2, 10, 10));
    EXPECT_FALSE(DeviceRaster::onto(painter).has_value());
    painter.setClipping(false);
    std::optional<DeviceRaster> writer = DeviceRaster::onto(painter);
    ASSERT_TRUE(writer.has_value());
    const QImage other(4, 4, QImage::Format_ARGB32);
    const QPoint corner(0, 0);
    EXPECT_FALSE(writer->composite(other, std::span(&corner, 1)));
    painter.scale(1.5, 1.5);
    writer = DeviceRaster::onto(painter);
    ASSERT_TRUE(writer.has_value()) << "a scaled painter still composites";
    EXPECT_FALSE(writer->writes_shapes());
    EXPECT_FALSE(writer->fill(QRectF(1.0, 1.0, 3.0, 3.0), 0xff000000U));
}

TEST(DeviceRaster, ExistsOnlyWhereThePainterWouldGiveTheSamePixels) {
    QImage image(40, 30, QImage::Format_ARGB32_Premultiplied);
    const QRect clip(0, 0, 40, 30);
    struct Case {
        std::string name;
        std::function<void(QPainter&)> set_up;
        bool exists;
    };
    const std::vector<Case> cases = {
        {"plain", [](QPainter&) {}, true},
        {"moved by whole pixels", [](QPainter& p) { p.translate(3.0, -2.0); }, true},
        {"antialiased", [](QPainter& p) { p.setRenderHint(QPainter::Antialiasing); }, false},
        {"scaled", [](QPainter& p) { p.scale(2.0, 2.0); }, false},
        {"moved by half a pixel", [](QPainter& p) { p.translate(0.5, 0.0); }, false},
        {"half opaque", [](QPainter& p) { p.setOpacity(0.5); }, false},
        {"another composition", [](QPainter& p) { p.setCompositionMode(QPainter::CompositionMode_Multiply); }, false},
    };
    for (const Case& c : cases) {
        QPainter painter(&image);
        c.set_up(painter);
        EXPECT_EQ(DeviceRaster::onto(painter, clip).has_value(), c.exists) << c.name;
    }
    QPicture picture;
    QPainter recording(&picture);
    EXPECT_FALSE(DeviceRaster::onto(recording, clip).has_value()) << "a recording";
    recording.end();
    QImage rgb16(40, 30, QImage::Format_RGB16);
    QPainter sixteen(&rgb16);
    EXPECT_FALSE(DeviceRaster::onto(sixteen, clip).has_value()) << "16-bit pixels";
}

TEST(DeviceRaster, RefusesWhatItsRulesDoNotCover) {
    QImage image(40, 30, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    const QImage before = image;
    QPainter painter(&image);
    std::optional<DeviceRaster> raster = DeviceRaster::onto(painter, QRect(0, 0, 40, 30));
    ASSERT_TRUE(raster.has_value());
    EXPECT_FALSE(raster->pixel_of(QColor(200, 10, 10, 254)).has_value()) << "a colour that is not opaque";
    const std::uint32_t red = *raster->pixel_of(Qt::red);
    EXPECT_FALSE(raster->line(QLineF(2.0, 3.0, 9.0, 20.0), red)) << "slanted";
    EXPECT_FALSE(raster->line(QLineF(5.0, 20.0, 5.0, 3.0), red)) << "drawn upwards";
    EXPECT_FALSE(raster->line(QLineF(5.0, 1.0, 5.0, 5.0e6), red)) << "far outside";
    EXPECT_FALSE(raster->outline(QRectF(5.0, 5.0, 0.75, 4.0), red)) << "under a pixel wide";
    EXPECT_FALSE(raster->fill(QRectF(-3.0e6, 5.0, 10.0, 4.0), red)) << "far outside";
    painter.end();
    EXPECT_TRUE(image == before);
}

}  // namespace
}  // namespace tav::ovt_engine
