// Tests of the drawing object manager: ranked resolution, click and additive
// selection, hover, undoable deletion, its listener and a chart that closes.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "drawing/DrawingCommandDispatcher.hpp"
#include "drawing/DrawingObjectManager.hpp"
#include "drawing/DrawingScene.hpp"
#include "drawing/SelectionManager.hpp"
#include "drawing/TrendLine.hpp"
#include "drawing/drawing_reset.hpp"

namespace tav::drawing {
namespace {

using DrawingObjectManagerTestIds = std::vector<std::string>;

// Answers each drawing's region from a script keyed by the pointer's x; the
// ranking is the real one.
class ScriptedHitTester final : public DrawingHitTester {
public:
    using DrawingHitTester::DrawingHitTester;
    std::optional<std::string> hit_test(const DrawingObject& item, double x, double) const override {
        auto at = script.find(x);
        if (at == script.end()) {
            return std::nullopt;
        }
        auto region = at->second.find(item.object_id());
        return region == at->second.end() ? std::nullopt : std::optional<std::string>(region->second);
    }
    std::map<double, std::map<std::string, std::string>> script;
};

class FakeChart final : public DrawingChartPort {
public:
    std::shared_ptr<const DrawingHitTester> drawing_hit_tester() override { return tester; }
    std::optional<DrawingView> drawing_view() const override { return view; }
    bool drawing_multi_select_modifier() const override { return ctrl; }
    void mark_drawings_dirty() override { ++dirty; }
    void update() override { ++updates; }

    std::shared_ptr<const DrawingHitTester> tester;
    std::optional<DrawingView> view;
    bool ctrl = false;
    int dirty = 0;
    int updates = 0;
};

class ListenerOwner {
public:
    void on_selection(const DrawingObjectPtr& item) { seen.push_back(item ? item->object_id() : "-"); }
    DrawingObjectManagerTestIds seen;
};

class ObjectManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Back to front: a, b, c; the lines lie apart along x.
        for (const char* id : {"a", "b", "c"}) {
            DrawingObjectOptions options;
            options.object_id = id;
            const double x = 10.0 * static_cast<double>(scene.size());
            scene.add(std::make_shared<TrendLine>(x, 1.0, x + 5.0, 2.0, options));
        }
        tester = std::make_shared<ScriptedHitTester>(&selection);
        chart = std::make_shared<FakeChart>();
        chart->tester = tester;
        manager.configure(chart, &scene);
        manager.set_selection_changed_callback([this](const DrawingObjectPtr& item) {
            heard.push_back(item ? item->object_id() : "-");
        });
    }
    void script(double x, std::map<std::string, std::string> regions) { tester->script[x] = std::move(regions); }

    DrawingScene scene{"s"};
    SelectionManager selection;
    DrawingCommandDispatcher dispatcher;
    DrawingObjectManager manager{&selection, &dispatcher};
    std::shared_ptr<ScriptedHitTester> tester;
    std::shared_ptr<FakeChart> chart;
    DrawingObjectManagerTestIds heard;
};

TEST_F(ObjectManagerTest, RankingFollowsSelectionThenHardnessThenFront) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> regions;  // a is selected, c is in front
        const char* winner;
        const char* cursor;
    } cases[] = {
        {"selected edge beats an unselected handle in front", {{"a", "line"}, {"c", "top_left"}}, "a", "move"},
        {"selected anchor beats everything", {{"a", "start_anchor"}, {"c", "top_left"}}, "a", "cross"},
        {"an unselected edge beats the selected body", {{"a", "rectangle"}, {"c", "line"}}, "c", "move"},
        {"the selected body beats unselected bodies", {{"a", "path"}, {"c", "rectangle"}}, "a", "move"},
        {"of two unselected bodies the front wins", {{"b", "rectangle"}, {"c", "path"}}, "c", "move"},
        {"time handle", {{"b", "time_handle"}}, "b", "resize_horizontal"},
        {"risk/reward body", {{"c", "rr_body"}}, "c", "default"},
    };
    ASSERT_TRUE(manager.select_item(scene.get("a")));
    double x = 100.0;
    for (const auto& c : cases) {
        script(x, c.regions);
        auto found = manager.resolve_at(x, 0.0);
        ASSERT_TRUE(found) << c.what;
        EXPECT_EQ(found->item->object_id(), c.winner) << c.what;
        EXPECT_EQ(found->cursor, c.cursor) << c.what;
        x += 1.0;
    }
    // A locked drawing shows the default cursor; hidden drawings are never hit.
    scene.get("b")->locked = true;
    script(x, {{"b", "line"}});
    EXPECT_EQ(manager.resolve_at(x, 0.0)->cursor, "default");
    scene.get("b")->visible = false;
    EXPECT_FALSE(manager.resolve_at(x, 0.0));
}

