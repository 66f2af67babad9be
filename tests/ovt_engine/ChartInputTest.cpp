// Chart input driven through Qt events on the offscreen platform: which
// callback hears a press, move, release, click, double click or key, in what
// order and with which chart position, and what the chart keeps for itself.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <vector>

#include <QTest>
#include <QTimer>

#include "ChartWidgetFixture.hpp"
#include "storage/replay_timezone.hpp"

namespace tav::ovt_engine {
namespace {

using namespace std::chrono_literals;

const core::UtcTime START = core::UtcTime(std::chrono::sys_days(std::chrono::year{2024} / 1 / 2));

class ChartInputTest : public test::ChartWidgetFixture {
protected:
    void SetUp() override {
        ChartWidgetFixture::SetUp();
        std::vector<Candle> candles;
        for (std::int64_t i = 0; i < 300; ++i) {
            const double base = 1.1 + 0.0001 * static_cast<double>(i % 40);
            candles.push_back(Candle{i, START + std::chrono::minutes(i), base, base + 0.0005, base - 0.0005,
                                     base + 0.0002, std::nullopt});
        }
        widget->replace_replay_candles(std::span<const Candle>(candles), 1, "EURUSD", "M1");
    }
    //! The chart position a callback should receive for a widget point.
    std::pair<double, double> chart_position(QPointF point) {
        const CoordinateMapper mapper = widget->coordinate_mapper();
        return {mapper.screen_to_logical_x(point.x()), mapper.screen_to_price_y(point.y())};
    }
};

TEST_F(ChartInputTest, RightPressIsAClickBelowSixPixelsAndAPanFromSix) {
    struct Case {
        int distance;
        bool pans;
    };
    for (const Case c : {Case{5, false}, Case{6, true}}) {
        SCOPED_TRACE(c.distance);
        recorder.calls.clear();
        recorder.positions.clear();
        const Camera before = widget->camera;
        const QPoint press(400, 200);
        const QPoint release = press + QPoint(0, c.distance);
        QTest::mousePress(widget.get(), Qt::RightButton, Qt::NoModifier, press);
        move_to(release, Qt::RightButton);
        const auto expected_position = chart_position(release);
        QTest::mouseRelease(widget.get(), Qt::RightButton, Qt::NoModifier, release);
        if (c.pans) {
            EXPECT_EQ(recorder.without_moves(), (std::vector<std::string>{"press:right", "release"}));
            EXPECT_NE(widget->camera.price_center, before.price_center);
        } else {
            EXPECT_EQ(recorder.without_moves(),
                      (std::vector<std::string>{"press:right", "right_click", "release"}));
            EXPECT_EQ(recorder.positions.back(), expected_position);
            EXPECT_EQ(widget->camera.price_center, before.price_center);
        }
        EXPECT_FALSE(widget->camera.is_panning);
    }
}

TEST_F(ChartInputTest, ConsumedPressesStopWhereTheCallbackTookThem) {
    recorder.consume_press = true;
    const Camera before = widget->camera;
    QTest::mousePress(widget.get(), Qt::RightButton, Qt::NoModifier, QPoint(400, 200));
    move_to(QPointF(480, 260), Qt::RightButton);
    QTest::mouseRelease(widget.get(), Qt::RightButton, Qt::NoModifier, QPoint(480, 260));
    EXPECT_EQ(widget->camera.visible_start, before.visible_start);
    // The move reached the move callback: no pan ran and no right press was pending.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"press:right", "move", "release"}));

    recorder.calls.clear();
    recorder.consume_right_click = true;
    recorder.consume_press = false;
    QTest::mousePress(widget.get(), Qt::RightButton, Qt::NoModifier, QPoint(400, 200));
    QTest::mouseRelease(widget.get(), Qt::RightButton, Qt::NoModifier, QPoint(400, 200));
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"press:right", "right_click"}));
}

