// Tests of the saved form of drawings: the record each tool writes, a save
// and restore on the same candles and on others, the older record forms, and
// a restore that survives damaged records.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/Json.hpp"
#include "drawing/FibonacciExtension.hpp"
#include "drawing/FibonacciRetracement.hpp"
#include "drawing/HorizontalLine.hpp"
#include "drawing/PathTool.hpp"
#include "drawing/RRTool.hpp"
#include "drawing/Rectangle.hpp"
#include "drawing/TrendLine.hpp"
#include "drawing/VerticalLine.hpp"
#include "drawing/drawing_persistence.hpp"

namespace tav::drawing {
namespace {

using namespace std::chrono_literals;
using core::Json;

core::UtcTime at(int hour, int minute, int second = 0) {
    return core::UtcTime{std::chrono::sys_days{std::chrono::year{2024} / 3 / 5}} + std::chrono::hours{hour} +
           std::chrono::minutes{minute} + std::chrono::seconds{second};
}

std::vector<core::UtcTime> times_from(core::UtcTime first, int count, std::chrono::minutes step = 1min) {
    std::vector<core::UtcTime> times;
    for (int i = 0; i < count; ++i) {
        times.push_back(first + step * i);
    }
    return times;
}

const DrawingTimeSource M1 = DrawingTimeSource::candle_table(times_from(at(10, 0), 120));
const DrawingTimeSource H1 = DrawingTimeSource::candle_table(times_from(at(10, 0), 3, 60min), "H1");

Json without_geometry(Json form) {
    form.erase("geometry");
    return form;
}

std::vector<DrawingObjectPtr> every_kind() {
    DrawingObjectOptions named;
    named.metadata = DrawingMetadata::fresh("Breakout");
    named.metadata->tags = {"a", "b"};
    named.locked = true;
    named.extension_data = Json{{"note", "kept"}};
    named.property_overrides = Json{{"appearance.line_width", 3.0}};
    TrendlineAppearance red;
    red.line_color = "#FF0000";
    DrawingObjectOptions hidden;
    hidden.visible = false;
    hidden.timeframe_visibility = {"H1"};
    hidden.symbol_scope = "EURUSD";
    return {
        std::make_shared<TrendLine>(12.345, 1.1, 75.5, 1.2, named, red),
        std::make_shared<FibonacciRetracement>(10, 1, 20.75, 2, std::vector<double>{0.0, 0.5, 1.0}, hidden),
        std::make_shared<FibonacciExtension>(10, 1, 20, 2, 30.1, 1.5),
        std::make_shared<PathTool>(std::vector<PathAnchor>{{5, 1}, {-3.5, 2}, {40, 1.5}}),
        std::make_shared<Rectangle>(RectangleGeometry{20, 1, 50, 2}),
        std::make_shared<ShortPositionTool>(1.5, 1.6, 1.3, 121, 125),  // beyond the last candle
        std::make_shared<LongPositionTool>(1.5, 1.4, 1.7, 1, 8),
        std::make_shared<HorizontalLine>(1.23456789),
        std::make_shared<VerticalLine>(4.0),
    };
}

TEST(DrawingSessionRecords, SaveAndRestoreOnTheSameCandlesGivesTheSameDrawings) {
    DrawingScene saved{std::string("saved")};
    for (const auto& item : every_kind()) {
        saved.add(item);
    }
    const Json records = serialize_all(M1, saved);
    ASSERT_EQ(records.size(), saved.size());

    DrawingScene restored{std::string("restored")};
    const DrawingRestoreResult result = restore_all(core::parse_json(core::dump_json(records)), M1, restored);
    EXPECT_EQ(result.restored, saved.size());
    EXPECT_EQ(result.failed, 0U);
    EXPECT_EQ(result.notice(), "");

    const auto before = saved.ordered();
    const auto after = restored.ordered();
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(before[i]->type_id());
        const Json a = before[i]->to_dict();
        const Json b = after[i]->to_dict();
        EXPECT_EQ(without_geometry(b), without_geometry(a));
        ASSERT_EQ(b["geometry"].size(), a["geometry"].size());
        for (const auto& [key, value] : a["geometry"].items()) {
            if (value.is_number()) {
                EXPECT_NEAR(b["geometry"][key].get<double>(), value.get<double>(), 1e-7) << key;
            } else if (key != "anchors") {
                EXPECT_EQ(b["geometry"][key], value) << key;
            }
        }
        ASSERT_NE(after[i]->time_price_anchors(), nullptr);
        EXPECT_EQ(*after[i]->time_price_anchors(), *before[i]->time_price_anchors());
    }
    const auto& path = dynamic_cast<const PathTool&>(*after[3]);
    EXPECT_NEAR(path.anchors()[1].time, -3.5, 1e-7);
    EXPECT_EQ(dynamic_cast<const RRTool&>(*after[5]).direction(), RRDirection::SHORT);
}

TEST(DrawingSessionRecords, RecordsCarryTimesInTheirToolsGeometry) {
    DrawingScene scene{std::string("form")};
    for (const auto& item : every_kind()) {
        scene.add(item);
    }
    const Json records = serialize_all(M1, scene);
    auto keys = [](const Json& object) {
        std::vector<std::string> out;
        for (const auto& [key, value] : object.items()) {
            out.push_back(key);
        }
        return out;
    };
    const Json& line = records[0];
    EXPECT_EQ(keys(line), (std::vector<std::string>{"type_id", "object_version", "object_id", "geometry", "appearance",
                                                     "metadata", "visibility", "extensions", "type"}));
    EXPECT_EQ(line["type"], "trendline");
    EXPECT_EQ(keys(line["geometry"]), (std::vector<std::string>{"start_time", "start_price", "end_time", "end_price",
                                                                 "start_extrapolate", "end_extrapolate"}));
    EXPECT_EQ(line["geometry"]["end_time"], "2024-03-05T11:15:30");
    EXPECT_EQ(line["geometry"]["start_time"], "2024-03-05T10:12:20.700000");
    EXPECT_EQ(line["extensions"]["_property_overrides"]["appearance.line_width"], 3.0);

    const Json& rect = records[4]["geometry"];
    EXPECT_EQ(keys(rect), (std::vector<std::string>{"x1", "y1", "x2", "y2", "start_time", "end_time",
                                                     "start_extrapolate", "end_extrapolate"}));
    EXPECT_EQ(rect["x1"], 20.0);  // the corners as the rectangle holds them
    EXPECT_EQ(rect["start_time"], "2024-03-05T10:20:00");

    const Json& rr = records[5]["geometry"];
    EXPECT_EQ(records[5]["type"], "rr");
    EXPECT_EQ(rr["left_extrapolate"], true);
    EXPECT_EQ(rr["right_extrapolate"], true);
    EXPECT_EQ(rr["right_time"], "2024-03-05T12:05:00");

    EXPECT_EQ(records[3]["geometry"]["anchors"][1],
              (Json{{"time", "2024-03-05T09:56:30"}, {"price", 2.0}, {"extrapolate", true}}));
    EXPECT_EQ(records[7]["geometry"], (Json{{"price", 1.23456789}}));
    EXPECT_EQ(records[8]["geometry"], (Json{{"time", "2024-03-05T10:04:00"}, {"time_extrapolate", false}}));
    EXPECT_EQ(records[2]["type"], "fibonacci_extension");
    EXPECT_EQ(records[2]["geometry"]["anchor_c_time"], "2024-03-05T10:30:06");
}

TEST(DrawingSessionRecords, RestoredDrawingsLandAtTheirMomentsOnOtherCandles) {
    DrawingScene scene{std::string("m1")};
    scene.add(std::make_shared<TrendLine>(30, 1.1, 75, 1.2));
    scene.add(std::make_shared<Rectangle>(RectangleGeometry{90, 1, 30, 2}));
    const Json records = serialize_all(M1, scene);

    DrawingScene hourly{std::string("h1")};
    EXPECT_EQ(restore_all(records, H1, hourly).restored, 2U);
    const auto& line = dynamic_cast<const TrendLine&>(*hourly.ordered()[0]);
    EXPECT_DOUBLE_EQ(line.x1(), 0.5);
    EXPECT_DOUBLE_EQ(line.x2(), 1.25);
    const auto& rect = dynamic_cast<const Rectangle&>(*hourly.ordered()[1]);
    EXPECT_EQ(rect.geometry(), (RectangleGeometry{0.5, 1, 1.5, 2}));
}

TEST(DrawingSessionRecords, TimesWriteAndReadInTheirIsoForm) {
    EXPECT_EQ(drawing_time_text(at(14, 30)), "2024-03-05T14:30:00");
    EXPECT_EQ(drawing_time_text(at(14, 30) + 5us), "2024-03-05T14:30:00.000005");
    EXPECT_EQ(serialize_anchor_value(AnchorTime{}), Json(nullptr));
    EXPECT_EQ(parse_anchor_time("2024-03-05T14:30:00Z"), AnchorTime{at(14, 30)});
    EXPECT_EQ(parse_anchor_time("2024-03-05T16:30:00+02:00"), AnchorTime{at(14, 30)});
    EXPECT_EQ(parse_anchor_time(Json(nullptr)), AnchorTime{});
    EXPECT_EQ(parse_anchor_time(12), AnchorTime{12.0});
    EXPECT_THROW((void)parse_anchor_time("yesterday"), core::ValueError);
    EXPECT_EQ(timestamp_anchor_from_payload(2, &M1), AnchorTime{at(10, 2)});
    EXPECT_THROW((void)deserialize_point(Json::array({"2024-03-05T10:00:00"})), core::ValueError);
}

// ---- Older record forms ---------------------------------------------------

TEST(DrawingSessionRecords, OlderRecordsRestoreByTheirType) {
    const Json records = core::parse_json(R"([
        {"type": "rectangle", "point_a": ["2024-03-05T10:03:00", 1.5], "point_b": ["2024-03-05T10:03:00", 1.5]},
        {"type": "vertical", "x": 12},
        {"type": "rr", "left": "2024-03-05T10:02:00", "right": "2024-03-05T10:02:00",
         "entry": 1.5, "stop": 1.4, "target": 1.7},
        {"type": "rr", "left": "2024-03-05T10:02:00", "right": "2024-03-05T10:06:00",
         "entry": 1.5, "stop": 1.6, "target": 1.3, "trade_type": "short"},
        {"type": "circle", "center": [1, 2]},
        {"type": "fibonacci_retracement", "object_id": "legacy-fib",
         "point_a": ["2024-03-05T10:01:00", 1.0], "point_b": ["2024-03-05T10:05:00", 2.0]},
        {"type": "path", "geometry": {"anchors": [{"time": "2024-03-05T10:01:00", "price": 1},
                                                  {"time": "2024-03-05T10:04:00"}]}},
        {"type": "horizontal"},
        {"type": "trendline", "point_a": ["2024-03-05T10:30:00", 1.0], "point_b": ["2024-03-05T11:15:00", 2.0],
         "point_b_extrapolate": true}
    ])");
    DrawingScene scene{std::string("older")};
    const DrawingRestoreResult result = restore_all(records, M1, scene);
    EXPECT_EQ(result.restored, 8U);
    EXPECT_EQ(result.skipped, 1U);
    EXPECT_EQ(result.failed, 0U);
    const auto items = scene.ordered();

