// Tests of the snap manager: the mode thresholds in screen space, the candle
// under the pointer, the candle sources and the inverted mode.
#include <gtest/gtest.h>

#include "controllers/ControllerFixture.hpp"
#include "core/UtcTime.hpp"
#include "drawing/TrendLine.hpp"

namespace tav::controllers::testing {
namespace {

ovt_engine::Candle candle(std::int64_t index, double open, double high, double low, double close) {
    ovt_engine::Candle c;
    c.index = index;
    c.open = open;
    c.high = high;
    c.low = low;
    c.close = close;
    return c;
}

class SnapTest : public ::testing::Test {
protected:
    void SetUp() override {
        // 100 x 100 units on 1000 x 1000 px: one unit is 10 px on both axes.
        chart.candles.push_back(candle(0, 10.0, 20.0, 5.0, 15.0));
        chart.candles.push_back(candle(1, 30.0, 50.0, 25.0, 40.0));
        chart.candles.push_back(candle(2, 60.0, 70.0, 55.0, 65.0));
    }
    drawing::SelectionManager selection;
    FakeChart chart{&selection};
};

TEST_F(SnapTest, ThresholdsFollowTheMode) {
    struct Case {
        SnapMode mode;
        double x;
        double y;
        SnapResult expected;
    } cases[] = {
        {SnapMode::OFF, 1.2, 50.3, {1.2, 50.3, false, ""}},
        {SnapMode::STRONG, 1.0, 51.0, {1.0, 50.0, true, "HIGH"}},  // 10 px from the high
        {SnapMode::WEAK, 1.0, 51.0, {1.0, 51.0, false, ""}},
        {SnapMode::WEAK, 1.3, 40.4, {1.0, 40.0, true, "CLOSE"}},  // 5 px: x is the candle's
        {SnapMode::STRONG, -4.0, 10.0, {-4.0, 10.0, false, ""}},  // candle 0 is 40 px away
        {SnapMode::STRONG, -0.9, 5.0, {0.0, 5.0, true, "LOW"}},   // left of the first candle
        {SnapMode::STRONG, 9.0, 65.0, {9.0, 65.0, false, ""}},
        {SnapMode::STRONG, 2.9, 60.0, {2.0, 60.0, true, "OPEN"}},  // right of the last candle
        {SnapMode::STRONG, 0.5, 15.0, {0.0, 15.0, true, "CLOSE"}},  // halves round to even
        {SnapMode::STRONG, 1.5, 60.0, {2.0, 60.0, true, "OPEN"}},
    };
    for (const Case& c : cases) {
        const DrawingSnapManager manager(c.mode);
        EXPECT_EQ(manager.resolve(c.x, c.y, nullptr, &chart), c.expected)
            << snap_mode_text(c.mode) << " at " << c.x << ", " << c.y;
    }
}

TEST_F(SnapTest, TheFrameServesWhenTheChartHasNoCandlesAndInvertFlipsTheMode) {
    core::CandleSeries frame;
    frame.append(core::UtcTime{}, 10.0, 20.0, 5.0, 15.0);
    const DrawingSnapManager strong(SnapMode::STRONG);
    // The model's candles come first.
    EXPECT_EQ(strong.resolve(0.0, 21.0, &frame, &chart).source, "HIGH");
    EXPECT_DOUBLE_EQ(strong.resolve(1.0, 49.0, &frame, &chart).y, 50.0);

    chart.candles = ovt_engine::CandleList();
    EXPECT_EQ(strong.resolve(0.3, 19.0, &frame, &chart), (SnapResult{0.0, 20.0, true, "HIGH"}));
    EXPECT_FALSE(strong.resolve(0.0, 19.0, nullptr, &chart).snapped) << "no candles at all";
    EXPECT_FALSE(strong.resolve(0.0, 19.0, &frame, nullptr).snapped) << "no view without a chart";

    const DrawingSnapManager off(SnapMode::OFF);
    EXPECT_TRUE(off.resolve(0.0, 20.5, &frame, &chart, true).snapped) << "inverted off is weak";
    EXPECT_FALSE(strong.resolve(0.0, 20.5, &frame, &chart, true).snapped) << "inverted strong is off";
    EXPECT_EQ(drawing_snap_manager().mode, SnapMode::OFF);
}

TEST_F(SnapTest, SnappedToolsUseTheSnappedPointForAnchorsAndDrags) {
    // Anchors and drag steps of the trend line go through the controller's snap.
    drawing::DrawingScene scene{"snap"};
    drawing::DrawingCommandDispatcher dispatcher;
    drawing::DrawingObjectManager objects{&selection, &dispatcher};
    drawing::DrawingTemplateStore templates;
    const DrawingSnapManager manager(SnapMode::STRONG);
    DrawingCreationController creation({nullptr, &templates, &objects, &dispatcher, &manager});
    auto shared = std::make_shared<FakeChart>(&selection);
    shared->candles = chart.candles;
    objects.configure(shared, &scene);
    creation.configure(shared, &scene);
    creation.set_trendline();
    creation.chart_clicked(0.2, 19.5);
    creation.chart_clicked(2.3, 69.0);
    ASSERT_EQ(scene.size(), 1U);
    EXPECT_EQ(dynamic_cast<drawing::TrendLine&>(*scene.ordered().front()).geometry(),
              (drawing::TrendlineGeometry{0.0, 20.0, 2.0, 70.0}));
    // A drag of its end snaps the pointer too.
    DrawingDragController drag({&creation, &objects, &dispatcher});
    drag.configure(shared);
    drag.chart_pressed(2.0, 70.0, "left");
    ASSERT_EQ(drag.drag_mode, "end_anchor");
    drag.chart_moved(1.2, 49.0);
    drag.chart_released();
    EXPECT_EQ(dynamic_cast<drawing::TrendLine&>(*scene.ordered().front()).geometry(),
              (drawing::TrendlineGeometry{0.0, 20.0, 1.0, 50.0}));
    // Rectangles are never snapped.
    creation.set_rectangle();
    creation.chart_clicked(0.2, 19.5);
    EXPECT_EQ(creation.click_point_1, (DrawingCreationPoint{0.2, 19.5}));
}

}  // namespace
}  // namespace tav::controllers::testing