TEST_F(ChartInputTest, PressesReachTheCallbacksByRegion) {
    const Viewport& v = widget->viewport_state;
    struct Case {
        const char* name;
        Qt::MouseButton button;
        QPoint point;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases{
        {"middle press arrives as left", Qt::MiddleButton, QPoint(300, 100), {"press:left", "click", "release"}},
        {"left press in the plot", Qt::LeftButton, QPoint(300, 100), {"press:left", "click", "release"}},
        {"price axis gutter", Qt::LeftButton, QPoint(v.plot_right() + 10, 100), {"price_scale_drag"}},
        {"time axis below the workspace", Qt::LeftButton, QPoint(300, v.workspace_bottom() + 5),
         {"press:left", "click", "release"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.calls.clear();
        QTest::mousePress(widget.get(), c.button, Qt::NoModifier, c.point);
        QTest::mouseRelease(widget.get(), c.button, Qt::NoModifier, c.point);
        EXPECT_EQ(recorder.calls, c.calls);
        EXPECT_FALSE(widget->camera.is_price_scaling);
    }
}

TEST_F(ChartInputTest, PriceAxisDragScalesPricesWithoutAskingThePressCallback) {
    const QPoint press(widget->viewport_state.plot_right() + 10, 200);
    const double scale = widget->camera.price_scale;
    QTest::mousePress(widget.get(), Qt::LeftButton, Qt::NoModifier, press);
    EXPECT_TRUE(widget->camera.is_price_scaling);
    move_to(press + QPoint(0, 40), Qt::LeftButton);
    QTest::mouseRelease(widget.get(), Qt::LeftButton, Qt::NoModifier, press + QPoint(0, 40));
    EXPECT_FALSE(widget->camera.is_price_scaling);
    EXPECT_NE(widget->camera.price_scale, scale);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"price_scale_drag"}));
}

TEST_F(ChartInputTest, TheIndicatorWorkspaceSwallowsPressesAndHidesTheCrosshair) {
    IndicatorData pane;
    pane.indicator_id = "rsi";
    pane.indicator_type = "RSI";
    pane.pane_type = "pane";
    pane.values = {50.0};
    widget->set_indicator_data(std::vector{pane});
    ASSERT_EQ(widget->viewport_state.indicator_reserved_height, 102);
    const int y = widget->viewport_state.plot_bottom() + 60;
    move_to(QPointF(300, 100));
    EXPECT_TRUE(widget->crosshair_state.visible);
    recorder.calls.clear();
    for (const auto button : {Qt::LeftButton, Qt::RightButton}) {
        QTest::mousePress(widget.get(), button, Qt::NoModifier, QPoint(300, y));
    }
    move_to(QPointF(300, y));
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_FALSE(widget->crosshair_state.visible);
}

TEST_F(ChartInputTest, AnUnconsumedDoubleClickRunsThePressHandlingAgain) {
    double_click(QPointF(300, 100));
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"double_click:left", "press:left", "click"}));

    recorder.calls.clear();
    recorder.consume_double_click = true;
    double_click(QPointF(300, 100), Qt::RightButton);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"double_click:right"}));
}

TEST_F(ChartInputTest, MovesDriveTheCrosshairAndItsTimeLabel) {
    const QPointF point(300.0, 150.0);
    move_to(point);
    const auto [logical, price] = chart_position(point);
    EXPECT_TRUE(widget->crosshair_state.visible);
    EXPECT_DOUBLE_EQ(widget->crosshair_state.logical_index, logical);
    EXPECT_DOUBLE_EQ(widget->crosshair_state.price, price);
    ASSERT_EQ(recorder.calls, (std::vector<std::string>{"move"}));
    EXPECT_EQ(recorder.positions.back(), chart_position(point));
    const auto index = static_cast<std::int64_t>(std::nearbyint(logical));
    const auto time = START + std::chrono::minutes(index);
    EXPECT_EQ(widget->crosshair_state.time_label,
              storage::replay_display_text(storage::TimeValue(time), "UTC", "%Y-%m-%d %H:%M"));

    // Past the last candle the time is extrapolated; in the replay zone it is local time.
    widget->set_replay_timezone("Asia/Kolkata");
    widget->setXRange(290.0, 390.0);
    move_to(QPointF(widget->viewport_state.plot_right() - 1.0, 150.0));
    const auto future = static_cast<std::int64_t>(std::nearbyint(widget->crosshair_state.logical_index));
    ASSERT_GT(future, 299);
    EXPECT_EQ(widget->crosshair_state.time_label,
              storage::replay_display_text(storage::TimeValue(START + std::chrono::minutes(future)), "Asia/Kolkata",
                                           "%Y-%m-%d %H:%M"));

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(widget.get(), &leave);
    EXPECT_FALSE(widget->crosshair_state.visible);

    widget->clear_candles();
    move_to(point);
    EXPECT_EQ(widget->crosshair_state.time_label, "");
}

