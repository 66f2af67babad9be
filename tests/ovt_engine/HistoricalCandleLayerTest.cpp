// The historical candle layer: chunking around the requested range, which
// changes drop which chunks, the projection key, and drawing from the chunks.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QImage>
#include <QPainter>

#include "ovt_engine/history/CandleProjectionCache.hpp"
#include "ovt_engine/history/ChartModelHistoricalCandleStore.hpp"
#include "ovt_engine/pipeline/RenderPipeline.hpp"
#include "ovt_engine/renderers/HistoricalCandleLayerRenderer.hpp"
#include "ovt_engine/renderers/cache/CandleCache.hpp"

namespace tav::ovt_engine::test {
namespace {

//! A store whose figures the test sets; candle i rises when i is even.
struct FakeStore final : HistoricalCandleStore {
    std::int64_t count = 0;
    std::int64_t revision_value = 1;
    std::int64_t replacement = 1;
    std::optional<std::int64_t> changed;
    std::int64_t structure = 1;
    double bump = 0.0;  //!< added to every price, to see re-projection

    [[nodiscard]] std::int64_t revision() const override { return revision_value; }
    [[nodiscard]] std::int64_t candle_count() const override { return count; }
    [[nodiscard]] HistoricalCandle candle_at(std::int64_t index) const override {
        const double base = 100.0 + static_cast<double>(index % 10) + bump;
        const bool up = index % 2 == 0;
        return HistoricalCandle{index, base, base + 2.0, base - 2.0, up ? base + 1.0 : base - 1.0};
    }
    [[nodiscard]] std::optional<std::int64_t> replacement_revision() const override { return replacement; }
    [[nodiscard]] std::optional<std::int64_t> last_changed_index() const override { return changed; }
    [[nodiscard]] std::optional<std::int64_t> structure_revision() const override { return structure; }
};

std::vector<std::int64_t> chunk_indices(const CandleProjectionCache& cache) {
    std::vector<std::int64_t> indices;
    for (const auto& [index, chunk] : cache.chunks) {
        indices.push_back(index);
    }
    return indices;
}

class ProjectionCacheTest : public ::testing::Test {
protected:
    ProjectionCacheTest() {
        store.count = 10000;
        camera.candle_spacing = 8.0;
        camera.price_center = 105.0;
        camera.price_scale = 10.0;
        viewport.width = 1000;
        viewport.height = 600;
    }
    ChunkRangeResult ensure(double start, double end, const ChartAppearance* appearance = nullptr) {
        return cache.ensure_range(store, camera, viewport, 0, start, end, appearance);
    }

