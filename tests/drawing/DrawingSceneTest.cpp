// Tests of the drawing scene: membership, counters, snapshot cache, z order
// and the delivery of change events.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "drawing/DrawingErrors.hpp"
#include "drawing/DrawingScene.hpp"
#include "drawing/TrendLine.hpp"

namespace tav::drawing {
namespace {

std::shared_ptr<TrendLine> drawing_scene_line(const std::string& id, double x = 0.0) {
    DrawingObjectOptions options;
    options.object_id = id;
    return std::make_shared<TrendLine>(x, 1.0, x + 1.0, 2.0, options);
}

struct Counters {
    std::uint64_t overall, geometry, presentation;
    bool operator==(const Counters&) const = default;
};

Counters counters(const DrawingScene& scene) {
    return {scene.revision(), scene.geometry_revision(), scene.presentation_revision()};
}

std::vector<std::string> ids(const std::vector<DrawingObjectPtr>& objects) {
    std::vector<std::string> result;
    for (const auto& o : objects) {
        result.push_back(o->object_id());
    }
    return result;
}

class SceneTest : public ::testing::Test {
protected:
    DrawingScene scene{"s"};
    std::vector<DrawingSceneEvent> events;
    Subscription subscription = scene.subscribe([this](const DrawingSceneEvent& e) { events.push_back(e); });
};

TEST_F(SceneTest, AddTwiceIsSilentAndDuplicateIdIsRefused) {
    auto a = drawing_scene_line("a");
    EXPECT_EQ(scene.add(a), "a");
    const Counters after_first = counters(scene);
    EXPECT_EQ(scene.add(a), "a");
    EXPECT_EQ(counters(scene), after_first);
    EXPECT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, "ObjectAdded");

