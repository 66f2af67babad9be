// Tests of the clipboard form of drawings: the record text, the per-family
// geometry shift on paste, and the refusal of foreign, oversized, too deep
// and invalid data.
#include <gtest/gtest.h>

#include <string>

#include "core/Json.hpp"
#include "drawing/DrawingCommand.hpp"
#include "drawing/HorizontalLine.hpp"
#include "drawing/PathTool.hpp"
#include "drawing/Rectangle.hpp"
#include "drawing/TrendLine.hpp"
#include "drawing/VerticalLine.hpp"
#include "drawing/drawing_clipboard.hpp"

namespace tav::drawing {
namespace {

TEST(DrawingClipboard, TextIsTheFullRecordInAsciiWithANewIdAndShiftedTimesOnPaste) {
    DrawingObjectOptions options;
    options.metadata = DrawingMetadata::fresh("Zürich");
    options.locked = true;
    TrendLine line(3.0, 10.0, 7.0, 12.0, options);
    const std::string text = drawing_clipboard_text(line);
    EXPECT_NE(text.find("\\u00fc"), std::string::npos);
    EXPECT_NE(text.find("\"type_id\": \"annotation.trend_line\""), std::string::npos);
    EXPECT_EQ(core::parse_json(text), line.to_dict());

    auto pasted = std::dynamic_pointer_cast<TrendLine>(drawing_from_clipboard(DrawingFamily::TRENDLINE, text));
    ASSERT_NE(pasted, nullptr);
    EXPECT_NE(pasted->object_id(), line.object_id());
    EXPECT_EQ(pasted->object_id().size(), 36U);
    EXPECT_DOUBLE_EQ(pasted->x1(), 4.0);
    EXPECT_DOUBLE_EQ(pasted->x2(), 8.0);
    EXPECT_DOUBLE_EQ(pasted->y1(), 10.0);
    EXPECT_TRUE(pasted->locked);
    EXPECT_EQ(pasted->metadata().name, "Zürich");
}

TEST(DrawingClipboard, ShiftsPerFamilyWithTheFallbacksForMissingFields) {
    struct Case {
        DrawingFamily family;
        const char* geometry;
        const char* expected;  // null: refused
    };
    const Case cases[] = {
        {DrawingFamily::TRENDLINE, R"({"start_time": 1, "end_time": 2.5})", R"({"start_time": 2.0, "end_time": 3.5})"},
        {DrawingFamily::TRENDLINE, R"({"end_time": 2})", nullptr},
        {DrawingFamily::TRENDLINE, R"({"start_time": "1", "end_time": 2})", nullptr},
        {DrawingFamily::HORIZONTAL_LINE, R"({"price": 5})", R"({"price": 5.0})"},
        {DrawingFamily::HORIZONTAL_LINE, R"({})", R"({"price": 0.0})"},
        {DrawingFamily::VERTICAL_LINE, R"({})", R"({"time": 1.0})"},
        {DrawingFamily::RECTANGLE, R"({"x1": 0, "y1": 1, "y2": 2})", R"({"x1": 1.0, "y1": 1, "y2": 2, "x2": 2.0})"},
        {DrawingFamily::PATH, R"({"anchors": [{"time": 1, "price": 2}, {"time": 3, "price": 4}]})",
         R"({"anchors": [{"time": 2.0, "price": 2}, {"time": 4.0, "price": 4}]})"},
        {DrawingFamily::PATH, R"({"anchors": [{"price": 2}]})", nullptr},
        {DrawingFamily::FIBONACCI_EXTENSION, R"({"anchor_a_time": 1, "anchor_b_time": 2, "anchor_c_time": 3})",
         R"({"anchor_a_time": 2.0, "anchor_b_time": 3.0, "anchor_c_time": 4.0})"},
        {DrawingFamily::RISK_REWARD, R"({"left_time": 1, "right_time": 9})", R"({"left_time": 2.0, "right_time": 10.0})"},
    };
    for (const Case& c : cases) {
        core::Json record = {{"geometry", core::parse_json(c.geometry)}};
        const bool shifted = shift_clipboard_geometry(c.family, record);
        SCOPED_TRACE(c.geometry);
        if (c.expected == nullptr) {
            EXPECT_FALSE(shifted);
        } else {
            ASSERT_TRUE(shifted);
            EXPECT_TRUE(drawing_forms_equal(record["geometry"], core::parse_json(c.expected)));
        }
    }
    core::Json no_geometry = {{"type_id", "annotation.vertical_line"}};
    EXPECT_FALSE(shift_clipboard_geometry(DrawingFamily::VERTICAL_LINE, no_geometry));
}

TEST(DrawingClipboard, VerticalLineWithoutTimePastesAtBarOneAndRectangleWithoutX2GetsTwo) {
    core::Json vertical = VerticalLine(5.0).to_dict();
    vertical["geometry"].erase("time");
    auto line = std::dynamic_pointer_cast<VerticalLine>(
        drawing_from_clipboard(DrawingFamily::VERTICAL_LINE, core::dump_json(vertical)));
    ASSERT_NE(line, nullptr);
    EXPECT_DOUBLE_EQ(line->geometry().time, 1.0);

    core::Json rectangle = Rectangle(0.0, 1.0, 4.0, 2.0).to_dict();
    rectangle["geometry"].erase("x2");
    auto box = std::dynamic_pointer_cast<Rectangle>(
        drawing_from_clipboard(DrawingFamily::RECTANGLE, core::dump_json(rectangle)));
    ASSERT_NE(box, nullptr);
    EXPECT_DOUBLE_EQ(box->geometry().x2, 2.0);
}

TEST(DrawingClipboard, RefusesForeignOversizedDeepAndInvalidData) {
    const std::string trend = drawing_clipboard_text(TrendLine(1.0, 1.0, 2.0, 2.0));
    std::string padded = trend;
    padded.insert(padded.size() - 1, ", \"extensions\": {\"pad\": \"" + std::string(MAX_CLIPBOARD_BYTES, 'x') + "\"}");
    const std::string deep = std::string(MAX_CLIPBOARD_DEPTH + 1, '[') + std::string(MAX_CLIPBOARD_DEPTH + 1, ']');
    const std::string deep_in_record =
        trend.substr(0, trend.size() - 1) + ", \"x\": " + std::string(40, '[') + std::string(40, ']') + "}";
    core::Json bad_geometry = core::parse_json(trend);
    bad_geometry["geometry"]["start_price"] = "high";
    const std::string cases[] = {
        "",
        "not json",
        "[1, 2]",
        "\"text\"",
        std::string("{\"a\": \"\xff\xfe\"}"),
        padded,
        deep,
        deep_in_record,
        core::dump_json(bad_geometry),
        drawing_clipboard_text(HorizontalLine(5.0)),  // another family's record
    };
    for (const std::string& data : cases) {
        SCOPED_TRACE(data.substr(0, 60));
        EXPECT_EQ(drawing_from_clipboard(DrawingFamily::TRENDLINE, data), nullptr);
    }
    // Brackets inside strings do not count towards the depth.
    core::Json bracketed = core::parse_json(trend);
    bracketed["metadata"]["description"] = std::string(100, '[');
    EXPECT_NE(drawing_from_clipboard(DrawingFamily::TRENDLINE, core::dump_json(bracketed)), nullptr);
}

TEST(DrawingClipboard, FamiliesAreFoundByTypeId) {
    EXPECT_EQ(family_of(TrendLine(1.0, 1.0, 2.0, 2.0)), DrawingFamily::TRENDLINE);
    EXPECT_EQ(family_of(HorizontalLine(5.0)), DrawingFamily::HORIZONTAL_LINE);
    EXPECT_EQ(family_traits(DrawingFamily::RISK_REWARD).mime, "application/x-ovt-rr-drawing");
    EXPECT_EQ(family_traits(DrawingFamily::PATH).paste_label, "Paste Path");
}

}  // namespace
}  // namespace tav::drawing
