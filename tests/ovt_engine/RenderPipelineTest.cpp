// The twelve-layer pipeline on an offscreen image: paint order, counters,
// retained reuse, the dirty-flag layer map and failure bookkeeping.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <QImage>
#include <QPainter>

#include "ovt_engine/pipeline/RenderPipeline.hpp"

namespace tav::ovt_engine {
namespace {

// Renders into a shared journal so paint order and devices can be checked.
class JournalRenderer : public Renderer {
public:
    JournalRenderer(std::string name, std::vector<std::string>* journal) : name_(std::move(name)), journal_(journal) {}
    std::string_view name() const override { return name_; }
    void render(const FrameContext& context) override {
        journal_->push_back(name_);
        if (context.painter != nullptr && context.painter->device() != nullptr) {
            last_device_width = context.painter->device()->width();
            context.painter->fillRect(0, 0, 2, 2, Qt::red);
        }
        if (fail) {
            throw std::runtime_error("layer broke");
        }
    }
    void invalidate() override { ++invalidations; }
    bool fail = false;
    int last_device_width = -1;
    int invalidations = 0;

private:
    std::string name_;
    std::vector<std::string>* journal_;
};

class RenderPipelineTest : public ::testing::Test {
protected:
    void make(bool retained) {
        pipeline = std::make_unique<RenderPipeline>(PipelineOptions{retained, false});
        for (const RenderLayer layer : PAINT_ORDER) {
            auto renderer = std::make_unique<JournalRenderer>(std::string(layer_name(layer)), &journal);
            journals[layer_slot(layer)] = renderer.get();
            pipeline->replace_renderer(layer, std::move(renderer));
        }
    }
    void render(DirtyFlag flags) {
        QPainter painter(&image);
        context.painter = &painter;
        pipeline->render(context, flags);
        context.painter = nullptr;
    }
    std::vector<std::string> names(const std::vector<RenderLayer>& layers) const {
        std::vector<std::string> out;
        for (const RenderLayer layer : layers) {
            out.emplace_back(layer_name(layer));
        }
        return out;
    }
    JournalRenderer& journal_of(RenderLayer layer) { return *journals[layer_slot(layer)]; }

    QImage image{64, 48, QImage::Format_ARGB32_Premultiplied};
    Viewport viewport{64, 48, 0, 72, 32, 0};
    CrosshairState crosshair;
    OVTSettings settings;
    FrameContext context = [this] {
        FrameContext frame;
        frame.viewport = &viewport;
        frame.crosshair = &crosshair;
        frame.settings = &settings;
        return frame;
    }();
    std::unique_ptr<RenderPipeline> pipeline;
    std::array<JournalRenderer*, RENDER_LAYER_COUNT> journals{};
    std::vector<std::string> journal;
};

const std::vector<std::string> PAINT_ORDER_NAMES = {
    "BACKGROUND", "GRID", "NEWS_MARKERS", "CANDLES", "INDICATORS", "DRAWINGS", "DRAWING_PREVIEW",
    "TRADE_OVERLAYS", "AXIS", "DRAFT_LEVELS", "CROSSHAIR", "OVERLAY",
};

TEST(RenderPipelineNamesTest, DefaultRenderersInPaintOrder) {
    const RenderPipeline pipeline(PipelineOptions{false, false});
    std::vector<std::string> names;
    for (const RenderLayer layer : PAINT_ORDER) {
        names.emplace_back(pipeline.renderer(layer).name());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"background", "grid", "news_markers", "candles", "indicators",
                                               "Drawings", "DrawingPreview", "trade_overlays", "axis",
                                               "draft_levels", "crosshair", "overlay"}));
    const RenderPipeline history(PipelineOptions{false, true});
    EXPECT_EQ(history.renderer(RenderLayer::CANDLES).name(), "historical_candles");
    EXPECT_FALSE(pipeline.retained_enabled());
}

TEST_F(RenderPipelineTest, DefaultModeRunsEveryLayerEveryFrame) {
    make(false);
    render(DirtyFlag::CROSSHAIR);
    render(DirtyFlag::FULL);
    EXPECT_EQ(journal.size(), 24U);
    EXPECT_EQ(std::vector<std::string>(journal.begin(), journal.begin() + 12), PAINT_ORDER_NAMES);
    for (const RenderLayer layer : PAINT_ORDER) {
        EXPECT_EQ(pipeline->execution_count(layer), 2) << layer_name(layer);
        EXPECT_EQ(pipeline->reuse_count(layer), 0);
    }
    EXPECT_EQ(names(pipeline->last_executed_layers()), PAINT_ORDER_NAMES);
    EXPECT_TRUE(pipeline->last_reused_layers().empty());
    EXPECT_EQ(pipeline->retained_output_bytes(), 0);
}

