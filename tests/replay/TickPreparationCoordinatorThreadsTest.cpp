// The background tick preparation: one worker, the latest request wins, only
// current results are published, and shutdown joins the worker.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "replay/BoundedTickHistoricalContextProvider.hpp"
#include "replay/TickTimeframePreparationCoordinator.hpp"
#include "replay/tick_preparation_polling.hpp"
#include "storage/DatasetSourceCoordinator.hpp"
#include "support/ExceptionMessage.hpp"
#include "replay/TickPreparationFixtures.hpp"

namespace tav::replay {
namespace {

namespace fs = std::filesystem;
using namespace testing;
using namespace std::chrono_literals;

// Holds the worker inside an event until the test lets it go.
class Gate {
public:
    void hold_at(std::string event) {
        const std::lock_guard lock(mutex_);
        event_ = std::move(event);
        open_ = false;
    }
    void open() {
        const std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    void wait_until_reached() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return reached_ > 0; });
    }
    void on_event(std::string_view event) {
        std::unique_lock lock(mutex_);
        if (event == event_ && !open_) {
            ++reached_;
            changed_.notify_all();
            changed_.wait(lock, [this] { return open_; });
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string event_;
    bool open_ = true;
    int reached_ = 0;
};

class TickPreparationCoordinatorThreadsTest : public ::testing::Test {
protected:
    void SetUp() override {
        write_vaza(path, irregular_ticks(60));
        coordinator = std::make_unique<TickTimeframePreparationCoordinator>(
            sources, [this](std::string_view event, const PreparationWork& work, const core::Json& fields) {
                {
                    const std::lock_guard lock(events_mutex);
                    events.push_back(std::string{event} + " " + work.request.timeframe + " " + fields.dump());
                }
                gate.on_event(event);
            });
    }
    void TearDown() override {
        gate.open();
        coordinator.reset();
    }

    // Drains until nothing is outstanding.
    std::vector<PreparationCompletion> drain_all() {
        std::vector<PreparationCompletion> out;
        while (coordinator->has_outstanding_work()) {
            for (auto& c : coordinator->drain_completed()) {
                out.push_back(std::move(c));
            }
            std::this_thread::sleep_for(1ms);
        }
        return out;
    }

    std::size_t count_events(std::string_view fragment) {
        const std::lock_guard lock(events_mutex);
        return static_cast<std::size_t>(std::count_if(events.begin(), events.end(), [&](const std::string& e) {
            return e.find(fragment) != std::string::npos;
        }));
    }

    storage::testing::TempFolder folder;
    fs::path path = folder.path() / "EURUSD_ticks.vaza";
    std::shared_ptr<storage::DatasetSourceCoordinator> sources = std::make_shared<storage::DatasetSourceCoordinator>();
    BoundedTickHistoricalContextProvider provider{path, at_ns(JAN_1_2024_NS + 50 * DAY_NS), {}, 0, std::nullopt, sources};
    Gate gate;
    std::mutex events_mutex;
    std::vector<std::string> events;
    std::unique_ptr<TickTimeframePreparationCoordinator> coordinator;
};

TEST_F(TickPreparationCoordinatorThreadsTest, OnlyTheLatestOfThreeRequestsIsCurrent) {
    gate.hold_at("WORKER_START");
    const PreparationWork h4 = coordinator->request(provider, "H4", 300);
    gate.wait_until_reached();
    EXPECT_EQ(coordinator->state(), PreparationState::PREPARING);
    (void)coordinator->request(provider, "D1", 300);
    const PreparationWork w1 = coordinator->request(provider, "W1", 120);
    EXPECT_GT(w1.token, h4.token);
    gate.open();

    const auto completions = drain_all();
    ASSERT_EQ(completions.size(), 2U);  // D1 was replaced before it ever ran
    EXPECT_EQ(completions[0].work.request.timeframe, "H4");
    EXPECT_EQ(completions[0].state, PreparationState::CANCELLED);
    EXPECT_FALSE(coordinator->is_current(completions[0]));
    EXPECT_EQ(completions[1].work.request.timeframe, "W1");
    EXPECT_EQ(completions[1].state, PreparationState::READY);
    EXPECT_TRUE(coordinator->is_current(completions[1]));
    EXPECT_EQ(completions[1].prepared->context().candles.size(), 7U);  // the weeks from 1 January to the start week
    EXPECT_EQ(count_events("WORKER_START D1"), 0U);
    EXPECT_EQ(count_events("WORKER_QUEUED W1 {\"queue_state\":\"pending_replaces_latest\"}"), 1U);
    EXPECT_EQ(count_events("WORKER_QUEUED H4 {\"queue_state\":\"active\"}"), 1U);
    EXPECT_EQ(coordinator->state(), PreparationState::IDLE);
}

TEST_F(TickPreparationCoordinatorThreadsTest, PollingPublishesOnlyCurrentAdmittedResults) {
    std::vector<std::string> published;
    const auto publish = [&](const PreparationCompletion& c) { published.push_back(c.work.request.timeframe); };

    (void)coordinator->request(provider, "H1", 50);
    TickPreparationPollResult polled;
    do {
        std::this_thread::sleep_for(1ms);
        polled = poll_tick_preparations(*coordinator, &provider, publish);
    } while (polled.drained == 0);
    EXPECT_EQ(polled.published, 1U);
    EXPECT_FALSE(polled.outstanding);
    EXPECT_TRUE(provider.is_prepared("H1", 50));

    // Superseded: the result arrives but is not current, so nothing is published.
    gate.hold_at("WORKER_START");
    (void)coordinator->request(provider, "D1", 40);
    gate.wait_until_reached();
    coordinator->supersede();
    gate.open();
    const auto completions = drain_all();
    ASSERT_EQ(completions.size(), 1U);
    EXPECT_EQ(completions[0].state, PreparationState::CANCELLED);
    EXPECT_FALSE(coordinator->is_current(completions[0]));
    EXPECT_EQ(published, (std::vector<std::string>{"H1"}));
    EXPECT_FALSE(provider.is_prepared("D1", 40));
}

TEST_F(TickPreparationCoordinatorThreadsTest, ACommitWhileTheWorkWaitsMakesItStale) {
    gate.hold_at("WORKER_START");
    (void)coordinator->request(provider, "H4", 30);
    gate.wait_until_reached();
    sources->acquire_commit(path).advance_after_publication();
    gate.open();
    const auto completions = drain_all();
    ASSERT_EQ(completions.size(), 1U);
    EXPECT_EQ(completions[0].state, PreparationState::STALE);
    EXPECT_EQ(count_events("VAZA_LEASE_ACQUIRED H4 {\"lease_source_generation\":1,\"lease_session_generation\":0}"),
              1U);
}

TEST_F(TickPreparationCoordinatorThreadsTest, FailuresBecomeCompletionsWithTheirMessage) {
    const BoundedTickHistoricalContextProvider late{path, at_ns(JAN_1_2024_NS + 90 * DAY_NS), {}, 0, std::nullopt,
                                                    sources};
    (void)coordinator->request(late, "H1", 10);
    EXPECT_TRUE(coordinator->has_outstanding_work());
    const auto completions = drain_all();
    ASSERT_EQ(completions.size(), 1U);
    EXPECT_EQ(completions[0].state, PreparationState::FAILED);
    EXPECT_EQ(completions[0].error, "ValueError: No VAZA tick exists at or after replay start: 2024-03-31T00:00:00+00:00");
    EXPECT_EQ(count_events("WORKER_RESULT_READY H1"), 1U);

    // A session change before the lease cancels.
    gate.hold_at("WORKER_START");
    (void)coordinator->request(provider, "H1", 10);
    gate.wait_until_reached();
    sources->advance_session("tick_market_context");
    gate.open();
    const auto cancelled = drain_all();
    ASSERT_EQ(cancelled.size(), 1U);
    EXPECT_EQ(cancelled[0].state, PreparationState::CANCELLED);
}

TEST_F(TickPreparationCoordinatorThreadsTest, ShutdownJoinsARunningWorkAndRefusesLaterRequests) {
    gate.hold_at("VAZA_LEASE_ACQUIRED");
    (void)coordinator->request(provider, "W1", 120);
    gate.wait_until_reached();
    std::thread opener([this] {
        std::this_thread::sleep_for(20ms);
        gate.open();
    });
    coordinator->shutdown();  // returns only once the worker has finished
    opener.join();
    EXPECT_EQ(count_events("WORKER_RESULT_READY W1"), 1U);
    const auto completions = coordinator->drain_completed();
    ASSERT_EQ(completions.size(), 1U);
    EXPECT_FALSE(coordinator->is_current(completions[0]));
    EXPECT_NE(completions[0].state, PreparationState::READY);
    EXPECT_EQ(test_support::message_of<core::RuntimeError>([&] { (void)coordinator->request(provider, "H1", 5); }),
              "Preparation coordinator is shut down.");
    coordinator->shutdown();
}

TEST_F(TickPreparationCoordinatorThreadsTest, DestroyingTheCoordinatorWithWorkRunningIsSafe) {
    gate.hold_at("WORKER_START");
    (void)coordinator->request(provider, "D1", 300);
    (void)coordinator->request(provider, "W1", 120);
    gate.wait_until_reached();
    std::thread opener([this] {
        std::this_thread::sleep_for(10ms);
        gate.open();
    });
    coordinator.reset();
    opener.join();
    EXPECT_EQ(count_events("WORKER_START W1"), 0U);  // the waiting work never started
}

}  // namespace
}  // namespace tav::replay
