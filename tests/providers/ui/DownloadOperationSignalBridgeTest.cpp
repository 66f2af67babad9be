// A download worker's first terminal signal reaches the owner once; the
// worker, its thread and the bridge are retired even when the owner fails.
#include "providers/ui/DownloadOperationSignalBridge.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <QPointer>
#include <QThread>

#include "support/EventLoopWait.hpp"

namespace tav::providers::ui {
namespace {

class RecordingOwner final : public DownloadOperationOwner {
public:
    void download_finished(QObject*, const QString& symbol) override { note("finished " + symbol); }
    void download_cancelled(QObject*, const QString& symbol) override { note("cancelled " + symbol); }
    void download_failed(QObject*, const QString& message) override { note("failed " + message); }

    std::vector<QString> calls;
    bool throws = false;

private:
    void note(const QString& call) {
        calls.push_back(call);
        if (throws) {
            throw std::runtime_error("message box failed");
        }
    }
};

TEST(DownloadOperationSignalBridgeTest, OnlyTheFirstTerminalSignalCountsAndEverythingIsRetired) {
    for (const bool owner_throws : {false, true}) {
        SCOPED_TRACE(owner_throws ? "owner throws" : "owner succeeds");
        QObject window;
        RecordingOwner owner;
        owner.throws = owner_throws;
        auto* thread = new QThread(&window);
        QPointer<QObject> operation = new QObject();
        operation->moveToThread(thread);
        thread->start();
        QPointer<DownloadOperationSignalBridge> bridge =
            new DownloadOperationSignalBridge(owner, operation, thread, &window);

        bridge->cancelled("EURUSD");
        bridge->failed("late");
        bridge->finished("EURUSD");

        EXPECT_EQ(owner.calls, std::vector<QString>{"cancelled EURUSD"});
        EXPECT_TRUE(test_support::wait_until([&] { return bridge.isNull() && operation.isNull(); }));
        EXPECT_TRUE(thread->wait(test_support::EVENT_BOUND_MS));
    }
}

}  // namespace
}  // namespace tav::providers::ui
