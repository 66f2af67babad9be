// The candle geometry cache and the candle and background renderers: body
// widths, buckets, cache windows and hits, single-candle patches, and pixel
// probes of painted bodies and wicks.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPen>
#include <QRegion>

#include "ovt_engine/renderers/cache/CandleCache.hpp"
#include "ovt_engine/renderers/BackgroundRenderer.hpp"
#include "ovt_engine/renderers/CandleRenderer.hpp"

namespace tav::ovt_engine {
namespace {

std::vector<Candle> flat_candles(std::int64_t count) {
    std::vector<Candle> candles;
    for (std::int64_t i = 0; i < count; ++i) {
        candles.push_back(Candle{i, core::UtcTime{std::chrono::minutes(i)}, 1.0, 1.5, 0.5, 1.2, std::nullopt});
    }
    return candles;
}

Camera camera_over(double start, double end, double spacing = 8.0) {
    Camera camera;
    camera.visible_start = start;
    camera.visible_end = end;
    camera.candle_spacing = spacing;
    camera.price_center = 1.0;
    camera.price_scale = 100.0;
    return camera;
}

TEST(CandleCacheTest, BodyWidthFollowsSpacingRatioAndMinimum) {
    struct Case {
        double spacing;
        double ratio;
        double minimum;
        double width;
    };
    for (const Case& c : {Case{8.0, 0.72, 1.0, 5.76}, Case{3.0, 0.72, 1.0, 2.16}, Case{0.5, 0.72, 1.0, 1.0},
                          Case{3.0, 0.95, 1.0, 2.85}, Case{3.5, 0.72, 1.0, 2.5}, Case{3.5, 0.95, 1.0, 2.5},
                          Case{20.0, 0.1, 4.0, 4.0}}) {
        EXPECT_NEAR(candle_body_width(c.spacing, c.ratio, c.minimum), c.width, 1e-12)
            << c.spacing << " " << c.ratio;
    }
}

TEST(CandleCacheTest, SpacingBucketsAreQuarterPixelsWithHalvesToEven) {
    EXPECT_EQ(CandleCache::bucket_for_spacing(8.0), 32);
    EXPECT_EQ(CandleCache::bucket_for_spacing(8.1), 32);
    EXPECT_EQ(CandleCache::bucket_for_spacing(8.125), 32);
    EXPECT_EQ(CandleCache::bucket_for_spacing(8.375), 34);
}

TEST(CandleCacheTest, WindowBuffersTwoHundredCandlesOrAVisibleWidth) {
    const Viewport viewport{1000, 600};
    CandleCache small;
    const auto fifty = flat_candles(50);
    small.build(fifty, camera_over(10, 20), viewport, 0);
    EXPECT_EQ(small.cache_start, 0);
    EXPECT_EQ(small.cache_end, 50);
    EXPECT_EQ(small.size(), 50U);

    CandleCache large;
    const auto many = flat_candles(10000);
    large.build(many, camera_over(5000, 5100), viewport, 0);
    EXPECT_EQ(large.visible_start, 5000);
    EXPECT_EQ(large.visible_end, 5101);
    EXPECT_EQ(large.cache_start, 4800);
    EXPECT_EQ(large.cache_end, 5301);
    EXPECT_EQ(large.x_positions.size(), 501U);
    EXPECT_EQ(large.rebuild_count, 1);
    EXPECT_TRUE(large.valid);

    // A view wider than 200 candles buffers a whole visible width on each side.
    CandleCache wide;
    wide.build(many, camera_over(5000, 5500, 1.0), viewport, 0);
    EXPECT_EQ(wide.cache_start, 5000 - 501);
    EXPECT_EQ(wide.cache_end, 5501 + 501);
}

TEST(CandleCacheTest, ContainsToleratesFloatNoiseAndComparesEveryKey) {
    const Viewport viewport{1000, 600};
    const auto candles = flat_candles(1000);
    Camera camera = camera_over(400, 500);
    CandleCache cache;
    cache.build(candles, camera, viewport, 3, 7);
    const std::int64_t bucket = CandleCache::bucket_for_spacing(camera.candle_spacing);
    EXPECT_TRUE(cache.contains(400, 501, bucket, camera, 3, 7, &viewport));

    Camera nudged = camera;
    nudged.price_center += 5e-08;
    EXPECT_TRUE(cache.contains(400, 501, bucket, nudged, 3, 7, &viewport));
    nudged.price_center = camera.price_center + 1e-06;
    EXPECT_FALSE(cache.contains(400, 501, bucket, nudged, 3, 7, &viewport));

    EXPECT_FALSE(cache.contains(400, 501, bucket, camera, 4, 7, &viewport));  // price revision
    EXPECT_FALSE(cache.contains(400, 501, bucket, camera, 3, 8, &viewport));  // data revision
    EXPECT_FALSE(cache.contains(400, 501, bucket + 1, camera, 3, 7, &viewport));
    EXPECT_FALSE(cache.contains(100, 201, bucket, camera, 3, 7, &viewport));  // scrolled out
    EXPECT_TRUE(cache.contains(250, 351, bucket, camera, 3, 7, &viewport));   // still buffered
    const Viewport shorter{1000, 500};
    EXPECT_FALSE(cache.contains(400, 501, bucket, camera, 3, 7, &shorter));
    ChartAppearance other;
    other.bull_body_color = "#00FF00";
    EXPECT_FALSE(cache.contains(400, 501, bucket, camera, 3, 7, &viewport, &other));
    cache.invalidate();
    EXPECT_FALSE(cache.contains(400, 501, bucket, camera, 3, 7, &viewport));
    EXPECT_EQ(cache.revision, 1);
}

TEST(CandleCacheTest, UpdateCandlePatchesOneEntryOrRefuses) {
    const Viewport viewport{1000, 600};
    const auto candles = flat_candles(10000);
    const Camera camera = camera_over(5000, 5100);
    CandleCache cache;
    EXPECT_FALSE(cache.update_candle(5050, candles[5050], camera, viewport, 1));  // not valid yet

    cache.build(candles, camera, viewport, 0, 1);
    Candle taller = candles[5050];
    taller.high = 2.0;
    const QLineF before = cache.wick_geometry[250];
    ASSERT_TRUE(cache.update_candle(5050, taller, camera, viewport, 2));
    EXPECT_EQ(cache.incremental_update_count, 1);
    EXPECT_EQ(cache.data_revision, 2U);
    EXPECT_LT(cache.wick_geometry[250].y1(), before.y1());
    EXPECT_DOUBLE_EQ(cache.highs[250], 2.0);

    // Outside the window: nothing drawn changes, the revision is recorded, hits go on.
    const auto geometry = cache.body_geometry;
    EXPECT_TRUE(cache.update_candle(9999, taller, camera, viewport, 3));
    EXPECT_EQ(cache.body_geometry, geometry);
    EXPECT_TRUE(cache.contains(5000, 5101, 32, camera, 0, 3, &viewport));

    ChartAppearance other;
    other.body_width_ratio = 0.5;
    EXPECT_FALSE(cache.update_candle(5050, taller, camera, viewport, 4, &other));
}

TEST(CandleCacheTest, DojiIsBullishWithAOnePixelBody) {
    const Viewport viewport{1000, 600};
    std::vector<Candle> candles{Candle{0, {}, 1.1, 1.2, 1.0, 1.1, std::nullopt},
                                Candle{1, {}, 1.1, 1.2, 1.0, 1.05, std::nullopt}};
    CandleCache cache;
    cache.build(candles, camera_over(0, 10), viewport, 0);
    EXPECT_TRUE(cache.bullish_flags[0]);
    EXPECT_EQ(cache.colors[0], QColor("#26A69A"));
    EXPECT_DOUBLE_EQ(cache.body_geometry[0].height(), 1.0);
    // The top edge lies at the price: centre 1.0, 100 px per unit, plot height 568.
    EXPECT_NEAR(cache.body_geometry[0].top(), 284.0 - 10.0, 1e-9);
    EXPECT_FALSE(cache.bullish_flags[1]);
    EXPECT_EQ(cache.colors[1], QColor("#EF5350"));
    EXPECT_EQ(cache.wick_colors[1], QColor("#EF5350"));
}

//! `count` minute candles of a random walk from 1.1, with a doji every `doji_every` and a candle
//! without wicks every `flat_every` (none for 0), and the last close.
struct RandomWalk {
    std::vector<Candle> candles;
    double last = 1.1;
};
RandomWalk random_walk(std::int64_t count, unsigned seed, std::int64_t doji_every, std::int64_t flat_every) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    RandomWalk walk;
    double& price = walk.last;
    for (std::int64_t i = 0; i < count; ++i) {
        const double open = price;
        price += 0.002 * noise(generator);
        const double close = i % doji_every == 0 ? open : price;
        const bool flat = flat_every > 0 && i % flat_every == 0;
        walk.candles.push_back(
            Candle{i, core::UtcTime{std::chrono::minutes(i)}, open,
                   flat ? std::max(open, close) : std::max(open, close) + 0.001 * std::abs(noise(generator)),
                   flat ? std::min(open, close) : std::min(open, close) - 0.001 * std::abs(noise(generator)), close,
                   std::nullopt});
    }
    return walk;
}

class CandlePaintTest : public ::testing::Test {
protected:
    //! A frame of the candle layer alone onto `painter`, over the fixture's viewport.
    FrameContext candle_frame(QPainter& painter, const CandleCache& cache, const Camera& camera,
                              const RenderRange& range, const ChartAppearance& appearance) const {
        FrameContext context;
        context.painter = &painter;
        context.camera = &camera;
        context.viewport = &viewport;
        context.candle_cache = &cache;
        context.render_range = &range;
        context.appearance = std::make_shared<const ChartAppearance>(appearance);
        return context;
    }
    QImage paint(const CandleCache& cache, const Camera& camera, RenderRange range) {
        return paint_with(renderer, cache, camera, range);
    }
    QImage paint_with(CandleRenderer& candles, const CandleCache& cache, const Camera& camera, RenderRange range,
                      qreal ratio = 1.0, bool antialiasing = false) {
        QImage image(static_cast<int>(viewport.width * ratio), static_cast<int>(viewport.height * ratio),
                     QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::black);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, antialiasing);
        const FrameContext context = candle_frame(painter, cache, camera, range, ChartAppearance{});
        background.render(context);
        candles.render(context);
        painter.end();
        return image;
    }