TEST_F(RenderPipelineTest, RetainedCrosshairFrameReusesTenLayers) {
    make(true);
    render(DirtyFlag::FULL);
    EXPECT_EQ(names(pipeline->last_executed_layers()), PAINT_ORDER_NAMES);
    EXPECT_TRUE(pipeline->last_reused_layers().empty());
    EXPECT_GT(pipeline->retained_output_bytes(), 0);

    render(DirtyFlag::CROSSHAIR);
    EXPECT_EQ(names(pipeline->last_executed_layers()), (std::vector<std::string>{"CROSSHAIR", "OVERLAY"}));
    EXPECT_EQ(pipeline->last_reused_layers().size(), 10U);
    EXPECT_EQ(pipeline->reuse_count(RenderLayer::CANDLES), 1);
    EXPECT_EQ(pipeline->execution_count(RenderLayer::CROSSHAIR), 2);
    // Painted directly, so its recording is gone until a frame leaves it clean.
    EXPECT_FALSE(pipeline->has_retained_output(RenderLayer::CROSSHAIR));

    render(DirtyFlag::GRID);
    EXPECT_EQ(names(pipeline->last_executed_layers()), (std::vector<std::string>{"GRID", "CROSSHAIR", "OVERLAY"}));
    EXPECT_TRUE(pipeline->has_retained_output(RenderLayer::CROSSHAIR));

    pipeline->invalidate();
    EXPECT_EQ(pipeline->retained_output_bytes(), 0);
    EXPECT_EQ(journal_of(RenderLayer::AXIS).invalidations, 1);
    render(DirtyFlag::CROSSHAIR);
    EXPECT_EQ(pipeline->last_executed_layers().size(), 12U);
}

TEST_F(RenderPipelineTest, RetainedFirstPartialFrameRecordsCleanLayersAndCandleImage) {
    make(true);
    render(DirtyFlag::CANDLES | DirtyFlag::AXIS);
    EXPECT_EQ(pipeline->last_executed_layers().size(), 12U);
    EXPECT_FALSE(pipeline->has_retained_output(RenderLayer::AXIS));  // painted directly
    EXPECT_TRUE(pipeline->has_retained_output(RenderLayer::CANDLES));
    EXPECT_EQ(journal_of(RenderLayer::CANDLES).last_device_width, 64);  // into an image of the viewport
}

TEST_F(RenderPipelineTest, ZeroWidthDeviceGivesOnePixelCandleImage) {
    make(true);
    viewport.width = 0;
    render(DirtyFlag::FULL);
    EXPECT_EQ(journal_of(RenderLayer::CANDLES).last_device_width, 1);
}

TEST_F(RenderPipelineTest, FailingLayerLeavesCountersAndListsOfThePreviousFrame) {
    for (const bool retained : {false, true}) {
        SCOPED_TRACE(retained ? "retained" : "default");
        journal.clear();
        make(retained);
        render(DirtyFlag::FULL);
        journal_of(RenderLayer::INDICATORS).fail = true;
        EXPECT_THROW(render(DirtyFlag::FULL), std::runtime_error);
        EXPECT_EQ(journal.back(), "INDICATORS");  // later layers are not painted
        EXPECT_EQ(pipeline->execution_count(RenderLayer::INDICATORS), 1);
        EXPECT_EQ(pipeline->execution_count(RenderLayer::CANDLES), retained ? 2 : 1);
        EXPECT_EQ(pipeline->execution_count(RenderLayer::AXIS), 1);
        EXPECT_EQ(pipeline->last_executed_layers().size(), 12U);
    }
}

TEST_F(RenderPipelineTest, DirtyFlagsSelectLayers) {
    const auto layers = [&](DirtyFlag flags, const FrameContext* frame) {
        return names(RenderPipeline::layers_for_dirty_flags(flags, frame).in_paint_order());
    };
    EXPECT_TRUE(layers(DirtyFlag::NONE, &context).empty());
    EXPECT_EQ(layers(DirtyFlag::FULL, nullptr), PAINT_ORDER_NAMES);
    EXPECT_EQ(layers(DirtyFlag::VIEWPORT, nullptr), PAINT_ORDER_NAMES);
    EXPECT_EQ(layers(DirtyFlag::VIEWPORT, &context), (std::vector<std::string>{"GRID", "CANDLES", "AXIS"}));
    EXPECT_EQ(layers(DirtyFlag::OVERLAY, &context), (std::vector<std::string>{"DRAFT_LEVELS", "OVERLAY"}));
    EXPECT_EQ(layers(DirtyFlag::CROSSHAIR, &context), (std::vector<std::string>{"CROSSHAIR", "OVERLAY"}));
    EXPECT_EQ(layers(DirtyFlag::REPLAY_STATE | DirtyFlag::SESSION | DirtyFlag::NEWS, &context),
              (std::vector<std::string>{"NEWS_MARKERS", "CANDLES", "INDICATORS"}));

    FrameContext busy = context;
    busy.draft_entry = 1.25;
    EXPECT_EQ(layers(DirtyFlag::VIEWPORT, &busy),
              (std::vector<std::string>{"GRID", "CANDLES", "AXIS", "DRAFT_LEVELS"}));
    CrosshairState shown;
    shown.visible = true;
    OVTSettings developer;
    developer.render.developer.enabled = true;
    busy.crosshair = &shown;
    busy.settings = &developer;
    busy.news_marker_count = 1;
    busy.has_session_overlay = true;
    busy.pending_order_overlay_count = 1;
    busy.drawing_items = std::make_shared<const DrawingItemsSnapshot>(
        DrawingItemsSnapshot{"workspace-drawings", {nullptr}, 1, 1, 1});
    EXPECT_EQ(layers(DirtyFlag::VIEWPORT, &busy),
              (std::vector<std::string>{"GRID", "NEWS_MARKERS", "CANDLES", "INDICATORS", "DRAWINGS",
                                        "TRADE_OVERLAYS", "AXIS", "DRAFT_LEVELS", "CROSSHAIR", "OVERLAY"}));
}

}  // namespace
}  // namespace tav::ovt_engine