    FakeStore store;
    Camera camera;
    Viewport viewport;
    CandleProjectionCache cache;
};

TEST_F(ProjectionCacheTest, BuildsTheChunksAroundTheRangeAndReusesThem) {
    const ChunkRangeResult first = ensure(5000, 5101);
    EXPECT_EQ(chunk_indices(cache), (std::vector<std::int64_t>{18, 19, 20}));
    EXPECT_EQ(first.built, 3);
    EXPECT_EQ(cache.last_populated_start, 4608);
    EXPECT_EQ(cache.last_populated_end, 5376);
    EXPECT_EQ(cache.projected_candle_count, 768);
    EXPECT_TRUE(cache.valid);

    const ChunkRangeResult second = ensure(5000, 5101);
    EXPECT_EQ(second.hits, 3);
    EXPECT_EQ(second.built, 0);
    EXPECT_EQ(cache.rebuild_count, 3);
    EXPECT_DOUBLE_EQ(cache.hit_ratio(), 0.5);

    // Scrolling on keeps what was built: chunks are never evicted while the key holds.
    ensure(9000, 9100);
    EXPECT_EQ(chunk_indices(cache), (std::vector<std::int64_t>{18, 19, 20, 34, 35, 36}));
    EXPECT_EQ(cache.last_populated_end, 9472);
}

TEST_F(ProjectionCacheTest, PositionsAreAnchoredAtIndexZero) {
    camera.visible_start = 5000.0;
    ensure(5000, 5101);
    const CandleProjectionChunk& chunk = cache.chunks.at(19);
    EXPECT_EQ(chunk.start, 4864);
    EXPECT_EQ(chunk.end, 5120);
    EXPECT_DOUBLE_EQ(chunk.x_positions[0], 4864 * 8.0);
    // y of a price: plot top + half height - (price - centre) x scale.
    const HistoricalCandle candle = store.candle_at(4864);
    EXPECT_DOUBLE_EQ(chunk.wick_geometry[0].y1(), 300.0 - 16.0 - (candle.high - 105.0) * 10.0);
    EXPECT_EQ(chunk.colors[0], BULL_COLOR);
    EXPECT_EQ(chunk.colors[1], BEAR_COLOR);
    EXPECT_DOUBLE_EQ(chunk.body_geometry[0].width(), candle_body_width(8.0, 0.72, 1.0));
    EXPECT_GE(chunk.body_geometry[0].height(), 1.0);
}

TEST_F(ProjectionCacheTest, AnAppendDropsTheChunksOfTheChangedCandles) {
    store.count = 256;
    ensure(0, 256);
    EXPECT_EQ(chunk_indices(cache), (std::vector<std::int64_t>{0}));

    // Candle 256 appended: the old last candle may have changed as well.
    store.count = 257;
    ++store.revision_value;
    ++store.structure;
    store.changed = 256;
    const ChunkRangeResult result = ensure(0, 257);
    EXPECT_EQ(result.misses, 2);
    EXPECT_EQ(result.built, 2);
    EXPECT_EQ(cache.chunks.at(1).size(), 1U);
}

TEST_F(ProjectionCacheTest, WithoutAChangedIndexOrAfterAReplacementEverythingGoes) {
    ensure(5000, 5101);
    ++store.revision_value;
    store.changed.reset();
    EXPECT_EQ(ensure(5000, 5101).built, 3);

    // A new dataset drops every chunk, whatever the other figures say.
    store.changed = 5050;
    ++store.replacement;
    EXPECT_EQ(ensure(5000, 5101).built, 3);
}

TEST_F(ProjectionCacheTest, KeyRoundsThePriceCameraAndFollowsBodyWidthSettings) {
    camera.price_center = 1.12345678901;
    ensure(5000, 5101);
    camera.price_center = 1.12345678904;  // differs beyond the tenth decimal place
    EXPECT_EQ(ensure(5000, 5101).built, 0);
    camera.price_center = 1.1234567891;  // differs at the tenth
    EXPECT_EQ(ensure(5000, 5101).built, 3);

    ChartAppearance appearance;
    appearance.bull_body_color = "#123456";  // colours never rebuild
    EXPECT_EQ(ensure(5000, 5101, &appearance).built, 0);
    appearance.body_width_ratio = 0.5;
    EXPECT_EQ(ensure(5000, 5101, &appearance).built, 3);
}

TEST_F(ProjectionCacheTest, SpacingWithinOneBucketReusesTheOldPositions) {
    ensure(5000, 5101);
    camera.candle_spacing = 8.1;  // bucket 32 like 8.0
    EXPECT_EQ(ensure(5000, 5101).built, 0);
    EXPECT_DOUBLE_EQ(cache.chunks.at(19).x_positions[0], 4864 * 8.0);
    camera.candle_spacing = 8.2;  // bucket 33
    EXPECT_EQ(ensure(5000, 5101).built, 3);
}

TEST_F(ProjectionCacheTest, EmptyStoreLeavesTheCacheInvalid) {
    ensure(0, 100);
    store.count = 0;
    ensure(0, 100);
    EXPECT_FALSE(cache.valid);
    EXPECT_FALSE(cache.projection_key.has_value());
    EXPECT_TRUE(cache.chunks.empty());
    int visited = 0;
    cache.iter_projected(0, 100, [&](const CandleProjectionChunk&, std::size_t) { ++visited; });
    EXPECT_EQ(visited, 0);
}

TEST(ChartModelStoreTest, AnUpdateOfCandle300DropsOnlyChunk1) {
    std::vector<Candle> candles;
    for (std::int64_t i = 0; i < 301; ++i) {
        candles.push_back(Candle{i, {}, 1.0, 1.2, 0.9, 1.1, std::nullopt});
    }
    ChartModel model;
    model.set_candles(std::span<const Candle>(candles));
    const ChartModelHistoricalCandleStore store(model);
    EXPECT_EQ(store.candle_count(), 301);
    EXPECT_EQ(store.candle_at(300).close, 1.1);

    Camera camera;
    Viewport viewport;
    viewport.width = 800;
    viewport.height = 400;
    CandleProjectionCache cache;
    cache.ensure_range(store, camera, viewport, 0, 0, 301);
    ASSERT_EQ(chunk_indices(cache), (std::vector<std::int64_t>{0, 1}));
    const double old_body_top = cache.chunks.at(1).body_geometry.back().top();

    Candle updated = candles.back();
    updated.close = 1.15;
    ASSERT_TRUE(model.update_latest_candle(updated));
    const ChunkRangeResult result = cache.ensure_range(store, camera, viewport, 0, 0, 301);
    EXPECT_EQ(result.hits, 1);
    EXPECT_EQ(result.built, 1);
    EXPECT_NE(cache.chunks.at(1).body_geometry.back().top(), old_body_top);
}

//! The layer through a pipeline with the history switch, painting into an image.
class HistoricalLayerRenderTest : public ProjectionCacheTest {
protected:
    HistoricalLayerRenderTest() : pipeline(PipelineOptions{false, true}) {
        camera.visible_start = 5000.0;
        camera.visible_end = 5100.0;
        range.first_visible_index = 5000;
        range.last_visible_index = 5100;
        range.render_start = 5000;
        range.render_end = 5101;
        appearance = std::make_shared<const ChartAppearance>();
    }
    HistoricalCandleLayerRenderer& layer() {
        return dynamic_cast<HistoricalCandleLayerRenderer&>(pipeline.renderer(RenderLayer::CANDLES));
    }
    void paint() {
        image.fill(Qt::black);
        QPainter painter(&image);
        FrameContext context;
        context.painter = &painter;
        context.camera = &camera;
        context.viewport = &viewport;
        context.render_range = &range;
        context.profiler = &profiler;
        context.appearance = appearance;
        context.candle_projection_cache = &cache;
        context.historical_candle_store = &store;
        layer().rebuild_cache(context);
        layer().render(context);
    }
    //! Pixel at the body centre of candle `index` (logical position on screen).
    [[nodiscard]] QColor body_pixel(std::int64_t index) const {
        const double x = viewport.plot_left() + (static_cast<double>(index) - camera.visible_start) * 8.0;
        const HistoricalCandle candle = store.candle_at(index);
        const double y = 300.0 - 16.0 - ((candle.open + candle.close) / 2.0 - 105.0) * 10.0;
        return image.pixelColor(static_cast<int>(x), static_cast<int>(y));
    }

