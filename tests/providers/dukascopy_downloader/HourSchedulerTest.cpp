// The hour scheduler against the loopback datafeed: pool size, retries and
// their delays, terminal outcomes, cancellation, failure storms, the parked
// worker that must not hang a run, and the bounded reorder buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include "core/Errors.hpp"
#include "providers/dukascopy_downloader/DukascopyDownloader.hpp"
#include "providers/support/Bi5Encoder.hpp"
#include "providers/support/TlsTestServer.hpp"
#include "support/EventBound.hpp"

namespace tav::providers::dukascopy {
namespace {

using namespace std::chrono_literals;
using testing::Bi5Record;
using testing::DatafeedTestServer;
using testing::ScriptedAnswer;

// Monday 15 January 2024, 10:00 UTC, and the hours after it.
core::UtcTime hour_at(int offset) {
    return core::UtcTime{std::chrono::sys_days{std::chrono::year{2024} / 1 / 15}.time_since_epoch() +
                         std::chrono::hours{10 + offset}};
}
std::string hour_scheduler_path_of(int offset) { return "2024/00/15/" + std::to_string(10 + offset); }

std::string hour_payload() { return testing::encode_records({{1000, 110005, 110000, 1.5F, 2.0F}}); }
std::string hour_scheduler_test_hour_body() { return testing::lzma_alone(hour_payload()); }

class HourSchedulerThreads : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() /
                 ("tav_hour_scheduler_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        server.start();
    }
    void TearDown() override {
        server.stop();
        std::filesystem::remove_all(folder);
    }

    DukascopyDownloaderSettings settings(int workers = 4) {
        DukascopyDownloaderSettings s;
        s.tick_folder = folder / "Tick";
        s.candle_folder = folder / "Candle";
        s.logs_folder = folder / "Logs";
        s.timeout_seconds = 5.0;
        s.worker_count = workers;
        s.base_url = server.base_url() + "/datafeed";
        s.ca_file = server.ca_file();
        s.random = uniform_source(7);
        s.print = [this](std::string_view line) {
            std::lock_guard lock(printed_mutex);
            printed.emplace_back(line);
        };
        return s;
    }

    std::vector<SchedulerResult> run(DukascopyDownloader& d, int hours, const ProgressCallback& callback = {},
                                     const core::CancellationToken* token = nullptr,
                                     const SchedulerResultConsumer& consume = {}) {
        std::vector<core::UtcTime> plan;
        for (int i = 0; i < hours; ++i) {
            plan.push_back(hour_at(i));
        }
        return d.download_hours_with_scheduler("EURUSD", plan, hours, d.now(), callback, hours * 12288, token, consume);
    }

    int printed_count(const std::string& line) {
        std::lock_guard lock(printed_mutex);
        return static_cast<int>(std::count(printed.begin(), printed.end(), line));
    }

    std::filesystem::path folder;
    DatafeedTestServer server;
    std::mutex printed_mutex;
    std::vector<std::string> printed;
};

TEST_F(HourSchedulerThreads, TwoHoursWithFourWorkersStartTwoWorkersAndReturnPlanOrder) {
    server.script("EURUSD", hour_scheduler_path_of(0), {{200, hour_scheduler_test_hour_body(), 150, false}});
    server.script("EURUSD", hour_scheduler_path_of(1), {{200, hour_scheduler_test_hour_body(), 0, false}});
    DukascopyDownloader d(settings(4));
    const auto results = run(d, 2);
    ASSERT_EQ(results.size(), 2U);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(results[static_cast<std::size_t>(i)].index, i + 1);
        ASSERT_TRUE(results[static_cast<std::size_t>(i)].download.has_value());
        EXPECT_EQ(results[static_cast<std::size_t>(i)].download->payload, hour_payload());
        EXPECT_EQ(results[static_cast<std::size_t>(i)].benchmark.status, "success");
    }
    const auto workers = d.worker_activity().worker_activity_report();
    ASSERT_EQ(workers.size(), 2U);
    for (const auto& w : workers) {
        EXPECT_EQ(w["state"], "Finished");
    }
    EXPECT_EQ(d.counters().stat("total_requests"), 2);
    EXPECT_EQ(d.counters().stat("http_200_count"), 2);
    EXPECT_EQ(d.network_monitor()->max_workers(), 2);
}

