// Tests of drawing time anchors: conversions on both kinds of time source,
// capture from each tool's geometry, re-projection onto other candles, and a
// remap that survives one drawing its tool refuses.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/CandleSeries.hpp"
#include "core/Log.hpp"
#include "drawing/FibonacciExtension.hpp"
#include "drawing/FibonacciRetracement.hpp"
#include "drawing/HorizontalLine.hpp"
#include "drawing/PathTool.hpp"
#include "drawing/RRTool.hpp"
#include "drawing/Rectangle.hpp"
#include "drawing/TrendLine.hpp"
#include "drawing/VerticalLine.hpp"
#include "drawing/drawing_persistence.hpp"
#include "ovt_engine/core/TimestampProjection.hpp"

namespace tav::drawing {
namespace {

using namespace std::chrono_literals;

core::UtcTime drawing_time_anchors_test_at(int hour, int minute, int second = 0) {
    return core::UtcTime{std::chrono::sys_days{std::chrono::year{2024} / 3 / 5}} + std::chrono::hours{hour} +
           std::chrono::minutes{minute} + std::chrono::seconds{second};
}

std::vector<core::UtcTime> minutes_from(core::UtcTime first, int count, std::chrono::minutes step = 1min) {
    std::vector<core::UtcTime> times;
    for (int i = 0; i < count; ++i) {
        times.push_back(first + step * i);
    }
    return times;
}

core::UtcTime time_of(const TimeAnchor& anchor) { return std::get<core::UtcTime>(anchor.time); }

// Both kinds of source must answer alike: the table builds its projection
// itself, the chart hands over the one it keeps.
class BothSources : public ::testing::TestWithParam<bool> {
protected:
    DrawingTimeSource source_over(std::vector<core::UtcTime> times) {
        if (!GetParam()) {
            return DrawingTimeSource::candle_table(std::move(times));
        }
        projection_ = std::make_unique<ovt_engine::TimestampProjection>(std::move(times));
        chart_ = std::make_unique<ProjectionTimeSource>(*projection_);
        return DrawingTimeSource::chart(*chart_);
    }