    RenderPipeline pipeline;
    RenderRange range;
    PerformanceProfiler profiler;
    AppearancePtr appearance;
    QImage image{1000, 600, QImage::Format_RGB32};
};

TEST_F(HistoricalLayerRenderTest, DrawsTheRenderRangeFromTheChunks) {
    profiler.enabled = true;
    paint();
    EXPECT_EQ(layer().last_rendered_candle_count, 101);
    EXPECT_EQ(profiler.cache_rebuild_count(), 3);
    EXPECT_EQ(profiler.cache_misses(), 1);
    EXPECT_EQ(body_pixel(5000), QColor("#26A69A"));
    EXPECT_EQ(body_pixel(5001), QColor("#EF5350"));
    paint();
    EXPECT_EQ(profiler.cache_hits(), 1);

    // Only built chunks are drawn: a render range wider than the requested one stops at them.
    range.render_start = 0;
    range.render_end = 10000;
    paint();
    EXPECT_EQ(layer().last_rendered_candle_count, 768);
}

TEST_F(HistoricalLayerRenderTest, AColourChangeRedrawsWithoutRebuilding) {
    paint();
    const std::int64_t rebuilds = cache.rebuild_count;
    auto recoloured = std::make_shared<ChartAppearance>(*appearance);
    recoloured->bull_body_color = "#3366FF";
    appearance = recoloured;
    paint();
    EXPECT_EQ(cache.rebuild_count, rebuilds);
    EXPECT_EQ(body_pixel(5000), QColor("#3366FF"));
}

TEST_F(HistoricalLayerRenderTest, APanShiftsTheChunkGeometry) {
    camera.pixel_offset_x = 16.0;  // two candles to the right
    paint();
    camera.pixel_offset_x = 0.0;
    const QColor moved = image.pixelColor(
        static_cast<int>(viewport.plot_left() + (5002 - 5000) * 8.0),
        static_cast<int>(300.0 - 16.0 - ((store.candle_at(5000).open + store.candle_at(5000).close) / 2.0 - 105.0) *
                                            10.0));
    EXPECT_EQ(moved, QColor("#26A69A"));
}

TEST_F(HistoricalLayerRenderTest, AnEmptyStoreDrawsNothing) {
    store.count = 0;
    paint();
    EXPECT_FALSE(cache.valid);
    EXPECT_EQ(layer().last_rendered_candle_count, 0);
}

}  // namespace
}  // namespace tav::ovt_engine::test
