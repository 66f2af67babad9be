// The drawing scene as the chart reads it: every built-in tool's geometry,
// levels and texts through `ChartDrawingItem`, the appearance, live geometry
// and selection, one snapshot per scene revision, and the forwarded events.
#include <gtest/gtest.h>

#include <memory>

#include "controllers/ChartDrawingSceneAdapter.hpp"
#include "drawing/DrawingScene.hpp"
#include "drawing/DrawingToolRegistry.hpp"
#include "drawing/SelectionManager.hpp"
#include "drawing/builtin_drawing_catalogue.hpp"

namespace tav::controllers {
namespace {

using core::Json;
using ovt_engine::ChartDrawingItem;

class ChartDrawingSceneAdapterTest : public ::testing::Test {
protected:
    void SetUp() override {
        drawing::register_builtin_drawing_tools(registry);
        selection.bind_scene(&scene);
    }

    drawing::DrawingObjectPtr add(const char* tool, const Json& values) {
        drawing::DrawingObjectPtr made = registry.create(tool, values);
        scene.add(made);
        return made;
    }

    const ChartDrawingItem& item(std::size_t index) { return *adapter.snapshot()->objects.at(index); }

    drawing::DrawingToolRegistry registry;
    drawing::DrawingScene scene;
    drawing::SelectionManager selection;
    ChartDrawingSceneAdapter adapter{scene, &selection};
};

TEST_F(ChartDrawingSceneAdapterTest, EveryBuiltInToolShowsItsGeometry) {
    add("trendline", Json{{"x1", 1.0}, {"y1", 1.1}, {"x2", 4.0}, {"y2", 1.3}});
    add("horizontal_line", Json{{"price", 1.25}});
    add("vertical_line", Json{{"time", 7.0}});
    add("rectangle", Json{{"x", 2.0}, {"y", 1.0}, {"width", 3.0}, {"height", 0.5}});
    add("path", Json{{"anchors", Json::parse("[[0, 1], [2, 3], [4, 2]]")}});
    add("fib_retracement", Json{{"x1", 0}, {"y1", 1.0}, {"x2", 5}, {"y2", 2.0}});
    add("fib_extension", Json{{"x1", 0}, {"y1", 1.0}, {"x2", 2}, {"y2", 2.0}, {"x3", 4}, {"y3", 1.5}});
    add("long_rr", Json{{"entry_price", 1.1}, {"stop_price", 1.09}, {"target_price", 1.12}, {"left_x", 1},
                        {"right_x", 6}});
    ASSERT_EQ(adapter.snapshot()->objects.size(), 8U);

    const ChartDrawingItem& trend = item(0);
    EXPECT_EQ(trend.type_id(), "annotation.trend_line");
    ASSERT_TRUE(trend.line_points());
    EXPECT_DOUBLE_EQ(trend.line_points()->x2, 4.0);
    EXPECT_DOUBLE_EQ(trend.line_points()->y1, 1.1);
    EXPECT_FALSE(trend.price());
    EXPECT_FALSE(trend.rectangle());

    EXPECT_EQ(item(1).price(), 1.25);
    EXPECT_EQ(item(1).y(), 1.25);
    EXPECT_EQ(item(2).time(), 7.0);
    EXPECT_EQ(item(2).x(), 7.0);

    ASSERT_TRUE(item(3).rectangle());
    EXPECT_DOUBLE_EQ(item(3).rectangle()->x, 2.0);
    EXPECT_DOUBLE_EQ(item(3).rectangle()->height, 0.5);

    const auto anchors = item(4).path_anchors();
    ASSERT_EQ(anchors.size(), 3U);
    EXPECT_DOUBLE_EQ(anchors[1].time, 2.0);
    EXPECT_DOUBLE_EQ(anchors[1].price, 3.0);

    const ChartDrawingItem& retracement = item(5);
    ASSERT_TRUE(retracement.line_points());
    const auto levels = retracement.derived_levels();
    ASSERT_FALSE(levels.empty());
    for (std::size_t i = 1; i < levels.size(); ++i) {
        EXPECT_LE(levels[i - 1].ratio, levels[i].ratio);
    }
    const auto half = std::find_if(levels.begin(), levels.end(), [](const auto& l) { return l.ratio == 0.5; });
    ASSERT_NE(half, levels.end());
    EXPECT_DOUBLE_EQ(half->price, 1.5);
    EXPECT_EQ(half->label, "50%");

    ASSERT_TRUE(item(6).extension_points());
    EXPECT_DOUBLE_EQ(item(6).extension_points()->x3, 4.0);
    EXPECT_FALSE(item(6).derived_levels().empty());

    const ChartDrawingItem& rr = item(7);
    ASSERT_TRUE(rr.risk_reward());
    EXPECT_DOUBLE_EQ(rr.risk_reward()->stop, 1.09);
    EXPECT_DOUBLE_EQ(rr.risk_reward()->right_x, 6.0);
    ASSERT_TRUE(rr.risk_reward_labels());
    EXPECT_EQ(rr.risk_reward_labels()->stats_visibility, "selection");
    ASSERT_TRUE(rr.risk_reward_texts());
    EXPECT_FALSE(rr.risk_reward_texts()->ratio.empty());
    EXPECT_FALSE(trend.risk_reward_texts());

    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_TRUE(item(i).bounds()) << i;
        EXPECT_NE(item(i).hit_regions(), nullptr) << i;
    }
}

TEST_F(ChartDrawingSceneAdapterTest, AppearanceGeometryAndSelectionAreTheObjectsOwn) {
    auto line = add("trendline", Json{{"x1", 1.0}, {"y1", 1.1}, {"x2", 4.0}, {"y2", 1.3}});
    const ChartDrawingItem& shown = item(0);
    EXPECT_EQ(shown.line_color(), "#4FC3F7");
    EXPECT_EQ(shown.appearance_number("line_width"), 2.0);
    EXPECT_EQ(shown.appearance_text("line_style"), "solid");
    EXPECT_FALSE(shown.appearance_number("line_style"));  // a text is no number
    EXPECT_FALSE(shown.appearance_flag("no_such_key"));

    // A move without a scene event (a drag) shows at once.
    ASSERT_TRUE(line->move_by(1.0, 0.0));
    EXPECT_DOUBLE_EQ(shown.line_points()->x1, 2.0);

    EXPECT_FALSE(shown.selected());
    selection.select_only(line->object_id());
    EXPECT_TRUE(shown.selected());
    line->locked = true;
    EXPECT_TRUE(shown.locked());
}

TEST_F(ChartDrawingSceneAdapterTest, OneSnapshotPerRevisionBackToFrontAndVisibleOnly) {
    auto a = add("horizontal_line", Json{{"price", 1.0}});
    const auto first = adapter.snapshot();
    EXPECT_EQ(adapter.snapshot(), first);
    EXPECT_EQ(first->revision, scene.revision());
    auto b = add("vertical_line", Json{{"time", 2.0}});
    const auto second = adapter.snapshot();
    ASSERT_NE(second, first);
    ASSERT_EQ(second->objects.size(), 2U);
    EXPECT_EQ(second->objects[0]->object_id(), a->object_id());
    EXPECT_EQ(second->objects[1]->object_id(), b->object_id());

    a->visible = false;
    scene.mark_changed(*a, false, true);
    const auto shown = adapter.visible();
    ASSERT_EQ(shown.size(), 1U);
    EXPECT_EQ(shown[0]->object_id(), b->object_id());
}

TEST_F(ChartDrawingSceneAdapterTest, EventsAreForwardedUntilCancelledAndAGoneSceneReadsEmpty) {
    std::vector<std::string> kinds;
    auto cancel = adapter.subscribe([&kinds](const ovt_engine::DrawingSceneChange& change) { kinds.push_back(change.kind); });
    auto line = add("horizontal_line", Json{{"price", 1.0}});
    scene.remove(*line);
    EXPECT_EQ(kinds, (std::vector<std::string>{"ObjectAdded", "ObjectRemoved"}));
    cancel();
    cancel();
    add("horizontal_line", Json{{"price", 2.0}});
    EXPECT_EQ(kinds.size(), 2U);

    auto own_scene = std::make_unique<drawing::DrawingScene>();
    ChartDrawingSceneAdapter orphan(*own_scene);
    own_scene->add(registry.create("vertical_line", Json{{"time", 1.0}}));
    EXPECT_EQ(orphan.snapshot()->objects.size(), 1U);
    auto late = orphan.subscribe([](const ovt_engine::DrawingSceneChange&) {});
    own_scene.reset();
    EXPECT_TRUE(orphan.snapshot()->empty());
    EXPECT_TRUE(orphan.visible().empty());
    late();  // harmless after the scene is gone
}

}  // namespace
}  // namespace tav::controllers