TEST_F(ObjectManagerTest, ClickSelectsAndEmptyClickClearsAlsoWithCtrl) {
    script(1.0, {{"b", "line"}});
    EXPECT_EQ(manager.select_at(1.0, 0.0), scene.get("b"));
    EXPECT_EQ(selection.selected_ids(), (DrawingObjectManagerTestIds{"b"}));
    EXPECT_EQ(manager.selected_item(), scene.get("b"));
    const int repaints = chart->updates;

    chart->ctrl = true;
    EXPECT_EQ(manager.select_at(50.0, 0.0), nullptr);
    EXPECT_TRUE(selection.selected_ids().empty());
    EXPECT_EQ(manager.selected_item(), nullptr);
    EXPECT_EQ(heard, (DrawingObjectManagerTestIds{"b", "-"}));
    EXPECT_GT(chart->updates, repaints);
    EXPECT_GT(chart->dirty, 0);
}

TEST_F(ObjectManagerTest, CtrlClickTogglesAndTheLastRemainingBecomesPrimary) {
    script(1.0, {{"a", "line"}});
    script(2.0, {{"b", "line"}});
    script(3.0, {{"c", "line"}});
    manager.select_at(1.0, 0.0);
    chart->ctrl = true;
    manager.select_at(2.0, 0.0);
    manager.select_at(3.0, 0.0);
    EXPECT_EQ(selection.selected_ids(), (DrawingObjectManagerTestIds{"a", "b", "c"}));
    EXPECT_EQ(manager.selected_item(), scene.get("c"));

    EXPECT_EQ(manager.select_at(2.0, 0.0, false), scene.get("b")) << "explicit additive off wins over Ctrl";
    EXPECT_EQ(selection.selected_ids(), (DrawingObjectManagerTestIds{"b"}));
    manager.select_at(1.0, 0.0);
    manager.select_at(1.0, 0.0);  // toggles a off again
    EXPECT_EQ(selection.selected_ids(), (DrawingObjectManagerTestIds{"b"}));
    EXPECT_EQ(selection.primary_id(), "b");
    EXPECT_EQ(heard, (DrawingObjectManagerTestIds{"a", "b", "c", "b", "a", "b"}));
}

TEST_F(ObjectManagerTest, SelectItemRefusesHiddenAndForeignDrawings) {
    ASSERT_TRUE(manager.select_item(scene.get("a")));
    scene.get("b")->visible = false;
    DrawingObjectOptions options;
    options.object_id = "foreign";
    auto foreign = std::make_shared<TrendLine>(0.0, 0.0, 1.0, 1.0, options);
    for (const DrawingObjectPtr& refused : std::vector<DrawingObjectPtr>{scene.get("b"), foreign, nullptr}) {
        EXPECT_FALSE(manager.select_item(refused));
        EXPECT_EQ(selection.selected_ids(), (DrawingObjectManagerTestIds{"a"}));
    }
    EXPECT_EQ(heard, (DrawingObjectManagerTestIds{"a"}));
}

TEST_F(ObjectManagerTest, DeleteLastIsOneUndoableStepAndRefusesLockedDrawings) {
    EXPECT_FALSE(manager.delete_last()) << "nothing selected";
    manager.select_item(scene.get("b"));
    scene.get("b")->locked = true;
    EXPECT_FALSE(manager.delete_last());
    EXPECT_TRUE(scene.contains("b"));
    EXPECT_TRUE(dispatcher.undo_stack().empty());

    scene.get("b")->locked = false;
    const int repaints = chart->updates;
    ASSERT_TRUE(manager.delete_last());
    EXPECT_FALSE(scene.contains("b"));
    EXPECT_EQ(manager.selected_item(), nullptr);
    EXPECT_EQ(heard.back(), "-");
    EXPECT_GT(chart->updates, repaints);
    ASSERT_EQ(dispatcher.undo_stack().size(), 1u);
    EXPECT_EQ(dispatcher.undo_stack().front()->command_label(), "Delete Drawing");

    const int before_undo = chart->updates;
    ASSERT_TRUE(dispatcher.undo());
    EXPECT_EQ(scene.ordered().back()->object_id(), "b");
    EXPECT_TRUE(selection.selected_ids().empty()) << "undo restores the drawing unselected";
    EXPECT_EQ(chart->updates, before_undo + 1);
}

