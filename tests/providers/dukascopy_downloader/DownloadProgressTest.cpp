// Progress mappings, the progress account, worker activity and the run summary.
#include <gtest/gtest.h>

#include <stdexcept>

#include "providers/dukascopy_downloader/BenchmarkSummary.hpp"
#include "providers/dukascopy_downloader/DownloadProgress.hpp"

namespace tav::providers::dukascopy {
namespace {

std::vector<std::string> keys(const core::Json& mapping) {
    std::vector<std::string> names;
    for (const auto& [key, value] : mapping.items()) {
        names.push_back(key);
    }
    return names;
}

TEST(DownloadProgress, PercentTakesTheLargerShareAndNeverShowsZeroAfterWork) {
    struct Case {
        long long completed, total, bytes, expected;
        std::optional<int> override_percent;
        int percent;
    };
    const Case cases[] = {
        {3, 10, 0, 0, std::nullopt, 30},
        {0, 1, 6144, 12288, std::nullopt, 50},
        {0, 10, 1, 122880, std::nullopt, 1},
        {0, 10, 0, 122880, std::nullopt, 0},
        {5, 10, 500'000, 12288, std::nullopt, 100},
        {9, 10, 1000, 122880, std::nullopt, 90},
        {1, 10, 0, 0, 0, 1},
        {5, 10, 0, 0, 77, 77},
        {2, 0, 0, 0, std::nullopt, 100},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(progress_percent(c.completed, c.total, c.bytes, c.expected, c.override_percent), c.percent)
            << c.completed << "/" << c.total << " hours, " << c.bytes << "/" << c.expected << " bytes";
    }
}

struct Reporter {
    BenchmarkCounters counters;
    ProgressAccount account;
    std::vector<std::string> printed;
    DownloadProgressReporter reporter{counters, account, nullptr,
                                      [this](std::string_view text) { printed.emplace_back(text); }};
};

TEST(DownloadProgress, MappingKeepsItsKeyOrderAndAddsNetworkFieldsOnlyFromAMonitorOrSnapshot) {
    Reporter r;
    std::vector<core::Json> delivered;
    const ProgressCallback callback = [&](const ProgressPayload& p) { delivered.push_back(p); };

    ProgressReport report;
    report.message = "[DOWNLOAD] EURUSD 2024-03-05 14:00";
    report.completed = 12;
    report.total = 10;
    report.downloaded = 11;
    report.missing = 1;
    report.downloaded_bytes = -5;
    report.expected_bytes = 100;
    report.current_url = "https://example.invalid/x";
    report.request_index = 3;
    report.stage = "downloading";
    report.current_time = "2024-03-05T14:00:00+00:00";
    auto m = r.reporter.progress(callback, report);
    const std::vector<std::string> plain{"message",  "completed",        "total",          "remaining",
                                         "percent",  "downloaded",       "missing",        "ticks",
                                         "downloaded_bytes", "expected_bytes", "remaining_bytes", "request_index",
                                         "current_url", "stage", "current_time"};
    EXPECT_EQ(keys(m), plain);
    EXPECT_EQ(m["remaining"], 0);
    EXPECT_EQ(m["downloaded_bytes"], 0);
    EXPECT_EQ(m["remaining_bytes"], 100);
    ASSERT_EQ(delivered.size(), 1U);
    EXPECT_EQ(delivered[0], m);
    EXPECT_TRUE(r.printed.empty());
    EXPECT_EQ(r.counters.stat("adaptive_worker_samples"), 0);

    NetworkHealthMonitor monitor(4, [] { return 100.0; });
    r.reporter.set_monitor(&monitor);
    m = r.reporter.progress(callback, report);
    EXPECT_EQ(m["network_status"], "Healthy");
    EXPECT_EQ(m["active_worker_count"], 4);
    auto names = keys(m);
    EXPECT_EQ(names[names.size() - 3], "worker_utilization_percent");
    EXPECT_EQ(names[names.size() - 2], "stage");
    EXPECT_EQ(r.counters.stat("adaptive_worker_sum"), 4);
    EXPECT_EQ(r.counters.stat("adaptive_worker_samples"), 1);

    // Without a callback the message is printed.
    (void)r.reporter.progress({}, report);
    EXPECT_EQ(r.printed, std::vector<std::string>{report.message});
    const auto d = r.reporter.diagnostics();
    EXPECT_EQ(d["progress_events"], 3);
    EXPECT_EQ(d["hour_download_finished_progress_events"], 3);
    EXPECT_EQ(d["download_byte_progress_events"], 0);
}

TEST(DownloadProgress, WorkerReportsFillGapsFromTheAccountAndCallbackFailuresEndTheDownload) {
    Reporter r;
    r.account.add_bytes(-7);
    EXPECT_EQ(r.account.add_bytes(4096), 4096);
    r.account.mark_hour_downloaded();
    r.account.mark_hour_downloaded();
    r.account.mark_hour_failed();
    r.account.mark_hour_parsed(-3);
    r.account.mark_hour_parsed(500);
    ProgressReport report;
    report.message = "worker";
    report.total = 10;
    report.expected_bytes = 122880;
    core::Json seen;
    (void)r.reporter.thread_progress([&](const ProgressPayload& p) { seen = p; }, report);
    EXPECT_EQ(seen["completed"], 3);
    EXPECT_EQ(seen["downloaded"], 2);
    EXPECT_EQ(seen["missing"], 1);
    EXPECT_EQ(seen["ticks"], 500);
    EXPECT_EQ(seen["downloaded_bytes"], 4096);
    EXPECT_EQ(seen["percent"], 30);

    EXPECT_THROW((void)r.reporter.thread_progress([](const ProgressPayload&) { throw std::runtime_error("closed"); },
                                                  report),
                 std::runtime_error);
}

TEST(DownloadProgress, CancelledAndAttemptMappings) {
    Reporter r;
    r.account.add_bytes(2048);
    core::Json seen;
    const ProgressCallback callback = [&](const ProgressPayload& p) { seen = p; };
    (void)r.reporter.cancelled_progress(callback, 12288, 2, 5, 10);
    EXPECT_EQ(seen, core::Json({{"message", "[DOWNLOAD] Download cancelled."},
                                {"percent", nullptr},
                                {"stage", "cancelled"},
                                {"downloaded_bytes", 2048},
                                {"expected_bytes", 12288},
                                {"remaining_bytes", 0},
                                {"retry_count", 2},
                                {"requests_sent", 5},
                                {"total_requests", 10}}));

    (void)r.reporter.attempt_progress({}, "attempt 1", 0, 10, 1, 0.5, "connecting");
    EXPECT_TRUE(r.printed.empty()) << "attempt lines print only in debug mode";
    r.reporter.set_debug(true);
    const auto m = r.reporter.attempt_progress({}, "attempt 2", 0, 10, 2, 0.75, "connecting", std::nullopt,
                                               std::nullopt, 2);
    EXPECT_EQ(r.printed, std::vector<std::string>{"attempt 2"});
    EXPECT_EQ(keys(m), (std::vector<std::string>{"message", "percent", "retry_count", "total_requests",
                                                  "requests_sent", "elapsed_seconds", "stage", "attempt"}));
}

TEST(DownloadBenchmark, PercentilesInterpolateBetweenClosestRanks) {
    struct Case {
        std::vector<double> values;
        double p;
        double expected;
    };
    const Case cases[] = {
        {{1, 2, 3, 4}, 95, 3.85}, {{4, 3, 2, 1}, 50, 2.5}, {{7.0}, 95, 7.0}, {{}, 95, 0.0}, {{1, 2, 3, 4}, 100, 4.0},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(percentile(c.values, c.p), c.expected, 1e-12);
    }
    EXPECT_DOUBLE_EQ(average({1.0, std::nullopt, 3.0}), 2.0);
    EXPECT_DOUBLE_EQ(average({std::nullopt}), 0.0);
    EXPECT_DOUBLE_EQ(download_rate(100, 0.0), 0.0);
}

TEST(DownloadBenchmark, WorkerStatesAndTheFirstFiveMinutesOfTimeline) {
    double now = 1000.0;
    WorkerActivityTracker workers([&] { return now; }, 1000.0);
    BenchmarkCounters counters;
    counters.increment("total_requests", 3);
    workers.set_worker_state("worker-2", "Downloading", core::UtcTime{std::chrono::hours(480'000)}, 1);
    workers.set_worker_state("worker-1", "Queued");
    EXPECT_DOUBLE_EQ(workers.current_worker_utilization_percent(), 50.0);
    now += 2.0;
    workers.set_worker_state("worker-2", "Finished");
    now += 1.0;
    const auto durations = workers.state_duration_snapshot();
    EXPECT_DOUBLE_EQ(durations.at("Downloading"), 2.0);
    EXPECT_DOUBLE_EQ(durations.at("Queued"), 3.0);
    EXPECT_DOUBLE_EQ(durations.at("Finished"), 1.0);
    const auto report = workers.worker_activity_report();
    ASSERT_EQ(report.size(), 2U);
    EXPECT_EQ(report[0]["worker"], "worker-1");

    const auto kept = workers.timeline_event("request_started", "worker-1", std::nullopt, 1, 0, "", counters);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(keys(*kept), (std::vector<std::string>{"elapsed_seconds", "event", "worker", "hour", "attempt",
                                                      "compressed_bytes", "status", "requests_started",
                                                      "requests_completed", "requests_failed", "retries",
                                                      "downloaded_bytes"}));
    EXPECT_EQ((*kept)["requests_started"], 3);
    now = 1301.0;
    EXPECT_FALSE(workers.timeline_event("request_started", "main", std::nullopt, 1, 0, "", counters).has_value());
    EXPECT_EQ(workers.timeline().size(), 1U);
}

TEST(DownloadBenchmark, SummaryCarriesTheRunAndProviderNeutralMetrics) {
    BenchmarkSummaryInput in;
    in.worker_count = 4;
    in.elapsed_seconds = 100.0;
    for (int i = 0; i < 30; ++i) {
        HourBenchmark hour;
        hour.hour_start = core::UtcTime{std::chrono::hours(480'000 + i)};
        hour.status = i < 25 ? "success" : i < 28 ? "missing" : "exception";
        hour.total_seconds = 1.0 + i;
        hour.download_seconds = 0.5;
        hour.connection_seconds = 0.25;
        hour.tick_count = i < 25 ? 100 : 0;
        hour.parse_seconds = 0.01;
        in.hours.push_back(hour);
    }
    in.hours.push_back(HourBenchmark{});  // never recorded
    BenchmarkCounters counters;
    counters.increment("total_requests", 40);
    counters.increment("requests_completed", 36);
    counters.increment("requests_failed", 4);
    counters.increment("connection_reuse_count", 36);
    counters.increment("new_connection_count", 4);
    counters.increment("http_503_count", 2);
    counters.increment("other_http_error_count", 1);
    counters.set("terminal_failed_hour_count", 2);
    in.counters = counters.snapshot();
    in.downloaded_bytes = 300'000;
    in.last_run_status = "PARTIAL";
    in.state_durations = {{"Downloading", 300.0}, {"Queued", 100.0}};

    const auto s = build_benchmark_summary(in);
    const auto names = keys(s);
    EXPECT_EQ(names.front(), "event");
    EXPECT_EQ(names.back(), "provider_neutral_metrics");
    EXPECT_EQ(names.size(), 81U);
    EXPECT_EQ(s["scheduler"], "bounded_worker_pool");
    EXPECT_EQ(s["successful_requests"], 25);
    EXPECT_EQ(s["missing_hours"], 3);
    EXPECT_EQ(s["failed_requests"], 2);
    EXPECT_DOUBLE_EQ(s["connection_reuse_ratio"].get<double>(), 0.9);
    EXPECT_DOUBLE_EQ(s["idle_worker_seconds"].get<double>(), 100.0);
    EXPECT_DOUBLE_EQ(s["average_worker_utilization_percent"].get<double>(), 75.0);
    EXPECT_EQ(s["final_network_health"], core::Json::object()) << "no monitor, no network health";
    ASSERT_EQ(s["top_20_slowest_hours"].size(), 20U);
    EXPECT_DOUBLE_EQ(s["top_20_slowest_hours"][0]["total_seconds"].get<double>(), 30.0);
    EXPECT_DOUBLE_EQ(s["top_20_fastest_hours"][0]["total_seconds"].get<double>(), 1.0);
    EXPECT_DOUBLE_EQ(s["top_20_fastest_hours"][19]["total_seconds"].get<double>(), 20.0);
    EXPECT_DOUBLE_EQ(s["request_latency_seconds"]["median"].get<double>(), 0.75);
    const auto& neutral = s["provider_neutral_metrics"];
    EXPECT_EQ(neutral["backend"], "LEGACY");
    EXPECT_EQ(neutral["provider_requests_started"], 40);
    EXPECT_EQ(neutral["provider_error_count"], 3);
    EXPECT_EQ(neutral["useful_successful_hours"], 25);
    EXPECT_EQ(neutral["unresolved_required_hours"], 2);
    // The hours' own seconds (1 + ... + 30 = 465) exceed the wall time: acquisition is capped by it.
    EXPECT_DOUBLE_EQ(neutral["provider_acquisition_elapsed_seconds"].get<double>(), 100.0);
    EXPECT_DOUBLE_EQ(neutral["local_processing_finalization_elapsed_seconds"].get<double>(), 0.0);
    EXPECT_EQ(neutral["final_acquisition_status"], "PARTIAL");

    const auto hour = hour_benchmark_payload(in.hours[29]);
    EXPECT_EQ(hour["status"], "failed");
    EXPECT_EQ(hour["dns_lookup_seconds"], nullptr);
    EXPECT_EQ(keys(hour).size(), 20U);
}

}  // namespace
}  // namespace tav::providers::dukascopy