    Viewport viewport{400, 300};
    BackgroundRenderer background;
    CandleRenderer renderer;
};

TEST_F(CandlePaintTest, BullAndBearBodiesAndWicksReachTheirPixels) {
    // Spacing 40 px: candle k is centred at x = 40 k from the visible start 0, bodies 28.8 wide.
    std::vector<Candle> candles{Candle{0, {}, 1.0, 1.6, 0.6, 1.4, std::nullopt},    // bull
                                Candle{1, {}, 1.4, 1.5, 0.5, 0.8, std::nullopt},    // bear
                                Candle{2, {}, 1.0, 1.0, 1.0, 1.0, std::nullopt}};   // flat doji
    Camera camera = camera_over(0, 8, 40.0);
    camera.price_scale = 200.0;  // plot height 268: y = 134 - (price - 1) * 200
    CandleCache cache;
    cache.build(candles, camera, viewport, 0);
    const QImage image = paint(cache, camera, RenderRange{0, 2, 0, 3, 0, 0, 2});
    EXPECT_EQ(renderer.last_rendered_candle_count, 3);

    const QColor bull("#26A69A");
    const QColor bear("#EF5350");
    const QColor background_colour("#131722");
    EXPECT_EQ(image.pixelColor(10, 114), bull);        // inside the bull body (y 54 .. 134)
    EXPECT_EQ(image.pixelColor(0, 30), bull);          // its wick above the body (high at y 14)
    EXPECT_EQ(image.pixelColor(0, 10), background_colour);  // above the high
    EXPECT_EQ(image.pixelColor(40, 150), bear);        // inside the bear body (y 54 .. 174)
    EXPECT_EQ(image.pixelColor(40, 200), bear);        // its wick below (low at y 234)
    EXPECT_EQ(image.pixelColor(40, 240), background_colour);
    EXPECT_EQ(image.pixelColor(20, 150), background_colour);  // the gap between the bodies
    EXPECT_EQ(image.pixelColor(80, 134), bull);        // the doji's one-pixel body
    EXPECT_EQ(image.pixelColor(80, 137), background_colour);
    EXPECT_EQ(image.pixelColor(380, 150), background_colour);  // right axis gutter stays clear
}

