// Pixel probes of the drawing and preview layers painted into an offscreen image.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include "DrawingTestItems.hpp"
#include "ovt_engine/renderers/DrawingPreviewRenderer.hpp"
#include "ovt_engine/renderers/DrawingRenderer.hpp"

namespace tav::ovt_engine {
namespace {

// A plot 800 x 600 at (0, 0): bar k at x = 8k + 4, price p at y = 300 - 5 (p - 100).
// The chart space ends at bar 60 (x = 484).
class DrawingRendererTest : public ::testing::Test {
protected:
    DrawingRendererTest() {
        viewport.width = 872;
        viewport.height = 632;
        camera.visible_start = -0.5;
        camera.visible_end = 99.5;
        camera.candle_spacing = 8.0;
        camera.price_center = 100.0;
        camera.price_scale = 5.0;
        camera.price_min = 40.0;
        camera.price_max = 160.0;
        space.market_end = 50.0;
        space.logical_end = 60.0;
        space.visible_start = -0.5;
        space.visible_end = 99.5;
    }

    void paint(Renderer& renderer, std::vector<ChartDrawingItemPtr> objects, bool as_previews = false) {
        image.fill(Qt::black);
        QPainter painter(&image);
        const ChartSpaceVisibilityPolicy policy(camera, space);
        auto snapshot = std::make_shared<DrawingItemsSnapshot>();
        FrameContext context;
        context.painter = &painter;
        context.camera = &camera;
        context.viewport = &viewport;
        context.mapper = &mapper;
        context.drawing_visibility_policy = &policy;
        context.appearance = appearance;
        if (as_previews) {
            context.preview_items = std::move(objects);
        } else {
            snapshot->objects = std::move(objects);
        }
        context.drawing_items = snapshot;
        renderer.render(context);
    }
    //! `work(context)` over a frame context of the fixture's chart, painting into the image.
    template <class F>
    auto with_context(F&& work) {
        QPainter painter(&image);
        const ChartSpaceVisibilityPolicy policy(camera, space);
        FrameContext context;
        context.painter = &painter;
        context.camera = &camera;
        context.viewport = &viewport;
        context.mapper = &mapper;
        context.drawing_visibility_policy = &policy;
        return work(context);
    }
    [[nodiscard]] QColor at(double x, double y) const {
        return image.pixelColor(static_cast<int>(x), static_cast<int>(y));
    }
    [[nodiscard]] bool dark(double x, double y) const { return at(x, y) == QColor(Qt::black); }

