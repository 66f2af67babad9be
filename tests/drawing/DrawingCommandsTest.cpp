// Tests of the undoable drawing commands and their dispatcher: what is
// recorded, where undo puts a drawing back, failing commands, and a history
// that outlives the window it repaints.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Json.hpp"
#include "core/Log.hpp"
#include "drawing/DrawingCommandDispatcher.hpp"
#include "drawing/DrawingErrors.hpp"
#include "drawing/DrawingOrderCommand.hpp"
#include "drawing/DrawingScene.hpp"
#include "drawing/DrawingSceneCommand.hpp"
#include "drawing/DrawingStateCommand.hpp"
#include "drawing/TrendLine.hpp"

namespace tav::drawing {
namespace {

using core::Json;
using Ids = std::vector<std::string>;

std::shared_ptr<TrendLine> line(const std::string& id, double x = 0.0) {
    DrawingObjectOptions options;
    options.object_id = id;
    return std::make_shared<TrendLine>(x, 1.0, x + 1.0, 2.0, options);
}

Ids order_of(const DrawingScene& scene) {
    Ids ids;
    for (const auto& item : scene.ordered()) {
        ids.push_back(item->object_id());
    }
    return ids;
}

class CommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* id : {"a", "b", "c"}) {
            scene.add(line(id));
        }
        subscription = scene.subscribe([this](const DrawingSceneEvent& e) { events.push_back(e.kind); });
    }
    // "Delete Drawing" as the context menus record it: the dispatcher removes it.
    DrawingCommandPtr delete_command(const std::string& id) {
        return std::make_shared<DrawingSceneCommand>(scene.get(id), scene, true, false, "Delete Drawing",
                                                     [this] { ++repaints; });
    }

    DrawingScene scene{"s"};
    DrawingCommandDispatcher dispatcher;
    Subscription subscription;
    std::vector<std::string> events;
    int repaints = 0;
};

TEST(DrawingForms, CompareAsMapsWhateverTheKeyOrder) {
    const Json a = Json::parse(R"({"geometry": {"x": 1, "y": [1.5, 2]}, "visible": true})");
    const Json b = Json::parse(R"({"visible": true, "geometry": {"y": [1.5, 2.0], "x": 1.0}})");
    EXPECT_TRUE(drawing_forms_equal(a, b));
    EXPECT_FALSE(drawing_forms_equal(a, Json::parse(R"({"geometry": {"x": 1, "y": [2, 1.5]}, "visible": true})")));
    EXPECT_FALSE(drawing_forms_equal(a, Json::parse(R"({"geometry": {"x": 1}, "visible": true})")));
    EXPECT_FALSE(drawing_forms_equal(Json::parse("[1]"), Json::parse(R"({"0": 1})")));
}

TEST_F(CommandsTest, AnUnchangedStateIsNotRecordedAndKeepsTheRedoStack) {
    dispatcher.execute(delete_command("a"));
    ASSERT_TRUE(dispatcher.undo());
    ASSERT_EQ(dispatcher.redo_stack().size(), 1u);

    auto item = scene.get("b");
    Json before = item->to_dict();
    Json reordered = Json::object();
    for (auto it = before.rbegin(); it != before.rend(); ++it) {
        reordered[it.key()] = it.value();
    }
    events.clear();
    EXPECT_FALSE(dispatcher.execute(std::make_shared<DrawingStateCommand>(item, before, reordered), true));
    EXPECT_TRUE(dispatcher.undo_stack().empty());
    EXPECT_EQ(dispatcher.redo_stack().size(), 1u);
    EXPECT_TRUE(events.empty());
}