TEST_F(CandlePaintTest, PanOffsetsShiftTheCachedGeometry) {
    std::vector<Candle> candles{Candle{0, {}, 1.0, 1.6, 0.6, 1.4, std::nullopt},
                                Candle{1, {}, 1.0, 1.6, 0.6, 1.4, std::nullopt}};
    Camera camera = camera_over(0, 8, 40.0);
    camera.price_scale = 200.0;
    CandleCache cache;
    cache.build(candles, camera, viewport, 0);
    camera.pixel_offset_x = 100.0;
    const QImage image = paint(cache, camera, RenderRange{0, 1, 0, 2, 0, 0, 1});
    EXPECT_EQ(image.pixelColor(110, 114), QColor("#26A69A"));
    EXPECT_EQ(image.pixelColor(10, 114), QColor("#131722"));
}

TEST_F(CandlePaintTest, InvalidOrEmptyCachePaintsNothing) {
    const Camera camera = camera_over(0, 8, 40.0);
    CandleCache cache;
    renderer.last_rendered_candle_count = 5;
    QImage image = paint(cache, camera, RenderRange{});
    EXPECT_EQ(renderer.last_rendered_candle_count, 0);

    cache.build(std::span<const Candle>(), camera, viewport, 0);
    ASSERT_TRUE(cache.valid);
    image = paint(cache, camera, RenderRange{});
    EXPECT_EQ(renderer.last_rendered_candle_count, 0);
    EXPECT_EQ(image.pixelColor(200, 150), QColor("#131722"));
}

