// Tests of the drawing selection: its rules, the revision steps and the prune.
#include <gtest/gtest.h>

#include "drawing/DrawingErrors.hpp"
#include "drawing/SelectionManager.hpp"
#include "drawing/TrendLine.hpp"

namespace tav::drawing {
namespace {

using Ids = std::vector<std::string>;

class SelectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* id : {"a", "b", "c"}) {
            DrawingObjectOptions options;
            options.object_id = id;
            scene.add(std::make_shared<TrendLine>(0.0, 1.0, 1.0, 2.0, options));
        }
        selection.bind_scene(&scene);
    }
    DrawingScene scene{"s"};
    SelectionManager selection;
};

TEST_F(SelectionTest, SelectManyDropsDuplicatesAndMakesTheLastPrimary) {
    selection.select_many({"a", "b", "a"});
    EXPECT_EQ(selection.selected_ids(), (Ids{"a", "b"}));
    EXPECT_EQ(selection.primary_id(), "b");
    EXPECT_EQ(selection.revision(), 1u);
    selection.select_many({"a", "b", "a"});
    EXPECT_EQ(selection.revision(), 1u);
    selection.select_many({});
    EXPECT_EQ(selection.primary_id(), std::nullopt);
    EXPECT_EQ(selection.revision(), 2u);
    try {
        selection.select_many({"a", "zzz"});
        FAIL();
    } catch (const LookupError& e) {
        EXPECT_STREQ(e.what(), "selection contains a drawing outside the active scene");
    }
    EXPECT_TRUE(selection.selected_ids().empty());
}

TEST_F(SelectionTest, AddToggleAndRemoveFollowThePrimaryRules) {
    selection.select_many({"a", "b"});
    const auto r = selection.revision();
    selection.add("c");
    EXPECT_EQ(selection.selected_ids(), (Ids{"a", "b", "c"}));
    EXPECT_EQ(selection.primary_id(), "c");
    selection.add("a");
    EXPECT_EQ(selection.selected_ids(), (Ids{"a", "b", "c"}));
    EXPECT_EQ(selection.primary_id(), "a");
    selection.add("a", false);
    EXPECT_EQ(selection.revision(), r + 2);

    selection.add("c");
    selection.remove("b");
    EXPECT_EQ(selection.selected_ids(), (Ids{"a", "c"}));
    EXPECT_EQ(selection.primary_id(), "c");
    selection.toggle("c");
    EXPECT_EQ(selection.primary_id(), "a");
    selection.toggle("b");
    EXPECT_EQ(selection.primary_id(), "b");
    selection.remove("a");
    selection.remove("b");
    EXPECT_EQ(selection.primary_id(), std::nullopt);
    const auto settled = selection.revision();
    selection.remove("b");
    selection.clear();
    EXPECT_EQ(selection.revision(), settled);
}

TEST_F(SelectionTest, SelectOnlyRefusesUnknownAndHiddenDrawings) {
    try {
        selection.select_only("zzz");
        FAIL();
    } catch (const LookupError& e) {
        EXPECT_STREQ(e.what(), "drawing is not owned by the active scene: zzz");
    }
    EXPECT_THROW(selection.add("zzz"), LookupError);
    scene.get("b")->visible = false;
    try {
        selection.select_only("b");
        FAIL();
    } catch (const ValueError& e) {
        EXPECT_STREQ(e.what(), "hidden drawings cannot be selected");
    }
    selection.select_only("a");
    const auto r = selection.revision();
    selection.select_only("a");
    EXPECT_EQ(selection.revision(), r);
    EXPECT_EQ(r, 1u);
}

TEST_F(SelectionTest, HidingThroughTheScenePrunesInOneStep) {
    selection.select_many({"a", "b", "c"});
    selection.set_hovered("c");
    const auto r = selection.revision();
    scene.get("c")->visible = false;
    scene.mark_changed("c", false);
    EXPECT_EQ(selection.selected_ids(), (Ids{"a", "b"}));
    EXPECT_EQ(selection.primary_id(), "b");
    EXPECT_EQ(selection.hovered_id(), std::nullopt);
    EXPECT_EQ(selection.revision(), r + 1);

    scene.remove("b");
    EXPECT_EQ(selection.primary_id(), "a");
    scene.clear();
    EXPECT_EQ(selection.snapshot(), DrawingInteractionSnapshot{});
}

TEST_F(SelectionTest, UnknownHoverIsDroppedByTheNextSnapshot) {
    selection.set_hovered("zzz");
    EXPECT_EQ(selection.hovered_id(), "zzz");
    EXPECT_EQ(selection.snapshot().hovered_id, std::nullopt);
    EXPECT_EQ(selection.revision(), 2u);
}

TEST_F(SelectionTest, ObjectsComeBackInSceneOrder) {
    selection.select_many({"b", "a"});
    auto objects = selection.selected_objects();
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0]->object_id(), "a");
    EXPECT_EQ(objects[1]->object_id(), "b");
    EXPECT_EQ(selection.primary_object(), scene.get("a"));
}

TEST(SelectionUnbound, AcceptsAnyIdAndHoldsNoObjects) {
    SelectionManager selection;
    selection.select_only("anything");
    EXPECT_TRUE(selection.is_selected("anything"));
    EXPECT_TRUE(selection.selected_objects().empty());
    EXPECT_EQ(selection.primary_object(), nullptr);
}

TEST(SelectionLifetime, DestroyedSelectionLeavesTheSceneAndDestroyedSceneUnbinds) {
    DrawingScene scene("s");
    {
        SelectionManager selection;
        selection.bind_scene(&scene);
    }
    scene.add(std::make_shared<TrendLine>(0.0, 1.0, 1.0, 2.0));

    SelectionManager selection;
    {
        DrawingScene short_lived("t");
        selection.bind_scene(&short_lived);
    }
    EXPECT_EQ(selection.scene(), nullptr);
    selection.select_only("free");
}

TEST(SelectionObjects, ObjectsAnswerThroughTheProcessSelection) {
    auto item = std::make_shared<TrendLine>(0.0, 1.0, 1.0, 2.0);
    SelectionManager& selection = selection_manager();
    item->select();
    EXPECT_TRUE(item->selected());
    item->set_hovered(true);
    EXPECT_TRUE(item->hovered());
    selection.set_hovered("other");
    item->set_hovered(false);
    EXPECT_EQ(selection.hovered_id(), "other");
    item->deselect();
    EXPECT_FALSE(item->selected());
    selection.set_hovered(std::nullopt);
}

}  // namespace
}  // namespace tav::drawing