    Camera camera;
    Viewport viewport;
    ChartSpace space;
    CoordinateMapper mapper{camera, viewport, &space};
    AppearancePtr appearance = std::make_shared<const ChartAppearance>();
    QImage image{872, 632, QImage::Format_ARGB32};
};

TEST_F(DrawingRendererTest, TrendLineIsCutAtTheChartSpaceWhileAHorizontalLineSpansThePlot) {
    DrawingRenderer renderer;
    auto trend = testing::trend_line("t", 10.0, 100.0, 90.0, 100.0);
    trend->texts["line_color"] = "#FF0000";
    auto level = testing::horizontal_line("h", 120.0);
    paint(renderer, {trend, level});
    EXPECT_EQ(at(8 * 30 + 4, 300), QColor("#FF0000"));
    EXPECT_TRUE(dark(8 * 70 + 4, 300));  // beyond the chart space's logical end
    EXPECT_EQ(at(700, 200), QColor("#FFD700"));
    EXPECT_EQ(at(10, 200), QColor("#FFD700"));
}

TEST_F(DrawingRendererTest, RectangleFillBorderHaloAndHandles) {
    DrawingRenderer renderer;
    auto rect = testing::rectangle("r", 10.0, 90.0, 20.0, 20.0);  // x 84..244, y 250..350
    paint(renderer, {rect});
    const QColor fill = at(160, 300);
    EXPECT_GT(fill.blue(), 20);
    EXPECT_LT(fill.blue(), 80);  // 0.18 of #4FC3F7 over black
    EXPECT_EQ(at(160, 250), QColor("#4FC3F7"));
    EXPECT_TRUE(dark(160, 245));

    rect->is_selected = true;
    paint(renderer, {rect});
    // Handle at the top-left corner: a filled disc in the selection colour.
    EXPECT_EQ(at(84 + 3, 250 + 3), QColor(QString::fromStdString(appearance->selection_color)));
    EXPECT_FALSE(dark(160, 247));  // the halo reaches past the border
    rect->is_locked = true;
    paint(renderer, {rect});
    EXPECT_NE(at(84 + 3, 250 + 3), QColor(QString::fromStdString(appearance->selection_color)));
}

TEST_F(DrawingRendererTest, PathSegmentsStylesAndPreviewLayer) {
    DrawingRenderer renderer;
    auto route = testing::path("p", {{5.0, 100.0}, {25.0, 100.0}, {25.0, 80.0}});
    route->texts["line_color"] = "#00FF00";
    paint(renderer, {route});
    EXPECT_EQ(at(8 * 15 + 4, 300), QColor("#00FF00"));
    EXPECT_EQ(at(8 * 25 + 4, 350), QColor("#00FF00"));
    EXPECT_TRUE(dark(8 * 15 + 4, 350));
    EXPECT_FALSE(dark(8 * 15 + 4, 300));
    paint(renderer, {testing::path("short", {{5.0, 100.0}})});
    EXPECT_TRUE(dark(8 * 5 + 4, 300));

    EXPECT_EQ(DrawingRenderer::pen_style("dashdot"), Qt::DashDotLine);
    EXPECT_EQ(DrawingRenderer::pen_style("dash_dot"), Qt::DashDotLine);
    EXPECT_EQ(DrawingRenderer::pen_style("dot"), Qt::DotLine);
    EXPECT_EQ(DrawingRenderer::pen_style("solid"), Qt::SolidLine);

    // The preview layer paints only previews, the drawing layer only the snapshot.
    DrawingPreviewRenderer preview;
    paint(preview, {route});
    EXPECT_TRUE(dark(8 * 15 + 4, 300));
    paint(preview, {route}, true);
    EXPECT_EQ(at(8 * 15 + 4, 300), QColor("#00FF00"));
}

TEST_F(DrawingRendererTest, VerticalLineOutsideTheChartSpacePaintsNothing) {
    DrawingRenderer renderer;
    auto inside = std::make_shared<testing::TestDrawing>("annotation.vertical_line", "v1");
    inside->time_value = 40.0;
    auto outside = std::make_shared<testing::TestDrawing>("annotation.vertical_line", "v2");
    outside->time_value = 80.0;
    auto hidden = testing::horizontal_line("h", 120.0);
    hidden->is_visible = false;
    paint(renderer, {inside, outside, hidden});
    EXPECT_EQ(at(8 * 40 + 4, 100), QColor("#FFD700"));
    EXPECT_TRUE(dark(8 * 80 + 4, 100));
    EXPECT_TRUE(dark(400, 200));
}

}  // namespace
}  // namespace tav::ovt_engine

