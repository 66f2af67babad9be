// The coordinator on a real event loop: playback runs to the end of the data
// and a failing unit stops it with the message for the status bar.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include "PlaybackFakes.hpp"
#include "replay/ui/QtReplayTimer.hpp"

namespace tav::replay {
namespace {

// The binary's one application (QtTestApplication.cpp).
QCoreApplication& application() { return *QCoreApplication::instance(); }

TEST(QtReplayTimer, PlaybackRunsToTheEndAndFailuresStopIt) {
    application();
    for (const bool fails : {false, true}) {
        testing::FakeClock unused;
        testing::FakeExecutor executor(unused);
        executor.remaining = 5;
        auto coordinator = create_replay_playback_coordinator(std::make_unique<QtReplayTimer>());
        coordinator->set_executor_provider([&] { return &executor; });
        coordinator->set_speed(std::int64_t{200});
        QEventLoop loop;
        std::string message;
        coordinator->set_failure_handler([&](const std::string& m) {
            message = m;
            loop.quit();
        });
        if (fails) {
            executor.on_step = [](int step) -> ReplayWorkResult {
                if (step == 3) {
                    throw std::runtime_error("bad row");
                }
                return {};
            };
        }
        executor.on_publish = [&] {
            if (!executor.stopped.empty() || executor.remaining == 0) {
                loop.quit();
            }
        };
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);  // a hung playback fails, never blocks
        coordinator->start();
        loop.exec();
        EXPECT_FALSE(coordinator->is_running());
        EXPECT_FALSE(coordinator->timer().is_active());
        EXPECT_EQ(executor.steps, fails ? 3 : 5);
        EXPECT_EQ(message, fails ? "Replay stopped: bad row" : "");
    }
}

}  // namespace
}  // namespace tav::replay