    std::unique_ptr<ovt_engine::TimestampProjection> projection_;
    std::unique_ptr<ProjectionTimeSource> chart_;
};

TEST_P(BothSources, ConvertWithoutSnappingAndExtrapolateAtBothEnds) {
    const DrawingTimeSource source = source_over({drawing_time_anchors_test_at(10, 0), drawing_time_anchors_test_at(10, 1), drawing_time_anchors_test_at(10, 2)});
    EXPECT_DOUBLE_EQ(nearest_x_for_timestamp(source, drawing_time_anchors_test_at(10, 1, 30)), 1.5);
    EXPECT_DOUBLE_EQ(nearest_x_for_timestamp(source, drawing_time_anchors_test_at(10, 5)), 5.0);
    EXPECT_DOUBLE_EQ(nearest_x_for_timestamp(source, drawing_time_anchors_test_at(9, 59)), -1.0);
    EXPECT_DOUBLE_EQ(nearest_x_for_timestamp(source, drawing_time_anchors_test_at(9, 59), true), -1.0);
    EXPECT_EQ(timestamp_for_x(source, 4.0), drawing_time_anchors_test_at(10, 4));
    EXPECT_EQ(timestamp_for_x(source, 0.5), drawing_time_anchors_test_at(10, 0, 30));
    // An absent time lies at 0; a number stands for itself.
    EXPECT_EQ(nearest_x_for_timestamp(source, AnchorTime{}), 0.0);
    EXPECT_EQ(nearest_x_for_timestamp(source, AnchorTime{12.0}), 12.0);

    EXPECT_FALSE(is_outside_dataframe(source, 0.0));
    EXPECT_FALSE(is_outside_dataframe(source, 2.0));
    EXPECT_TRUE(is_outside_dataframe(source, -0.25));
    EXPECT_TRUE(is_outside_dataframe(source, 2.5));
}

TEST_P(BothSources, DuplicateCandleTimesMapToTheFirstOfThem) {
    const DrawingTimeSource source = source_over({drawing_time_anchors_test_at(10, 0), drawing_time_anchors_test_at(10, 1), drawing_time_anchors_test_at(10, 1), drawing_time_anchors_test_at(10, 2)});
    EXPECT_DOUBLE_EQ(nearest_x_for_timestamp(source, drawing_time_anchors_test_at(10, 1)), 1.0);
    EXPECT_EQ(timestamp_for_x(source, 1.5), drawing_time_anchors_test_at(10, 1));
}

INSTANTIATE_TEST_SUITE_P(TableAndChart, BothSources, ::testing::Bool());

TEST(DrawingTimeSource, ASingleCandleUsesTheTablesTimeframe) {
    core::CandleSeries hourly;
    hourly.append(drawing_time_anchors_test_at(10, 0), 1, 1, 1, 1);
    hourly.set_attribute("timeframe", "h1");
    EXPECT_DOUBLE_EQ(nearest_x_for_timestamp(DrawingTimeSource::candle_table(hourly), drawing_time_anchors_test_at(11, 30)), 1.5);

    core::CandleSeries bare;
    bare.append(drawing_time_anchors_test_at(10, 0), 1, 1, 1, 1);
    EXPECT_DOUBLE_EQ(nearest_x_for_timestamp(DrawingTimeSource::candle_table(bare), drawing_time_anchors_test_at(11, 30)), 90.0);
}

TEST(DrawingTimeSource, EmptySourcesPlaceNothing) {
    const std::vector<DrawingTimeSource> empties = {DrawingTimeSource{},
                                                    DrawingTimeSource::candle_table(std::vector<core::UtcTime>{})};
    ovt_engine::TimestampProjection none;
    ProjectionTimeSource empty_chart(none);
    for (const DrawingTimeSource& source : {empties[0], empties[1], DrawingTimeSource::chart(empty_chart)}) {
        EXPECT_TRUE(source.empty());
        EXPECT_EQ(timestamp_for_x(source, 3.0), std::nullopt);
        EXPECT_EQ(nearest_x_for_timestamp(source, drawing_time_anchors_test_at(10, 0)), 0.0);
        EXPECT_FALSE(is_outside_dataframe(source, -5.0));

        TrendLine line(1, 1, 2, 2);
        capture_item(&line, source);
        EXPECT_EQ(line.time_price_anchors(), nullptr);
    }
    // A table with unreadable times still counts its rows.
    const std::vector<storage::TimeValue> values = {storage::TimeValue("2024-03-05T10:00:00"),
                                                    storage::TimeValue("nonsense")};
    EXPECT_EQ(DrawingTimeSource::candle_table(values).length(), 2);
}

// ---- Capture and remap ----------------------------------------------------

TEST(DrawingTimeAnchors, ATrendLineKeepsItsMomentsAcrossATimeframeSwitch) {
    const DrawingTimeSource m1 = DrawingTimeSource::candle_table(minutes_from(drawing_time_anchors_test_at(10, 0), 150));
    const DrawingTimeSource h1 = DrawingTimeSource::candle_table(minutes_from(drawing_time_anchors_test_at(10, 0), 3, 60min), "H1");

    TrendLine line(30, 1.1, 75, 1.2);
    line.locked = true;  // locked drawings follow the time axis too
    capture_item(&line, m1);
    const auto& record = *line.time_price_anchors();
    EXPECT_EQ(record.type, "trendline");
    ASSERT_EQ(record.points.size(), 2U);
    EXPECT_EQ(time_of(record.points[0]), drawing_time_anchors_test_at(10, 30));
    EXPECT_EQ(time_of(record.points[1]), drawing_time_anchors_test_at(11, 15));
    EXPECT_FALSE(record.points[0].extrapolate);

    remap_item(line, h1);
    EXPECT_DOUBLE_EQ(line.x1(), 0.5);
    EXPECT_DOUBLE_EQ(line.x2(), 1.25);
    EXPECT_DOUBLE_EQ(line.y1(), 1.1);
    EXPECT_DOUBLE_EQ(line.y2(), 1.2);
}

TEST(DrawingTimeAnchors, LinesKeepTheirTimeOrTheirPrice) {
    const DrawingTimeSource m1 = DrawingTimeSource::candle_table(minutes_from(drawing_time_anchors_test_at(10, 0), 3));
    const DrawingTimeSource h1 = DrawingTimeSource::candle_table({drawing_time_anchors_test_at(9, 0), drawing_time_anchors_test_at(10, 0)}, "H1");

    VerticalLine vertical(4.0);  // two candles past the last one, 10:04
    HorizontalLine horizontal(1.2345);
    capture_item(&vertical, m1);
    capture_item(&horizontal, m1);
    EXPECT_TRUE(vertical.time_price_anchors()->points[0].extrapolate);
    EXPECT_EQ(horizontal.time_price_anchors()->type, "horizontal");
    EXPECT_TRUE(horizontal.time_price_anchors()->points.empty());

    remap_item(vertical, h1);
    remap_item(horizontal, h1);
    EXPECT_DOUBLE_EQ(vertical.x(), 1.0 + 4.0 / 60.0);
    EXPECT_DOUBLE_EQ(horizontal.price(), 1.2345);
}

TEST(DrawingTimeAnchors, EveryToolIsCapturedAndRemappedFromItsOwnFields) {
    const DrawingTimeSource m1 = DrawingTimeSource::candle_table(minutes_from(drawing_time_anchors_test_at(10, 0), 240));
    const DrawingTimeSource m5 = DrawingTimeSource::candle_table(minutes_from(drawing_time_anchors_test_at(10, 0), 48, 5min), "M5");

    FibonacciRetracement fib(10, 1, 20, 2);
    FibonacciExtension ext(10, 1, 20, 2, 30, 1.5);
    PathTool path({{10, 1}, {20, 2}, {40, 1.5}});
    Rectangle rect(RectangleGeometry{50, 2, 20, 1});  // drawn right to left
    ShortPositionTool rr(1.5, 1.6, 1.3, 10, 60);
    for (DrawingObject* item : std::initializer_list<DrawingObject*>{&fib, &ext, &path, &rect, &rr}) {
        capture_item(item, m1);
        remap_item(*item, m5);
    }
    EXPECT_EQ(fib.geometry(), (FibonacciRetracementGeometry{2, 1, 4, 2}));
    EXPECT_EQ(ext.geometry(), (FibonacciExtensionGeometry{2, 1, 4, 2, 6, 1.5}));
    ASSERT_EQ(path.anchors().size(), 3U);
    EXPECT_EQ(path.anchors()[2], (PathAnchor{8, 1.5}));
    EXPECT_EQ(rect.time_price_anchors()->type, "rectangle");
    EXPECT_EQ(rect.geometry(), (RectangleGeometry{4, 1, 10, 2}));
    EXPECT_EQ(rr.time_price_anchors()->direction, "short");
    EXPECT_DOUBLE_EQ(rr.left_x(), 2);
    EXPECT_DOUBLE_EQ(rr.right_x(), 12);
    EXPECT_EQ(rr.direction(), RRDirection::SHORT);
    EXPECT_DOUBLE_EQ(rr.target_price(), 1.3);
}

TEST(DrawingTimeAnchors, EdgesThatMeetKeepTheNarrowestWidthTheToolAccepts) {
    // Both edges stored at one moment (a coarser timeframe folds them together).
    const DrawingTimeSource m1 = DrawingTimeSource::candle_table(minutes_from(drawing_time_anchors_test_at(10, 0), 10));
    auto same_moment = [&](const std::string& type) {
        auto record = std::make_shared<DrawingTimeAnchors>();
        record->type = type;
        record->points = {TimeAnchor{drawing_time_anchors_test_at(10, 3), 1.0, false}, TimeAnchor{drawing_time_anchors_test_at(10, 3), 2.0, false}};
        record->entry = 1.5;
        record->stop = 1.4;
        record->target = 1.7;
        return record;
    };
    LongPositionTool rr(1.5, 1.4, 1.7, 0, 5);
    Rectangle rect(0, 1, 5, 1);
    rr.set_time_price_anchors(same_moment("rr"));
    rect.set_time_price_anchors(same_moment("rectangle"));
    remap_item(rr, m1);
    remap_item(rect, m1);
    EXPECT_DOUBLE_EQ(rr.left_x(), 3.0);
    EXPECT_NEAR(rr.right_x() - rr.left_x(), 2e-9, 1e-12);
    EXPECT_DOUBLE_EQ(rect.x(), 3.0);
    EXPECT_NEAR(rect.width(), 2e-9, 1e-12);
}

TEST(DrawingTimeAnchors, APathAnchorWithoutAPriceLiesAtZero) {
    const core::Json record = core::Json::parse(R"({"type": "path", "anchors": [
        {"time": "2024-03-05T10:01:00"}, {"time": "2024-03-05T10:02:00", "price": 2.0}]})");
    PathTool path({{0, 1}, {1, 1}});
    path.set_time_price_anchors(std::make_shared<DrawingTimeAnchors>(anchors_from_payload(record, nullptr)));
    remap_item(path, DrawingTimeSource::candle_table(minutes_from(drawing_time_anchors_test_at(10, 0), 3)));
    EXPECT_EQ(path.anchors()[0], (PathAnchor{1, 0.0}));
    EXPECT_EQ(path.anchors()[1], (PathAnchor{2, 2.0}));
}

