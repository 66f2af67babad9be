// The grid layer's pixel layout and cache, and the crosshair with its boxes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QImage>
#include <QPainter>
#include <QPen>

#include "ovt_engine/renderers/CrosshairRenderer.hpp"
#include "ovt_engine/renderers/GridRenderer.hpp"

namespace tav::ovt_engine {
namespace {

class OverlayFrame : public ::testing::Test {
protected:
    void SetUp() override {
        viewport.width = 800;   // plot 0..728
        viewport.height = 352;  // plot 0..320 = 5 × 64
        image.fill(Qt::black);
    }
    FrameContext context(QPainter* painter = nullptr) {
        FrameContext frame;
        frame.painter = painter;
        frame.camera = &camera;
        frame.viewport = &viewport;
        frame.model = &model;
        frame.crosshair = &crosshair;
        frame.grid_cache = &grid;
        frame.profiler = &profiler;
        frame.appearance = std::make_shared<const ChartAppearance>(appearance);
        return frame;
    }
    void paint(Renderer& renderer) {
        QPainter painter(&image);
        const FrameContext frame = context(&painter);
        profiler.enabled = true;
        profiler.begin_frame();
        renderer.rebuild_cache(frame);
        renderer.render(frame);
        profiler.end_frame();
    }
    std::vector<double> columns() const {
        std::vector<double> xs;
        for (const QLineF& line : grid.line_geometry) {
            if (line.x1() == line.x2()) {
                xs.push_back(line.x1());
            }
        }
        return xs;
    }
    std::vector<double> rows() const {
        std::vector<double> ys;
        for (const QLineF& line : grid.line_geometry) {
            if (line.y1() == line.y2()) {
                ys.push_back(line.y1());
            }
        }
        return ys;
    }
    bool lit(int x, int y) const { return image.pixelColor(x, y) != QColor(Qt::black); }