namespace tav::ovt_engine {
namespace {

TEST_F(DrawingRendererTest, FibonacciLevelsWithFiveDecimalLabels) {
    DrawingRenderer renderer;
    // Levels from 80 to 120 over bars 5 .. 45 (x 44 .. 364).
    auto fib = testing::fib_retracement("f", 5.0, 80.0, 45.0, 120.0);
    fib->flags["label_visible"] = false;
    paint(renderer, {fib});
    EXPECT_EQ(at(100, 300), QColor("#C9A227"));  // the 0.5 level at price 100
    EXPECT_EQ(at(100, 400), QColor("#C9A227"));  // the 0 level at price 80
    EXPECT_TRUE(dark(100, 320));
    EXPECT_TRUE(dark(8 * 50 + 4, 300));  // right of the anchors

    fib->flags["label_visible"] = true;
    paint(renderer, {fib});
    EXPECT_FALSE(dark(350, 296));  // the label box, right-aligned at the right end

    EXPECT_EQ(DrawingRenderer::fibonacci_label_text({"0.618", 0.618, 1.1, "61.8%", true}), "61.8%  1.10000");
}

// Scrolled so the drawing lies above the plot (prices 40 .. 160 show), no
// label is held at the plot's edge; a drawing across the top edge labels
// only the levels the plot shows, each at its own level.
TEST_F(DrawingRendererTest, FibonacciLabelsOnlyForLevelsInsideThePlot) {
    const auto layout = [this](const ChartDrawingItem& item) {
        return with_context([&](const FrameContext& context) {
            const QFontMetricsF metrics(DrawingRenderer::drawing_label_font(), &image);
            return DrawingRenderer::fibonacci_label_layout(context, item, 8 * 5 + 4, 8 * 45 + 4, metrics);
        });
    };
    EXPECT_TRUE(layout(*testing::fib_retracement("above", 5.0, 170.0, 45.0, 210.0)).empty());
    EXPECT_TRUE(layout(*testing::fib_retracement("below", 5.0, 0.0, 45.0, 30.0)).empty());

    // Levels 100, 123.6, 138.2, 150, 161.8, 178.6, 200: four lie inside.
    const auto across = layout(*testing::fib_retracement("across", 5.0, 100.0, 45.0, 200.0));
    ASSERT_EQ(across.size(), 4u);
    for (const auto& box : across) {
        const double price = box.text.split("  ").last().toDouble();
        EXPECT_NEAR(box.rect.center().y(), 300.0 - 5.0 * (price - 100.0), 0.5) << box.text.toStdString();
    }
}

// A retracement 4 price units (20 px) high: its seven labels cannot all sit
// at the right end without printing over one another. Each label that meets
// an earlier one goes to the left end, or is left out; none overlaps another.
// A tall retracement keeps all seven at the right end.
TEST_F(DrawingRendererTest, AShortFibonaccisLabelsNeverPrintOverOneAnother) {
    const auto layout = [this](const ChartDrawingItem& item) {
        return with_context([&](const FrameContext& context) {
            const QFontMetricsF metrics(DrawingRenderer::drawing_label_font(), &image);
            return DrawingRenderer::fibonacci_label_layout(context, item, 8 * 5 + 4, 8 * 45 + 4, metrics);
        });
    };
    const double right_end = 8 * 45 + 4 - 4.0;
    const double left_end = 8 * 5 + 4 + 4.0;

    const auto tall = layout(*testing::fib_retracement("tall", 5.0, 80.0, 45.0, 120.0));
    ASSERT_EQ(tall.size(), 7u);
    for (const auto& box : tall) EXPECT_DOUBLE_EQ(box.rect.right(), right_end) << box.text.toStdString();

    const auto boxes = layout(*testing::fib_retracement("short", 5.0, 80.0, 45.0, 84.0));
    ASSERT_FALSE(boxes.empty());
    EXPECT_LT(boxes.size(), 7u) << "some are left out";
    EXPECT_EQ(boxes.front().text, "0%  80.00000");
    EXPECT_DOUBLE_EQ(boxes.front().rect.right(), right_end);
    bool at_left = false;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        at_left |= boxes[i].rect.left() == left_end;
        EXPECT_TRUE(boxes[i].rect.right() == right_end || boxes[i].rect.left() == left_end)
            << boxes[i].text.toStdString() << " at an end of the drawing";
        for (std::size_t j = 0; j < i; ++j) {
            EXPECT_FALSE(boxes[i].rect.intersects(boxes[j].rect))
                << boxes[i].text.toStdString() << " over " << boxes[j].text.toStdString();
        }
    }
    EXPECT_TRUE(at_left);
}

}  // namespace
}  // namespace tav::ovt_engine

