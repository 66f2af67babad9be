// The chart's view saved with Ctrl+S and brought back by Continue Session in
// a new run of the program: panned with the right button and its prices
// stretched on the price axis with the mouse, it comes back over the same
// times and the same prices, whether the replay's cursor stayed in view
// (under the trading panel) or the pan left it behind.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <chrono>
#include <optional>
#include <string>

#include "ReplayWorkspaceRig.hpp"
#include "ScreenShots.hpp"
#include "app/ReplayWorkspaceWindow.hpp"
#include "app/StartupWindow.hpp"
#include "ovt_engine/widgets/OVTChartWidget.hpp"
#include "support/WidgetEvents.hpp"

namespace tav::app {
namespace {

using namespace test_support;
namespace fs = std::filesystem;

//! What the trader sees of the chart: the times at both edges and the prices at top and bottom.
struct ChartView {
    core::UtcTime left;
    core::UtcTime right;
    double bottom = 0.0;
    double top = 0.0;
};

ChartView view_of(ovt_engine::OVTChartWidget& chart) {
    const auto time_at = [&](double logical) {
        const std::optional<core::UtcTime> time = chart.logical_to_drawing_time(logical);
        return time.value_or(core::UtcTime{});
    };
    ovt_engine::CoordinateMapper mapper = chart.coordinate_mapper();
    const ovt_engine::Viewport& viewport = chart.viewport_state;
    return {time_at(chart.camera.visible_start), time_at(chart.camera.visible_end),
            mapper.screen_to_price_y(viewport.plot_bottom()), mapper.screen_to_price_y(viewport.plot_top())};
}

class ChartViewRestore : public ReplayWorkspaceRig {
protected:
    static void right_drag(ovt_engine::OVTChartWidget& chart, QPointF from, QPointF to) {
        QTest::mousePress(&chart, Qt::RightButton, Qt::NoModifier, from.toPoint());
        for (int step = 1; step <= 8; ++step) {
            tav::test_support::send_mouse_move(chart, from + (to - from) * step / 8.0, Qt::RightButton);
        }
        QTest::mouseRelease(&chart, Qt::RightButton, Qt::NoModifier, to.toPoint());
        QApplication::processEvents();
    }

    //! A drag down the price axis: the prices stretch.
    static void stretch_prices(ovt_engine::OVTChartWidget& chart, int pixels) {
        const ovt_engine::Viewport& viewport = chart.viewport_state;
        const QPointF from(chart.width() - viewport.right_axis_width / 2.0, viewport.plot_top() + viewport.plot_height() / 2.0);
        const QPointF to = from + QPointF(0, pixels);
        QTest::mousePress(&chart, Qt::LeftButton, Qt::NoModifier, from.toPoint());
        for (int step = 1; step <= 6; ++step) {
            tav::test_support::send_mouse_move(chart, from + (to - from) * step / 6.0, Qt::LeftButton);
        }
        QTest::mouseRelease(&chart, Qt::LeftButton, Qt::NoModifier, to.toPoint());
        QApplication::processEvents();
    }
};

struct PanCase {
    const char* name;
    double pan_pixels;  //!< rightwards: earlier candles come into view
    bool cursor_in_view;
};

// The chart panned and stretched, saved, and continued in a new run at the
// same window size: the same times and prices are in view.
TEST_F(ChartViewRestore, APannedAndStretchedChartContinuesWhereItWasSaved) {
    const PanCase cases[] = {{"the cursor still in view, under the trading panel", 260.0, true},
                             {"the cursor panned out of view", 1100.0, false}};
    write_minute_csv(candle_folder() / "EURUSD_2024-03-04_2024-03-06_M1.csv", 3);
    int run = 0;
    for (const PanCase& pan : cases) {
        SCOPED_TRACE(pan.name);
        ASSERT_TRUE(start_application());
        ReplayWorkspaceWindow* window = open_workspace(QStringLiteral("M1"), QDate(2024, 3, 5));
        ASSERT_NE(window, nullptr) << (messages.empty() ? "" : messages.front());
        window->resize(1600, 900);
        ASSERT_TRUE(wait_until([&] { return window->chart()->width() > 1000; }));
        QApplication::processEvents();
        ovt_engine::OVTChartWidget& chart = *window->chart();
        (void)chart.grab();

        const ovt_engine::Viewport& viewport = chart.viewport_state;
        const QPointF from(viewport.plot_left() + 200.0, viewport.plot_top() + 120.0);
        right_drag(chart, from, from + QPointF(pan.pan_pixels, 70.0));
        stretch_prices(chart, 70);
        (void)chart.grab();
        const double cursor = static_cast<double>(chart.playback_controller.current_index());
        ASSERT_EQ(chart.camera.visible_start <= cursor && cursor <= chart.camera.visible_end, pan.cursor_in_view);
        if (run == 0) save_screen_shots(*window, "saved_chart_view");
        const ChartView saved = view_of(chart);

        const fs::path file = root() / ("view" + std::to_string(++run) + ".simulation.json");
        answering_file_dialog(file, [&] { QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier); });
        ASSERT_TRUE(wait_until([&] { return fs::exists(file); })) << "Ctrl+S saved the simulation";

        // A new run of the program; Continue Session opens the save.
        application.reset();
        ASSERT_TRUE(start_application());
        answering_file_dialog(file, [&] { shell().startup_window->btn_continue_session->click(); });
        ASSERT_TRUE(wait_until([&] { return shell().workspace_window != nullptr && shell().workspace_window->isVisible(); }));
        window = shell().workspace_window;
        window->resize(1600, 900);
        ASSERT_TRUE(wait_until([&] { return window->chart()->width() > 1000; }));
        QApplication::processEvents();
        ovt_engine::OVTChartWidget& restored = *window->chart();
        (void)restored.grab();
        QApplication::processEvents();
        const ChartView back = view_of(restored);
        const auto seconds_of = [](core::UtcTime time) {
            return std::chrono::floor<std::chrono::seconds>(time).time_since_epoch().count();
        };
        EXPECT_EQ(seconds_of(back.left), seconds_of(saved.left)) << "the time at the left edge";
        EXPECT_EQ(seconds_of(back.right), seconds_of(saved.right)) << "the time at the right edge";
        EXPECT_NEAR(back.bottom, saved.bottom, 1e-6) << "the price at the bottom";
        EXPECT_NEAR(back.top, saved.top, 1e-6) << "the price at the top";
        if (run == 1) save_screen_shots(*window, "continued_chart_view");
        application.reset();
    }
}

}  // namespace
}  // namespace tav::app
