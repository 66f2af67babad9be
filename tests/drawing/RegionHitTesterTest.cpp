// Tests of the region table (kinds and cursors) and of the tool-neutral hit
// test over a drawing's regions.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "drawing/DrawingHitCandidate.hpp"
#include "drawing/RegionHitTester.hpp"
#include "drawing/SelectionManager.hpp"
#include "drawing/TrendLine.hpp"

namespace tav::drawing {
namespace {

using Kind = DrawingInteractionKind;

// A drawing of a type no chart knows: a box with a body, a frame edge, a
// handle point and a tool-specific point.
class Box final : public DrawingObject {
public:
    Box() : DrawingObject({}, "Box") {}
    const std::string& type_id() const override {
        static const std::string type = "annotation.box";
        return type;
    }
    std::vector<std::string> handle_ids() const override { return {"grip"}; }
    DrawingBounds bounds() const override { return {0.0, 10.0, 0.0, 10.0}; }
    bool move_by(double, double) override { return false; }
    bool resize(std::string_view, double, double) override { return false; }
    std::vector<HitRegion> hit_regions() const override {
        std::vector<HitRegion> regions(4);
        regions[0] = {"inside", "body", 10, HitRegion::Shape::AREA, {}, {}, {}, {0.0, 10.0, 0.0, 10.0}};
        regions[1] = {"grip", "handle", 1, HitRegion::Shape::POINT, {10.0, 10.0}, {}, {}, {}};
        regions[2] = {"pin", "box_pin", 1, HitRegion::Shape::POINT, {5.0, 5.0}, {}, {}, {}};
        regions[3] = {"frame", "edge", 5, HitRegion::Shape::AREA, {}, {}, {}, {0.0, 10.0, 9.0, 10.0}};
        return regions;
    }
    core::Json render_model() const override { return core::Json::object(); }
    core::Json to_dict() const override { return core::Json::object(); }
    void restore_from_dict(const core::Json&) override {}
};

TEST(DrawingRegionTable, KindsAndCursors) {
    const Box box;
    struct Case {
        const char* region;
        Kind kind;
        const char* cursor;
    } cases[] = {
        {"top", Kind::RESIZE_HANDLE, "resize_vertical"},
        {"left_width", Kind::RESIZE_HANDLE, "resize_horizontal"},
        {"top_left", Kind::RESIZE_HANDLE, "resize_diagonal_forward"},
        {"bottom_left", Kind::RESIZE_HANDLE, "resize_diagonal_backward"},
        {"stop_level", Kind::RESIZE_HANDLE, "resize_vertical"},
        {"end_anchor", Kind::ANCHOR_HANDLE, "cross"},
        {"anchor_7", Kind::ANCHOR_HANDLE, "cross"},
        {"price_handle", Kind::ANCHOR_HANDLE, "resize_vertical"},
        {"control_1", Kind::CONTROL_POINT, "cross"},
        {"rotation_handle", Kind::ROTATION_HANDLE, "rotation"},
        {"segment_2", Kind::EDGE, "move"},
        {"level_0.618", Kind::EDGE, "move"},
        {"rr", Kind::EDGE, "move"},
        {"rr_body", Kind::BODY, "default"},
        // Ids outside the table take the kind of the drawing's own region.
        {"frame", Kind::EDGE, "move"},
        {"grip", Kind::HANDLE, "move"},
        {"pin", Kind::BODY, "move"},
        {"nowhere", Kind::BODY, "move"},
    };
    for (const auto& c : cases) {
        const Kind kind = region_interaction_kind(c.region, box);
        EXPECT_EQ(kind, c.kind) << c.region;
        EXPECT_EQ(region_cursor(c.region, kind, false), c.cursor) << c.region;
        EXPECT_EQ(region_cursor(c.region, kind, true), "default") << c.region;
    }
    EXPECT_EQ(interaction_priority(Kind::EDGE, true), 900);
    EXPECT_EQ(interaction_priority(Kind::RESIZE_HANDLE, false), 890);
    EXPECT_EQ(interaction_priority(Kind::BODY, true), 700);
}

class RegionHitTest : public ::testing::Test {
protected:
    // 10 px per x unit and per price unit: the tolerance is 0.8 on both axes.
    SelectionManager selection;
    RegionHitTester tester{DrawingView{0.0, 100.0, 0.0, 50.0, 1000.0, 500.0}, &selection};
};

TEST_F(RegionHitTest, TrendLineHandlesCountOnlyWhenSelectedAndUnlocked) {
    DrawingObjectOptions options;
    options.object_id = "t";
    TrendLine line(10.0, 10.0, 20.0, 20.0, options);
    EXPECT_EQ(tester.hit_test(line, 10.2, 10.2), "line");
    EXPECT_EQ(tester.hit_test(line, 15.0, 15.7), "line") << "within 8 px of the segment";
    EXPECT_EQ(tester.hit_test(line, 15.0, 16.5), std::nullopt);
    EXPECT_EQ(tester.hit_test(line, 30.0, 30.0), std::nullopt);

    selection.select_only("t");
    EXPECT_EQ(tester.hit_test(line, 10.2, 10.2), "start_anchor");
    EXPECT_EQ(tester.hit_test(line, 19.5, 19.5), "end_anchor");
    line.locked = true;
    EXPECT_EQ(tester.hit_test(line, 10.2, 10.2), "line");
    line.visible = false;
    EXPECT_EQ(tester.hit_test(line, 10.2, 10.2), std::nullopt);

    // A handle whose x is outside the view is not offered.
    line.locked = false;
    line.visible = true;
    const RegionHitTester narrow(DrawingView{10.5, 100.0, 0.0, 50.0, 895.0, 500.0}, &selection);
    EXPECT_EQ(narrow.hit_test(line, 10.6, 10.6), "line");
}

TEST_F(RegionHitTest, ABodyCountsOnlyWhenNothingElseMatches) {
    Box box;
    EXPECT_EQ(tester.hit_test(box, 2.0, 2.0), "inside");
    EXPECT_EQ(tester.hit_test(box, 2.0, 9.5), "frame");
    EXPECT_EQ(tester.hit_test(box, 5.3, 5.3), "pin") << "a point of a tool's own kind is always offered";
    EXPECT_EQ(tester.hit_test(box, 10.3, 10.3), std::nullopt) << "the handle wants a selection";
    selection.select_only(box.object_id());
    EXPECT_EQ(tester.hit_test(box, 10.3, 10.3), "grip");
    EXPECT_EQ(tester.hit_test(box, 12.0, 5.0), std::nullopt);

    const RegionHitTester empty(DrawingView{5.0, 5.0, 0.0, 50.0, 1000.0, 500.0}, &selection);
    EXPECT_EQ(empty.hit_test(box, 2.0, 2.0), std::nullopt);
}

}  // namespace
}  // namespace tav::drawing