TEST_F(ObjectManagerTest, HoverFollowsRegionsAndRepaintsOnlyOnChange) {
    script(1.0, {{"b", "line"}});
    script(2.0, {{"b", "start_anchor"}});
    EXPECT_EQ(manager.hover_at(1.0, 0.0), scene.get("b"));
    EXPECT_EQ(selection.hovered_id(), "b");
    EXPECT_EQ(manager.hovered_candidate()->cursor, "move");

    EXPECT_EQ(manager.hover_at(2.0, 0.0), scene.get("b"));
    EXPECT_EQ(manager.hovered_candidate()->region, "start_anchor");
    EXPECT_EQ(manager.hovered_candidate()->cursor, "cross");

    const int repaints = chart->updates;
    const auto revision = selection.revision();
    EXPECT_EQ(manager.hover_at(2.0, 0.0), scene.get("b"));
    EXPECT_EQ(chart->updates, repaints);
    EXPECT_EQ(selection.revision(), revision);

    EXPECT_EQ(manager.hover_at(50.0, 0.0), nullptr);
    EXPECT_EQ(selection.hovered_id(), std::nullopt);
    EXPECT_FALSE(manager.hovered_candidate());
    const int after_leave = chart->updates;
    manager.hover_at(60.0, 0.0);
    EXPECT_EQ(chart->updates, after_leave);
}

TEST_F(ObjectManagerTest, AListenerLapsesWithItsOwner) {
    auto owner = std::make_shared<ListenerOwner>();
    manager.set_selection_changed_callback(DrawingObjectManager::SelectionListener::member(owner, &ListenerOwner::on_selection));
    manager.select_item(scene.get("a"));
    EXPECT_EQ(owner->seen, (DrawingObjectManagerTestIds{"a"}));
    owner.reset();
    EXPECT_TRUE(manager.select_item(scene.get("b")));
    EXPECT_EQ(selection.selected_ids(), (DrawingObjectManagerTestIds{"b"}));
    manager.deselect_objects(true);
    EXPECT_TRUE(heard.empty());
}

TEST_F(ObjectManagerTest, AClosedChartIsNeverCalled) {
    script(1.0, {{"a", "line"}});
    manager.select_at(1.0, 0.0);
    ASSERT_TRUE(manager.delete_last());  // its repaint callback names the chart
    std::weak_ptr<FakeChart> watch = chart;
    chart.reset();
    ASSERT_TRUE(watch.expired());

    ASSERT_TRUE(dispatcher.undo());
    EXPECT_TRUE(scene.contains("a"));
    EXPECT_EQ(manager.select_at(1.0, 0.0), nullptr);
    EXPECT_EQ(manager.hover_at(1.0, 0.0), nullptr);
    EXPECT_TRUE(manager.select_item(scene.get("a")));
    EXPECT_EQ(manager.hit_test_item(*scene.get("a"), 1.0, 0.0), std::nullopt);
}

TEST_F(ObjectManagerTest, WithoutAChartHitTesterTheFrontMostRegionWins) {
    chart->tester = nullptr;
    EXPECT_FALSE(manager.resolve_at(2.5, 1.5)) << "a chart with neither tester nor view hits nothing";
    chart->view = DrawingView{0.0, 100.0, 0.0, 10.0, 1000.0, 500.0};
    // A fourth line over a's middle, in front of everything.
    DrawingObjectOptions options;
    options.object_id = "d";
    scene.add(std::make_shared<TrendLine>(0.0, 1.5, 5.0, 1.5, options));
    auto found = manager.resolve_at(2.5, 1.5);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->item->object_id(), "d");
    EXPECT_EQ(found->region, "line");
    EXPECT_EQ(found->cursor, "move");
    EXPECT_EQ(manager.hit_test_item(*scene.get("a"), 2.5, 1.5), "line");
    EXPECT_FALSE(manager.resolve_at(7.5, 5.0));
}

TEST_F(ObjectManagerTest, ClearingTheDrawingsClearsTheHistoryAndTheSelection) {
    script(1.0, {{"a", "line"}});
    manager.select_at(1.0, 0.0);
    manager.hover_at(1.0, 0.0);
    ASSERT_TRUE(manager.delete_last());
    manager.select_item(scene.get("b"));
    heard.clear();

    clear_drawings(scene, dispatcher, manager);
    EXPECT_TRUE(scene.empty());
    EXPECT_FALSE(dispatcher.undo()) << "the old session's drawings stay gone";
    EXPECT_TRUE(scene.empty());
    EXPECT_EQ(manager.selected_item(), nullptr);
    EXPECT_EQ(manager.hovered_item(), nullptr);
    EXPECT_EQ(selection.hovered_id(), std::nullopt);
    EXPECT_EQ(heard, (DrawingObjectManagerTestIds{"-"}));
}

}  // namespace
}  // namespace tav::drawing