    Camera camera;
    Viewport viewport;
    ChartModel model;
    CrosshairState crosshair;
    GeometryCache grid;
    PerformanceProfiler profiler;
    ChartAppearance appearance;
    QImage image{800, 352, QImage::Format_ARGB32_Premultiplied};
};

std::vector<double> steps(double first, double step, double last) {
    std::vector<double> values;
    for (double v = first; v <= last; v += step) {
        values.push_back(v);
    }
    return values;
}

TEST_F(OverlayFrame, GridPitchFollowsSpacing) {
    GridRenderer renderer;
    for (const auto& [spacing, step] : std::vector<std::pair<double, double>>{{8.0, 64.0}, {4.0, 48.0}, {12.9, 103.0}}) {
        camera.candle_spacing = spacing;
        renderer.rebuild_cache(context());
        EXPECT_EQ(columns(), steps(0.0, step, 728.0)) << spacing;
        EXPECT_EQ(grid.bucket, CandleCache::bucket_for_spacing(spacing));
    }
    // Vertical lines first, then the horizontal ones, bottom edge included at 5 × 64.
    EXPECT_EQ(rows(), (std::vector<double>{0.0, 64.0, 128.0, 192.0, 256.0, 320.0}));
    EXPECT_EQ(grid.line_geometry.front().x1(), grid.line_geometry.front().x2());
    EXPECT_EQ(grid.line_geometry.back(), QLineF(0.0, 320.0, 728.0, 320.0));
}

TEST_F(OverlayFrame, GridCacheIsReusedUntilItsKeyMoves) {
    GridRenderer renderer;
    renderer.rebuild_cache(context());
    const auto rebuilds = grid.rebuild_count;
    camera.candle_spacing = 8.1;  // the same quarter-pixel bucket
    renderer.rebuild_cache(context());
    EXPECT_EQ(grid.rebuild_count, rebuilds);
    camera.is_panning = true;  // a drag keeps the lines even when the plot moves
    viewport.height += 64;
    renderer.rebuild_cache(context());
    EXPECT_EQ(grid.rebuild_count, rebuilds);
    camera.is_panning = false;
    renderer.rebuild_cache(context());
    EXPECT_EQ(grid.rebuild_count, rebuilds + 1);
    EXPECT_EQ(rows().back(), 384.0);
    grid.invalidate();
    renderer.rebuild_cache(context());
    EXPECT_EQ(grid.rebuild_count, rebuilds + 2);
}

TEST_F(OverlayFrame, GridPaintsShiftedByTheDragAndNotWhenHidden) {
    GridRenderer renderer;
    camera.pixel_offset_x = 10.0;
    camera.pixel_offset_y = 5.0;
    paint(renderer);
    EXPECT_TRUE(lit(74, 30));    // column 64 moved right by 10
    EXPECT_FALSE(lit(64, 30));
    EXPECT_TRUE(lit(30, 69));    // row 64 moved down by 5
    EXPECT_EQ(profiler.draw_calls(), static_cast<std::int64_t>(grid.line_geometry.size()));

    image.fill(Qt::black);
    appearance.grid_visible = false;
    grid.invalidate();
    paint(renderer);
    EXPECT_TRUE(grid.valid);  // still maintained
    EXPECT_FALSE(lit(74, 30));
    EXPECT_EQ(profiler.draw_calls(), 0);
}

TEST_F(OverlayFrame, GridCopyGivesThePixelsOfDrawingEveryLine) {
    struct Case {
        double offset_x, offset_y, pixel_ratio, opacity, spacing;
        bool antialiased;
    };
    const std::vector<Case> cases = {
        {0.0, 0.0, 1.0, 0.58, 8.0, false},  {13.5, -2.25, 1.0, 0.58, 8.0, false}, {13.5, -2.25, 1.0, 0.58, 12.9, false},
        {-7.0, 3.0, 1.0, 0.2, 4.0, false},  {0.0, 0.0, 2.0, 0.58, 8.0, false},    {6.25, 1.5, 2.0, 0.9, 8.0, false},
        {0.0, 0.0, 1.5, 0.58, 8.0, false},  {3.5, 0.0, 1.0, 0.58, 8.0, true},
    };
    appearance.grid_color = "#7A91C2";
    GridRenderer renderer;
    for (const Case& c : cases) {
        appearance.grid_opacity = c.opacity;
        camera.candle_spacing = c.spacing;
        camera.pixel_offset_x = c.offset_x;
        camera.pixel_offset_y = c.offset_y;
        QImage background(QSize(800, 352) * c.pixel_ratio, QImage::Format_ARGB32_Premultiplied);
        background.setDevicePixelRatio(c.pixel_ratio);
        background.fill(QColor(31, 47, 59));
        // What the layer gives when it draws every line in turn.
        QImage expected = background.copy();
        {
            QPainter painter(&expected);
            painter.setRenderHint(QPainter::Antialiasing, c.antialiased);
            QColor color(QString::fromStdString(appearance.grid_color));
            color.setAlphaF(static_cast<float>(c.opacity));
            QPen pen(color);
            pen.setCosmetic(true);
            painter.setPen(pen);
            painter.translate(c.offset_x, c.offset_y);
            renderer.rebuild_cache(context(&painter));
            painter.drawLines(grid.line_geometry.data(), static_cast<int>(grid.line_geometry.size()));
        }
        for (int frame = 0; frame < 2; ++frame) {  // the copy made, then reused
            QImage image = background.copy();
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing, c.antialiased);
            renderer.rebuild_cache(context(&painter));
            renderer.render(context(&painter));
            painter.end();
            EXPECT_EQ(renderer.last_frame_composited(), !c.antialiased);
            EXPECT_TRUE(image == expected) << "offset " << c.offset_x << ", " << c.offset_y << " ratio "
                                           << c.pixel_ratio << " frame " << frame;
        }
    }
}

TEST_F(OverlayFrame, CrosshairBelowThePlotSitsOnItsBottomEdge) {
    CrosshairRenderer renderer;
    crosshair.visible = true;
    crosshair.mouse_x = 300.0;
    crosshair.mouse_y = 340.0;  // in the time scale
    crosshair.price = 1.23456;
    paint(renderer);
    int row_lit = 0;
    for (int x = 0; x < 728; ++x) {
        row_lit += lit(x, 320) ? 1 : 0;
    }
    EXPECT_GT(row_lit, 300);
    EXPECT_LT(row_lit, 728);  // dashed by default
    EXPECT_EQ(image.pixelColor(732, 310), QColor(QString::fromStdString(appearance.replay_cursor_color)));
    EXPECT_FALSE(lit(732, 309));
    EXPECT_EQ(profiler.draw_calls(), 4);  // no time label, no time box

    crosshair.time_label = "2024-01-02 10:15";
    image.fill(Qt::black);
    paint(renderer);
    EXPECT_EQ(profiler.draw_calls(), 6);
    // 16 characters: a box 124 pixels wide centred on the mouse, from y 324.
    const QColor time_box(QString::fromStdString(appearance.time_scale_background));
    EXPECT_EQ(image.pixelColor(238, 325), time_box);
    EXPECT_EQ(image.pixelColor(361, 325), time_box);
    EXPECT_FALSE(lit(237, 325));
    EXPECT_FALSE(lit(362, 325));
}

TEST_F(OverlayFrame, CrosshairIsClampedAndCanBeSwitchedOff) {
    CrosshairRenderer renderer;
    crosshair.visible = true;
    crosshair.mouse_x = -50.0;
    crosshair.mouse_y = 100.0;
    appearance.crosshair_style = "solid";
    paint(renderer);
    for (int y = 0; y <= 320; y += 7) {
        EXPECT_TRUE(lit(0, y)) << y;
    }
    image.fill(Qt::black);
    appearance.crosshair_visible = false;
    paint(renderer);
    EXPECT_FALSE(lit(0, 50));
    EXPECT_EQ(profiler.draw_calls(), 0);
}

TEST(CrosshairRendererTest, TimeBoxWidthAndLineStyles) {
    for (const auto& [characters, width] : std::vector<std::pair<int, double>>{
             {0, 68.0}, {8, 68.0}, {9, 75.0}, {16, 124.0}, {17, 131.0}, {18, 132.0}, {40, 132.0}}) {
        EXPECT_EQ(CrosshairRenderer::time_box_width(characters), width) << characters;
    }
    EXPECT_EQ(CrosshairRenderer::pen_style("solid"), Qt::SolidLine);
    EXPECT_EQ(CrosshairRenderer::pen_style("dotted"), Qt::DotLine);
    EXPECT_EQ(CrosshairRenderer::pen_style("dashed"), Qt::DashLine);
    EXPECT_EQ(CrosshairRenderer::pen_style("wavy"), Qt::DashLine);
}

}  // namespace
}  // namespace tav::ovt_engine