    const auto& rect = dynamic_cast<const Rectangle&>(*items[0]);
    EXPECT_DOUBLE_EQ(rect.x(), 3.0);
    EXPECT_DOUBLE_EQ(rect.width(), 1.0);
    EXPECT_DOUBLE_EQ(rect.y(), 1.5);
    EXPECT_NEAR(rect.height(), 1e-05, 1e-12);

    EXPECT_DOUBLE_EQ(dynamic_cast<const VerticalLine&>(*items[1]).x(), 12.0);
    EXPECT_EQ(std::get<core::UtcTime>(items[1]->time_price_anchors()->points[0].time), at(10, 12));

    const auto& long_rr = dynamic_cast<const RRTool&>(*items[2]);
    EXPECT_EQ(long_rr.direction(), RRDirection::LONG);
    EXPECT_DOUBLE_EQ(long_rr.left_x(), 2.0);
    EXPECT_DOUBLE_EQ(long_rr.right_x(), 3.0);
    EXPECT_EQ(dynamic_cast<const RRTool&>(*items[3]).direction(), RRDirection::SHORT);

    const auto& fib = dynamic_cast<const FibonacciRetracement&>(*items[4]);
    EXPECT_EQ(fib.object_id(), "legacy-fib");
    EXPECT_EQ(fib.enabled_levels(), DEFAULT_FIBONACCI_LEVELS);
    EXPECT_EQ(items[4]->time_price_anchors()->type, "fibonacci_retracement");

