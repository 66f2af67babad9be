// The download worker on its own QThread: a lapsed session is answered from
// the GUI thread through a queued signal, and quitting while a download runs
// cancels it through the worker registry without publishing anything.
#include "providers/ui/ProviderRuntimeDownloadOperation.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include <QThread>

#include "providers/market_data_library/DownloadJobTestSupport.hpp"
#include "providers/provider_runtime/ProviderRuntimeError.hpp"
#include "providers/ui/ApplicationWorkerRegistry.hpp"
#include "support/EventLoopWait.hpp"

namespace tav::providers::ui {
namespace {

using namespace std::chrono_literals;
using providers::testing::DownloadJobTest;

//! Collects the worker's terminal signals on the GUI thread.
struct Outcomes {
    QObject receiver;
    QStringList seen;

    void watch(ProviderRuntimeDownloadOperation* operation) {
        QObject::connect(operation, &ProviderRuntimeDownloadOperation::finished, &receiver,
                         [this](const QString& symbol) { seen << "finished " + symbol; });
        QObject::connect(operation, &ProviderRuntimeDownloadOperation::cancelled, &receiver,
                         [this](const QString& symbol) { seen << "cancelled " + symbol; });
        QObject::connect(operation, &ProviderRuntimeDownloadOperation::failed, &receiver,
                         [this](const QString& message) { seen << "failed " + message; });
    }
};

std::vector<std::filesystem::path> files_below(const std::filesystem::path& root) {
    std::vector<std::filesystem::path> found;
    if (std::filesystem::exists(root)) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            if (entry.is_regular_file()) {
                found.push_back(entry.path());
            }
        }
    }
    return found;
}

TEST_F(DownloadJobTest, ThreadsALapsedSessionIsAnsweredFromTheGuiThread) {
    const auto deliver = providers::testing::delivers();
    provider->step = [&, first = true](const HistoricalDataPlan& plan, const ProviderProgressCallback& progress,
                                       const ProviderCancellationToken& token) mutable {
        if (std::exchange(first, false)) {
            throw ProviderFailure<core::ConnectionError>("session expired", {.authentication_required = true});
        }
        return deliver(plan, progress, token);
    };
    QObject window;
    auto* thread = new QThread(&window);
    auto* operation = new ProviderRuntimeDownloadOperation(*manager, planned);
    operation->moveToThread(thread);
    Outcomes outcomes;
    outcomes.watch(operation);
    QStringList asked;
    QObject::connect(operation, &ProviderRuntimeDownloadOperation::reauthentication_required, &outcomes.receiver,
                     [&](const QString& provider_id, const ReauthenticationRequestPtr& request) {
                         asked << provider_id;
                         request->complete(true);
                     });
    QObject::connect(thread, &QThread::started, operation, &ProviderRuntimeDownloadOperation::run);
    QObject::connect(operation, &ProviderRuntimeDownloadOperation::finished, thread, &QThread::quit);
    thread->start();

    ASSERT_TRUE(test_support::wait_until([&] { return !outcomes.seen.isEmpty(); }));
    ASSERT_TRUE(thread->wait(test_support::EVENT_BOUND_MS));
    EXPECT_EQ(asked, QStringList{"feed"});
    EXPECT_EQ(outcomes.seen, QStringList{"finished EURUSD"});
    EXPECT_EQ(operation->authoritative_status(), "completed");
    delete operation;
}

TEST_F(DownloadJobTest, ThreadsQuittingDuringADownloadCancelsItAndPublishesNothing) {
    std::atomic<bool> transferring{false};
    const auto deliver = providers::testing::delivers();
    provider->step = [&](const HistoricalDataPlan& plan, const ProviderProgressCallback& progress,
                         const ProviderCancellationToken& token) {
        transferring = true;
        while (!token.is_cancelled()) {
            std::this_thread::sleep_for(1ms);
        }
        return deliver(plan, progress, token);
    };
    auto window = std::make_unique<QObject>();
    auto* thread = new QThread(window.get());
    auto* operation = new ProviderRuntimeDownloadOperation(*manager, planned);
    operation->moveToThread(thread);
    Outcomes outcomes;
    outcomes.watch(operation);
    QObject::connect(thread, &QThread::started, operation, &ProviderRuntimeDownloadOperation::run);
    QObject::connect(operation, &ProviderRuntimeDownloadOperation::cancelled, thread, &QThread::quit);
    ApplicationWorkerRegistry registry;
    registry.track(thread, [operation] { operation->request_cancel(); }, "download EURUSD");
    thread->start();
    ASSERT_TRUE(test_support::wait_until([&] { return transferring.load(); }));

    // What the quit hook does.
    const auto report = registry.drain();

    EXPECT_EQ(report.stopped, 1u);
    EXPECT_TRUE(report.released.empty());
    EXPECT_TRUE(thread->isFinished());
    ASSERT_TRUE(test_support::wait_until([&] { return !outcomes.seen.isEmpty(); }));
    EXPECT_EQ(outcomes.seen, QStringList{"cancelled EURUSD"});
    EXPECT_EQ(record().status, DownloadLifecycleStatus::CANCELLED);
    EXPECT_EQ(record().metadata.at("publication_result"), "not_published");
    EXPECT_TRUE(files_below(workspace / "Data").empty());
    window.reset();
    delete operation;
}

}  // namespace
}  // namespace tav::providers::ui