TEST_F(HourSchedulerThreads, AttemptOutcomesFollowTheRetryTable) {
    struct Case {
        const char* name;
        std::vector<ScriptedAnswer> answers;
        std::size_t requests;
        bool has_data;
        int attempts;
        long long retries;
        const char* status;
    };
    const std::string noise(300, '\x5a');
    const std::vector<Case> cases{
        {"503 twice then data", {{503, "busy"}, {503, "busy"}, {200, hour_scheduler_test_hour_body()}}, 3, true, 3, 2, "success"},
        {"503 three times", {{503, "busy"}}, 3, false, 0, 2, "http_error"},
        {"403 is retried", {{403, "no"}, {200, hour_scheduler_test_hour_body()}}, 2, true, 2, 1, "success"},
        {"400 is final", {{400, "bad"}}, 1, false, 0, 0, "http_error"},
        {"404 is no data", {{404, ""}}, 1, false, 0, 0, "missing"},
        {"empty 200 is no data", {{200, ""}}, 1, false, 0, 0, "missing"},
        {"random bytes are retried", {{200, noise}, {200, hour_scheduler_test_hour_body()}}, 2, true, 2, 1, "success"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DatafeedTestServer local;
        local.script("EURUSD", hour_scheduler_path_of(0), c.answers);
        local.start();
        auto s = settings(2);
        s.base_url = local.base_url() + "/datafeed";
        s.ca_file = local.ca_file();
        {
            std::lock_guard lock(printed_mutex);
            printed.clear();
        }
        DukascopyDownloader d(s);
        const auto results = run(d, 1);
        ASSERT_EQ(results.size(), 1U);
        EXPECT_EQ(local.requests().size(), c.requests);
        EXPECT_EQ(results[0].download.has_value(), c.has_data);
        if (c.has_data) {
            EXPECT_EQ(results[0].download->attempts, c.attempts);
        }
        EXPECT_EQ(results[0].benchmark.status, c.status);
        EXPECT_EQ(d.counters().stat("retry_count"), c.retries);
        EXPECT_EQ(printed_count("[DUKASCOPY] Failed - see Logs/dukascopy.log"),
                  (!c.has_data && std::string(c.status) == "http_error") ? 1 : 0);
        EXPECT_EQ(d.last_request_log().size(), c.requests);
    }
}

TEST_F(HourSchedulerThreads, RetriesWaitTheGrowingDelay) {
    server.script("EURUSD", hour_scheduler_path_of(0), {{503, "busy"}, {503, "busy"}, {200, hour_scheduler_test_hour_body()}});
    // The downloader's clock runs SLOW times slower than the real one, so the retry delays
    // (on its clock) last long against what a busy machine adds to each request and wake-up.
    constexpr double SLOW = 4.0;
    auto s = settings(1);
    const auto real = performance_clock();
    const double origin = real();
    s.clock = [real, origin] { return origin + (real() - origin) / SLOW; };
    DukascopyDownloader d(s);
    std::vector<std::string> stages;
    std::mutex stages_mutex;
    const auto results = run(d, 1, [&](const ProgressPayload& p) {
        std::lock_guard lock(stages_mutex);
        if (p.contains("stage") && p["stage"] == "retrying") {
            stages.push_back(p["message"].get<std::string>());
        }
    });
    ASSERT_TRUE(results[0].download.has_value());
    const auto log = server.requests();
    ASSERT_EQ(log.size(), 3U);
    // The gaps between the requests, on the downloader's clock.
    const double first = std::chrono::duration<double>(log[1].arrived - log[0].arrived).count() / SLOW;
    const double second = std::chrono::duration<double>(log[2].arrived - log[1].arrived).count() / SLOW;
    EXPECT_GE(first, 0.4);
    EXPECT_LE(first, 0.75);
    EXPECT_GE(second, 0.8);
    EXPECT_LE(second, 1.15);
    EXPECT_EQ(stages, (std::vector<std::string>{"[DUKASCOPY] Retrying 2024-01-15 10:00 (Attempt 2/3)",
                                                "[DUKASCOPY] Retrying 2024-01-15 10:00 (Attempt 3/3)"}));
    // The planned waits: 0.4 s and 0.8 s, each with up to 0.2 s of jitter.
    EXPECT_GE(d.counters().stat_float("retry_backoff_seconds"), 1.2);
    EXPECT_LE(d.counters().stat_float("retry_backoff_seconds"), 1.6);
    // The three attempts of one worker share one connection.
    EXPECT_EQ(log[0].client_port, log[2].client_port);
}

TEST_F(HourSchedulerThreads, SequentialFormTriesEveryErrorStatusThreeTimes) {
    struct Case {
        ScriptedAnswer answer;
        std::size_t requests;
        long long retries;
    };
    const std::vector<Case> cases{{{400, "bad"}, 3, 0}, {{503, "busy"}, 3, 2}, {{404, ""}, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.status);
        DatafeedTestServer local;
        local.script("EURUSD", hour_scheduler_path_of(0), {c.answer});
        local.start();
        auto s = settings(4);
        s.base_url = local.base_url() + "/datafeed";
        s.ca_file = local.ca_file();
        DukascopyDownloader d(s);
        const auto results = d.download_hours_legacy("EURUSD", {hour_at(0)}, 1, d.now(), {}, 12288, nullptr);
        ASSERT_EQ(results.size(), 1U);
        EXPECT_FALSE(results[0].download.has_value());
        EXPECT_EQ(local.requests().size(), c.requests);
        EXPECT_EQ(d.counters().stat("retry_count"), c.retries);
        EXPECT_EQ(d.counters().stat("total_requests"), static_cast<long long>(c.requests));
    }
}

TEST_F(HourSchedulerThreads, CancellingWhileRetriesWaitEmptiesTheHeapAndStartsNoRequest) {
    for (int i = 0; i < 3; ++i) {
        server.script("EURUSD", hour_scheduler_path_of(i), {{503, "busy"}});
    }
    // The downloader's clock stands still while the run goes, so no retry falls due before
    // all three first answers came, however slowly they come; after the return it passes
    // the time of every retry the run had planned.
    std::atomic<double> shift{0.0};
    auto s = settings(3);
    const double origin = performance_clock()();
    s.clock = [&shift, origin] { return origin + shift.load(); };
    DukascopyDownloader d(s);
    core::CancellationFlag cancel;
    std::atomic<int> retrying{0};
    const auto results = run(d, 3,
                             [&](const ProgressPayload& p) {
                                 if (p.contains("stage") && p["stage"] == "retrying" && ++retrying == 3) {
                                     cancel.cancel();
                                 }
                             },
                             &cancel);
    const auto after_return = server.requests().size();
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(after_return, 3U);
    shift.store(60.0);
    std::this_thread::sleep_for(1200ms);
    EXPECT_EQ(server.requests().size(), after_return);
}

TEST_F(HourSchedulerThreads, FailureStormGivesEveryUnfinishedHourACircuitBreakerResult) {
    constexpr int HOURS = 16;
    for (int i = 0; i < HOURS; ++i) {
        server.script("EURUSD", hour_scheduler_path_of(i), {{503, "busy"}});
    }
    // Eight workers fail their first hours together, before the first cool-down
    // slows the pool; a clock twenty times faster lets cool-downs of 4 s pass in 0.2 s.
    auto s = settings(8);
    const auto real = performance_clock();
    const double origin = real();
    s.clock = [real, origin] { return origin + (real() - origin) * 20.0; };
    DukascopyDownloader d(s);
    const auto results = run(d, HOURS);
    ASSERT_EQ(results.size(), static_cast<std::size_t>(HOURS));
    EXPECT_EQ(d.last_termination_reason, DownloadTerminationReason::LEGACY_FAILURE_STORM);
    EXPECT_TRUE(d.network_monitor()->failure_storm_open());
    EXPECT_FALSE(d.last_circuit_breaker.empty());
    int breakers = 0;
    int openers = 0;
    for (std::size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i].index, static_cast<int>(i) + 1);
        EXPECT_FALSE(results[i].download.has_value());
        if (results[i].benchmark.status == "circuit_breaker") {
            // An attempt that opened the storm keeps its own error, which names the cause.
            const std::string& error = results[i].benchmark.error;
            EXPECT_TRUE(error == "provider_failure_storm" || error == "http_503") << error;
            openers += error == "http_503" ? 1 : 0;
            ++breakers;
        }
    }
    EXPECT_GE(breakers, 1);
    EXPECT_GE(openers, 1);
    EXPECT_EQ(d.counters().stat("failure_storm_tripped"), 1);
    EXPECT_EQ(d.counters().stat("failure_storm_unresolved_hours"), HOURS);
    EXPECT_EQ(printed_count("[DUKASCOPY] Dukascopy is temporarily unavailable or unstable. Successfully downloaded "
                            "data has been preserved. Retry later to continue remaining coverage."),
              1);
}