    const auto& path = dynamic_cast<const PathTool&>(*items[5]);
    EXPECT_EQ(path.anchors()[1], (PathAnchor{4.0, 0.0}));
    EXPECT_DOUBLE_EQ(dynamic_cast<const HorizontalLine&>(*items[6]).price(), 0.0);

    const auto& line = dynamic_cast<const TrendLine&>(*items[7]);
    EXPECT_DOUBLE_EQ(line.x2(), 75.0);
    EXPECT_TRUE(items[7]->time_price_anchors()->points[1].extrapolate);
}

TEST(DrawingSessionRecords, ARiskRewardWhoseTimesMeetGetsTheNarrowestWidth) {
    Json record = LongPositionTool(1.5, 1.4, 1.7, 1, 8).to_dict();
    record["geometry"]["left_time"] = "2024-03-05T10:04:00";
    record["geometry"]["right_time"] = "2024-03-05T10:04:00";
    record["type"] = "rr";
    const DrawingObjectPtr item = restore_item(record, M1);
    const auto& rr = dynamic_cast<const RRTool&>(*item);
    EXPECT_DOUBLE_EQ(rr.left_x(), 4.0);
    EXPECT_NEAR(rr.right_x() - rr.left_x(), 2e-9, 1e-12);
}

// ---- Damaged records --------------------------------------------------------

