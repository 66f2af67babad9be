// Scaling, cool-downs, the failure-storm breaker and the health status of the
// download's network monitor, driven by a hand-set clock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "providers/dukascopy_downloader/AdaptiveRequestPacer.hpp"
#include "providers/dukascopy_downloader/NetworkHealthMonitor.hpp"

namespace tav::providers::dukascopy {
namespace {

using Kind = RequestFailureKind;

struct FakeClock {
    double now = 0.0;
    MonotonicClock function() {
        return [this] { return now; };
    }
};

core::UtcTime hour(int n) { return core::UtcTime{std::chrono::hours(480'000 + n)}; }

std::vector<double> backoffs(const NetworkHealthMonitor& monitor) {
    std::vector<double> delays;
    for (const auto& t : monitor.transitions()) {
        if (t["event"] == "global_backoff") {
            delays.push_back(t["cooldown_seconds"].get<double>());
        }
    }
    return delays;
}

TEST(NetworkHealthMonitor, FailuresScaleDownOnceAndBackOffInDoublingCooldowns) {
    FakeClock clock{100.0};
    NetworkHealthMonitor monitor(4, clock.function());
    struct Row {
        int failure;
        int limit;
        double cooldown;
    };
    const Row rows[] = {{1, 4, 0.0}, {2, 4, 0.0}, {3, 4, 0.0}, {4, 3, 0.0},  {5, 3, 0.0},
                        {6, 3, 4.0}, {7, 3, 8.0}, {8, 3, 16.0}, {9, 3, 16.0}, {10, 3, 16.0}};
    for (const auto& row : rows) {
        clock.now += 1.0;
        monitor.record_failure(Kind::FAILURE, hour(0));
        EXPECT_EQ(monitor.worker_limit(), row.limit) << "failure " << row.failure;
        EXPECT_DOUBLE_EQ(monitor.cooldown_seconds(), row.cooldown) << "failure " << row.failure;
    }
    EXPECT_EQ(backoffs(monitor), (std::vector<double>{4.0, 8.0, 16.0, 16.0, 16.0}));
    ASSERT_EQ(monitor.scaling_events().size(), 1U);
    EXPECT_EQ(monitor.scaling_events()[0]["reason"], "failure_pressure");
    EXPECT_EQ(monitor.scaling_events()[0]["from"], 4);
    EXPECT_EQ(monitor.scaling_events()[0]["to"], 3);
    // Same hour throughout: no storm.
    EXPECT_FALSE(monitor.failure_storm_open());

    // A running cool-down stops every worker; once it has run out they start again up to the limit.
    EXPECT_FALSE(monitor.can_worker_start(0));
    clock.now += 16.0;
    EXPECT_TRUE(monitor.can_worker_start(2));
    EXPECT_FALSE(monitor.can_worker_start(3));
}

TEST(NetworkHealthMonitor, NothingScalesInTheFirstTwentySecondsAndTheStormNeedsAScaleDown) {
    FakeClock clock{0.0};
    NetworkHealthMonitor monitor(4, clock.function());
    for (int i = 0; i < 10; ++i) {
        clock.now = i;
        monitor.record_failure(Kind::TIMEOUT, hour(i % 4));
    }
    EXPECT_EQ(monitor.worker_limit(), 4);
    EXPECT_FALSE(monitor.failure_storm_open()) << "four hours failed, but no worker was taken away yet";

    clock.now = 21.0;
    monitor.record_failure(Kind::HTTP_503, hour(0));
    EXPECT_EQ(monitor.worker_limit(), 3);
    ASSERT_TRUE(monitor.failure_storm_open());
    const auto details = monitor.failure_storm_details();
    EXPECT_EQ(details["reason"], "http_503");
    EXPECT_DOUBLE_EQ(details["opened_at"].get<double>(), 21.0);
    EXPECT_DOUBLE_EQ(details["window_seconds"].get<double>(), 45.0);
    EXPECT_EQ(details["failure_attempts"], 11);
    EXPECT_EQ(details["successful_hours"], 0);
    EXPECT_DOUBLE_EQ(details["failure_ratio"].get<double>(), 1.0);
    EXPECT_EQ(details["consecutive_failures"], 11);
    EXPECT_EQ(details["distinct_failed_hours"], 4);
    EXPECT_EQ(details["worker_limit"], 3);
    EXPECT_EQ(details["max_workers"], 4);
    const auto transitions = monitor.transitions();
    ASSERT_FALSE(transitions.empty());
    EXPECT_EQ(transitions.back()["event"], "failure_storm_opened");
    EXPECT_EQ(transitions.back()["distinct_failed_hours"], 4);
}

TEST(NetworkHealthMonitor, TheStormNeedsFourFailedHoursAndEightFailuresInARow) {
    struct Case {
        const char* name;
        int hours;
        bool useful_success_after_nine;
        int failures;
        bool open;
    };
    const Case cases[] = {
        {"ten failures over three hours", 3, false, 10, false},
        {"ten failures over four hours", 4, false, 10, true},
        {"a useful success, then seven failures", 4, true, 16, false},
        {"a useful success, then eight failures", 4, true, 17, true},
    };
    for (const auto& c : cases) {
        FakeClock clock{100.0};
        NetworkHealthMonitor monitor(4, clock.function());
        for (int i = 0; i < c.failures; ++i) {
            if (c.useful_success_after_nine && i == 9) {
                monitor.record_useful_success(hour(99));
            }
            clock.now += 0.5;
            monitor.record_failure(Kind::FAILURE, hour(i % c.hours));
        }
        EXPECT_EQ(monitor.failure_storm_open(), c.open) << c.name;
    }
}

TEST(NetworkHealthMonitor, ASingleWorkerMonitorCanStillOpenTheBreaker) {
    FakeClock clock{0.0};
    NetworkHealthMonitor monitor(0, clock.function());
    EXPECT_EQ(monitor.max_workers(), 1);
    EXPECT_TRUE(monitor.can_worker_start(0));
    EXPECT_FALSE(monitor.can_worker_start(1));
    for (int i = 0; i < 10; ++i) {
        clock.now = i * 0.1;
        monitor.record_failure(Kind::FAILURE, hour(i));
    }
    EXPECT_TRUE(monitor.failure_storm_open());
}

TEST(NetworkHealthMonitor, StatusFollowsTheWindow) {
    enum Event { S, F, T, R };
    struct Case {
        const char* name;
        std::vector<Event> events;
        const char* status;
    };
    const Case cases[] = {
        {"empty", {}, "Healthy"},
        {"three failures and a success", {F, F, F, S}, "Degraded"},
        {"two successes, a failure and a time-out", {S, S, F, T}, "Slow"},
        {"failures below four attempts", {F, F, F}, "Healthy"},
        {"retries are no failures", {S, R, R, R}, "Healthy"},
    };
    for (const auto& c : cases) {
        FakeClock clock{1000.0};
        NetworkHealthMonitor monitor(4, clock.function());
        for (Event e : c.events) {
            clock.now += 0.1;
            switch (e) {
                case S: monitor.record_success(0.5); break;
                case F: monitor.record_failure(Kind::FAILURE, hour(0)); break;
                case T: monitor.record_failure(Kind::TIMEOUT, hour(0)); break;
                case R: monitor.record_retry(); break;
            }
        }
        EXPECT_EQ(monitor.snapshot().status, c.status) << c.name;
    }

    // Six failures start a cool-down: "Busy" until it ends, then the window decides again.
    FakeClock clock{1000.0};
    NetworkHealthMonitor monitor(4, clock.function());
    monitor.record_success(2.0);
    monitor.record_retry();
    for (int i = 0; i < 6; ++i) {
        monitor.record_failure(Kind::TIMEOUT, hour(0));
    }
    monitor.update_worker_utilization(150.0);
    const auto busy = monitor.snapshot(3);
    EXPECT_EQ(busy.status, "Busy");
    EXPECT_DOUBLE_EQ(busy.cooldown_seconds, 4.0);
    EXPECT_EQ(busy.timeout_count, 6);
    EXPECT_EQ(busy.success_count, 1);
    EXPECT_EQ(busy.retry_count, 1);
    EXPECT_EQ(busy.retry_queue_depth, 3);
    EXPECT_DOUBLE_EQ(busy.average_latency_seconds, 2.0);
    EXPECT_DOUBLE_EQ(busy.success_rate_percent, 14.285714);
    EXPECT_DOUBLE_EQ(busy.retry_rate_percent, 50.0);
    EXPECT_DOUBLE_EQ(busy.worker_utilization_percent, 100.0);
    clock.now += 4.0;
    EXPECT_EQ(monitor.snapshot().status, "Degraded");
    clock.now += 46.0;
    EXPECT_EQ(monitor.snapshot().status, "Healthy") << "the window forgets after 45 s";

    std::vector<std::pair<std::string, std::string>> changes;
    for (const auto& t : monitor.transitions()) {
        if (t["event"] == "health_transition") {
            changes.emplace_back(t["from"], t["to"]);
        }
    }
    // The cool-down starts after the sixth failure's event was recorded, so "Busy" is no recorded transition.
    const std::vector<std::pair<std::string, std::string>> expected{{"Healthy", "Slow"}, {"Slow", "Degraded"}};
    EXPECT_EQ(changes, expected);
}

TEST(NetworkHealthMonitor, HighLatencyScalesDownEveryTwentySecondsAndFastSuccessesRecover) {
    FakeClock clock{0.0};
    NetworkHealthMonitor monitor(4, clock.function());
    std::vector<int> limits;
    for (int second = 1; second <= 70; ++second) {
        clock.now = second;
        monitor.record_success(13.0);
        limits.push_back(monitor.worker_limit());
    }
    EXPECT_EQ(limits[18], 4);
    EXPECT_EQ(limits[19], 3);  // t = 20
    EXPECT_EQ(limits[38], 3);
    EXPECT_EQ(limits[39], 2);  // t = 40
    EXPECT_EQ(limits[59], 1);  // t = 60
    EXPECT_EQ(limits.back(), 1);
    EXPECT_EQ(AdaptiveRequestPacer::interval_seconds(monitor.snapshot()),
              AdaptiveRequestPacer::HIGH_LATENCY_INTERVAL_SECONDS);

    // Once the slow answers left the window, eight quick successes in a row raise the limit by one.
    clock.now = 200.0;
    monitor.record_failure(Kind::FAILURE, hour(0));  // ends the run of slow successes
    for (int i = 0; i < 7; ++i) {
        monitor.record_success(1.0);
    }
    EXPECT_EQ(monitor.worker_limit(), 1);
    monitor.record_success(4.0);
    EXPECT_EQ(monitor.worker_limit(), 2);
    const auto events = monitor.scaling_events();
    ASSERT_EQ(events.size(), 4U);
    EXPECT_EQ(events[0]["reason"], "latency_pressure");
    EXPECT_DOUBLE_EQ(events[0]["elapsed_seconds"].get<double>(), 20.0);
    EXPECT_EQ(events[3]["reason"], "recovery");

    // A failure breaks the run of successes.
    clock.now = 300.0;
    for (int i = 0; i < 7; ++i) {
        monitor.record_success(1.0);
    }
    monitor.record_failure(Kind::FAILURE, hour(0));
    monitor.record_success(1.0);
    EXPECT_EQ(monitor.worker_limit(), 2);
}

// Workers record outcomes while others ask whether they may start: the
// lock-free reads see a consistent limit, and no event is lost.
TEST(NetworkHealthMonitorThreads, WorkersRecordWhileOthersPoll) {
    NetworkHealthMonitor monitor(4);
    std::atomic<bool> done{false};
    std::thread poller([&] {
        while (!done.load()) {
            for (int w = 0; w < 4; ++w) {
                (void)monitor.can_worker_start(w);
            }
            EXPECT_GE(monitor.cooldown_seconds(), 0.0);
        }
    });
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([&monitor, w] {
            for (int i = 0; i < 500; ++i) {
                if (i % 5 == 0) {
                    monitor.record_failure(RequestFailureKind::TIMEOUT, hour(w));
                } else {
                    monitor.record_success(0.1);
                    monitor.record_useful_success(hour(w));
                }
                (void)monitor.snapshot();
            }
        });
    }
    for (auto& t : workers) {
        t.join();
    }
    done = true;
    poller.join();
    const auto s = monitor.snapshot();
    EXPECT_EQ(s.success_count, 1600);
    EXPECT_EQ(s.timeout_count, 400);
    EXPECT_GE(s.worker_limit, 1);
    EXPECT_LE(s.worker_limit, 4);
}

}  // namespace
}  // namespace tav::providers::dukascopy