TEST_F(CommandsTest, StateCommandRestoresInPlaceAndAnnouncesOnce) {
    auto item = std::static_pointer_cast<TrendLine>(scene.get("b"));
    const Json before = item->to_dict();
    ASSERT_TRUE(item->set_geometry({5.0, 6.0, 7.0, 8.0}));
    const Json after = item->to_dict();
    events.clear();
    ASSERT_TRUE(dispatcher.execute(std::make_shared<DrawingStateCommand>(item, before, after, "Edit Drawing Geometry"),
                                   true));
    EXPECT_EQ(events, (Ids{"ObjectReplaced"}));

    ASSERT_TRUE(dispatcher.undo());
    EXPECT_EQ(item->geometry(), (TrendlineGeometry{0.0, 1.0, 1.0, 2.0}));
    EXPECT_EQ(scene.get("b"), item);
    ASSERT_TRUE(dispatcher.redo());
    EXPECT_EQ(item->geometry(), (TrendlineGeometry{5.0, 6.0, 7.0, 8.0}));
    EXPECT_EQ(events, (Ids{"ObjectReplaced", "ObjectReplaced", "ObjectReplaced"}));

    // A drawing in no scene is restored without any event.
    scene.remove("b");
    events.clear();
    ASSERT_TRUE(dispatcher.undo());
    EXPECT_EQ(item->geometry(), (TrendlineGeometry{0.0, 1.0, 1.0, 2.0}));
    EXPECT_TRUE(events.empty());
}

TEST_F(CommandsTest, NewRecordingDropsTheRedoHistory) {
    dispatcher.execute(delete_command("a"));
    dispatcher.undo();
    dispatcher.execute(delete_command("b"));
    EXPECT_FALSE(dispatcher.redo());
    EXPECT_EQ(order_of(scene), (Ids{"c", "a"}));
    EXPECT_FALSE(DrawingCommandDispatcher().undo());
}

TEST_F(CommandsTest, UndoOfCreationRemovesAndRedoRestoresTheSameObjectAtTheFront) {
    auto created = line("d", 4.0);
    scene.add(created, 0);  // anywhere: redo puts it at the front
    ASSERT_TRUE(dispatcher.execute(
        std::make_shared<DrawingSceneCommand>(created, scene, false, true, "Create Trendline", [this] { ++repaints; }),
        true));
    EXPECT_EQ(repaints, 0) << "an already applied change refreshes itself";

    ASSERT_TRUE(dispatcher.undo());
    EXPECT_FALSE(scene.contains("d"));
    EXPECT_EQ(repaints, 1);
    ASSERT_TRUE(dispatcher.redo());
    EXPECT_EQ(scene.get("d"), created);
    EXPECT_EQ(order_of(scene), (Ids{"a", "b", "c", "d"}));
    EXPECT_EQ(repaints, 2);
}

TEST_F(CommandsTest, UndoingTheDeletionOfTheBackMostBringsItToTheFront) {
    const Json form = scene.get("a")->to_dict();
    ASSERT_TRUE(dispatcher.execute(delete_command("a")));
    EXPECT_EQ(order_of(scene), (Ids{"b", "c"}));
    EXPECT_EQ(repaints, 1);
    ASSERT_TRUE(dispatcher.undo());
    EXPECT_EQ(order_of(scene), (Ids{"b", "c", "a"}));
    EXPECT_EQ(scene.get("a")->to_dict(), form);
}

TEST_F(CommandsTest, DeletingThreeRecordsThreeStepsUndoneOneAtATime) {
    for (const char* id : {"a", "b", "c"}) {
        dispatcher.execute(delete_command(id));
    }
    EXPECT_TRUE(scene.empty());
    ASSERT_EQ(dispatcher.undo_stack().size(), 3u);
    dispatcher.undo();
    EXPECT_EQ(order_of(scene), (Ids{"c"}));
    dispatcher.undo();
    EXPECT_EQ(order_of(scene), (Ids{"c", "b"}));
    dispatcher.undo();
    EXPECT_EQ(order_of(scene), (Ids{"c", "b", "a"}));
    EXPECT_FALSE(dispatcher.undo());
}