class SceneAnchors : public ::testing::Test {
protected:
    void SetUp() override {
        subscription_ = scene.subscribe([this](const DrawingSceneEvent& e) { events.push_back(e); });
    }
    void TearDown() override { subscription_.unsubscribe(); }

    DrawingScene scene{std::string("anchors-test")};
    std::vector<DrawingSceneEvent> events;
    Subscription subscription_;
    DrawingTimeSource m1 = DrawingTimeSource::candle_table(minutes_from(drawing_time_anchors_test_at(10, 0), 120));
    DrawingTimeSource h1 = DrawingTimeSource::candle_table(minutes_from(drawing_time_anchors_test_at(10, 0), 2, 60min), "H1");
};

TEST_F(SceneAnchors, CaptureMissingLeavesExistingRecordsAlone) {
    auto a = std::make_shared<TrendLine>(0, 1, 60, 2);
    auto b = std::make_shared<HorizontalLine>(1.5);
    auto c = std::make_shared<VerticalLine>(30.0);
    scene.add(a);
    scene.add(b);
    scene.add(c);
    capture_item(b.get(), m1);
    const auto kept = b->time_price_anchors();

    EXPECT_EQ(capture_missing(m1, scene), 2U);
    EXPECT_EQ(b->time_price_anchors(), kept);
    EXPECT_EQ(time_of(c->time_price_anchors()->points[0]), drawing_time_anchors_test_at(10, 30));
    EXPECT_EQ(capture_missing(m1, scene), 0U);
    EXPECT_TRUE(capture_all(m1, scene));
    EXPECT_NE(b->time_price_anchors(), kept);
}

