// The navigation scheduler and the floating tools on a real event loop: a
// burst of requests drains from the Qt timer, a failing step escapes nowhere,
// and disposing the tools closes and deletes the real windows.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "core/Errors.hpp"
#include "replay/ReplayOwnedFloatingTools.hpp"
#include "replay/ui/QtFloatingToolWindow.hpp"
#include "replay/ui/QtReplayNavigationScheduler.hpp"

namespace tav::replay {
namespace {

TEST(QtReplayNavigationScheduler, RequestsDrainFromTheEventLoop) {
    QEventLoop loop;
    std::vector<std::string> ran;
    std::unique_ptr<ReplayNavigationScheduler> scheduler;
    ReplayNavigationOperations operations;
    operations.next_step = [&] {
        ran.emplace_back("next");
        if (ran.size() == 1) {
            throw core::RuntimeError("step failed");  // logged; the rest still runs
        }
        scheduler->request_end();
    };
    operations.end = [&] {
        ran.emplace_back("end");
        loop.quit();
    };
    scheduler = make_qt_replay_navigation_scheduler(std::move(operations));
    scheduler->request_next();
    scheduler->request_next();
    EXPECT_TRUE(scheduler->timer().is_active());
    QTimer::singleShot(0, &loop, [&] {
        // Runs before the 16 ms drain: the second request of the burst goes with the first.
        EXPECT_EQ(scheduler->pending_count(), 2);
    });
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);  // a hung drain fails, never blocks
    loop.exec();
    EXPECT_EQ(ran, (std::vector<std::string>{"next", "next", "end"}));
    EXPECT_EQ(scheduler->pending_count(), 0);
}

TEST(QtFloatingToolWindow, DisposeClosesAndDeletesTheWindows) {
    auto* panel = new QWidget();
    auto* dock = new QWidget();
    panel->show();
    QPointer<QWidget> panel_guard(panel);
    QPointer<QWidget> dock_guard(dock);
    ReplayOwnedFloatingTools tools;
    tools.register_window(qt_floating_tool_window(panel));
    tools.register_window(qt_floating_tool_window(dock));
    tools.register_window(qt_floating_tool_window(panel));
    EXPECT_EQ(qt_floating_tool_window(nullptr), nullptr);
    ASSERT_EQ(tools.active_widgets().size(), 2U);
    tools.dispose();
    EXPECT_FALSE(panel->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(panel_guard.isNull());
    EXPECT_TRUE(dock_guard.isNull());
}

}  // namespace
}  // namespace tav::replay