TEST_F(HourSchedulerThreads, ProgressCallbackFailureInAWorkerEndsTheRun) {
    server.script("EURUSD", hour_scheduler_path_of(0), {{200, hour_scheduler_test_hour_body()}});
    server.script("EURUSD", hour_scheduler_path_of(1), {{200, hour_scheduler_test_hour_body()}});
    DukascopyDownloader d(settings(2));
    const auto results = run(d, 2, [](const ProgressPayload& p) {
        if (p.contains("stage") && p["stage"] == "downloading") {
            throw core::ValueError("widget gone");
        }
    });
    ASSERT_FALSE(results.empty());
    ASSERT_TRUE(results.back().error);
    EXPECT_THROW(std::rethrow_exception(results.back().error), core::ValueError);
}

// A downloader whose attempts are scripted in memory, to drive the pool's
// bookkeeping without a network.
class ScriptedAttempts : public DukascopyDownloader {
public:
    using DukascopyDownloader::DukascopyDownloader;
    std::function<AttemptOutcome(SchedulerJob&, NetworkHealthMonitor*)> attempt;
    AttemptOutcome download_hour_attempt(const std::string&, SchedulerJob& job, HttpClient&, const ProgressCallback&,
                                         long long, const std::string&, NetworkHealthMonitor* network_health,
                                         const std::function<int()>&, const core::CancellationToken&) override {
        return attempt(job, network_health);
    }
};