    try {
        scene.add(drawing_scene_line("a"));
        FAIL();
    } catch (const ValueError& e) {
        EXPECT_STREQ(e.what(), "duplicate drawing object_id: a");
    }
    EXPECT_EQ(scene.size(), 1u);
    EXPECT_EQ(scene.get("a"), a);
}

TEST_F(SceneTest, AddGivesAnIdlessObjectAUuidAndHonoursClampedIndexes) {
    auto anonymous = std::make_shared<TrendLine>(0.0, 1.0, 2.0, 3.0);
    anonymous->set_object_id("");
    const std::string id = scene.add(anonymous);
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(anonymous->object_id(), id);

    scene.add(drawing_scene_line("back"), -5);
    scene.add(drawing_scene_line("front"), 99);
    scene.add(drawing_scene_line("second"), 1);
    EXPECT_EQ(ids(scene.ordered()), (std::vector<std::string>{"back", "second", id, "front"}));
    EXPECT_EQ(ids(scene.ordered(true)), (std::vector<std::string>{"front", id, "second", "back"}));
}

TEST_F(SceneTest, PreviewsAndObjectsOfAnotherSceneAreRefused) {
    auto preview = drawing_scene_line("p");
    preview->set_interactive_preview(true);
    EXPECT_THROW(
        {
            try {
                scene.add(preview);
            } catch (const ValueError& e) {
                EXPECT_STREQ(e.what(), "interactive drawing previews cannot be committed to a scene");
                throw;
            }
        },
        ValueError);

    auto a = drawing_scene_line("a");
    DrawingScene other("other");
    other.add(a);
    try {
        scene.add(a);
        FAIL();
    } catch (const ValueError& e) {
        EXPECT_STREQ(e.what(), "drawing a is already owned by another scene");
    }
    EXPECT_EQ(a->drawing_scene(), &other);
    other.remove("a");
    EXPECT_EQ(a->drawing_scene(), nullptr);
    scene.add(a);
    EXPECT_EQ(a->drawing_scene(), &scene);
    EXPECT_TRUE(events.size() == 1 && scene.revision() == 1);
}

TEST_F(SceneTest, EventKindsMoveTheCountersAsDocumented) {
    scene.add(drawing_scene_line("a"));
    scene.add(drawing_scene_line("b"));
    struct Case {
        const char* name;
        std::function<void()> change;
        const char* kind;
        Counters delta;
    };
    const std::vector<Case> cases = {
        {"mark both", [&] { scene.mark_changed("a"); }, "ObjectReplaced", {1, 1, 1}},
        {"mark presentation", [&] { scene.mark_changed("a", false); }, "ObjectReplaced", {1, 0, 1}},
        {"mark geometry", [&] { scene.mark_changed("a", true, false); }, "ObjectReplaced", {1, 1, 0}},
        {"remap", [&] { scene.mark_all_geometry_changed(); }, "GeometryRemapped", {1, 1, 0}},
        {"order", [&] { scene.send_to_back("b"); }, "OrderChanged", {1, 0, 0}},
        {"replace", [&] { scene.replace("a", drawing_scene_line("a"), false, true); }, "ObjectReplaced", {1, 0, 1}},
        {"remove", [&] { scene.remove("a"); }, "ObjectRemoved", {1, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Counters before = counters(scene);
        c.change();
        const Counters after = counters(scene);
        EXPECT_EQ((Counters{after.overall - before.overall, after.geometry - before.geometry,
                            after.presentation - before.presentation}),
                  c.delta);
        EXPECT_EQ(events.back().kind, c.kind);
        EXPECT_EQ(events.back().revision, after.overall);
    }
    EXPECT_EQ(events[events.size() - 4].object_ids, (std::vector<std::string>{"a", "b"}));
}

TEST_F(SceneTest, NoOpsRaiseNothing) {
    scene.mark_all_geometry_changed();
    EXPECT_TRUE(scene.clear().empty());
    scene.add(drawing_scene_line("a"));
    scene.add(drawing_scene_line("b"));
    const std::size_t before = events.size();
    const Counters counted = counters(scene);
    scene.bring_forward("b");
    scene.send_to_back("a");
    scene.mark_changed("missing");
    EXPECT_EQ(scene.remove("missing"), nullptr);
    EXPECT_EQ(events.size(), before);
    EXPECT_EQ(counters(scene), counted);
    EXPECT_THROW(scene.bring_to_front("missing"), ValueError);
    EXPECT_THROW(static_cast<void>(scene.index_of("missing")), ValueError);
}

TEST_F(SceneTest, ZOrderOperationsMoveOneStepOrToTheEnds) {
    for (const char* id : {"a", "b", "c", "d"}) {
        scene.add(drawing_scene_line(id));
    }
    scene.bring_forward("a");
    EXPECT_EQ(ids(scene.ordered()), (std::vector<std::string>{"b", "a", "c", "d"}));
    scene.bring_to_front("b");
    EXPECT_EQ(ids(scene.ordered()), (std::vector<std::string>{"a", "c", "d", "b"}));
    scene.send_backward("d");
    EXPECT_EQ(ids(scene.ordered()), (std::vector<std::string>{"a", "d", "c", "b"}));
    scene.send_to_back("c");
    EXPECT_EQ(ids(scene.ordered()), (std::vector<std::string>{"c", "a", "d", "b"}));
    EXPECT_EQ(scene.index_of("d"), 2u);
}

TEST_F(SceneTest, ClearRaisesOneResetWithEveryIdBackToFront) {
    for (const char* id : {"a", "b", "c"}) {
        scene.add(drawing_scene_line(id));
    }
    const Counters before = counters(scene);
    auto a = scene.get("a");
    auto removed = scene.clear();
    EXPECT_EQ(ids(removed), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(counters(scene), (Counters{before.overall + 1, before.geometry + 1, before.presentation + 1}));
    EXPECT_EQ(events.back().kind, "SceneReset");
    EXPECT_EQ(events.back().object_ids, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(a->drawing_scene(), nullptr);
}

TEST_F(SceneTest, ReplaceChecksIdsAndMovesTheOwnershipMark) {
    auto a = drawing_scene_line("a");
    scene.add(drawing_scene_line("x"));
    scene.add(a);
    try {
        scene.replace("missing", drawing_scene_line("missing"));
        FAIL();
    } catch (const LookupError& e) {
        EXPECT_STREQ(e.what(), "missing");
    }
    try {
        scene.replace("a", drawing_scene_line("b"));
        FAIL();
    } catch (const ValueError& e) {
        EXPECT_STREQ(e.what(), "replacement must preserve object_id");
    }
    auto successor = drawing_scene_line("a", 5.0);
    scene.replace("a", successor);
    EXPECT_EQ(scene.get("a"), successor);
    EXPECT_EQ(scene.index_of("a"), 1u);
    EXPECT_EQ(a->drawing_scene(), nullptr);
    EXPECT_EQ(successor->drawing_scene(), &scene);
}

TEST_F(SceneTest, SnapshotIsCachedUntilTheNextChange) {
    scene.add(drawing_scene_line("a"));
    auto first = scene.snapshot();
    EXPECT_EQ(scene.snapshot(), first);
    scene.mark_changed("a");
    auto second = scene.snapshot();
    EXPECT_NE(second, first);
    EXPECT_EQ(first->revision(), 1u);
    EXPECT_EQ(second->revision(), 2u);
    EXPECT_EQ(second->scene_id(), "s");
    EXPECT_EQ(second->scope(), DrawingSceneScope{});
    EXPECT_EQ(second->by_id("a"), scene.get("a"));
    scene.add(drawing_scene_line("b"));
    EXPECT_EQ(first->objects().size(), 1u);
    EXPECT_EQ(first->by_id("b"), nullptr);
    EXPECT_EQ(scene.snapshot()->objects().size(), 2u);
}

TEST_F(SceneTest, QueriesFilterInSceneOrder) {
    auto a = drawing_scene_line("a");
    auto b = drawing_scene_line("b");
    auto c = drawing_scene_line("c");
    b->visible = false;
    c->locked = true;
    scene.add(a);
    scene.add(b);
    scene.add(c);
    EXPECT_EQ(ids(scene.selected({"b", "a", "zzz"})), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(ids(scene.visible()), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(ids(scene.locked()), (std::vector<std::string>{"c"}));
    EXPECT_EQ(scene.by_type("annotation.trend_line").size(), 3u);
    EXPECT_EQ(scene.by_capability("movable").size(), 3u);
    EXPECT_TRUE(scene.by_capability("fill").empty());
    EXPECT_TRUE(scene.contains(*drawing_scene_line("a")));
}

TEST_F(SceneTest, SubscriberSeesTheChangeAndMayChangeTheSceneAgain) {
    std::vector<std::string> seen;
    auto nested = scene.subscribe([&](const DrawingSceneEvent& e) {
        seen.push_back(e.kind + "@" + std::to_string(scene.snapshot()->revision()));
        if (e.kind == "ObjectAdded" && e.object_ids[0] == "a") {
            scene.add(drawing_scene_line("b"));
        }
    });
    std::vector<std::string> later;
    auto after = scene.subscribe([&](const DrawingSceneEvent& e) { later.push_back(e.object_ids[0]); });
    scene.add(drawing_scene_line("a"));
    EXPECT_EQ(seen, (std::vector<std::string>{"ObjectAdded@1", "ObjectAdded@2"}));
    // The nested notification completes before the outer delivery goes on.
    EXPECT_EQ(later, (std::vector<std::string>{"b", "a"}));
    ASSERT_EQ(events.size(), 2u);
}

TEST_F(SceneTest, UnsubscribingDuringDeliveryOnlyAffectsLaterDeliveries) {
    int later_calls = 0;
    Subscription later;
    auto first = scene.subscribe([&](const DrawingSceneEvent&) { later.unsubscribe(); });
    later = scene.subscribe([&](const DrawingSceneEvent&) { ++later_calls; });
    scene.add(drawing_scene_line("a"));
    EXPECT_EQ(later_calls, 1);
    scene.add(drawing_scene_line("b"));
    EXPECT_EQ(later_calls, 1);
    later.unsubscribe();  // a second call is harmless
    EXPECT_FALSE(later.active());
}

TEST_F(SceneTest, OwnedSubscriptionLapsesWithItsOwner) {
    int calls = 0;
    auto owner = std::make_shared<int>(0);
    auto handle = scene.subscribe(std::weak_ptr<const void>(owner), [&](const DrawingSceneEvent&) { ++calls; });
    scene.add(drawing_scene_line("a"));
    owner.reset();
    scene.add(drawing_scene_line("b"));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(handle.active());
}

TEST_F(SceneTest, ThrowingSubscriberStopsDeliveryButKeepsTheChange) {
    int after = 0;
    subscription.unsubscribe();
    auto thrower = scene.subscribe([](const DrawingSceneEvent&) { throw std::runtime_error("boom"); });
    auto next = scene.subscribe([&](const DrawingSceneEvent&) { ++after; });
    EXPECT_THROW(scene.add(drawing_scene_line("a")), std::runtime_error);
    EXPECT_EQ(after, 0);
    EXPECT_TRUE(scene.contains("a"));
    EXPECT_EQ(scene.revision(), 1u);
}

TEST(SceneLifetime, HandlesAndMarksOutliveTheScene) {
    auto a = drawing_scene_line("a");
    Subscription handle;
    {
        DrawingScene scene;
        EXPECT_EQ(scene.scene_id().size(), 36u);
        handle = scene.subscribe([](const DrawingSceneEvent&) {});
        scene.add(a);
    }
    EXPECT_EQ(a->drawing_scene(), nullptr);
    handle.unsubscribe();
    EXPECT_EQ(drawing_scene().scene_id(), "workspace-drawings");
}

}  // namespace
}  // namespace tav::drawing
