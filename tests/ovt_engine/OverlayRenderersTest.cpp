// The indicator, trade-overlay and draft-level layers painted into an
// offscreen image: their geometry rules, labels and draw-call counts, and the
// records they must skip.
#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetricsF>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <memory>
#include <string>
#include <vector>

#include <QImage>
#include <QPainter>

#include "ovt_engine/renderers/DraftLevelRenderer.hpp"
#include "ovt_engine/renderers/IndicatorRenderer.hpp"
#include "ovt_engine/renderers/TradeOverlayRenderer.hpp"

namespace tav::ovt_engine {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

IndicatorData indicator(std::string id, std::string type, std::string pane_type, IndicatorValues values) {
    IndicatorData data;
    data.indicator_id = std::move(id);
    data.indicator_type = std::move(type);
    data.name = data.indicator_type;
    data.pane_type = std::move(pane_type);
    data.color = "#FF0000";
    data.values = std::move(values);
    return data;
}

IndicatorValues constant(std::size_t count, double value) {
    return IndicatorValues::from_doubles(std::vector<double>(count, value));
}

// A plot 800 x 600 at (0, 0) with a 72 px price axis and a 32 px time axis; candle k
// at x = 8k + 4... of the first 100 candles, price p at y = 300 - 5 (p - 100).
class OverlayRendererTest : public ::testing::Test {
protected:
    OverlayRendererTest() {
        viewport.width = 872;
        viewport.height = 632;
        camera.visible_start = -0.5;
        camera.visible_end = 99.5;
        camera.candle_spacing = 8.0;
        camera.price_center = 100.0;
        camera.price_scale = 5.0;
        range = RenderRange{0, 99, 0, 100, 99, 0, 0};
        profiler.enabled = true;
        model.set_price_precision(5);
    }

    //! Paints `renderer` onto a cleared image and answers the draw calls it reported.
    std::int64_t paint(Renderer& renderer) {
        image.fill(Qt::black);
        QPainter painter(&image);
        FrameContext context;
        context.painter = &painter;
        context.camera = &camera;
        context.viewport = &viewport;
        context.mapper = &mapper;
        context.model = &model;
        context.profiler = &profiler;
        context.render_range = &range;
        context.current_playback_index = cursor;
        context.appearance = appearance;
        context.indicator_data = indicators;
        context.indicator_pane_rects = pane_rects;
        context.covered_rects = covered;
        context.session_overlay = &session;
        context.trade_overlays = trades;
        context.pending_order_overlays = pending;
        context.draft_entry = draft_entry;
        context.draft_stop_loss = draft_stop_loss;
        context.draft_take_profit = draft_take_profit;
        profiler.begin_frame();
        renderer.render(context);
        profiler.end_frame();
        return profiler.draw_calls();
    }
    [[nodiscard]] QColor pixel(double x, double y) const {
        return image.pixelColor(static_cast<int>(x), static_cast<int>(y));
    }
    [[nodiscard]] bool painted(double x, double y) const { return pixel(x, y) != QColor(Qt::black); }
    //! Whether any pixel of row y between x and x + 11 has the colour (dashed lines have gaps).
    [[nodiscard]] bool row_has(double x, double y, const QColor& color) const {
        for (int i = 0; i < 12; ++i) {
            if (pixel(x + i, y) == color) {
                return true;
            }
        }
        return false;
    }
    [[nodiscard]] bool row_painted(double x, double y) const {
        for (int i = 0; i < 12; ++i) {
            if (painted(x + i, y)) {
                return true;
            }
        }
        return false;
    }