AttemptOutcome done_with_data(const SchedulerJob& job) {
    return {AttemptStatus::DONE, DownloadedHour{hour_payload(), 10, "hour-" + std::to_string(job.index), job.attempt}};
}

TEST_F(HourSchedulerThreads, AnAttemptCutShortByTheCancelIsNoResult) {
    // Hour 1 answers last: the cancel comes during its attempt, once hours 2 and 3
    // wait for their retries, so its cut-short attempt is the next hour in plan order.
    ScriptedAttempts d(settings(3));
    core::CancellationFlag cancel;
    std::atomic<int> retried{0};
    std::atomic<int> attempts{0};
    d.attempt = [&](SchedulerJob& job, NetworkHealthMonitor*) -> AttemptOutcome {
        ++attempts;
        if (job.index != 1) {
            ++retried;
            return {AttemptStatus::RETRY, std::nullopt};
        }
        const auto until = std::chrono::steady_clock::now() + test_support::EVENT_BOUND;
        while (retried.load() < 2 && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(5ms);
        }
        cancel.cancel();
        return {AttemptStatus::CANCELLED, std::nullopt};
    };
    auto pending = std::async(std::launch::async, [&] { return run(d, 3, {}, &cancel); });
    ASSERT_EQ(pending.wait_for(test_support::EVENT_BOUND), std::future_status::ready);
    const auto results = pending.get();
    EXPECT_GE(retried.load(), 2);
    EXPECT_TRUE(results.empty());
    const int after_return = attempts.load();
    std::this_thread::sleep_for(1200ms);
    EXPECT_EQ(attempts.load(), after_return);
}

