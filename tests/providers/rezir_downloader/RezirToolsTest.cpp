// The Rezir chunk planner, the multi-hour tick fetcher (against the loopback
// Rezir fake), the tick comparison and the throughput summary.
#include <gtest/gtest.h>

#include <mutex>

#include "core/Errors.hpp"
#include "providers/rezir_downloader/RezirTools.hpp"
#include "providers/support/RezirTestServer.hpp"

namespace tav::providers::rezir {
namespace {

using namespace std::chrono;
using testing::RezirScriptedAnswer;
using testing::RezirTestServer;

core::UtcTime rezir_tools_test_at(int y, unsigned m, unsigned d, int hour = 0, int minute = 0) {
    return core::UtcTime{sys_days{year{y} / month{m} / day{d}}.time_since_epoch() + hours{hour} + minutes{minute}};
}
long long ms_of(core::UtcTime t) { return duration_cast<milliseconds>(t.time_since_epoch()).count(); }

TEST(RezirChunkPlannerTest, EachIntervalPlansItsPeriods) {
    const ChunkPlanner planner;
    struct Case {
        std::string interval;
        core::UtcTime start, end;
        std::vector<std::string> paths;
        std::string job_interval;
    };
    const std::vector<Case> cases{
        {"h1", rezir_tools_test_at(2024, 12, 15, 10, 20), rezir_tools_test_at(2025, 1, 3), {"/candles/trade/hour/EUR-USD/BID/2024/12",
                                                          "/candles/trade/hour/EUR-USD/BID/2025/1"}, "hour"},
        {"TICK", rezir_tools_test_at(2024, 3, 5, 10, 20), rezir_tools_test_at(2024, 3, 5, 10, 40), {"/ticks/EUR-USD/2024/3/5/10"}, "tick"},
        {"1t", rezir_tools_test_at(2024, 3, 5, 23, 30), rezir_tools_test_at(2024, 3, 6, 0, 10), {"/ticks/EUR-USD/2024/3/5/23", "/ticks/EUR-USD/2024/3/6/0"},
         "tick"},
        {"minute", rezir_tools_test_at(2024, 2, 28, 5), rezir_tools_test_at(2024, 3, 1, 1), {"/candles/minute/EUR-USD/BID/2024/2/28",
                                                           "/candles/minute/EUR-USD/BID/2024/2/29",
                                                           "/candles/minute/EUR-USD/BID/2024/3/1"}, "minute"},
        {"D1", rezir_tools_test_at(2023, 6, 1), rezir_tools_test_at(2024, 1, 1), {"/candles/trade/day/EUR-USD/BID/2023", "/candles/trade/day/EUR-USD/BID/2024"},
         "day"},
        {"tick", rezir_tools_test_at(2024, 3, 5, 11), rezir_tools_test_at(2024, 3, 5, 10), {}, "tick"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.interval);
        const auto jobs = planner.plan("EUR-USD", c.start, c.end, c.interval);
        std::vector<std::string> paths;
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            paths.push_back(jobs[i].path);
            EXPECT_EQ(jobs[i].index, static_cast<int>(i));
            EXPECT_EQ(jobs[i].cache_key, jobs[i].path);
            EXPECT_EQ(jobs[i].interval, c.job_interval);
            if (i > 0) {
                EXPECT_EQ(jobs[i].start, jobs[i - 1].end);
            }
        }
        EXPECT_EQ(paths, c.paths);
    }
    const auto months = planner.plan("EUR-USD", rezir_tools_test_at(2024, 12, 15, 10, 20), rezir_tools_test_at(2025, 1, 3), "hour");
    EXPECT_EQ(months[0].start, rezir_tools_test_at(2024, 12, 1));
    EXPECT_EQ(months[0].end, rezir_tools_test_at(2025, 1, 1));
    EXPECT_EQ(months[1].end, rezir_tools_test_at(2025, 2, 1));
    try {
        (void)planner.plan("EUR-USD", rezir_tools_test_at(2024, 1, 1), rezir_tools_test_at(2024, 2, 1), "Weekly");
        FAIL() << "a weekly plan was made";
    } catch (const core::ValueError& e) {
        EXPECT_STREQ(e.what(), "Unsupported Rezir interval: weekly");
    }
}

TEST(RezirValidationTest, ComparisonCountsMissingRowsAndMismatches) {
    const ValidationFramework validation;
    const auto frame = [](std::vector<long long> times_ms, std::vector<double> bids,
                          std::optional<std::vector<double>> volumes = std::nullopt) {
        storage::VAZATickFrame f;
        for (std::size_t i = 0; i < times_ms.size(); ++i) {
            f.time.push_back(core::UtcTimeNs{milliseconds{times_ms[i]}});
            f.bid.push_back(bids[i]);
            f.ask.push_back(bids[i] + 0.0001);
        }
        f.volume = std::move(volumes);
        return f;
    };
    const auto empty_vs_five = validation.compare_ticks(frame({}, {}), frame({1, 2, 3, 4, 5}, {1, 1, 1, 1, 1}));
    EXPECT_EQ(empty_vs_five["missing_in_rezir"], 0);
    EXPECT_EQ(empty_vs_five["missing_in_legacy"], 5);
    EXPECT_EQ(empty_vs_five["first_timestamp_match"], false);
    EXPECT_EQ(empty_vs_five["tick_count_delta"], 5);
    EXPECT_EQ(empty_vs_five["ordering_ok"], true);

    // Legacy 1, 2, 3 against Rezir 3, 2, 4 (unsorted): 1 only in legacy, 4 only in Rezir,
    // 2 with another bid, 3 with a volume differing beyond 10 decimals.
    const auto mixed = validation.compare_ticks(frame({1, 2, 3}, {1.1, 1.2, 1.3}, std::vector<double>{1, 1, 1}),
                                                frame({3, 2, 4}, {1.3 + 1e-12, 1.25, 1.4},
                                                      std::vector<double>{1.000001, 1, 1}));
    EXPECT_EQ(mixed["legacy_tick_count"], 3);
    EXPECT_EQ(mixed["rezir_tick_count"], 3);
    EXPECT_EQ(mixed["missing_in_rezir"], 1);
    EXPECT_EQ(mixed["missing_in_legacy"], 1);
    EXPECT_EQ(mixed["price_mismatches"], 1);   // 1e-12 vanishes at 10 decimals
    EXPECT_EQ(mixed["volume_mismatches"], 1);
    EXPECT_EQ(mixed["first_timestamp_match"], false);
    EXPECT_EQ(mixed["last_timestamp_match"], false);
    // Without volume on one side volumes are not compared.
    EXPECT_EQ(validation.compare_ticks(frame({1}, {1.0}), frame({1}, {1.0}, std::vector<double>{9}))["volume_mismatches"],
              0);
}

TEST(RezirBenchmarkSummaryTest, RatesUseAtLeastAMillisecond) {
    const BenchmarkFramework benchmark;
    DownloadMetrics metrics;
    metrics.request_count = 2;
    metrics.downloaded_bytes = 5;
    metrics.decode_seconds = 0.12345678;
    const auto instant = benchmark.summarize("REZIR", metrics, 3);
    EXPECT_EQ(instant["ticks_per_second"], 3000.0);
    EXPECT_EQ(instant["bytes_per_second"], 5000.0);
    EXPECT_EQ(instant["decode_seconds"], 0.123457);
    EXPECT_EQ(instant["memory_peak_bytes"], 0);
    metrics.elapsed_seconds = 3.0;
    const auto slow = benchmark.summarize("LEGACY", metrics, 1, 77);
    EXPECT_EQ(slow["ticks_per_second"], 0.333);
    EXPECT_EQ(slow["backend"], "LEGACY");
    EXPECT_EQ(slow["memory_peak_bytes"], 77);
    EXPECT_EQ(slow.size(), 11U);
}

class RezirHistoryThreads : public ::testing::Test {
protected:
    void SetUp() override { server.start(); }
    void TearDown() override { server.stop(); }
    RezirTestServer server;
};

TEST_F(RezirHistoryThreads, AMultiHourFetchJoinsTheHoursInTimeOrder) {
    const auto h10 = rezir_tools_test_at(2024, 3, 5, 10);
    const auto h12 = rezir_tools_test_at(2024, 3, 5, 12);
    // The first hour repeats one tick and has one before the range start.
    server.ticks("/ticks/EUR-USD/2024/3/5/10", {{ms_of(h10) + 1000, 1.1, 1.1002},
                                                {ms_of(h10) + 5000, 1.1, 1.1002},
                                                {ms_of(h10) + 5000, 1.1, 1.1002, 7.0, 7.0},
                                                {ms_of(h10) + 9000, 1.1001, 1.1003}});
    server.script("/ticks/EUR-USD/2024/3/5/11", {RezirScriptedAnswer{200, testing::encode_rezir_ticks({})}});
    server.ticks("/ticks/EUR-USD/2024/3/5/12", {{ms_of(h12) + 1, 1.2, 1.2002}});
    RezirHttpSession session(server.base_url(), 5.0, server.ca_file());
    TickService ticks(session, ResponseDecoder{}, RetryPolicy(3, 0.01, 0.02));
    const ChunkPlanner planner;
    HistoryService history(ticks, planner, 2);
    std::vector<core::Json> progress;
    const auto [table, metrics] =
        history.download_ticks("EUR-USD", h10 + seconds{2}, rezir_tools_test_at(2024, 3, 5, 12, 30),
                               [&](const core::Json& record) { progress.push_back(record); });
    ASSERT_EQ(table.size(), 3U);
    EXPECT_EQ(table.time[0], h10 + seconds{5});
    EXPECT_EQ(table.bid_volume[0], 7.0);  // the later of two equal rows
    EXPECT_EQ(table.time[1], h10 + seconds{9});
    EXPECT_EQ(table.time[2], h12 + milliseconds{1});
    EXPECT_EQ(metrics.request_count, 3);
    EXPECT_EQ(metrics.retry_count, 0);
    EXPECT_GT(metrics.downloaded_bytes, 0);
    ASSERT_EQ(progress.size(), 4U);
    EXPECT_EQ(progress[0]["message"], "[REZIR] Planned 3 tick chunks");
    EXPECT_EQ(progress[3]["message"], "[REZIR] Downloaded chunk 3/3");
    EXPECT_EQ(progress[3]["percent"], 80);
    EXPECT_EQ(progress[1]["percent"], 26);

    // A chunk that fails on every attempt ends the call with its error.
    server.script("/ticks/EUR-USD/2024/3/5/11", {RezirScriptedAnswer{503, "busy"}});
    try {
        (void)history.download_ticks("EUR-USD", h10, rezir_tools_test_at(2024, 3, 5, 12, 30));
        FAIL() << "a failed chunk was ignored";
    } catch (const RezirBackendUnavailable& e) {
        EXPECT_EQ(http_status_code(e), 503);
    }
}

}  // namespace
}  // namespace tav::providers::rezir
