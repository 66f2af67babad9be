// The trading control panel inside the workspace window: built by the
// factory, placed at its compact size, hidden through the window, and
// following its own size when collapsed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/ReplayWorkspaceWindow.hpp"
#include "app/WorkspaceTradingPanel.hpp"

namespace tav::app {
namespace {

setup::SimulationConfig training_config() {
    setup::SimulationConfig config;
    config.symbol = "EURUSD";
    config.timeframe = "H1";
    config.mode = "Training Mode";
    config.replay_timezone = "UTC";
    return config;
}

TEST(WorkspaceTradingPanel, ReplacesTheStandInInTheWindow) {
    ShellContext context;
    std::vector<std::string> speeds;
    context.control_panel_factory = workspace_trading_panel_factory([&speeds] {
        WorkspaceTradingPanelOptions options;
        options.current_timeframe = "H1";
        options.actions.change_speed = [&speeds](const std::string& text) { speeds.push_back(text); };
        return options;
    });
    QPointer<ReplayWorkspaceWindow> window = new ReplayWorkspaceWindow(context, training_config());
    context.workspace_window = window;
    window->move(100, 50);
    window->show();
    QApplication::processEvents();

    auto* wrapper = dynamic_cast<WorkspaceTradingPanel*>(window->control_panel_widget());
    ASSERT_NE(wrapper, nullptr);
    EXPECT_TRUE(wrapper->isWindow());
    EXPECT_TRUE(wrapper->isVisible());
    EXPECT_EQ(wrapper->size(), QSize(352, 468));
    EXPECT_EQ(window->control_panel(), static_cast<replay::ReplayControlPanelPort*>(wrapper));
    EXPECT_EQ(wrapper->panel().timeframe_selector()->currentText(), "H1");

    // The replay controls reach the panel through the window's port.
    window->control_panel()->set_replay_status("Playing");
    EXPECT_EQ(wrapper->panel().status_line()->text(), QString::fromUtf8("Trading | Training | ▶ Playing"));
    window->set_current_timeframe("M5");
    EXPECT_EQ(wrapper->panel().timeframe_selector()->currentText(), "M5");
    wrapper->panel().speed_selector()->setCurrentIndex(1);
    EXPECT_EQ(speeds, std::vector<std::string>{"2x"});

    // Collapsing resizes the window around the panel and keeps the header inside the client area.
    wrapper->panel().set_collapsed(true);
    EXPECT_EQ(wrapper->size(), QSize(312, 126));
    EXPECT_EQ(window->resize_control_panel_dock(), QSize(312, 126));
    const QRect area = window->control_panel_movement_rect();
    EXPECT_TRUE(area.contains(wrapper->frameGeometry().topLeft() + QPoint(1, 1)));
    wrapper->panel().set_collapsed(false);
    EXPECT_EQ(wrapper->size(), QSize(352, 468));

    // The close button hides the panel through the window.
    wrapper->panel().close_button()->click();
    EXPECT_FALSE(wrapper->isVisible());
    window->set_control_panel_visible(true);
    EXPECT_TRUE(wrapper->isVisible());

    window->close();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace tav::app