TEST_F(CandlePaintTest, RasterCopyPaintsExactlyWhatDrawingTheCandlesPaints) {
    // Random-walk candles, dense to wide, panned by a fraction of a pixel or not, on plain and
    // double-density images. A renderer keeps its raster copy once the geometry holds still and
    // patches the forming candle into it; a fresh renderer draws every candle: same pixels.
    viewport = Viewport{1000, 600};
    const RandomWalk walk = random_walk(3000, 20240105, 97, 0);  // some dojis
    const std::vector<Candle>& candles = walk.candles;
    const double price = walk.last;
    struct Case {
        double spacing;
        double pan;
        qreal ratio;
    };
    for (const Case& c : {Case{0.45, 0.0, 1.0}, Case{2.2, 0.0, 1.0}, Case{3.7, 2.37, 1.0}, Case{8.0, -5.5, 1.0},
                          Case{3.7, 0.0, 2.0}, Case{11.0, 1.25, 2.0}}) {
        SCOPED_TRACE(::testing::Message() << "spacing " << c.spacing << " pan " << c.pan << " ratio " << c.ratio);
        const double shown = viewport.plot_width() / c.spacing;
        Camera camera = camera_over(3000.0 - shown, 3000.0, c.spacing);
        camera.price_center = price;
        camera.price_scale = viewport.plot_height() / 0.08;
        camera.pixel_offset_x = c.pan;
        CandleCache cache;
        cache.build(std::span<const Candle>(candles), camera, viewport, 0);
        const auto first = static_cast<std::int64_t>(std::floor(camera.visible_start));
        const RenderRange range{first, 2999, first, 3000, 2999, 0, 2999};
        const auto direct = [&] {
            CandleRenderer fresh;
            return paint_with(fresh, cache, camera, range, c.ratio);
        };

        CandleRenderer kept;
        EXPECT_EQ(paint_with(kept, cache, camera, range, c.ratio), direct());
        EXPECT_FALSE(kept.last_frame_composited());
        for (int frame = 0; frame < 2; ++frame) {
            EXPECT_EQ(paint_with(kept, cache, camera, range, c.ratio), direct());
            EXPECT_TRUE(kept.last_frame_composited());
        }
        // The forming candle flips from bull to bear with a new high, then back.
        for (const double close : {price - 0.01, price + 0.004}) {
            Candle forming = candles.back();
            forming.close = close;
            forming.high = std::max(forming.high, close) + 0.002;
            forming.low = std::min(forming.low, close);
            ASSERT_TRUE(cache.update_candle(2999, forming, camera, viewport, 1));
            EXPECT_EQ(paint_with(kept, cache, camera, range, c.ratio), direct());
            EXPECT_TRUE(kept.last_frame_composited());
        }
        // With antialiasing the copy would blend differently: the candles are drawn.
        paint_with(kept, cache, camera, range, c.ratio, true);
        EXPECT_FALSE(kept.last_frame_composited());
    }
}

//! The candle layer as plain painter calls draw it: for each candle of the render range its wick,
//! filled body and outline, clipped to the plot.
void paint_candles_by_hand(QPainter& painter, const CandleCache& cache, const Camera& camera, const Viewport& viewport,
                           const RenderRange& range, double wick_width) {
    painter.save();
    painter.setClipRect(QRect(viewport.plot_left(), viewport.plot_top(), viewport.plot_width(), viewport.plot_height()));
    const QPointF offset(camera.pixel_offset_x + (cache.camera_visible_start - camera.visible_start) *
                                                     camera.candle_spacing,
                         camera.pixel_offset_y);
    const auto start = static_cast<std::size_t>(std::max<std::int64_t>(0, range.render_start - cache.cache_start));
    const auto end = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(cache.size()), range.render_end - cache.cache_start));
    for (std::size_t i = start; i < end; ++i) {
        QPen wick(cache.wick_colors[i]);
        wick.setCosmetic(true);
        wick.setWidthF(wick_width);
        painter.setPen(wick);
        painter.drawLine(cache.wick_geometry[i].translated(offset));
        painter.fillRect(cache.body_geometry[i].translated(offset), cache.colors[i]);
        QPen border(cache.border_colors[i]);
        border.setCosmetic(true);
        border.setWidthF(1.0);
        painter.setPen(border);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(cache.body_geometry[i].translated(offset));
    }
    painter.restore();
}