TEST(DrawingSessionRecords, ADamagedRecordIsCountedAndTheOthersAreRestored) {
    Json good_a = TrendLine(1, 1, 5, 2).to_dict();
    good_a["object_id"] = "a";
    good_a["geometry"] = Json{{"start_time", "2024-03-05T10:01:00"}, {"start_price", 1.0},
                              {"end_time", "2024-03-05T10:05:00"}, {"end_price", 2.0}};
    Json bad_time = good_a;
    bad_time["object_id"] = "bad-time";
    bad_time["geometry"]["start_time"] = "yesterday";
    Json identical = good_a;
    identical["object_id"] = "identical";
    identical["geometry"]["end_time"] = identical["geometry"]["start_time"];
    identical["geometry"]["end_price"] = 1.0;
    Json good_b = good_a;
    good_b["object_id"] = "b";
    const Json missing_point = Json{{"type", "trendline"}, {"point_a", Json::array({"2024-03-05T10:01:00", 1})}};

    const Json records = Json::array({good_a, missing_point, bad_time, identical, good_a, 42, good_b});
    DrawingScene scene{std::string("damaged")};
    const DrawingRestoreResult result = restore_all(records, M1, scene);
    EXPECT_EQ(result.restored, 2U);
    EXPECT_EQ(result.failed, 5U);
    EXPECT_EQ(result.notice(), "5 drawings could not be restored.");
    ASSERT_EQ(scene.size(), 2U);
    EXPECT_EQ(scene.ordered()[0]->object_id(), "a");
    EXPECT_EQ(scene.ordered()[1]->object_id(), "b");

    EXPECT_EQ(restore_all(Json(nullptr), M1, scene).restored, 0U);
    EXPECT_THROW(restore_all(Json::object(), M1, scene), core::TypeError);
}

TEST(DrawingSessionRecords, AMissingStoredTimeIsRecapturedInsteadOfProjected) {
    Json record = TrendLine(1, 1, 5, 2).to_dict();
    record["geometry"] = Json{{"start_time", nullptr}, {"start_price", 1.0},
                              {"end_time", "2024-03-05T10:05:00"}, {"end_price", 2.0}};
    record["type"] = "trendline";
    DrawingScene scene{std::string("null-time")};
    EXPECT_EQ(restore_all(Json::array({record}), M1, scene).restored, 1U);
    const auto line = std::dynamic_pointer_cast<TrendLine>(scene.ordered()[0]);
    EXPECT_DOUBLE_EQ(line->x1(), 0.0);
    EXPECT_EQ(line->time_price_anchors(), nullptr);

    EXPECT_EQ(capture_missing(M1, scene), 1U);
    EXPECT_EQ(std::get<core::UtcTime>(line->time_price_anchors()->points[0].time), at(10, 0));
    EXPECT_TRUE(remap_all(H1, scene));
    EXPECT_DOUBLE_EQ(line->x2(), 5.0 / 60.0);
}

TEST(DrawingSessionRecords, DrawingsWithoutAnyRecordAreLeftOutOfTheSave) {
    DrawingScene scene{std::string("unsaved")};
    scene.add(std::make_shared<TrendLine>(1, 1, 5, 2));
    EXPECT_TRUE(serialize_all(DrawingTimeSource{}, scene).empty());
    // A drawing captured before keeps its record through a save on no candles.
    capture_missing(M1, scene);
    EXPECT_EQ(serialize_all(DrawingTimeSource{}, scene).size(), 1U);
}

}  // namespace
}  // namespace tav::drawing