TEST_F(HourSchedulerThreads, RetryOfAParkedWorkerIsServedWhenThePoolShrinks) {
    ScriptedAttempts d(settings(2));
    d.attempt = [](SchedulerJob& job, NetworkHealthMonitor* monitor) -> AttemptOutcome {
        if (job.index == 2 && job.attempt == 1) {
            // Worker 2 holds hour 2 while worker 1 finishes hour 1 and finds both
            // queues empty; then the pool shrinks to one worker and hour 2 is retried.
            std::this_thread::sleep_for(300ms);
            for (int i = 0; i < NetworkHealthMonitor::FAILURE_SCALE_THRESHOLD; ++i) {
                monitor->record_failure(RequestFailureKind::FAILURE, job.hour_start);
            }
            return {AttemptStatus::RETRY, std::nullopt};
        }
        return done_with_data(job);
    };
    core::CancellationFlag cancel;
    auto pending = std::async(std::launch::async, [&] { return run(d, 2, {}, &cancel); });
    if (pending.wait_for(test_support::EVENT_BOUND) != std::future_status::ready) {
        cancel.cancel();
        FAIL() << "the scheduler did not finish";
    }
    const auto results = pending.get();
    EXPECT_EQ(d.network_monitor()->worker_limit(), 1);
    ASSERT_EQ(results.size(), 2U);
    ASSERT_TRUE(results[1].download.has_value());
    EXPECT_EQ(results[1].download->attempts, 2);
}

TEST_F(HourSchedulerThreads, FinishedHoursWaitingForAnEarlierOneStayBounded) {
    constexpr int HOURS = 400;
    constexpr int BOUND = MAX_UNCONSUMED_HOURS_PER_WORKER * 4 + 4 + 1;
    auto s = settings(4);
    // A fast clock keeps the request pacing from dominating the run.
    const auto real = performance_clock();
    const double origin = real();
    s.clock = [real, origin] { return origin + (real() - origin) * 50.0; };
    ScriptedAttempts d(s);
    std::atomic<int> finished{0};
    std::atomic<int> consumed{0};
    std::atomic<int> most_waiting{0};
    d.attempt = [&](SchedulerJob& job, NetworkHealthMonitor*) {
        if (job.index == 1) {
            // The first hour lags until the others pile up beyond the bound (or a while passes).
            const auto until = std::chrono::steady_clock::now() + 1500ms;
            while (finished.load() <= BOUND && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(5ms);
            }
        }
        const int waiting = ++finished - consumed.load();
        int seen = most_waiting.load();
        while (waiting > seen && !most_waiting.compare_exchange_weak(seen, waiting)) {
        }
        return done_with_data(job);
    };
    std::vector<int> order;
    const auto results = run(d, HOURS, {}, nullptr, [&](SchedulerResult& r) {
        order.push_back(r.index);
        ASSERT_TRUE(r.download.has_value());
        EXPECT_EQ(r.download->payload, hour_payload());
        ++consumed;
    });
    ASSERT_EQ(order.size(), static_cast<std::size_t>(HOURS));
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    EXPECT_EQ(order.front(), 1);
    EXPECT_LE(most_waiting.load(), BOUND);
    ASSERT_EQ(results.size(), static_cast<std::size_t>(HOURS));
    for (const auto& r : results) {
        ASSERT_TRUE(r.download.has_value());
        EXPECT_TRUE(r.download->payload.empty());  // released once consumed
        EXPECT_EQ(r.download->compressed_bytes, 10);
    }
}

}  // namespace
}  // namespace tav::providers::dukascopy