TEST_F(CommandsTest, OrderCommandsMoveAndAreNeverSkipped) {
    ASSERT_TRUE(dispatcher.execute(std::make_shared<DrawingOrderCommand>(scene, "a", 0, 2, "Bring Drawing to Front",
                                                                         [this] { ++repaints; })));
    EXPECT_EQ(order_of(scene), (Ids{"b", "c", "a"}));
    EXPECT_EQ(repaints, 1);
    dispatcher.undo();
    EXPECT_EQ(order_of(scene), (Ids{"a", "b", "c"}));

    // A move to the current position is one undo step that changes nothing.
    events.clear();
    ASSERT_TRUE(dispatcher.execute(std::make_shared<DrawingOrderCommand>(scene, "b", 1, 1)));
    EXPECT_EQ(dispatcher.undo_stack().size(), 1u);
    ASSERT_TRUE(dispatcher.undo());
    EXPECT_EQ(order_of(scene), (Ids{"a", "b", "c"}));
    EXPECT_TRUE(events.empty());
}

TEST_F(CommandsTest, AFailingUndoLeavesTheCommandOnNeitherStack) {
    core::LogCapture log;
    dispatcher.execute(delete_command("c"));
    dispatcher.execute(std::make_shared<DrawingOrderCommand>(scene, "a", 0, 1, "Reorder Drawing"));
    scene.remove("a");  // gone behind the history's back

    EXPECT_THROW(dispatcher.undo(), ValueError);
    EXPECT_EQ(dispatcher.undo_stack().size(), 1u);
    EXPECT_TRUE(dispatcher.redo_stack().empty());
    EXPECT_EQ(log.count_containing("ERROR:ovt.drawing.commands:undo of \"Reorder Drawing\" failed"), 1u);

    // The rest of the history still works.
    ASSERT_TRUE(dispatcher.undo());
    EXPECT_EQ(order_of(scene), (Ids{"b", "c"}));

    // A form that no longer validates fails the same way.
    auto item = scene.get("b");
    Json damaged = item->to_dict();
    damaged["geometry"]["end_time"] = damaged["geometry"]["start_time"];
    damaged["geometry"]["end_price"] = damaged["geometry"]["start_price"];
    dispatcher.execute(std::make_shared<DrawingStateCommand>(item, damaged, item->to_dict()), true);
    EXPECT_THROW(dispatcher.undo(), ValueError);
    EXPECT_FALSE(dispatcher.can_redo());
}

TEST_F(CommandsTest, AFailingExecuteRecordsNothing) {
    dispatcher.execute(delete_command("a"));
    dispatcher.undo();
    EXPECT_THROW(dispatcher.execute(std::make_shared<DrawingOrderCommand>(scene, "zzz", 0, 1)), ValueError);
    EXPECT_TRUE(dispatcher.undo_stack().empty());
    EXPECT_EQ(dispatcher.redo_stack().size(), 1u);
    EXPECT_THROW(dispatcher.execute(nullptr), ValueError);
}

TEST_F(CommandsTest, AHistoryNeverCallsIntoAClosedWindow) {
    auto window = std::make_shared<int>(0);  // stands for the window's lifetime
    int window_repaints = 0;
    dispatcher.execute(std::make_shared<DrawingSceneCommand>(
        scene.get("a"), scene, true, false, "Delete Drawing",
        DrawingChangedCallback(window, [&window_repaints] { ++window_repaints; })));
    EXPECT_EQ(window_repaints, 1);
    window.reset();
    ASSERT_TRUE(dispatcher.undo());
    EXPECT_TRUE(scene.contains("a"));
    EXPECT_EQ(window_repaints, 1);

    // A command whose scene is gone fails cleanly instead of touching it.
    auto gone = std::make_unique<DrawingScene>("gone");
    auto orphan = line("x");
    gone->add(orphan);
    dispatcher.execute(std::make_shared<DrawingSceneCommand>(orphan, *gone, true, false));
    gone.reset();
    EXPECT_THROW(dispatcher.undo(), ValueError);
    EXPECT_EQ(orphan->drawing_scene(), nullptr);
}

}  // namespace
}  // namespace tav::drawing
