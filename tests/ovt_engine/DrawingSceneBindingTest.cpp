// Tests of the chart's drawing scene binding: reservation of chart space,
// the snapshot handed to the frame, and the lifetime of the subscription.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ChartWidgetFixture.hpp"
#include "DrawingTestItems.hpp"
#include "ovt_engine/scene/ChartDrawingScene.hpp"

namespace tav::ovt_engine {
namespace {

//! A scene whose removal operations hold it only weakly, as the application's does.
class TestScene : public ChartDrawingScene {
public:
    [[nodiscard]] DrawingItemsSnapshotPtr snapshot() const override { return snapshot_; }
    [[nodiscard]] std::vector<ChartDrawingItemPtr> visible() const override {
        std::vector<ChartDrawingItemPtr> out;
        for (const auto& item : snapshot_->objects) {
            if (item->visible()) {
                out.push_back(item);
            }
        }
        return out;
    }
    [[nodiscard]] Unsubscribe subscribe(Listener listener) override {
        const int key = next_key_++;
        (*listeners_)[key] = std::move(listener);
        std::weak_ptr<std::map<int, Listener>> weak = listeners_;
        return [weak, key] {
            if (auto listeners = weak.lock()) {
                listeners->erase(key);
            }
        };
    }

    void set(std::vector<ChartDrawingItemPtr> objects, const std::string& kind = "ObjectAdded") {
        auto next = std::make_shared<DrawingItemsSnapshot>();
        next->scene_id = "workspace-drawings";
        next->objects = std::move(objects);
        next->revision = ++revision_;
        snapshot_ = next;
        const DrawingSceneChange change{kind, {}, revision_};
        const auto listeners = *listeners_;  // a listener may unsubscribe while called
        for (const auto& [key, listener] : listeners) {
            listener(change);
        }
    }
    [[nodiscard]] std::size_t subscriber_count() const { return listeners_->size(); }

private:
    std::shared_ptr<std::map<int, Listener>> listeners_ = std::make_shared<std::map<int, Listener>>();
    DrawingItemsSnapshotPtr snapshot_ = std::make_shared<DrawingItemsSnapshot>();
    std::uint64_t revision_ = 0;
    int next_key_ = 0;
};

class DrawingSceneBinding : public test::ChartWidgetFixture {};

TEST_F(DrawingSceneBinding, TrendLineBeyondTheDataExtendsTheLogicalEndByTheMargin) {
    widget->load_synthetic_candles(300);
    widget->setXRange(250.0, 300.0);
    auto scene = std::make_shared<TestScene>();
    widget->bind_drawing_scene(scene);
    EXPECT_EQ(scene->subscriber_count(), 1U);

    scene->set({testing::trend_line("t", 280.0, 1.1, 330.0, 1.2)});
    const double span = widget->camera.visible_end - widget->camera.visible_start;
    EXPECT_DOUBLE_EQ(widget->future_editing_margin(), std::clamp(span * 0.22, 18.0, 120.0));
    EXPECT_DOUBLE_EQ(widget->drawing_content_end(), 330.0);
    EXPECT_DOUBLE_EQ(widget->chart_space.logical_end,
                     std::max(330.0, widget->camera.visible_end) + widget->future_editing_margin());
    widget->repaint();
    EXPECT_TRUE(has_any(widget->last_frame_flags(), DirtyFlag::DRAWINGS));

    // A drawing before the first candle widens the past; the past stays after it is deleted.
    scene->set({testing::rectangle("r", -40.0, 1.0, 10.0, 0.1)});
    EXPECT_DOUBLE_EQ(widget->drawing_required_start(), -40.0);
    EXPECT_LE(widget->chart_space.logical_start, -40.0);
    scene->set({}, "ObjectRemoved");
    EXPECT_LE(widget->chart_space.logical_start, -40.0);

    // Hidden drawings and horizontal lines reserve nothing beyond the data.
    auto hidden = testing::trend_line("h", 10.0, 1.0, 900.0, 1.0);
    hidden->is_visible = false;
    auto broken = testing::trend_line("b", 10.0, 1.0, 800.0, 1.0);
    broken->bounds_fail = true;
    widget->repaint();
    scene->set({hidden, broken, testing::horizontal_line("l", 1.1)}, "OrderChanged");
    widget->repaint();
    EXPECT_TRUE(has_any(widget->last_frame_flags(), DirtyFlag::DRAWINGS));
    EXPECT_DOUBLE_EQ(widget->drawing_content_end(), widget->chart_space.market_end);
}

TEST_F(DrawingSceneBinding, FutureMarginFollowsTheVisibleSpan) {
    widget->load_synthetic_candles(2000);
    struct Case {
        double span;
        double margin;
    };
    for (const Case c : {Case{50.0, 18.0}, Case{100.0, 22.0}, Case{200.0, 44.0}, Case{1000.0, 120.0}}) {
        widget->camera.visible_start = 100.0;
        widget->camera.visible_end = 100.0 + c.span;
        EXPECT_DOUBLE_EQ(widget->future_editing_margin(), c.margin) << c.span;
    }
}

TEST_F(DrawingSceneBinding, SnapshotIsUnboundUntilBoundThenTheScenesOwn) {
    auto extra = testing::horizontal_line("extra", 1.0);
    const auto unbound = widget->drawing_snapshot();
    EXPECT_EQ(unbound->scene_id, "unbound");
    EXPECT_EQ(unbound->revision, 0U);
    EXPECT_TRUE(unbound->objects.empty());
    widget->addItem(extra);
    ASSERT_EQ(widget->drawing_snapshot()->objects.size(), 1U);
    EXPECT_EQ(widget->drawing_snapshot()->scene_id, "unbound");

    auto scene = std::make_shared<TestScene>();
    scene->set({testing::trend_line("t", 1.0, 1.0, 5.0, 1.1)});
    widget->bind_drawing_scene(scene);
    const auto combined = widget->drawing_snapshot();
    EXPECT_EQ(combined->scene_id, "workspace-drawings");
    ASSERT_EQ(combined->objects.size(), 2U);
    EXPECT_EQ(combined->objects[1], extra);
    widget->removeItem(extra);
    EXPECT_EQ(widget->drawing_snapshot(), scene->snapshot());
}

TEST_F(DrawingSceneBinding, SubscriptionEndsWithTheWidgetAndRebindingReplacesIt) {
    auto first = std::make_shared<TestScene>();
    auto second = std::make_shared<TestScene>();
    widget->bind_drawing_scene(first);
    widget->bind_drawing_scene(first);
    EXPECT_EQ(first->subscriber_count(), 1U);
    widget->bind_drawing_scene(second);
    EXPECT_EQ(first->subscriber_count(), 0U);
    EXPECT_EQ(second->subscriber_count(), 1U);

    widget.reset();
    EXPECT_EQ(second->subscriber_count(), 0U);
    // A change after the widget is gone reaches nothing (ASan would flag a dangling call).
    second->set({testing::trend_line("t", 1.0, 1.0, 5.0, 1.1)});

    // A scene that goes first leaves the widget unbound and its destructor safe.
    SetUp();
    auto transient = std::make_shared<TestScene>();
    widget->bind_drawing_scene(transient);
    transient.reset();
    EXPECT_FALSE(widget->has_drawing_scene());
    EXPECT_EQ(widget->drawing_snapshot()->scene_id, "unbound");
}

TEST_F(DrawingSceneBinding, HitTesterFollowsTheWidgetView) {
    widget->load_synthetic_candles(300);
    auto scene = std::make_shared<TestScene>();
    widget->bind_drawing_scene(scene);
    const double middle = (widget->camera.price_min + widget->camera.price_max) / 2.0;
    auto level = testing::horizontal_line("l", middle);
    scene->set({level});
    const auto tester = widget->drawing_hit_tester();
    EXPECT_EQ(tester.chart_width(), widget->width());
    EXPECT_EQ(tester.x_range().first, widget->camera.visible_start);
    const double x = (widget->camera.visible_start + widget->camera.visible_end) / 2.0;
    EXPECT_EQ(widget->hit_test_drawing(*level, x, middle), "line");
    const auto winner = tester.resolve_scene(*widget->drawing_snapshot(), x, middle);
    ASSERT_TRUE(winner);
    EXPECT_EQ(winner->item, level.get());
    EXPECT_TRUE(widget->drawing_visibility_for(*level).visible);
}

}  // namespace
}  // namespace tav::ovt_engine
