// Whole datafeed downloads against the loopback datafeed: publication and
// read-back, partial results, early failures, failure storms, cancellation and
// the clipped end that keeps the latest completed hour.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include <fmt/format.h>

#include "core/Errors.hpp"
#include "providers/dukascopy_downloader/DukascopyDownloader.hpp"
#include "providers/dukascopy_downloader/KeptHourFiles.hpp"
#include "providers/support/Bi5Encoder.hpp"
#include "providers/support/TlsTestServer.hpp"
#include "storage/DatasetSourceCoordinator.hpp"
#include "storage/OVTBinaryReader.hpp"

namespace tav::providers::dukascopy {
namespace {

using namespace std::chrono;
using testing::DatafeedTestServer;

core::UtcTimeNs at(int day, int hour, int minute = 0) {
    return core::UtcTimeNs{sys_days{year{2024} / 1 / day}.time_since_epoch() + hours{hour} + minutes{minute}};
}
std::string path_of(int day, int hour) {
    return fmt::format("2024/00/{:02d}/{:02d}", day, hour);
}
//! Ticks at the given minutes of an hour.
std::string download_flow_hour_body(std::vector<int> minutes_in) {
    std::vector<testing::Bi5Record> records;
    for (const int m : minutes_in) {
        records.push_back({static_cast<std::uint32_t>(m) * 60'000U, 110010, 110000, 1.0F, 1.0F});
    }
    return testing::lzma_alone(testing::encode_records(records));
}

class DownloadFlowThreads : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() /
                 ("tav_download_flow_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(folder);
        server.start();
    }
    void TearDown() override {
        server.stop();
        std::filesystem::remove_all(folder);
    }
    DukascopyDownloaderSettings settings(core::UtcTimeNs now = at(31, 0)) {
        DukascopyDownloaderSettings s;
        s.tick_folder = folder / "Tick";
        s.candle_folder = folder / "Candle";
        s.logs_folder = folder / "Logs";
        s.timeout_seconds = 5.0;
        s.base_url = server.base_url() + "/datafeed";
        s.ca_file = server.ca_file();
        s.print = [this](std::string_view line) { printed.emplace_back(line); };
        s.environment = [](const std::string&) { return std::optional<std::string>{}; };
        s.utc_now = [now] { return now; };
        s.coordinator = &coordinator;
        return s;
    }
    std::vector<std::string> messages;
    ProgressCallback collect() {
        return [this](const ProgressPayload& p) {
            std::lock_guard lock(mutex);
            messages.push_back(p["message"].get<std::string>());
        };
    }

    std::filesystem::path folder;
    DatafeedTestServer server;
    storage::DatasetSourceCoordinator coordinator;
    std::mutex mutex;
    std::vector<std::string> printed;
};

TEST_F(DownloadFlowThreads, OneMissingHourOfTwoPublishesAPartialResult) {
    server.script("EURUSD", path_of(15, 10), {{200, download_flow_hour_body({0, 30, 59})}});
    auto s = settings();
    s.worker_count = 0;
    DukascopyDownloader d(s);
    EXPECT_EQ(d.worker_count(), 1);
    const auto candles = d.download("eur/usd", "M1", at(15, 10), at(15, 11, 59) + seconds{59}, false, collect());
    EXPECT_EQ(candles.size(), 3U);
    EXPECT_EQ(d.last_run_status, "PARTIAL");
    EXPECT_EQ(d.last_termination_reason, DownloadTerminationReason::PARTIAL);
    EXPECT_EQ(d.last_terminal_failed_hours, (std::vector<core::UtcTimeNs>{at(15, 11)}));
    EXPECT_EQ(messages.back(), "[DUKASCOPY] Incomplete - 1 hourly gap(s) remain resumable");
    ASSERT_TRUE(d.last_tick_path.has_value());
    EXPECT_EQ(d.last_tick_path->filename(), "EURUSD_2024-01-15_2024-01-15_100000-115959_ticks.vaza");
    storage::OVTBinaryReader reader(*d.last_tick_path);
    reader.open();
    EXPECT_EQ(reader.metadata()["total_tick_count"], 3);
    EXPECT_EQ(reader.metadata()["input_symbol"], "EUR/USD");
    EXPECT_EQ(reader.metadata()["coverage_segments"].size(), 1U);
    EXPECT_EQ(reader.metadata()["coverage_segments"][0]["end"], "2024-01-15T10:59:59.999999999");
    EXPECT_EQ(d.last_benchmark_summary["provider_neutral_metrics"]["final_acquisition_status"], "PARTIAL");
}

TEST_F(DownloadFlowThreads, ThePerformanceTraceFollowsEachHourBatchAndThePublication) {
    server.script("EURUSD", path_of(15, 10), {{200, download_flow_hour_body({0, 30, 59})}});
    DukascopyDownloader d(settings());
    (void)d.download("EURUSD", "M1", at(15, 10), at(15, 11, 59) + seconds{59}, false);
    const auto traces = folder / "Logs" / "download_performance";
    ASSERT_TRUE(std::filesystem::exists(traces));
    std::string text;
    for (const auto& entry : std::filesystem::directory_iterator(traces)) {
        std::ifstream in(entry.path());
        text += std::string((std::istreambuf_iterator<char>(in)), {});
    }
    for (const std::string expected :
         {"CALENDAR_FILTER", "closed_slots_skipped=0", "BI5_REQUEST_END", "bytes_received=", "attempt=1",
          "| PARSE |", "tick_count=3", "STAGING_APPEND", "BATCH_START | 2024-01-15T10:00:00",
          "BATCH_END | 2024-01-15T10:59:00", "ATOMIC_PUBLICATION", "result=OK", "FINALIZATION_END",
          "result=PARTIAL", "terminal_failed_hours=2024-01-15T11:00:00"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    }
    // The publication comes after the last batch.
    EXPECT_LT(text.find("BATCH_END"), text.find("ATOMIC_PUBLICATION")) << text;
    // The log names the backend that served the download.
    std::ifstream log_in(folder / "Logs" / "dukascopy.log");
    const std::string log((std::istreambuf_iterator<char>(log_in)), {});
    EXPECT_NE(log.find("[DOWNLOAD] EURUSD M1 served by LEGACY"), std::string::npos) << log;
}

TEST_F(DownloadFlowThreads, AnHourOutsideTheUsualRangeKeepsTheInstrumentsScaleAndIsNamedInTheDownloadLog) {
    std::vector<testing::Bi5Record> records;
    for (std::uint32_t i = 0; i < 5; ++i) {
        records.push_back({i * 60'000U, 10852, 10851, 1.0F, 1.0F});  // four decimals instead of five
    }
    server.script("EURUSD", path_of(15, 10), {{200, testing::lzma_alone(testing::encode_records(records))}});
    DukascopyDownloader d(settings());
    const auto candles = d.download("EURUSD", "M1", at(15, 10), at(15, 10, 59), false);
    ASSERT_EQ(candles.size(), 5U);
    EXPECT_DOUBLE_EQ(candles.row(0).open, 0.108515);
    std::ifstream in(folder / "Logs" / "dukascopy.log");
    const std::string log((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(log.find("event=PRICE_SCALE_WARNING | url=" + server.base_url() +
                       "/datafeed/EURUSD | exception=Prices of EURUSD at the instrument's scale 100000 lie outside "
                       "the usual range; the scale is kept."),
              std::string::npos)
        << log;
    EXPECT_TRUE(d.last_benchmark_summary["stage_profile"].contains("price_scale_detection"));
}

TEST_F(DownloadFlowThreads, EarlyFailuresLeaveTheRunRunningWithoutARequest) {
    struct Case {
        const char* name;
        core::UtcTimeNs start, end;
        std::string message;
    };
    const std::vector<Case> cases{
        {"a past Saturday", at(20, 0), at(20, 23), "Selected range contains only market-closed Dukascopy hours. "
                                                   "Choose a range that includes trading hours."},
        {"a start after the latest hour", at(31, 5), at(31, 9),
         "Selected range ends before the latest completed Dukascopy hour. Try again after the current UTC hour "
         "closes."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DukascopyDownloader d(settings(at(31, 2)));
        try {
            (void)d.download("EURUSD", "H1", c.start, c.end, false);
            ADD_FAILURE() << "no failure";
        } catch (const core::ValueError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        EXPECT_EQ(d.last_run_status, "RUNNING");
        EXPECT_EQ(d.last_termination_reason, DownloadTerminationReason::NONE);
    }
    DukascopyDownloader d(settings());
    EXPECT_THROW((void)d.download("EURUSD", "H2", at(15, 10), at(15, 11), false), core::ValueError);
    EXPECT_THROW((void)d.download("EUR\\USD?x", "H1", at(15, 10), at(15, 11), false), core::ValueError);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(DownloadFlowThreads, ClippedEndKeepsEveryTickOfTheLatestCompletedHour) {
    server.script("EURUSD", path_of(15, 12), {{200, download_flow_hour_body({5})}});
    server.script("EURUSD", path_of(15, 13), {{200, download_flow_hour_body({0, 30, 59})}});
    DukascopyDownloader d(settings(at(15, 14, 25)));
    const auto candles = d.download("EURUSD", "H1", at(15, 12), at(15, 18), true);
    EXPECT_EQ(d.last_run_status, "SUCCESS");
    EXPECT_EQ(d.last_effective_end_datetime, at(15, 13, 59) + seconds{59} + nanoseconds{999'999'999});
    ASSERT_EQ(candles.size(), 2U);
    EXPECT_EQ(d.last_publication_validation->actual_tick_count, 4);
    ASSERT_EQ(d.last_resolved_coverage_segments.size(), 1U);
    // The next download starts exactly at the next hour.
    EXPECT_EQ(d.last_resolved_coverage_segments[0].end + nanoseconds{1}, at(15, 14));
    EXPECT_EQ(d.last_tick_path->filename(), "EURUSD_2024-01-15_2024-01-15_120000-135959_ticks.vaza");
    // Hours after the clipped end are never requested.
    EXPECT_EQ(server.requests().size(), 2U);
}

TEST_F(DownloadFlowThreads, ARangeWithoutAnyTickRaisesTheTypedNoDataFailure) {
    DukascopyDownloader d(settings());  // every hour answers 404
    try {
        (void)d.download("EURUSD", "H1", at(15, 10), at(15, 11), false);
        ADD_FAILURE() << "no failure";
    } catch (const NoTickDataError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "No Dukascopy tick data found for selected range or symbol. Check symbol mapping and date range. See "
                  "Logs/dukascopy.log");
    }
    EXPECT_EQ(d.last_run_status, "FAILURE");
    EXPECT_EQ(d.last_termination_reason, DownloadTerminationReason::FAILURE);
    EXPECT_EQ(server.requests().size(), 2U);
}

TEST_F(DownloadFlowThreads, StormWithoutTicksFailsWithItsCauseAndTheUnavailableText) {
    for (int h = 0; h < 16; ++h) {
        server.script("EURUSD", path_of(15, h), {{503, "busy"}});
    }
    auto s = settings();
    s.worker_count = 8;
    const auto real = performance_clock();
    const double origin = real();
    s.clock = [real, origin] { return origin + (real() - origin) * 20.0; };
    DukascopyDownloader d(s);
    try {
        (void)d.download("EURUSD", "H1", at(15, 0), at(15, 15), false);
        ADD_FAILURE() << "no failure";
    } catch (const core::ValueError& e) {
        // The cause first: an outage is not a wrong symbol.
        EXPECT_EQ(std::string(e.what()),
                  "Dukascopy answered HTTP 503. Dukascopy is temporarily unavailable or unstable. No useful tick data "
                  "was acquired; retry later to continue the requested coverage. See Logs/dukascopy.log");
    }
    EXPECT_EQ(d.last_run_status, "FAILURE");
    EXPECT_EQ(d.last_termination_reason, DownloadTerminationReason::LEGACY_FAILURE_STORM);
}

TEST_F(DownloadFlowThreads, StormAfterSomeTicksPublishesThemAsPartialAndKeepsTheStormReason) {
    server.script("EURUSD", path_of(15, 0), {{200, download_flow_hour_body({1, 2})}});
    for (int h = 1; h < 16; ++h) {
        server.script("EURUSD", path_of(15, h), {{503, "busy", 50, false}});
    }
    auto s = settings();
    s.worker_count = 8;
    const auto real = performance_clock();
    const double origin = real();
    s.clock = [real, origin] { return origin + (real() - origin) * 20.0; };
    DukascopyDownloader d(s);
    const auto candles = d.download("EURUSD", "H1", at(15, 0), at(15, 15), false);
    EXPECT_EQ(candles.size(), 1U);
    EXPECT_EQ(d.last_run_status, "PARTIAL");
    EXPECT_EQ(d.last_termination_reason, DownloadTerminationReason::LEGACY_FAILURE_STORM);
    EXPECT_EQ(d.last_terminal_failed_hours.size(), 15U);
    EXPECT_EQ(d.last_publication_validation->actual_tick_count, 2);
}

TEST_F(DownloadFlowThreads, KeptHourFilesServeTheNextRunAndAnUnreadableCopyIsFetchedAgain) {
    server.script("EURUSD", path_of(15, 10), {{200, download_flow_hour_body({1, 2})}});
    server.script("EURUSD", path_of(15, 11), {{200, download_flow_hour_body({3})}});
    auto s = settings();
    s.kept_hours_folder = folder / "Kept";
    // What an earlier, unfinished run left: one good hour file and one that no longer reads.
    const KeptHourFiles kept(s.kept_hours_folder);
    ASSERT_TRUE(kept.keep("EURUSD", core::to_utc_time(at(15, 10)), download_flow_hour_body({1, 2})));
    ASSERT_TRUE(kept.keep("EURUSD", core::to_utc_time(at(15, 11)), "garbled"));
    DukascopyDownloader d(s);
    const auto candles = d.download("EURUSD", "H1", at(15, 10), at(15, 11, 59), false);
    EXPECT_EQ(candles.size(), 2U);
    EXPECT_EQ(d.last_run_status, "SUCCESS");
    ASSERT_EQ(server.requests().size(), 1U);
    EXPECT_NE(server.requests().front().path.find("/15/11h"), std::string::npos);
    EXPECT_EQ(d.last_publication_validation->actual_tick_count, 3);
    // Published: the copies have served.
    EXPECT_TRUE(kept.kept_hours("EURUSD").empty());
    EXPECT_FALSE(std::filesystem::exists(s.kept_hours_folder));
}

TEST_F(DownloadFlowThreads, CancellingDuringTheFetchPublishesNothing) {
    for (int h = 10; h < 14; ++h) {
        server.script("EURUSD", path_of(15, h), {{200, download_flow_hour_body({1}), 300, false}});
    }
    DukascopyDownloader d(settings());
    core::CancellationFlag cancel;
    std::vector<std::string> stages;
    const auto candles = d.download("EURUSD", "M1", at(15, 10), at(15, 13, 59), false,
                                    [&](const ProgressPayload& p) {
                                        if (p.contains("stage") && p["stage"] == "connecting") {
                                            cancel.cancel();
                                        }
                                        if (p.contains("stage") && p["stage"].is_string()) {
                                            stages.push_back(p["stage"].get<std::string>());
                                        }
                                    },
                                    &cancel);
    EXPECT_EQ(candles.size(), 0U);
    EXPECT_EQ(d.last_run_status, "CANCELLED");
    EXPECT_EQ(d.last_termination_reason, DownloadTerminationReason::CANCELLED);
    EXPECT_FALSE(d.last_tick_path.has_value());
    EXPECT_EQ(stages.back(), "cancelled");
    EXPECT_TRUE(std::filesystem::is_empty(folder / "Tick"));
}

}  // namespace
}  // namespace tav::providers::dukascopy