TEST_F(SceneAnchors, RemapAllPublishesOneEventEvenWhenNothingMoves) {
    EXPECT_FALSE(remap_all(h1, scene));
    EXPECT_TRUE(events.empty());

    auto a = std::make_shared<TrendLine>(0, 1, 60, 2);
    auto b = std::make_shared<VerticalLine>(30.0);
    scene.add(a);
    scene.add(b);
    capture_missing(m1, scene);
    events.clear();

    EXPECT_TRUE(remap_all(DrawingTimeSource{}, scene));
    ASSERT_EQ(events.size(), 1U);
    EXPECT_DOUBLE_EQ(a->x2(), 60.0);

    EXPECT_TRUE(remap_all(h1, scene));
    ASSERT_EQ(events.size(), 2U);
    EXPECT_EQ(events[1].kind, GEOMETRY_REMAPPED);
    EXPECT_EQ(events[1].object_ids, (std::vector<std::string>{a->object_id(), b->object_id()}));
    EXPECT_DOUBLE_EQ(a->x2(), 1.0);
    EXPECT_DOUBLE_EQ(b->x(), 0.5);
}

TEST_F(SceneAnchors, ADrawingItsToolRefusesStaysWhereItWasAndTheOthersMove) {
    auto first = std::make_shared<TrendLine>(0, 1, 60, 2);
    auto broken = std::make_shared<TrendLine>(0, 1, 30, 1);
    auto last = std::make_shared<VerticalLine>(90.0);
    scene.add(first);
    scene.add(broken);
    scene.add(last);
    capture_missing(m1, scene);
    // Both ends at one moment and one price: the trend line refuses it.
    auto damaged = std::make_shared<DrawingTimeAnchors>(*broken->time_price_anchors());
    damaged->points[1] = damaged->points[0];
    broken->set_time_price_anchors(damaged);
    events.clear();

    core::LogCapture log;
    EXPECT_TRUE(remap_all(h1, scene));
    EXPECT_DOUBLE_EQ(first->x2(), 1.0);
    EXPECT_EQ(broken->geometry(), (TrendlineGeometry{0, 1, 30, 1}));
    EXPECT_DOUBLE_EQ(last->x(), 1.5);
    ASSERT_EQ(events.size(), 1U);
    EXPECT_EQ(events[0].object_ids.size(), 3U);
    EXPECT_EQ(log.count_containing(broken->object_id()), 1U);
}

}  // namespace
}  // namespace tav::drawing
