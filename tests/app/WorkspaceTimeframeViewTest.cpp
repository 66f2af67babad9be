// What the chart shows after a timeframe switch on a running replay: the
// position carries over, and the price range fits the new candles unless the
// user shaped that timeframe's own view.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include "ReplayWorkspaceRig.hpp"
#include "app/ReplayWorkspaceWindow.hpp"
#include "app/ShellReplayRuntime.hpp"
#include "app/TimeframeToolbar.hpp"
#include "ovt_engine/widgets/OVTChartWidget.hpp"
#include "support/WidgetEvents.hpp"

namespace tav::app {
namespace {

using namespace test_support;

using TimeframeView = ReplayWorkspaceRig;

// Prices zoomed in with Shift + wheel on M1; D1 without a view of its own
// then shows its day candles whole, on an auto-scaled axis.
TEST_F(TimeframeView, APriceZoomStaysWithItsTimeframe) {
    write_minute_csv(candle_folder() / "EURUSD_2024-03-04_2024-03-06_M1.csv", 3);
    ASSERT_TRUE(start_application());
    ReplayWorkspaceWindow* window = open_workspace(QStringLiteral("M1"), QDate(2024, 3, 5));
    ASSERT_NE(window, nullptr) << (messages.empty() ? "" : messages.front());
    ovt_engine::OVTChartWidget& chart = *window->chart();
    QApplication::processEvents();
    const auto before = chart.viewRange().y;
    const QPointF middle(chart.width() / 2.0, chart.height() / 2.0);
    for (int notch = 0; notch < 6; ++notch) tav::test_support::send_wheel(chart, middle, 120, Qt::ShiftModifier);
    QApplication::processEvents();
    const auto zoomed = chart.viewRange().y;
    ASSERT_LT(zoomed.second - zoomed.first, (before.second - before.first) * 0.8) << "prices zoomed in";
    ASSERT_EQ(chart.camera.price_mode, ovt_engine::PriceCameraMode::MANUAL_SCALE);

    QTest::mouseClick(window->timeframe_toolbar()->button("D1"), Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return chart.model.timeframe() == "D1"; }));
    QApplication::processEvents();
    chart.grab();  // a frame, as the user sees it
    EXPECT_EQ(chart.camera.price_mode, ovt_engine::PriceCameraMode::AUTO_SCALE);
    const auto range = chart.viewRange().y;
    ASSERT_FALSE(chart.model.candles().empty());
    for (const ovt_engine::Candle& day : chart.model.candles()) {
        EXPECT_GE(day.low, range.first) << "the day's low is on the scale";
        EXPECT_LE(day.high, range.second) << "the day's high is on the scale";
    }
}

}  // namespace
}  // namespace tav::app