    Camera camera;
    Viewport viewport;
    CoordinateMapper mapper{camera, viewport};
    ChartModel model;
    PerformanceProfiler profiler;
    RenderRange range;
    std::int64_t cursor = 99;
    AppearancePtr appearance = std::make_shared<const ChartAppearance>();
    std::vector<IndicatorData> indicators;
    std::vector<IndicatorPaneRect> pane_rects;
    std::vector<QRect> covered;
    SessionOverlayValue session;
    std::vector<TradeOverlay> trades;
    std::vector<PendingOrderOverlayRecord> pending;
    std::optional<double> draft_entry;
    std::optional<double> draft_stop_loss;
    std::optional<double> draft_take_profit;
    QImage image{872, 632, QImage::Format_ARGB32_Premultiplied};
};

// --- indicator geometry rules -----------------------------------------------------------------

TEST(IndicatorRendererRulesTest, ProjectedRangeStopsAtTheCursorBeforeTheShift) {
    // 200 values, view 0..100, cursor at 60: one index before the view, never past the cursor.
    EXPECT_EQ(IndicatorRenderer::projected_range(200, 0, 0.0, 100.0, 60), (IndexRange{0, 61}));
    // An Ichimoku span shifted by +26 reaches 26 candles right of the cursor...
    const IndexRange forward = IndicatorRenderer::projected_range(200, 26, 0.0, 100.0, 60);
    EXPECT_EQ(forward.end - 1 + 26, 86);
    // ...and one shifted by -26 ends 26 candles left of it.
    const IndexRange backward = IndicatorRenderer::projected_range(200, -26, 0.0, 100.0, 60);
    EXPECT_EQ(backward.end - 1 - 26, 34);
    EXPECT_EQ(IndicatorRenderer::projected_range(200, 0, 50.0, 80.0, 199), (IndexRange{49, 82}));
    EXPECT_TRUE(IndicatorRenderer::projected_range(10, 0, 50.0, 80.0, 199).empty());
    EXPECT_EQ(IndicatorRenderer::visible_value_range(-5, 40, 30), (IndexRange{0, 30}));
}

TEST(IndicatorRendererRulesTest, SubPaneValueRange) {
    struct Case {
        std::string type;
        std::vector<double> values;
        std::optional<std::pair<double, double>> fixed;
        double low;
        double high;
    };
    const std::vector<Case> cases{
        {"RSI", {40.0, 60.0}, std::nullopt, 0.0, 100.0},
        {"MACD", {40.0, 60.0}, std::nullopt, 37.6, 62.4},
        {"MACD", {5.0, 5.0}, std::nullopt, 4.75, 5.25},
        {"MACD", {0.0, 0.0}, std::nullopt, -0.0001, 0.0001},
        {"RSI", {40.0, 60.0}, std::pair{-1.0, 1.0}, -1.0, 1.0},
    };
    for (const Case& c : cases) {
        IndicatorData data = indicator("x", c.type, "pane", {});
        data.fixed_range = c.fixed;
        const auto [low, high] = IndicatorRenderer::pane_value_range(data, c.values);
        EXPECT_NEAR(low, c.low, 1e-12) << c.type;
        EXPECT_NEAR(high, c.high, 1e-12) << c.type;
    }
}

TEST(IndicatorRendererRulesTest, LabelsHistogramWidthsAndFallbackStacking) {
    EXPECT_EQ(IndicatorRenderer::pane_label(indicator("r", "RSI", "pane", {55.123, std::nullopt, NaN})), "RSI 55.12");
    EXPECT_EQ(IndicatorRenderer::pane_label(indicator("m", "MACD", "pane", {0.0001234})), "MACD 0.00012");
    EXPECT_EQ(IndicatorRenderer::pane_label(indicator("m", "MACD", "pane", {std::nullopt})), "MACD");
    EXPECT_DOUBLE_EQ(IndicatorRenderer::histogram_bar_width(5.0), 3.5);
    EXPECT_DOUBLE_EQ(IndicatorRenderer::histogram_bar_width(0.2), 1.0);
    EXPECT_DOUBLE_EQ(IndicatorRenderer::histogram_bar_width(80.0), 8.0);
    EXPECT_EQ(IndicatorRenderer::line_style("dotted"), Qt::DotLine);
    EXPECT_EQ(IndicatorRenderer::line_style("wavy"), Qt::SolidLine);

    Viewport viewport;
    viewport.width = 872;
    viewport.height = 632;  // workspace bottom 600
    const auto rects = IndicatorRenderer::fallback_pane_rects({"a", "b"}, viewport);
    ASSERT_EQ(rects.size(), 2U);
    EXPECT_EQ(rects[0], (IndicatorPaneRect{"a", 0.0, 428.0, 800.0, 84.0}));
    EXPECT_EQ(rects[1], (IndicatorPaneRect{"b", 0.0, 516.0, 800.0, 84.0}));
}

// --- indicator layer --------------------------------------------------------------------------

TEST_F(OverlayRendererTest, SessionsDrawOneBoxPerSpanAndLabelOnlyWideSpans) {
    IndicatorRenderer renderer;
    EXPECT_EQ(paint(renderer), 0);  // no session

    SessionOverlayData london{"London", "#0000FF", 60, {{10, 19}}, true, true, true};
    session = london;
    EXPECT_EQ(paint(renderer), 1);
    session = std::vector<SessionOverlayData>{london, london, london};
    EXPECT_EQ(paint(renderer), 3);
    session = SessionOverlayData{"Empty", "#0000FF", 60, {}, true, true, true};
    EXPECT_EQ(paint(renderer), 0);

    // A span that starts left of the view begins half a candle before the visible start.
    camera.visible_start = 20.0;
    camera.visible_end = 120.0;
    session = SessionOverlayData{"Tokyo", "#0000FF", 255, {{0, 40}}, true, false, false};
    paint(renderer);
    EXPECT_TRUE(painted(2.0, 300.0));
    EXPECT_TRUE(painted(160.0, 300.0));
    EXPECT_FALSE(painted(166.0, 300.0));  // the right edge is at x(40.5) = 164
}

TEST_F(OverlayRendererTest, NarrowSessionSpanShowsNoLabel) {
    IndicatorRenderer renderer;
    // 5 candles of 8 px = 40 px: box, borders, no label; the label row stays dark inside.
    session = SessionOverlayData{"NY", "#000000", 0, {{10, 14}}, false, false, true};
    paint(renderer);
    for (int x = 80; x < 116; ++x) {
        for (int y = 12; y < 28; ++y) {
            ASSERT_FALSE(painted(x, y)) << x << "," << y;
        }
    }
    session = SessionOverlayData{"NY", "#000000", 0, {{10, 20}}, false, false, true};  // 88 px
    paint(renderer);
    bool any = false;
    for (int x = 80; x < 160 && !any; ++x) {
        for (int y = 12; y < 28 && !any; ++y) {
            any = painted(x, y);
        }
    }
    EXPECT_TRUE(any);
}

TEST_F(OverlayRendererTest, PricePaneDrawsLinesAndBandsButNoHistograms) {
    IndicatorRenderer renderer;
    IndicatorData ema = indicator("ema", "EMA", "overlay", constant(100, 100.0));
    indicators = {ema};
    EXPECT_EQ(paint(renderer), 1);
    EXPECT_TRUE(painted(400.0, 300.0));

    IndicatorData volume = indicator("vol", "VOLUME", "overlay", {});
    volume.status_message = "no volume in this dataset";
    IndicatorSeriesData bars;
    bars.output_key = "histogram";
    bars.primitive = "histogram";
    bars.values = constant(100, 100.0);
    bars.color = "#00FF00";
    volume.series = {bars};
    indicators = {volume};
    EXPECT_EQ(paint(renderer), 1);  // only the status text
    EXPECT_FALSE(painted(400.0, 300.0));
}

TEST_F(OverlayRendererTest, BandsFillBullishOnTiesAndIchimokuUsesTheCloudColours) {
    IndicatorRenderer renderer;
    IndicatorData bands = indicator("bb", "BOLLINGER_BANDS", "overlay", {});
    IndicatorBandData band;
    band.upper = constant(100, 110.0);
    band.lower = constant(100, 110.0);  // equal sums: a tie is bullish
    band.bullish_color = "#00FF00";
    band.bearish_color = "#FF0000";
    band.upper = IndicatorValues::from_doubles(std::vector<double>(100, 110.0));
    band.lower = IndicatorValues::from_doubles(std::vector<double>(100, 90.0));
    bands.bands = {band};
    bands.series = {};
    bands.values = {};
    indicators = {bands};
    paint(renderer);
    const QColor fill = pixel(400.0, 300.0);
    EXPECT_GT(fill.green(), 0);
    EXPECT_EQ(fill.red(), 0);

    std::vector<IndicatorValue> holed(100, 110.0);
    holed[50] = std::nullopt;  // both segments touching candle 50 are skipped
    band.upper = IndicatorValues::from_values(holed);
    bands.bands = {band};
    indicators = {bands};
    paint(renderer);
    EXPECT_FALSE(painted(404.0, 300.0));
    EXPECT_TRUE(painted(390.0, 300.0));
    EXPECT_TRUE(painted(418.0, 300.0));

    band.upper = constant(100, 90.0);
    band.lower = constant(100, 110.0);
    bands.bands = {band};
    bands.indicator_type = "ichimoku cloud";
    indicators = {bands};
    paint(renderer);
    const QColor cloud = pixel(400.0, 300.0);  // bearish Ichimoku segment: #EF4444 at 0.18
    EXPECT_GT(cloud.red(), cloud.green());

    IndicatorData tie = indicator("t", "KELTNER", "overlay", {});
    IndicatorBandData flat;
    flat.upper = IndicatorValues::from_doubles(std::vector<double>{105.0, 95.0, 105.0});
    flat.lower = IndicatorValues::from_doubles(std::vector<double>{95.0, 105.0, 95.0});
    flat.bullish_color = "#00FF00";
    flat.bearish_color = "#FF0000";
    tie.bands = {flat};
    indicators = {tie};
    paint(renderer);
    EXPECT_GT(pixel(5.0, 300.0).green(), 0);  // first segment, upper + upper = lower + lower
}

TEST_F(OverlayRendererTest, SubPanesPairWithRectanglesByIndicatorId) {
    IndicatorRenderer renderer;
    IndicatorData rsi = indicator("rsi", "RSI", "pane", constant(100, 50.0));
    rsi.color = "#00FF00";
    IndicatorData macd = indicator("macd", "MACD", "pane", constant(100, 1.0));
    macd.color = "#0000FF";
    indicators = {rsi, macd};
    // The rectangles arrive in the other order; each indicator still finds its own.
    pane_rects = {{"macd", 0.0, 500.0, 800.0, 100.0}, {"rsi", 0.0, 300.0, 800.0, 100.0}};
    EXPECT_EQ(paint(renderer), 2 * (4 + 4));
    EXPECT_EQ(pixel(400.0, 350.0).green(), 255);  // RSI 50 mid-pane of 0..100
    EXPECT_EQ(pixel(400.0, 350.0).blue(), 0);
    EXPECT_EQ(pixel(400.0, 550.0).blue(), 255);  // flat MACD in the middle of its range
    EXPECT_EQ(pixel(400.0, 550.0).green(), 0);

    pane_rects = {{"rsi", 0.0, 300.0, 800.0, 100.0}};  // no rectangle for MACD: not drawn
    EXPECT_EQ(paint(renderer), 4 + 4);
    EXPECT_NE(pixel(400.0, 550.0).blue(), 255);
}

// RSI's 70, 50 and 30 are drawn as lines across its pane and written at the
// pane's right edge, so the pane reads as a scale.
TEST_F(OverlayRendererTest, ReferenceLevelsAreDrawnAndNamedAtThePanesRightEdge) {
    EXPECT_EQ(IndicatorRenderer::level_label(70.0), "70");
    EXPECT_EQ(IndicatorRenderer::level_label(-100.0), "-100");
    EXPECT_EQ(IndicatorRenderer::level_label(0.5), "0.50");

    IndicatorRenderer renderer;
    IndicatorData rsi = indicator("rsi", "RSI", "pane", constant(100, 90.0));
    rsi.reference_levels = {70.0, 50.0, 30.0};
    indicators = {rsi};
    pane_rects = {{"rsi", 0.0, 300.0, 800.0, 200.0}};
    EXPECT_EQ(paint(renderer), 4 + 4);
    const QColor background(QString::fromStdString(appearance->panel_background));
    const QColor grid(QString::fromStdString(appearance->panel_grid));
    for (const double level : {70.0, 50.0, 30.0}) {
        const double y = 500.0 - level / 100.0 * 200.0;
        EXPECT_TRUE(row_has(300.0, y, grid)) << level;
        int written = 0;
        for (int x = 800 - 4 - 48; x < 800 - 4; ++x) {
            for (int dy = -6; dy <= 6; ++dy) {
                const QColor seen = pixel(x, y + dy);
                if (dy != 0 && seen != background && seen != grid) ++written;
            }
        }
        EXPECT_GT(written, 0) << "the value " << level << " is written beside its line";
    }
}

// A window floating over the pane (the challenge dashboard at its left, the
// trading panel at its right) would hide its title with the value and its
// level labels: the title is written right of the left window and the levels
// left of the right one, where the trader sees them.
TEST_F(OverlayRendererTest, ThePanesTitleAndLevelsStepOutFromUnderFloatingWindows) {
    IndicatorRenderer renderer;
    IndicatorData rsi = indicator("rsi", "RSI", "pane", constant(100, 60.0));
    rsi.reference_levels = {70.0, 50.0, 30.0};
    indicators = {rsi};
    pane_rects = {{"rsi", 0.0, 300.0, 800.0, 200.0}};
    const QColor background(QString::fromStdString(appearance->panel_background));
    const QColor grid(QString::fromStdString(appearance->panel_grid));
    const QColor border(QString::fromStdString(appearance->panel_border));
    //! Pixels of writing in [x0, x1) x [y0, y1): neither the pane's ground, its grid nor its frame.
    const auto writing = [&](int x0, int x1, int y0, int y1) {
        int count = 0;
        for (int x = x0; x < x1; ++x) {
            for (int y = y0; y < y1; ++y) {
                const QColor seen = pixel(x, y);
                if (seen != background && seen != grid && seen != border && seen != QColor(Qt::black)) ++count;
            }
        }
        return count;
    };
    const QRect dashboard(0, 250, 300, 120);  // over the title's place
    const QRect trading_panel(560, 200, 240, 300);  // over the levels' place
    const auto level_rows = [&](int x0, int x1) {
        int least = std::numeric_limits<int>::max();
        for (const double level : {70.0, 50.0, 30.0}) {
            const int y = static_cast<int>(500.0 - level / 100.0 * 200.0);
            least = std::min(least, writing(x0, x1, y - 6, y) + writing(x0, x1, y + 1, y + 7));
        }
        return least;
    };

    paint(renderer);
    ASSERT_GT(writing(8, 120, 304, 320), 0) << "the title at the pane's left";
    ASSERT_GT(level_rows(800 - 4 - 48, 800 - 4), 0) << "the levels at the pane's right";
    EXPECT_EQ(writing(dashboard.right() + 1, dashboard.right() + 120, 304, 320), 0);

    covered = {dashboard, trading_panel};
    paint(renderer);
    EXPECT_EQ(writing(8, dashboard.right() - 8, 304, 320), 0) << "nothing written under the dashboard";
    EXPECT_GT(writing(dashboard.right() + 1, dashboard.right() + 120, 304, 320), 0) << "the title right of it";
    EXPECT_GT(level_rows(trading_panel.left() - 60, trading_panel.left()), 0) << "every level left of the panel";
}

TEST_F(OverlayRendererTest, EmptySubPaneShowsFrameLabelAndStatusOnly) {
    IndicatorRenderer renderer;
    IndicatorData empty = indicator("v", "VOLUME", "pane", {std::nullopt, NaN});
    indicators = {empty};
    pane_rects = {{"v", 0.0, 400.0, 800.0, 100.0}};
    EXPECT_EQ(paint(renderer), 4 + 2);
    indicators[0].status_message = "no volume";
    EXPECT_EQ(paint(renderer), 4 + 3);
}

TEST_F(OverlayRendererTest, HistogramBarsUseTheNegativeColourBelowZero) {
    IndicatorRenderer renderer;
    IndicatorData macd = indicator("macd", "MACD", "pane", {});
    IndicatorSeriesData bars;
    bars.output_key = "histogram";
    bars.primitive = "histogram";
    bars.values = IndicatorValues::from_doubles(std::vector<double>{-1.0, 1.0});
    bars.color = "#00FF00";
    bars.negative_color = "#0000FF";
    macd.series = {bars};
    macd.values = IndicatorValues::from_doubles(std::vector<double>{-1.0, 1.0});
    indicators = {macd};
    pane_rects = {{"macd", 0.0, 400.0, 800.0, 100.0}};
    paint(renderer);
    // Range -1.24..1.24: the baseline at y 450; bar 0 below it, bar 1 above it.
    EXPECT_EQ(pixel(4.0, 470.0), QColor("#0000FF"));
    EXPECT_EQ(pixel(12.0, 430.0), QColor("#00FF00"));
}

// --- trade overlays ---------------------------------------------------------------------------

TEST_F(OverlayRendererTest, TradeAndPendingLabels) {
    FrameContext context;
    context.model = &model;
    TradeOverlay trade;
    trade.visible_trade_id = "12";
    trade.direction = "BUY";
    trade.lot_size = 0.1;
    trade.entry_price = 1.5;
    EXPECT_EQ(TradeOverlayRenderer::trade_label(trade, context), "#12 BUY 0.10 at 1.50000");
    trade.visible_trade_id.clear();
    trade.direction = "SELL";
    EXPECT_EQ(TradeOverlayRenderer::trade_label(trade, context), "SELL 0.10 at 1.50000");

    model.set_price_precision(2);
    PendingOrderOverlayRecord order;
    order.label = "Sell Limit";
    order.entry_price = 1.25;
    EXPECT_EQ(TradeOverlayRenderer::pending_label(order, context), "Sell Limit");
    order.editing = true;  // a draft: editing without a level edits the entry
    EXPECT_EQ(TradeOverlayRenderer::pending_label(order, context), "Sell Limit 1.25");
    order.editing_level = "sl";
    EXPECT_EQ(TradeOverlayRenderer::pending_label(order, context), "Sell Limit");
    EXPECT_TRUE(TradeOverlayRenderer::pending_level_edited(order, "sl"));
    order.entry_price = NaN;
    order.editing_level = "";
    EXPECT_EQ(TradeOverlayRenderer::pending_label(order, context), "Sell Limit");
}

TEST_F(OverlayRendererTest, TradePreviewReplacesTheEditedLevel) {
    TradeOverlayRenderer renderer;
    TradeOverlay trade;
    trade.direction = "BUY";
    trade.entry_price = 100.0;
    trade.stop_loss = 90.0;
    trade.take_profit = 110.0;
    trades = {trade};
    EXPECT_EQ(paint(renderer), 3 * 2);

    trades[0].preview_level = "sl";
    trades[0].preview_price = 95.0;
    EXPECT_EQ(paint(renderer), 3 * 2);       // entry, TP and the preview; the old SL is hidden
    EXPECT_FALSE(row_painted(400.0, 350.0));                // the old SL line at y 350
    EXPECT_TRUE(row_has(400.0, 250.0, QColor("#EF5350")));  // TP stays
    EXPECT_TRUE(row_has(400.0, 325.0, QColor("#F8D66D")));  // the dotted yellow preview
}

// A pending order's target is drawn in the draft take-profit colour, apart
// from its red stop; a position keeps both red.
TEST_F(OverlayRendererTest, APendingOrdersTargetIsNotRedLikeItsStop) {
    TradeOverlayRenderer renderer;
    PendingOrderOverlayRecord order;
    order.label = "Buy Stop";
    order.entry_price = 100.0;
    order.stop_loss = 90.0;     // y 350
    order.take_profit = 110.0;  // y 250
    pending = {order};
    EXPECT_EQ(paint(renderer), 3 * 2);
    EXPECT_TRUE(row_has(400.0, 250.0, QColor(QString::fromStdString(appearance->draft_take_profit_color))));
    EXPECT_FALSE(row_has(400.0, 250.0, QColor("#EF5350")));
    EXPECT_TRUE(row_has(400.0, 350.0, QColor(QString::fromStdString(appearance->draft_stop_loss_color))));
}

// Label placement gives the place the plain rule gives: pass after pass,
// move right of the first label placed that the label covers. Frames of
// a hundred and more labels held at one edge, rows a few pixels apart, and odd
// rectangles (no width, negative sizes, not finite) among them.
TEST_F(OverlayRendererTest, LabelsTakeThePlaceThePlainRuleGives) {
    const auto plain_rule = [](QRectF rect, const std::vector<QRectF>& placed) {
        for (std::size_t pass = 0; pass <= placed.size(); ++pass) {
            const auto covered = std::find_if(placed.begin(), placed.end(),
                                              [&rect](const QRectF& other) { return other.intersects(rect); });
            if (covered == placed.end()) break;
            rect.moveLeft(covered->right() + TradeOverlayRenderer::LABEL_GAP);
        }
        return rect;
    };
    const auto same = [](const QRectF& a, const QRectF& b) {
        const auto equal = [](double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); };
        return equal(a.x(), b.x()) && equal(a.y(), b.y()) && equal(a.width(), b.width()) &&
               equal(a.height(), b.height());
    };
    std::mt19937_64 random(5);
    const auto uniform = [&random](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<std::uint32_t> scratch;
    for (int frame = 0; frame < 60; ++frame) {
        const int labels = frame % 6 == 0 ? 150 : 1 + static_cast<int>(random() % 60);
        const bool odd = frame % 5 == 4;
        std::vector<QRectF> placed;
        for (int i = 0; i < labels; ++i) {
            // Most are held at an edge row or sit on a few rows close together.
            const double y = random() % 3 == 0 ? 1.0 : std::round(uniform(0.0, 6.0)) * 5.0;
            QRectF wanted(8.0, y, std::round(uniform(20.0, 90.0)), 14.0);
            if (odd && random() % 8 == 0) {
                const std::array<QRectF, 5> strange = {QRectF(8.0, y, 0.0, 14.0), QRectF(60.0, y, -30.0, 14.0),
                                                       QRectF(8.0, y + 14.0, 40.0, -14.0), QRectF(8.0, y, 40.0, 0.0),
                                                       QRectF(nan, y, 40.0, 14.0)};
                wanted = strange[random() % strange.size()];
            }
            const QRectF expected = plain_rule(wanted, placed);
            const QRectF got = TradeOverlayRenderer::beside_placed_labels(wanted, placed, scratch);
            ASSERT_TRUE(same(got, expected)) << "frame " << frame << " label " << i << ": got " << got.x() << ","
                                             << got.y() << " expected " << expected.x() << "," << expected.y();
            placed.push_back(odd && random() % 10 == 0 ? QRectF(uniform(0.0, 300.0), y, uniform(-40.0, 60.0), 14.0)
                                                       : got);
        }
    }
}

// Labels of levels closer than a label's height sit side by side instead of
// one over the other.
TEST_F(OverlayRendererTest, LabelsOfCloseLevelsDoNotOverprint) {
    const QRectF first(8.0, 100.0, 30.0, 14.0);
    const QRectF second(44.0, 100.0, 50.0, 14.0);  // beside the first already
    struct Case {
        QRectF wanted;
        std::vector<QRectF> placed;
        QRectF expected;
    };
    const std::vector<Case> cases{
        {QRectF(8.0, 120.0, 20.0, 14.0), {first}, QRectF(8.0, 120.0, 20.0, 14.0)},  // clear of it
        {QRectF(8.0, 105.0, 20.0, 14.0), {first}, QRectF(44.0, 105.0, 20.0, 14.0)},
        {QRectF(8.0, 95.0, 20.0, 14.0), {first, second}, QRectF(100.0, 95.0, 20.0, 14.0)},
        {QRectF(8.0, 95.0, 20.0, 14.0), {second, first}, QRectF(100.0, 95.0, 20.0, 14.0)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TradeOverlayRenderer::beside_placed_labels(c.wanted, c.placed), c.expected) << c.wanted.y();
    }

    // Through the renderer: a stop and a target two pixels apart, and both
    // labels held at the plot's top edge, leave every label its own place.
    TradeOverlayRenderer renderer;
    TradeOverlay trade;
    trade.direction = "BUY";
    trade.entry_price = 100.0;
    trade.stop_loss = 100.0 + 301.0 / 5.0;    // 1 px above the plot top
    trade.take_profit = 100.0 + 310.0 / 5.0;  // 10 px above it
    trades = {trade};
    EXPECT_EQ(paint(renderer), 3 * 2);
    // The lines lie above the plot and are clipped away: what is painted in the band is text.
    const int band = static_cast<int>(viewport.plot_top()) + 1;
    int last_text_column = 0;
    for (int x = 8; x < 120; ++x) {
        for (int y = band; y < band + 14; ++y) {
            if (painted(x, y)) last_text_column = x;
        }
    }
    const QFontMetricsF metrics(QFont("Arial", 8));
    EXPECT_GT(last_text_column, 8 + metrics.horizontalAdvance("SL") + 4 + TradeOverlayRenderer::LABEL_GAP)
        << "TP is written after SL, not over it";
}

TEST_F(OverlayRendererTest, LevelsFarOutsideThePlotAndNonFiniteLevelsAreSkipped) {
    TradeOverlayRenderer renderer;
    PendingOrderOverlayRecord order;
    order.entry_price = 100.0 + (300.0 + 10.0) / 5.0;  // 10 px above the plot top
    pending = {order};
    EXPECT_EQ(paint(renderer), 2);  // the line is clipped away, its label shows at the top
    order.entry_price = 100.0 + (300.0 + 20.0) / 5.0;  // 20 px above: nothing
    pending = {order};
    EXPECT_EQ(paint(renderer), 0);

    TradeOverlay trade;
    trade.direction = "SELL";
    trade.entry_price = 100.0;
    trade.stop_loss = NaN;
    trade.take_profit = std::numeric_limits<double>::infinity();
    trade.preview_level = "tp";
    trade.preview_price = NaN;
    trades = {trade};
    pending.clear();
    EXPECT_EQ(paint(renderer), 2);  // only the entry

    const QRectF top = TradeOverlayRenderer::label_rect(-10.0, 50.0, viewport);
    EXPECT_EQ(top, QRectF(8.0, 1.0, 54.0, 14.0));
    const QRectF bottom = TradeOverlayRenderer::label_rect(700.0, 5000.0, viewport);
    EXPECT_EQ(bottom, QRectF(8.0, 585.0, 784.0, 14.0));
}

// --- draft levels -----------------------------------------------------------------------------

TEST_F(OverlayRendererTest, DraftBoxesAndTagsFollowThePlotEdges) {
    Viewport narrow;
    narrow.width = 272;  // plot 200 wide
    narrow.height = 632;
    EXPECT_EQ(DraftLevelRenderer::label_box(300.0, 10.0, narrow), QRectF(68.0, 283.0, 96.0, 34.0));
    narrow.width = 192;  // plot 120 wide
    EXPECT_EQ(DraftLevelRenderer::label_box(300.0, 10.0, narrow), QRectF(12.0, 283.0, 96.0, 34.0));
    // A level exactly at the plot bottom keeps its box and tag inside the plot.
    EXPECT_EQ(DraftLevelRenderer::label_box(600.0, 10.0, viewport).top(), 564.0);
    EXPECT_EQ(DraftLevelRenderer::price_tag(600.0, viewport), QRectF(806.0, 585.0, 62.0, 16.0));
    EXPECT_EQ(DraftLevelRenderer::line_style("dashed"), Qt::DashLine);
    EXPECT_EQ(DraftLevelRenderer::line_style("solid"), Qt::SolidLine);
    EXPECT_EQ(DraftLevelRenderer::line_style("zigzag"), Qt::DashLine);
}

TEST_F(OverlayRendererTest, DraftAreasNeedAllThreeLevels) {
    DraftLevelRenderer renderer;
    draft_entry = 100.0;
    draft_stop_loss = 90.0;
    EXPECT_EQ(paint(renderer), 2 * 6);
    EXPECT_FALSE(painted(50.0, 320.0));  // no risk area between entry and stop
    EXPECT_TRUE(painted(830.0, 350.0));  // the stop's tag lies in the axis column

    draft_take_profit = 110.0;
    EXPECT_EQ(paint(renderer), 3 * 6 + 2);
    EXPECT_TRUE(painted(50.0, 320.0));

    draft_stop_loss = NaN;  // not finite: skipped, and no areas
    EXPECT_EQ(paint(renderer), 2 * 6);
}

}  // namespace
}  // namespace tav::ovt_engine
