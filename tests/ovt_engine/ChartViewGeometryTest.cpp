// The chart widget's view geometry and plot-widget surface: the timestamp
// projection kept in step with the model, resizing, the Return to Replay
// control and the compatibility setters and item lists.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include <QPushButton>
#include <QTest>

#include "ChartWidgetFixture.hpp"
#include "core/UtcTime.hpp"

namespace tav::ovt_engine {
namespace {

using namespace std::chrono_literals;

const core::UtcTime CHART_VIEW_GEOMETRY_TEST_START = core::UtcTime(std::chrono::sys_days(std::chrono::year{2024} / 1 / 2));

std::vector<Candle> minute_candles(std::int64_t count) {
    std::vector<Candle> candles;
    for (std::int64_t i = 0; i < count; ++i) {
        const double base = 1.1 + 0.0001 * static_cast<double>(i % 50);
        candles.push_back(Candle{i, CHART_VIEW_GEOMETRY_TEST_START + std::chrono::minutes(i), base, base + 0.0005, base - 0.0005,
                                 base + 0.0002, std::nullopt});
    }
    return candles;
}

class Item : public ChartDrawingItem {
public:
    explicit Item(bool preview) : preview_(preview) {}
    std::string_view type_id() const override { return "annotation.trend_line"; }
    std::string_view object_id() const override { return "item"; }
    bool visible() const override { return true; }
    bool is_interactive_preview() const override { return preview_; }

private:
    bool preview_;
};

class ChartViewGeometryTest : public test::ChartWidgetFixture {
protected:
    void load(std::int64_t count) {
        const auto candles = minute_candles(count);
        widget->replace_replay_candles(std::span<const Candle>(candles), 1, "EURUSD", "M1");
    }
    //! A replay over the loaded candles with the cursor at `cursor`, following it.
    void start_replay(std::int64_t cursor) {
        widget->set_replay_active(true);
        widget->playback_controller.replay_current = cursor;
        widget->viewport_controller->initialize_replay_camera(cursor, &widget->viewport_state, true);
        widget->sync_chart_space_from_camera();
    }
    void right_drag(int dx) {
        const QPoint from(400, 200);
        QTest::mousePress(widget.get(), Qt::RightButton, Qt::NoModifier, from);
        move_to(from + QPoint(dx, 0), Qt::RightButton);
        QTest::mouseRelease(widget.get(), Qt::RightButton, Qt::NoModifier, from + QPoint(dx, 0));
    }
    std::vector<core::UtcTime> model_times() const {
        std::vector<core::UtcTime> times;
        for (const Candle& candle : widget->model.candles()) {
            times.push_back(candle.timestamp);
        }
        return times;
    }
};

TEST_F(ChartViewGeometryTest, ProjectionFollowsAppendsTailChangesAndReplacements) {
    load(100);
    (void)widget->coordinate_mapper();
    EXPECT_EQ(widget->timestamp_projection().timestamps(), model_times());

    Candle next = widget->model.candles()[99];
    next.index = 100;
    next.timestamp += 1min;
    widget->append_replay_candle(next);
    (void)widget->coordinate_mapper();
    EXPECT_EQ(widget->timestamp_projection().size(), 101U);

    next.close += 0.001;  // prices only: the times stay
    widget->update_latest_replay_candle(next);
    next.timestamp += 30s;  // the forming candle's time moves
    widget->update_latest_replay_candle(next);
    (void)widget->coordinate_mapper();
    EXPECT_EQ(widget->timestamp_projection().timestamps(), model_times());

    load(40);
    EXPECT_EQ(widget->logical_to_drawing_time(3.0), CHART_VIEW_GEOMETRY_TEST_START + 3min);
    EXPECT_EQ(widget->timestamp_projection().timestamps(), model_times());
    EXPECT_DOUBLE_EQ(widget->drawing_time_to_logical(storage::TimeValue(CHART_VIEW_GEOMETRY_TEST_START + 90s)), 1.5);
    EXPECT_DOUBLE_EQ(widget->drawing_time_to_logical(storage::TimeValue(7.25)), 7.25);
    EXPECT_EQ(widget->drawing_time_domain_size(), 40);

    widget->clear_candles();
    EXPECT_EQ(widget->drawing_time_domain_size(), 0);
    EXPECT_FALSE(widget->logical_to_drawing_time(3.0).has_value());
}

TEST_F(ChartViewGeometryTest, WideningKeepsTheCandlesAtANewSpacing) {
    widget->resize(800, 600);  // plot width 728
    QApplication::processEvents();
    load(500);
    int range_changes = 0;
    widget->getViewBox().sigRangeChanged.connect([&] { ++range_changes; });
    widget->setXRange(300.0, 391.0);
    EXPECT_DOUBLE_EQ(widget->camera.candle_spacing, 8.0);
    EXPECT_EQ(range_changes, 1);

    widget->resize(1528, 600);  // plot width 1456
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(widget->camera.candle_spacing, 16.0);
    EXPECT_DOUBLE_EQ(widget->viewRange().x.first, 300.0);
    EXPECT_DOUBLE_EQ(widget->viewRange().x.second, 391.0);
    EXPECT_EQ(range_changes, 2);
}

TEST_F(ChartViewGeometryTest, GrowingKeepsTheTopPriceAndTheScale) {
    widget->resize(1000, 432);  // plot height 400
    QApplication::processEvents();
    load(500);
    widget->setYRange(1.16, 1.2);
    ASSERT_NEAR(widget->camera.price_scale, 10000.0, 1e-6);

    widget->resize(1000, 632);  // plot height 600
    QApplication::processEvents();
    EXPECT_NEAR(widget->camera.price_max, 1.2, 1e-9);
    EXPECT_NEAR(widget->camera.price_min, 1.14, 1e-9);
    EXPECT_NEAR(widget->camera.price_center, 1.17, 1e-9);
    EXPECT_NEAR(widget->camera.price_scale, 10000.0, 1e-6);
}

TEST_F(ChartViewGeometryTest, SetYRangeIsAManualWindowThatViewRangeReports) {
    load(200);
    int range_changes = 0;
    widget->getViewBox().sigRangeChanged.connect([&] { ++range_changes; });
    const auto before = widget->price_revision;
    widget->setYRange(1.1, 1.3);
    const ChartViewRange range = widget->viewRange();
    EXPECT_DOUBLE_EQ(range.y.first, 1.1);
    EXPECT_DOUBLE_EQ(range.y.second, 1.3);
    EXPECT_DOUBLE_EQ(range.x.first, widget->camera.visible_start);
    EXPECT_DOUBLE_EQ(range.x.second, widget->camera.visible_end);
    EXPECT_EQ(widget->camera.price_mode, PriceCameraMode::MANUAL_SCALE);
    EXPECT_FALSE(widget->camera.auto_scale);
    EXPECT_EQ(widget->price_revision, before + 1);
    EXPECT_EQ(range_changes, 1);
    // The price under the plot's middle row is the window's centre.
    EXPECT_NEAR(widget->price_at_widget_point(QPointF(5.0, widget->viewport_state.plot_height() / 2.0)), 1.2, 1e-9);

    // Pans move the view without the signal.
    QTest::mousePress(widget.get(), Qt::RightButton, Qt::NoModifier, QPoint(400, 200));
    move_to(QPointF(480, 200), Qt::RightButton);
    QTest::mouseRelease(widget.get(), Qt::RightButton, Qt::NoModifier, QPoint(480, 200));
    EXPECT_EQ(range_changes, 1);
}

TEST_F(ChartViewGeometryTest, ItemsRegisterOnceByObjectAndUnknownRemovalsAreIgnored) {
    const auto preview = std::make_shared<const Item>(true);
    const auto other = std::make_shared<const Item>(false);
    widget->addItem(preview);
    widget->addItem(preview);
    widget->addItem(other);
    EXPECT_EQ(widget->preview_items().size(), 1U);
    ASSERT_EQ(widget->unsupported_items().size(), 1U);
    EXPECT_EQ(widget->unsupported_items().front(), other);

    widget->removeItem(std::make_shared<const Item>(true));
    EXPECT_EQ(widget->preview_items().size(), 1U);
    widget->removeItem(preview);
    EXPECT_TRUE(widget->preview_items().empty());
    widget->clear();
    EXPECT_TRUE(widget->unsupported_items().empty());

    // The stubs answer and change nothing.
    EXPECT_EQ(&widget->getAxis("left"), &widget->getAxis("bottom"));
    const Camera camera = widget->camera;
    widget->showAxis("right", false);
    widget->setMenuEnabled(false);
    EXPECT_EQ(widget->camera, camera);
}

TEST_F(ChartViewGeometryTest, DetachingPanShowsReturnToReplayAndTheButtonBringsTheViewBack) {
    load(500);
    start_replay(400);
    QPushButton* button = widget->return_to_replay_button;
    EXPECT_FALSE(button->isVisible());
    EXPECT_EQ(button->objectName(), "ReturnToReplayButton");
    EXPECT_EQ(button->size(), QSize(136, 30));

    right_drag(600);  // 600 px at 8 px a candle takes the cursor out of view
    EXPECT_EQ(widget->viewport_controller->policy(), ViewportPolicy::REPLAY_DETACHED);
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(button->pos(), QPoint(widget->viewport_state.plot_right() - 136 - 12, 12));
    ASSERT_FALSE(recorder.follow_states.empty());
    EXPECT_FALSE(recorder.follow_states.back());

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(button->isVisible());
    EXPECT_TRUE(recorder.follow_states.back());
    EXPECT_EQ(widget->viewport_controller->policy(), ViewportPolicy::REPLAY_FOLLOWING);
    const double ratio = (400.0 - widget->camera.visible_start) / (widget->camera.visible_end - widget->camera.visible_start);
    EXPECT_NEAR(ratio, 0.72, 1e-9);
    EXPECT_FALSE(widget->return_to_replay());  // already there

    right_drag(600);
    EXPECT_TRUE(widget->return_to_replay());
}

TEST_F(ChartViewGeometryTest, OutsideAReplayTheButtonStaysHidden) {
    load(500);
    right_drag(600);
    EXPECT_EQ(widget->viewport_controller->policy(), ViewportPolicy::REPLAY_DETACHED);
    EXPECT_FALSE(widget->return_to_replay_button->isVisible());
    ASSERT_FALSE(recorder.follow_states.empty());
    EXPECT_TRUE(recorder.follow_states.back());
}

}  // namespace
}  // namespace tav::ovt_engine
