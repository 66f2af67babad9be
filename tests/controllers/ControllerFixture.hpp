// tests/controllers/ControllerFixture.hpp
//
// A fake chart for the drawing controllers and a fixture that drives them the
// way the chart widget does: a left press goes to the drag controller and
// then, not consumed, to the creation controller as a click; moves and
// releases go to the drag controller. Hit testing is real: the region
// protocol over a 100 x 100 view drawn on 1000 x 1000 pixels (10 px per unit,
// so the 8 px tolerance is 0.8 units), with the risk/reward tool's own rule.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "controllers/DrawingControllerChart.hpp"
#include "controllers/DrawingCreationController.hpp"
#include "controllers/DrawingDragController.hpp"
#include "controllers/DrawingSnapManager.hpp"
#include "drawing/DrawingCommandDispatcher.hpp"
#include "drawing/DrawingObjectManager.hpp"
#include "drawing/DrawingScene.hpp"
#include "drawing/DrawingTemplateStore.hpp"
#include "drawing/RRTool.hpp"
#include "drawing/RegionHitTester.hpp"
#include "drawing/SelectionManager.hpp"
#include "ovt_engine/core/CandleList.hpp"

namespace tav::controllers::testing {

using drawing::DrawingObjectPtr;

class EngineLikeHitTester final : public drawing::DrawingHitTester {
public:
    EngineLikeHitTester(drawing::DrawingView view, const drawing::SelectionManager* selection)
        : DrawingHitTester(selection), view_(view), regions_(view, selection), selection_(selection) {}

    std::optional<std::string> hit_test(const drawing::DrawingObject& item, double x, double y) const override {
        if (const auto* rr = dynamic_cast<const drawing::RRTool*>(&item)) {
            return rr->hit_test(x, y, view_, selection_);
        }
        return regions_.hit_test(item, x, y);
    }

private:
    drawing::DrawingView view_;
    drawing::RegionHitTester regions_;
    const drawing::SelectionManager* selection_;
};

class FakeChart final : public DrawingControllerChart {
public:
    explicit FakeChart(const drawing::SelectionManager* selection) : selection_(selection) {}

    std::shared_ptr<const drawing::DrawingHitTester> drawing_hit_tester() override {
        return std::make_shared<EngineLikeHitTester>(view, selection_);
    }
    std::optional<drawing::DrawingView> drawing_view() const override { return view; }
    bool drawing_multi_select_modifier() const override { return ctrl; }
    void mark_drawings_dirty() override { ++dirty; }
    void update() override { ++updates; }

    void addItem(const DrawingObjectPtr& item) override { previews.push_back(item); }
    void removeItem(const DrawingObjectPtr& item) override {
        std::erase(previews, item);
        ++removed;
    }
    bool ensure_chart_space_for_x(double) override {
        if (fail_ensure) {
            throw std::runtime_error("chart space unavailable");
        }
        ++ensured;
        return true;
    }
    bool invalidate_drawing_preview() override {
        ++preview_invalidations;
        return true;
    }
    const ovt_engine::CandleList* model_candles() const override { return candles.empty() ? nullptr : &candles; }
    void set_cursor(ChartCursor shape) override { cursor = shape; }
    void unset_cursor() override { cursor.reset(); }
    bool set_view_range(double x0, double x1, double y0, double y1) override {
        ranges.push_back({x0, x1, y0, y1});
        return true;
    }
    bool refresh_crosshair_from_last_mouse() override {
        ++crosshair_refreshes;
        return true;
    }

    drawing::DrawingView view{0.0, 100.0, 0.0, 100.0, 1000.0, 1000.0};
    ovt_engine::CandleList candles;
    bool ctrl = false;
    bool fail_ensure = false;
    int dirty = 0;
    int updates = 0;
    int ensured = 0;
    int removed = 0;
    int preview_invalidations = 0;
    int crosshair_refreshes = 0;
    std::vector<DrawingObjectPtr> previews;
    std::optional<ChartCursor> cursor;
    std::vector<PanRange> ranges;

private:
    const drawing::SelectionManager* selection_;
};

class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        objects.configure(chart, &scene);
        creation.configure(chart, &scene);
        drag.configure(chart);
    }

    //! A left press as the chart delivers it: the drag controller, then the click.
    void press(double x, double y) {
        drag.chart_pressed(x, y, "left");
        creation.chart_clicked(x, y);
    }
    void click(double x, double y) {
        press(x, y);
        drag.chart_released();
    }
    void move(double x, double y) { drag.chart_moved(x, y); }
    void release() { drag.chart_released(); }

    [[nodiscard]] std::string last_label() const {
        return dispatcher.undo_stack().empty() ? std::string() : dispatcher.undo_stack().back()->command_label();
    }
    template <class T>
    [[nodiscard]] std::shared_ptr<T> only_drawing() const {
        EXPECT_EQ(scene.size(), 1U);
        return scene.empty() ? nullptr : std::dynamic_pointer_cast<T>(scene.ordered().back());
    }

    drawing::DrawingScene scene{"controllers"};
    drawing::SelectionManager selection;
    drawing::DrawingCommandDispatcher dispatcher;
    drawing::DrawingObjectManager objects{&selection, &dispatcher};
    drawing::DrawingTemplateStore templates;
    DrawingSnapManager snap;
    DrawingCreationController creation{{nullptr, &templates, &objects, &dispatcher, &snap}};
    DrawingDragController drag{{&creation, &objects, &dispatcher}};
    std::shared_ptr<FakeChart> chart = std::make_shared<FakeChart>(&selection);
};

}  // namespace tav::controllers::testing
