// Repaint scheduling decisions, driven through a fake widget port.
#include <gtest/gtest.h>

#include <vector>

#include "core/Errors.hpp"
#include "ovt_engine/scheduling/RepaintScheduler.hpp"
#include "ovt_engine/scheduling/repaint_regions.hpp"

namespace tav::ovt_engine {
namespace {

class FakePort : public RepaintPort {
public:
    CameraSignature camera = camera_signature(Camera{}, 1000, 600);
    bool visible = true;
    std::vector<PixelRect> region;  // what bounded_region answers
    std::vector<std::vector<PixelRect>> requests;
    std::vector<DirtyFlag> region_queries;

    CameraSignature current_camera_signature() const override { return camera; }
    bool is_widget_visible() const override { return visible; }
    std::vector<PixelRect> bounded_region(DirtyFlag flags) override {
        region_queries.push_back(flags);
        return region;
    }
    std::int64_t request_repaint(const std::vector<PixelRect>& rects) override {
        requests.push_back(rects);
        if (rects.empty()) {
            return std::int64_t{camera.width} * camera.height;
        }
        std::int64_t area = 0;
        for (const auto& rect : rects) {
            area += rect.area();
        }
        return area;
    }
};

// A scheduler that has painted one frame with the port's current camera.
void paint(RepaintScheduler& scheduler, const FakePort& port) {
    (void)scheduler.begin_paint(port.camera);
    scheduler.paint_succeeded(port.camera, CrosshairSignature{}, std::nullopt);
}

TEST(RepaintSchedulerTest, UpdateWithNothingMarkedMeansFullOrViewport) {
    struct Case {
        const char* name;
        double pan;       // visible_start shift after the painted frame
        int new_width;    // widget width at the request
        DirtyFlag expected;
    };
    const Case cases[] = {
        {"unchanged camera", 0.0, 1000, DirtyFlag::FULL},
        {"pan at the same size", 5.0, 1000, DirtyFlag::VIEWPORT},
        {"resized", 0.0, 900, DirtyFlag::FULL},
        {"pan and resize", 5.0, 900, DirtyFlag::FULL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RepaintScheduler scheduler;
        FakePort port;
        paint(scheduler, port);
        Camera moved;
        moved.visible_start += c.pan;
        port.camera = camera_signature(moved, c.new_width, 600);
        scheduler.request_update(port);
        EXPECT_EQ(scheduler.pending_paint_flags(), c.expected);
        EXPECT_EQ(scheduler.dirty_flags(), DirtyFlag::NONE);
        ASSERT_EQ(port.requests.size(), 1U);
        EXPECT_TRUE(port.requests[0].empty());  // whole widget
        EXPECT_EQ(scheduler.publication_metrics().immediate_update_requests, 1);
    }
}

TEST(RepaintSchedulerTest, BeforeAnyPaintEveryRequestIsFull) {
    RepaintScheduler scheduler;
    FakePort port;
    scheduler.mark_dirty(DirtyFlag::CROSSHAIR);
    scheduler.request_update(port);
    EXPECT_EQ(scheduler.pending_paint_flags(), DirtyFlag::FULL);
    // The first paint is FULL whatever was pending.
    RepaintScheduler fresh;
    fresh.mark_dirty(DirtyFlag::CROSSHAIR);
    EXPECT_EQ(fresh.begin_paint(port.camera), DirtyFlag::FULL);
}

TEST(RepaintSchedulerTest, BoundedRegionIsRequestedAndMeasured) {
    RepaintScheduler scheduler;
    FakePort port;
    paint(scheduler, port);
    port.region = {PixelRect{10, 0, 5, 569}, PixelRect{0, 98, 929, 5}};
    scheduler.mark_dirty(DirtyFlag::CROSSHAIR);
    scheduler.request_update(port);
    ASSERT_EQ(port.region_queries.size(), 1U);
    EXPECT_EQ(port.region_queries[0], DirtyFlag::CROSSHAIR);
    EXPECT_EQ(scheduler.pending_paint_flags(), DirtyFlag::CROSSHAIR);
    EXPECT_EQ(scheduler.last_requested_region_area(), 5 * 569 + 929 * 5);
    EXPECT_DOUBLE_EQ(scheduler.last_requested_region_ratio(), (5.0 * 569 + 929 * 5) / 600000.0);
}

TEST(RepaintSchedulerTest, BatchSuppressesRequestsAndOnePublicationFollows) {
    RepaintScheduler scheduler;
    FakePort port;
    paint(scheduler, port);
    scheduler.begin_publication_batch();
    scheduler.begin_publication_batch();
    const DirtyFlag marks[] = {DirtyFlag::CANDLES, DirtyFlag::INDICATORS, DirtyFlag::TRADE_OVERLAYS};
    for (const DirtyFlag flag : marks) {
        scheduler.mark_dirty(flag);
        scheduler.request_update(port);
    }
    scheduler.end_publication_batch();
    scheduler.request_update(port);  // still inside the outer batch
    EXPECT_THROW(scheduler.publish_replay_frame(port), core::RuntimeError);
    scheduler.end_publication_batch();
    EXPECT_TRUE(port.requests.empty());
    EXPECT_EQ(scheduler.publication_metrics().suppressed_update_requests, 4);

    EXPECT_TRUE(scheduler.publish_replay_frame(port));
    EXPECT_EQ(port.requests.size(), 1U);
    EXPECT_EQ(scheduler.pending_paint_flags(), DirtyFlag::CANDLES | DirtyFlag::INDICATORS | DirtyFlag::TRADE_OVERLAYS);
    const PublicationMetrics metrics = scheduler.publication_metrics();
    EXPECT_EQ(metrics.scheduler_update_requests, 1);
    EXPECT_EQ(metrics.immediate_update_requests, 0);
    EXPECT_FALSE(scheduler.scheduler_publication());
}

TEST(RepaintSchedulerTest, BatchErrorsCarryTheirMessages) {
    RepaintScheduler scheduler;
    FakePort port;
    try {
        scheduler.end_publication_batch();
        FAIL() << "expected an error";
    } catch (const core::RuntimeError& error) {
        EXPECT_STREQ(error.what(), "chart publication batch is not active");
    }
    EXPECT_EQ(scheduler.publication_batch_depth(), 0);
    scheduler.begin_publication_batch();
    scheduler.mark_dirty(DirtyFlag::CANDLES);
    try {
        scheduler.publish_replay_frame(port, true);
        FAIL() << "expected an error";
    } catch (const core::RuntimeError& error) {
        EXPECT_STREQ(error.what(), "cannot publish while a chart batch is active");
    }
    EXPECT_EQ(scheduler.dirty_flags(), DirtyFlag::CANDLES);
    EXPECT_TRUE(port.requests.empty());
}

TEST(RepaintSchedulerTest, OneOutstandingFrameAtATime) {
    RepaintScheduler scheduler;
    FakePort port;
    paint(scheduler, port);
    EXPECT_FALSE(scheduler.publish_replay_frame(port));  // nothing marked, no force
    EXPECT_TRUE(scheduler.publish_replay_frame(port, true));
    EXPECT_EQ(scheduler.pending_paint_flags(), DirtyFlag::REPLAY_STATE);
    EXPECT_TRUE(scheduler.replay_frame_outstanding());

    scheduler.mark_dirty(DirtyFlag::FORMING_CANDLE);
    EXPECT_FALSE(scheduler.publish_replay_frame(port));
    EXPECT_EQ(scheduler.dirty_flags(), DirtyFlag::FORMING_CANDLE);
    // The refused dirt is owed a publication once the frame is painted, even if the
    // replay publishes nothing more (it was paused meanwhile).
    EXPECT_TRUE(scheduler.follow_up_publication_due());

    EXPECT_EQ(scheduler.begin_paint(port.camera), DirtyFlag::REPLAY_STATE);
    EXPECT_FALSE(scheduler.replay_frame_outstanding());
    EXPECT_EQ(scheduler.publication_metrics().delivered_paints, 1 + 1);
    EXPECT_TRUE(scheduler.publish_replay_frame(port));
    EXPECT_FALSE(scheduler.follow_up_publication_due());
}

TEST(RepaintSchedulerTest, OutstandingMarkCannotFreezeTheChart) {
    RepaintScheduler scheduler;
    FakePort port;
    paint(scheduler, port);
    port.visible = false;  // a hidden widget keeps no mark: no paint would clear it
    EXPECT_TRUE(scheduler.publish_replay_frame(port, true));
    EXPECT_FALSE(scheduler.replay_frame_outstanding());

    port.visible = true;
    EXPECT_TRUE(scheduler.publish_replay_frame(port, true));
    EXPECT_TRUE(scheduler.replay_frame_outstanding());
    scheduler.mark_dirty(DirtyFlag::CANDLES);
    EXPECT_FALSE(scheduler.publish_replay_frame(port));
    scheduler.release_outstanding_frame();  // the frame was never delivered
    EXPECT_TRUE(scheduler.publish_replay_frame(port));
}

TEST(RepaintSchedulerTest, PaintFlagsFollowTheCameraCheckAndFailures) {
    RepaintScheduler scheduler;
    FakePort port;
    paint(scheduler, port);
    scheduler.mark_dirty(DirtyFlag::CROSSHAIR);
    scheduler.request_update(port);
    EXPECT_EQ(scheduler.begin_paint(port.camera), DirtyFlag::CROSSHAIR);
    EXPECT_EQ(scheduler.pending_paint_flags(), DirtyFlag::NONE);
    EXPECT_EQ(scheduler.begin_paint(port.camera), DirtyFlag::FULL);  // a Qt-initiated repaint

    Camera panned;
    panned.visible_start = 3.0;
    const CameraSignature moved = camera_signature(panned, 1000, 600);
    EXPECT_EQ(scheduler.camera_checked(DirtyFlag::CANDLES, moved), DirtyFlag::CANDLES | DirtyFlag::VIEWPORT);
    EXPECT_EQ(scheduler.camera_checked(DirtyFlag::CANDLES, camera_signature(panned, 999, 600)), DirtyFlag::FULL);

    const CameraSignature painted = *scheduler.last_painted_camera_signature();
    scheduler.paint_failed();
    EXPECT_EQ(scheduler.pending_paint_flags(), DirtyFlag::FULL);
    EXPECT_EQ(*scheduler.last_painted_camera_signature(), painted);
}

TEST(RepaintRegionsTest, FormingColumnAndPriceBand) {
    Viewport viewport;
    viewport.width = 1000;
    viewport.height = 600;
    const PixelRect widget{0, 0, 1000, 600};
    EXPECT_TRUE(forming_candle_column(0, 500.0, 8.0, viewport, widget).empty());
    // spacing 8 → round(6.0) = 6; spacing 2 → at least 4; spacing 5 → round(3.75) = 4; 7 → 5.25 → 5
    EXPECT_EQ(forming_candle_column(10, 500.4, 8.0, viewport, widget), (PixelRect{494, 0, 13, 569}));
    EXPECT_EQ(forming_candle_column(10, 500.0, 2.0, viewport, widget), (PixelRect{496, 0, 9, 569}));
    EXPECT_EQ(forming_candle_column(10, 997.0, 7.0, viewport, widget), (PixelRect{992, 0, 8, 569}));
    EXPECT_EQ(price_line_band(100, viewport, widget), (PixelRect{0, 98, 929, 5}));
    EXPECT_EQ(price_line_band(599, viewport, widget), (PixelRect{0, 597, 929, 3}));
    EXPECT_EQ(round_half_even(2.5), 2);
    EXPECT_EQ(round_half_even(3.5), 4);
    EXPECT_EQ(round_half_even(-2.5), -2);
}

TEST(RepaintRegionsTest, CrosshairRegionCoversOldAndNewStripsAndLabels) {
    Viewport viewport;
    viewport.width = 1000;
    viewport.height = 600;
    viewport.indicator_reserved_height = 100;  // time label sits below the panes
    const PixelRect widget{0, 0, 1000, 600};
    const CrosshairSignature old_position{true, 200.0, 150.0, 1.0, "2024-01-02 10:00"};
    const CrosshairSignature on_axis{true, 990.0, 300.0, 1.0, "2024-01-02 10:01"};
    const auto rects = crosshair_region(old_position, on_axis, viewport, widget);
    ASSERT_EQ(rects.size(), 8U);
    const int label_width = 7 * 16 + 12;  // 124, inside 68 … 132
    EXPECT_EQ(rects[0], (PixelRect{198, 0, 5, 469}));
    EXPECT_EQ(rects[1], (PixelRect{0, 148, 1000, 5}));  // plot width + 72 cut to the widget
    EXPECT_EQ(rects[2], (PixelRect{930, 138, 70, 24}));
    EXPECT_EQ(rects[3], (PixelRect{200 - label_width / 2 - 2, 570, label_width + 4, 24}));
    // The new mouse x lies on the price axis: its strip is clamped to the plot's right edge.
    EXPECT_EQ(rects[4], (PixelRect{926, 0, 5, 469}));
    EXPECT_TRUE(crosshair_region(std::nullopt, CrosshairSignature{}, viewport, widget).empty());
}

TEST(RepaintRegionsTest, FormingRegionSafetyFollowsTheAutoscaleKey) {
    Camera camera;
    const CameraSignature signature = camera_signature(camera, 1000, 600);
    const AutoscaleExtrema extrema{10, 60, 1.1, 1.3};
    const AutoscaleKey key = expected_autoscale_key(extrema, camera, 569);
    EXPECT_FALSE(forming_region_is_safe(std::nullopt, signature, camera, extrema, key, 569));
    EXPECT_TRUE(forming_region_is_safe(signature, signature, camera, extrema, key, 569));
    EXPECT_FALSE(forming_region_is_safe(signature, signature, camera, extrema, std::nullopt, 569));
    const AutoscaleExtrema new_high{10, 60, 1.1, 1.4};
    EXPECT_FALSE(forming_region_is_safe(signature, signature, camera, new_high, key, 569));
    camera.price_mode = PriceCameraMode::MANUAL_SCALE;
    const CameraSignature manual = camera_signature(camera, 1000, 600);
    EXPECT_TRUE(forming_region_is_safe(manual, manual, camera, std::nullopt, std::nullopt, 569));
    Camera moved = camera;
    moved.visible_start += 1.0;
    EXPECT_FALSE(forming_region_is_safe(manual, camera_signature(moved, 1000, 600), camera, std::nullopt,
                                        std::nullopt, 569));
}

}  // namespace
}  // namespace tav::ovt_engine
