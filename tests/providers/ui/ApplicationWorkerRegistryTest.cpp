// Quitting with running worker threads: tokens are set, threads that stop are
// waited for, and a thread still running at the deadline is taken away from
// its parent, so destroying the parent never destroys a running thread.
#include "providers/ui/ApplicationWorkerRegistry.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <QObject>
#include <QThread>

#include "core/Cancellation.hpp"
#include "support/EventLoopWait.hpp"

namespace tav::providers::ui {
namespace {

using namespace std::chrono_literals;

TEST(ApplicationWorkerRegistryThreadsTest, DrainStopsCancellableThreadsAndReleasesAStuckOne) {
    auto window = std::make_unique<QObject>();
    ApplicationWorkerRegistry registry;

    core::CancellationFlag token;
    QThread* cooperative = QThread::create([&token] {
        while (!token.is_cancelled()) {
            std::this_thread::sleep_for(1ms);
        }
    });
    cooperative->setParent(window.get());
    std::atomic<bool> let_go{false};
    QThread* stuck = QThread::create([&let_go] {
        while (!let_go.load()) {
            std::this_thread::sleep_for(1ms);
        }
    });
    stuck->setParent(window.get());
    int stuck_cancels = 0;
    registry.track(cooperative, [&token] { token.cancel(); }, "download EURUSD");
    registry.track(stuck, [&stuck_cancels] { ++stuck_cancels; }, "import ticks.csv");
    cooperative->start();
    stuck->start();
    ASSERT_EQ(registry.size(), 2u);

    const auto report = registry.drain(200ms);

    EXPECT_EQ(report.stopped, 1u);
    EXPECT_EQ(report.released, std::vector<std::string>{"import ticks.csv"});
    EXPECT_EQ(stuck_cancels, 1);
    EXPECT_TRUE(cooperative->isFinished());
    EXPECT_TRUE(stuck->isRunning());
    EXPECT_EQ(stuck->parent(), nullptr);
    // The window goes while the released thread still runs: no abort.
    window.reset();

    let_go = true;
    ASSERT_TRUE(stuck->wait(test_support::EVENT_BOUND_MS));
    delete stuck;
}

TEST(ApplicationWorkerRegistryThreadsTest, AFinishedThreadIsForgotten) {
    ApplicationWorkerRegistry registry;
    std::unique_ptr<QThread> thread(QThread::create([] {}));
    registry.track(thread.get(), [] {});
    thread->start();
    ASSERT_TRUE(thread->wait(test_support::EVENT_BOUND_MS));
    EXPECT_TRUE(test_support::wait_until([&] { return registry.size() == 0; }));

    // A thread already finished when it is tracked is not kept either.
    registry.track(thread.get(), [] {});
    EXPECT_EQ(registry.size(), 0u);
    EXPECT_EQ(registry.drain(0ms).stopped, 0u);
}

TEST(ApplicationWorkerRegistryThreadsTest, PlainThreadsAreOwnedWaitedForAndDrained) {
    ApplicationWorkerRegistry registry;
    core::CancellationFlag quick_token;
    auto quick = registry.start_thread("instrument-master-test", [] {}, [&] { quick_token.set(); });
    EXPECT_TRUE(quick->wait_for(test_support::EVENT_BOUND));
    EXPECT_EQ(registry.size(), 0U) << "an ended thread no longer counts";

    core::CancellationFlag token;
    std::atomic<bool> stuck_may_end{false};
    auto waiting = registry.start_thread(
        "provider-auth-test",
        [&token] {
            while (!token.is_cancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        },
        [&token] { token.set(); });
    auto stuck = registry.start_thread(
        "provider-auth-stuck",
        [&stuck_may_end] {
            while (!stuck_may_end.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        },
        {});
    EXPECT_FALSE(waiting->wait_for(std::chrono::milliseconds(20)));
    EXPECT_EQ(registry.size(), 2U);

    const WorkerRegistry::DrainReport report = registry.drain(std::chrono::milliseconds(200));
    EXPECT_EQ(report.stopped, 1U);
    EXPECT_EQ(report.released, (std::vector<std::string>{"provider-auth-stuck"}));
    EXPECT_TRUE(waiting->finished());
    stuck_may_end = true;
    EXPECT_TRUE(test_support::wait_until([&] { return stuck->finished(); })) << "a released thread runs on by itself";
}

TEST(ApplicationWorkerRegistryThreadsTest, TheApplicationRegistryIsOneObjectOfTheApplication) {
    auto& registry = application_worker_registry();
    EXPECT_EQ(&registry, &application_worker_registry());
    EXPECT_EQ(registry.parent(), QCoreApplication::instance());
}

}  // namespace
}  // namespace tav::providers::ui