TEST_F(CandlePaintTest, EveryFrameGivesThePixelsOfPaintingEachCandleThroughThePainter) {
    // The layer against plain painter calls: the first frame of a layout, the frame that keeps its
    // copy, the frames compositing it and patching a forming candle; dense to wide candles, wicks
    // and outlines in colours of their own, flat candles, candles reaching past the plot, painted
    // onto a device the painter moves by whole pixels or under a system clip, one-pixel wicks and
    // wider ones, double density.
    viewport = Viewport{1000, 600};
    const RandomWalk walk = random_walk(6000, 20240612, 89, 151);
    const std::vector<Candle>& candles = walk.candles;
    const double price = walk.last;
    ChartAppearance own_colors;
    own_colors.bull_wick_color = "#B2DFDB";
    own_colors.bear_wick_color = "#FFCDD2";
    own_colors.bull_border_color = "#004D40";
    own_colors.bear_border_color = "#B71C1C";
    ChartAppearance wide_wicks = own_colors;
    wide_wicks.wick_width = 2.0;
    struct Case {
        std::string name;
        double spacing;
        double pan;
        double zoom;  // price units across the plot
        const ChartAppearance* appearance;
        QPoint shift;
        QRegion system_clip;
        qreal ratio;
    };
    const ChartAppearance defaults;
    const QRegion bands = QRegion(0, 0, 1000, 140) + QRegion(300, 200, 420, 300);
    const std::vector<Case> cases = {
        {"2.7 candles a pixel", 928.0 / 2500.0, 0.0, 0.08, &defaults, {}, {}, 1.0},
        {"dense, own colours", 0.45, 0.0, 0.08, &own_colors, {}, {}, 1.0},
        {"panned by a fraction", 3.7, 2.37, 0.08, &own_colors, {}, {}, 1.0},
        {"zoomed past the plot's edges", 8.0, -5.5, 0.012, &own_colors, {}, {}, 1.0},
        {"moved by whole pixels", 2.2, 0.0, 0.05, &own_colors, {17, -9}, {}, 1.0},
        {"under a system clip", 1.3, 0.75, 0.03, &own_colors, {}, bands, 1.0},
        {"wide wicks", 5.0, 0.0, 0.08, &wide_wicks, {}, {}, 1.0},
        {"double density", 3.7, 0.0, 0.08, &own_colors, {}, {}, 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double shown = viewport.plot_width() / c.spacing;
        Camera camera = camera_over(6000.0 - shown, 6000.0, c.spacing);
        camera.price_center = price;
        camera.price_scale = viewport.plot_height() / c.zoom;
        camera.pixel_offset_x = c.pan;
        CandleCache cache;
        cache.build(std::span<const Candle>(candles), camera, viewport, 0, 0, c.appearance);
        const auto first = static_cast<std::int64_t>(std::floor(camera.visible_start));
        const RenderRange range{first, 5999, first, 6000, 5999, 0, 5999};
        const auto paint_frame = [&](const std::function<void(QPainter&)>& layer) {
            QImage image(QSize(viewport.width, viewport.height) * c.ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(c.ratio);
            image.fill(QColor("#131722"));
            image.paintEngine()->setSystemClip(c.system_clip);
            {
                QPainter painter(&image);
                painter.translate(c.shift);
                layer(painter);
            }
            image.paintEngine()->setSystemClip(QRegion());
            return image;
        };
        const auto by_hand = [&] {
            return paint_frame([&](QPainter& painter) {
                paint_candles_by_hand(painter, cache, camera, viewport, range, c.appearance->wick_width);
            });
        };
        CandleRenderer layer;
        const auto rendered = [&] {
            return paint_frame(
                [&](QPainter& painter) { layer.render(candle_frame(painter, cache, camera, range, *c.appearance)); });
        };
        for (int frame = 0; frame < 3; ++frame) {
            EXPECT_TRUE(rendered() == by_hand()) << "frame " << frame;
        }
        for (const double close : {price - 0.003, price + 0.002}) {
            Candle forming = candles.back();
            forming.close = close;
            forming.high = std::max(forming.high, close) + 0.001;
            forming.low = std::min(forming.low, close);
            ASSERT_TRUE(cache.update_candle(5999, forming, camera, viewport, 1, c.appearance));
            EXPECT_TRUE(rendered() == by_hand()) << "forming close " << close;
        }
    }
}

}  // namespace
}  // namespace tav::ovt_engine