namespace tav::ovt_engine {
namespace {

// A long position over bars 10 .. 40 (x 84 .. 324): entry 100 (y 300), stop 90 (y 350), target 120 (y 200).
class RiskRewardPainterTest : public DrawingRendererTest {
protected:
    [[nodiscard]] std::vector<DrawingRenderer::RiskRewardTextBox> layout(const ChartDrawingItem& item) {
        return with_context([&](const FrameContext& context) {
            const auto rr = *item.risk_reward();
            const QFontMetricsF metrics(DrawingRenderer::drawing_label_font(), &image);
            return DrawingRenderer::risk_reward_label_layout(context, item, std::min(rr.left_x, rr.right_x),
                                                             std::max(rr.left_x, rr.right_x), metrics);
        });
    }
    static std::vector<QString> texts_of(const std::vector<DrawingRenderer::RiskRewardTextBox>& boxes) {
        std::vector<QString> texts;
        for (const auto& box : boxes) texts.push_back(box.text);
        return texts;
    }
};

TEST_F(RiskRewardPainterTest, LabelsFollowSelectionAndCompactMode) {
    auto tool = testing::risk_reward("rr", 100.0, 90.0, 120.0, 10.0, 40.0);
    const double right_column = 8 * 40 + 4 - 6.0;
    const double centre = 8 * 25 + 4;

    auto boxes = layout(*tool);
    EXPECT_EQ(texts_of(boxes), (std::vector<QString>{"Target 120.00000", "Entry 100.00000", "Stop 90.00000"}));
    for (const auto& box : boxes) EXPECT_DOUBLE_EQ(box.rect.right(), right_column);
    EXPECT_NEAR(boxes[0].rect.center().y(), 200.0, 0.01);
    EXPECT_NEAR(boxes[2].rect.center().y(), 350.0, 0.01);

    tool->is_selected = true;
    boxes = layout(*tool);
    ASSERT_EQ(boxes.size(), 5u);
    EXPECT_EQ(texts_of(boxes), (std::vector<QString>{"Target 110.00000 | 10.0 pips", "Entry 100.00000  R:R 2.00",
                                                     "Stop 95.00000 | -5.0 pips", "Reward 10.00 (1.00%)",
                                                     "Risk 5.00 (0.50%)"}));
    EXPECT_NEAR(boxes[3].rect.center().x(), centre, 0.01);
    EXPECT_NEAR(boxes[3].rect.center().y(), 250.0, 0.01);  // halfway to the target
    EXPECT_NEAR(boxes[4].rect.center().y(), 325.0, 0.01);  // halfway to the stop

    tool->rr_labels->compact_stats = true;
    EXPECT_EQ(texts_of(layout(*tool)),
              (std::vector<QString>{"Target 120.00000", "Entry 100.00000  R:R 2.00", "Stop 90.00000",
                                    "Reward 10.00 (1.00%)", "Risk 5.00 (0.50%)"}));

    tool->rr_labels->stats_visibility = "never";
    tool->rr_labels->show_stop = false;
    EXPECT_EQ(texts_of(layout(*tool)), (std::vector<QString>{"Target 120.00000", "Entry 100.00000"}));

    tool->rr_labels.reset();
    EXPECT_THROW((void)layout(*tool), std::invalid_argument);
}

TEST_F(RiskRewardPainterTest, CrowdedBoxesAreSeparatedInsideThePlotWhilePriceTagsOverlap) {
    // Levels 0.2 apart (1 px): the boxes would all sit on one another; the tool ends past the plot's right edge.
    auto tool = testing::risk_reward("rr", 100.0, 99.8, 100.2, 60.0, 130.0);
    tool->is_selected = true;
    tool->rr_labels->show_price_axis_labels = true;
    const auto boxes = layout(*tool);
    ASSERT_EQ(boxes.size(), 8u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_LE(boxes[i].rect.right(), viewport.plot_right());
        EXPECT_GE(boxes[i].rect.top(), viewport.plot_top());
        EXPECT_LE(boxes[i].rect.bottom(), viewport.plot_bottom());
        for (std::size_t j = 0; j < i; ++j) {
            EXPECT_FALSE(boxes[i].rect.intersects(boxes[j].rect)) << i << " overlaps " << j;
        }
    }
    EXPECT_EQ(boxes[5].text, "T 100.20000");
    EXPECT_EQ(boxes[7].text, "S 99.80000");
    EXPECT_DOUBLE_EQ(boxes[5].rect.right(), viewport.plot_right() - 3.0);
    EXPECT_TRUE(boxes[5].rect.intersects(boxes[6].rect));
}

// Selected, the tool shows handles at the middle of its three lines and at
// both ends of the entry: no text box covers one. The boxes stay level with
// their lines, sliding right past a handle instead.
TEST_F(RiskRewardPainterTest, SelectedLabelsLeaveTheHandlesFreeAndStayOnTheirLines) {
    auto tool = testing::risk_reward("rr", 100.0, 90.0, 120.0, 10.0, 40.0);
    tool->is_selected = true;
    const auto boxes = layout(*tool);
    ASSERT_EQ(boxes.size(), 5u);
    const double centre = 8 * 25 + 4;
    const std::vector<QPointF> handles{{centre, 300.0}, {centre, 350.0}, {centre, 200.0}, {84.0, 300.0}, {324.0, 300.0}};
    for (const auto& box : boxes) {
        for (const QPointF& handle : handles) {
            EXPECT_FALSE(box.rect.intersects(QRectF(handle - QPointF(5.0, 5.0), QSizeF(10.0, 10.0))))
                << box.text.toStdString() << " covers the handle at " << handle.x() << "," << handle.y();
        }
    }
    EXPECT_NEAR(boxes[0].rect.center().y(), 200.0, 0.01) << "the target's box on the target line";
    EXPECT_NEAR(boxes[1].rect.center().y(), 300.0, 0.01) << "the entry's box on the entry line";
    EXPECT_NEAR(boxes[2].rect.center().y(), 350.0, 0.01) << "the stop's box on the stop line";

    // Locked, it shows no handles: the boxes keep the right column.
    tool->is_locked = true;
    for (const auto& box : layout(*tool)) {
        if (box.text.startsWith("Target") || box.text.startsWith("Stop")) {
            EXPECT_DOUBLE_EQ(box.rect.right(), 8 * 40 + 4 - 6.0) << box.text.toStdString();
        }
    }
}

TEST_F(RiskRewardPainterTest, ZonesLinesHaloAndHandles) {
    DrawingRenderer renderer;
    auto tool = testing::risk_reward("rr", 100.0, 90.0, 120.0, 10.0, 40.0);
    tool->rr_labels->show_target = tool->rr_labels->show_entry = tool->rr_labels->show_stop = false;
    paint(renderer, {tool});
    const QColor reward_fill = at(150, 250);
    const QColor risk_fill = at(150, 325);
    EXPECT_GT(reward_fill.green(), reward_fill.red());  // 0.18 of #26A69A over black
    EXPECT_GT(risk_fill.red(), risk_fill.green());      // 0.18 of #EF5350
    EXPECT_EQ(at(150, 300), QColor("#DDE3EE"));         // entry line
    EXPECT_TRUE(dark(150, 190));
    EXPECT_TRUE(dark(60, 300));  // left of the tool
    EXPECT_EQ(at(8 * 25 + 4 + 2, 300 - 3), reward_fill);

    tool->is_hovered = true;
    paint(renderer, {tool});
    EXPECT_FALSE(dark(150, 198));  // the halo just outside the top border
    EXPECT_EQ(at(8 * 25 + 4 + 2, 300 - 3), reward_fill);  // no handles when only hovered

    tool->is_hovered = false;
    tool->is_selected = true;
    paint(renderer, {tool});
    EXPECT_EQ(at(8 * 25 + 4 + 2, 300 - 3), QColor(QString::fromStdString(appearance->selection_color)));
    EXPECT_EQ(at(8 * 10 + 4 + 2, 300 - 3), QColor(QString::fromStdString(appearance->selection_color)));

    auto flat = testing::risk_reward("flat", 100.0, 90.0, 120.0, 20.0, 20.0);
    paint(renderer, {flat});
    EXPECT_TRUE(dark(8 * 20 + 4, 300));
}

}  // namespace
}  // namespace tav::ovt_engine