TEST_F(ChartInputTest, ShiftWheelZoomsPricesAndAPlainWheelZoomsTime) {
    const Camera before = widget->camera;
    wheel(QPointF(400, 200), 120, Qt::ShiftModifier);
    EXPECT_NE(widget->camera.price_scale, before.price_scale);
    EXPECT_EQ(widget->camera.candle_spacing, before.candle_spacing);
    EXPECT_EQ(widget->camera.visible_start, before.visible_start);

    const Camera priced = widget->camera;
    wheel(QPointF(400, 200), 120);
    EXPECT_GT(widget->camera.candle_spacing, priced.candle_spacing);
    EXPECT_EQ(widget->camera.price_scale, priced.price_scale);
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_EQ(recorder.follow_states, (std::vector<bool>{true, true}));
}

TEST_F(ChartInputTest, HomeAndEndBrowseOutsideAReplayAndAreIgnoredDuringOne) {
    widget->set_replay_active(true);
    const Camera during = widget->camera;
    QTest::keyClick(widget.get(), Qt::Key_Home);
    QTest::keyClick(widget.get(), Qt::Key_End);
    EXPECT_EQ(widget->camera, during);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"key", "key"}));

    widget->set_replay_active(false);
    const double span = widget->camera.visible_end - widget->camera.visible_start;
    QTest::keyClick(widget.get(), Qt::Key_Home);
    EXPECT_DOUBLE_EQ(widget->camera.visible_start, 0.0);
    EXPECT_DOUBLE_EQ(widget->camera.visible_end, span);
    QTest::keyClick(widget.get(), Qt::Key_Right);
    EXPECT_DOUBLE_EQ(widget->camera.visible_start, 1.0);
    QTest::keyClick(widget.get(), Qt::Key_End);
    EXPECT_EQ(widget->viewport_controller->policy(), ViewportPolicy::SNAP_TO_END);
    EXPECT_GT(widget->camera.visible_start, 1.0);
}

TEST_F(ChartInputTest, KeysGoToTheCallbackFirstAndPlaybackKeysToTheDelegate) {
    recorder.consume_key = true;
    const Camera before = widget->camera;
    QTest::keyClick(widget.get(), Qt::Key_Home);
    EXPECT_EQ(widget->camera, before);

    recorder.consume_key = false;
    std::vector<std::string> delegated;
    ReplayCommandDelegate delegate;
    delegate.toggle = [&] { delegated.emplace_back("toggle"); };
    delegate.next_bar = [&] { delegated.emplace_back("next_bar"); };
    widget->bind_replay_command_delegate(delegate);
    QTest::keyClick(widget.get(), Qt::Key_Space);
    QTest::keyClick(widget.get(), Qt::Key_Right);
    QTest::keyClick(widget.get(), Qt::Key_R);  // the delegate lacks restart: swallowed
    EXPECT_EQ(delegated, (std::vector<std::string>{"toggle", "next_bar"}));
    EXPECT_EQ(widget->camera, before);
    EXPECT_FALSE(widget->playback_timer->isActive());
}

TEST_F(ChartInputTest, LocalPlaybackStepsTheCursorWithoutADelegate) {
    widget->setXRange(0.0, 100.0);
    widget->play();  // from browsing: the replay opens at 0.82 of the view
    EXPECT_TRUE(widget->playback_controller.replay_active);
    EXPECT_TRUE(widget->playback_controller.is_playing());
    EXPECT_TRUE(widget->playback_timer->isActive());
    const auto cursor = widget->playback_controller.current_index();
    EXPECT_EQ(cursor, 82);
    QTest::keyClick(widget.get(), Qt::Key_Space);
    EXPECT_FALSE(widget->playback_timer->isActive());
    QTest::keyClick(widget.get(), Qt::Key_Right);
    EXPECT_EQ(widget->playback_controller.current_index(), cursor + 1);
    QTest::keyClick(widget.get(), Qt::Key_Left);
    EXPECT_EQ(widget->playback_controller.current_index(), cursor);
}

}  // namespace
}  // namespace tav::ovt_engine
