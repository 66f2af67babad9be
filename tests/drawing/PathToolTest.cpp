// Tests of the path: anchor validation, editing by index and handle id, the
// lock, regions and the serialised form.
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "core/Json.hpp"
#include "drawing/DrawingErrors.hpp"
#include "drawing/DrawingToolRegistry.hpp"
#include "drawing/PathTool.hpp"

namespace tav::drawing {
namespace {

using core::Json;

std::string message_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

PathTool two() { return PathTool({{0, 1}, {10, 2}}); }

TEST(PathTool, ValidatesAnchors) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(message_of([] { PathTool p({{0, 1}}); }), "Path requires at least two anchors");
    EXPECT_EQ(message_of([&] { PathTool p({{0, 1}, {nan, 2}}); }), "Path anchors must be finite");
    EXPECT_EQ(message_of([] { PathTool p({{0, 1}, {0, 1}}); }), "");  // repeated anchors are allowed

    const auto mixed = PathTool::anchors_from_json(Json::parse(R"([{"time": 1, "price": 2}, [3, 4.5]])"));
    EXPECT_EQ(mixed, (std::vector<PathAnchor>{{1, 2}, {3, 4.5}}));
    EXPECT_THROW(static_cast<void>(PathTool::anchors_from_json(Json::parse("[[1, 2, 3]]"))), ValueError);
}

TEST(PathTool, HandlesRegionsAndBounds) {
    PathTool p({{0, 1}, {10, 2}, {5, 0.5}});
    EXPECT_EQ(p.handle_ids(), (std::vector<std::string>{"anchor_0", "anchor_1", "anchor_2"}));
    EXPECT_EQ(p.bounds(), (DrawingBounds{0, 10, 0.5, 2}));
    const auto regions = two().hit_regions();
    ASSERT_EQ(regions.size(), 4u);
    EXPECT_EQ(regions[0].id, "anchor_0");
    EXPECT_EQ(regions[1].point, (ChartPoint{10, 2}));
    EXPECT_EQ(regions[2].id, "segment_0");
    EXPECT_EQ(regions[2].kind, "segment");
    EXPECT_EQ(regions[2].priority, 5);
    EXPECT_EQ(regions[2].start, (ChartPoint{0, 1}));
    EXPECT_EQ(regions[2].end, (ChartPoint{10, 2}));
    EXPECT_EQ(regions[3].id, "path");
    EXPECT_EQ(regions[3].priority, 10);
    EXPECT_EQ(core::dump_json(two().render_model()["anchors"]), "[[0.0, 1.0], [10.0, 2.0]]");
}

TEST(PathTool, EditsAnchors) {
    PathTool p = two();
    EXPECT_FALSE(p.delete_anchor("anchor_1"));  // two anchors are the minimum
    EXPECT_TRUE(p.insert_anchor_between(0, 5, 9));
    EXPECT_EQ(p.anchors(), (std::vector<PathAnchor>{{0, 1}, {5, 9}, {10, 2}}));
    EXPECT_TRUE(p.delete_anchor("anchor_1"));
    EXPECT_EQ(p.anchors(), (std::vector<PathAnchor>{{0, 1}, {10, 2}}));

    EXPECT_TRUE(p.insert_anchor(99, 20, 3));
    EXPECT_EQ(p.anchors().back(), (PathAnchor{20, 3}));
    EXPECT_TRUE(p.insert_anchor(-4, -1, 0));
    EXPECT_EQ(p.anchors().front(), (PathAnchor{-1, 0}));
    EXPECT_TRUE(p.resize("anchor_1", 0.5, 1.5));
    EXPECT_EQ(p.anchors()[1], (PathAnchor{0.5, 1.5}));
    EXPECT_TRUE(p.delete_anchor(0));
    EXPECT_EQ(p.anchors().size(), 3u);

    struct Case {
        std::function<void()> edit;
        const char* message;
    } errors[] = {
        {[&] { p.delete_anchor("segment_0"); }, "unknown Path handle: segment_0"},
        {[&] { p.resize("anchor_x", 0, 0); }, "invalid literal for int() with base 10: 'x'"},
        {[&] { p.move_anchor(3, 0, 0); }, "unknown Path anchor index: 3"},
        {[&] { p.delete_anchor(-1); }, "unknown Path anchor index: -1"},
        {[&] { p.resize("anchor_7", 0, 0); }, "unknown Path anchor index: 7"},
    };
    const auto before = p.anchors();
    for (const auto& c : errors) {
        EXPECT_EQ(message_of(c.edit), c.message);
    }
    EXPECT_EQ(message_of([] { two().delete_anchor("segment_0"); }), "unknown Path handle: segment_0");
    EXPECT_EQ(p.anchors(), before);
}

TEST(PathTool, LockAndMetadataStamp) {
    PathTool p = two();
    DrawingMetadata stale = p.metadata();
    stale.updated_at = "2000-01-01T00:00:00.000000+00:00";
    p.set_metadata(stale);
    EXPECT_FALSE(p.move_by(0, 0));
    EXPECT_EQ(p.metadata().updated_at, stale.updated_at);
    EXPECT_TRUE(p.move_by(1, 0.5));
    EXPECT_EQ(p.anchors(), (std::vector<PathAnchor>{{1, 1.5}, {11, 2.5}}));
    EXPECT_NE(p.metadata().updated_at, stale.updated_at);

    p.locked = true;
    EXPECT_FALSE(p.move_by(1, 1));
    EXPECT_FALSE(p.move_anchor(0, 5, 5));
    EXPECT_FALSE(p.insert_anchor(1, 5, 5));
    EXPECT_FALSE(p.delete_anchor("anchor_0"));
    p.restore_geometry({{{0, 0}, {1, 1}}});
    EXPECT_EQ(p.anchors().size(), 2u);
}

TEST(PathTool, SerialisedForm) {
    DrawingObjectOptions options;
    options.symbol_scope = "EURUSD";
    PathTool p({{0, 1}, {10, 2}, {5, 0.5}}, options);
    const Json form = p.to_dict();
    EXPECT_EQ(core::dump_json(form["geometry"]),
              R"({"anchors": [{"time": 0.0, "price": 1.0}, {"time": 10.0, "price": 2.0}, )"
              R"({"time": 5.0, "price": 0.5}]})");
    auto copy = PathTool::from_dict(form);
    EXPECT_EQ(copy->object_id(), p.object_id());
    EXPECT_EQ(copy->to_dict(), form);
    EXPECT_TRUE(copy->property_overrides().empty());

    Json one = form;
    one["geometry"]["anchors"] = Json::array({form["geometry"]["anchors"][0]});
    EXPECT_EQ(message_of([&] { static_cast<void>(PathTool::from_dict(one)); }), "Path requires at least two anchors");
    EXPECT_EQ(message_of([] { static_cast<void>(PathTool::from_dict(Json{{"type_id", "annotation.path"}})); }),
              "Path requires at least two anchors");
    EXPECT_EQ(message_of([] { static_cast<void>(PathTool::from_dict(Json{{"type_id", "annotation.rectangle"}})); }),
              "payload is not a Path V2 drawing");
}

TEST(PathTool, Registration) {
    DrawingToolRegistry registry;
    register_path_tool(registry);
    register_path_tool(registry);
    EXPECT_EQ(registry.definitions().size(), 1u);
    const auto& d = registry.definition("annotation.path");
    EXPECT_TRUE(d.capabilities().contains("multi_anchor"));
    EXPECT_TRUE(d.handle_ids().empty());
    EXPECT_EQ(d.creation().required_anchors, 2);
    EXPECT_FALSE(registry.activation("path").default_favorite());
    auto made = registry.create("path", Json{{"anchors", Json::parse("[[0, 1], [2, 3]]")}});
    EXPECT_EQ(dynamic_cast<PathTool&>(*made).anchors().size(), 2u);
    EXPECT_EQ(d.geometry_behavior()(*made), made->to_dict()["geometry"]);
}

}  // namespace
}  // namespace tav::drawing
