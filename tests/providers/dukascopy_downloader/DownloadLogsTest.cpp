// The performance trace file and the shared rotating download log.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "core/Log.hpp"
#include "providers/dukascopy_downloader/DownloadPerformanceTrace.hpp"
#include "providers/dukascopy_downloader/DownloaderLog.hpp"

namespace tav::providers::dukascopy {
namespace {

namespace fs = std::filesystem;

struct TempFolder {
    fs::path path = fs::temp_directory_path() / ("tav-duka-logs-" + std::to_string(::getpid()) + "-" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    TempFolder() {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempFolder() { fs::remove_all(path); }
};

std::vector<std::string> read_lines(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// 2024-03-05 14:00:01.500 local.
core::LocalTime local_moment() {
    using namespace std::chrono;
    return core::LocalTime{sys_days{2024y / 3 / 5}.time_since_epoch() + hours(14) + milliseconds(1500)};
}

TEST(DownloadPerformanceTrace, WritesHeaderEventsMarkersAndOneSummary) {
    TempFolder folder;
    double now = 10.0;
    DownloadPerformanceTrace trace(folder.path / "download_performance", "EURUSD", "2024-03-05T00:00:00",
                                   "2024-03-05T23:59:59", [&] { return now; }, [] { return local_moment(); });
    EXPECT_EQ(trace.path().filename(), "dukascopy_EURUSD_tick_20240305_140001_500000.log");
    now = 10.25;
    trace.event("BI5_REQUEST_END", "2024-03-05T14:00:00+00:00", 0.5, "OK",
                {{"bytes_received", "1024"}, {"attempt", "1"}});
    trace.event("DECOMPRESS", "2024-03-05T15:00:00+00:00", 1.0);
    trace.event("PARSE", "2024-03-05T16:00:00+00:00", 10.0, "", {{"tick_count", "7"}});
    trace.event("PLAN_READY", "", 0.0, "", {{"request_slots", "24"}});
    now = 22.0;
    trace.summary("SUCCESS", {{"theoretical_slots", "24"}, {"connection_reuse_enabled", "True"}});
    trace.summary("FAILED");
    trace.event("LATE");

    const std::vector<std::string> expected{
        "DOWNLOAD PERFORMANCE TRACE",
        "Provider: Dukascopy",
        "Symbol: EURUSD",
        "Dataset: Tick",
        "Requested Start: 2024-03-05T00:00:00",
        "Requested End: 2024-03-05T23:59:59",
        "Job Start: 2024-03-05T14:00:01.500",
        "Application Version: Tavrello",
        "14:00:01.500 | +0.000ms | JOB_START",
        "14:00:01.500 | +250.000ms | BI5_REQUEST_END | 2024-03-05T14:00:00+00:00 | duration_ms=500.000 | result=OK | "
        "bytes_received=1024 | attempt=1",
        "14:00:01.500 | +250.000ms | DECOMPRESS | 2024-03-05T15:00:00+00:00 | duration_ms=1000.000",
        "SLOW_OPERATION | stage=DECOMPRESS | historical=2024-03-05T15:00:00+00:00 | duration_ms=1000.000",
        "14:00:01.500 | +250.000ms | PARSE | 2024-03-05T16:00:00+00:00 | duration_ms=10000.000 | tick_count=7",
        "VERY_SLOW_OPERATION | stage=PARSE | historical=2024-03-05T16:00:00+00:00 | duration_ms=10000.000",
        "14:00:01.500 | +250.000ms | PLAN_READY | request_slots=24",
        std::string(60, '='),
        "DOWNLOAD PERFORMANCE SUMMARY",
        std::string(60, '='),
        "Result: SUCCESS",
        "Total elapsed_ms: 12000.000",
        "BI5_REQUEST_END: 500.000ms (1 events)",
        "DECOMPRESS: 1000.000ms (1 events)",
        "PARSE: 10000.000ms (1 events)",
        "Other/unattributed time_ms: 500.000",
        "Longest operation: PARSE 10000.000ms 2024-03-05T16:00:00+00:00",
        "theoretical_slots: 24",
        "connection_reuse_enabled: True",
    };
    EXPECT_EQ(read_lines(trace.path()), expected);
}

TEST(DownloaderLog, WritesItsOwnLinesOutsideTheProcessLog) {
    TempFolder folder;
    const auto path = folder.path / "Logs" / "dukascopy.log";
    core::LogCapture process_log;
    DownloaderLog first(path);
    DownloaderLog second(path);
    EXPECT_NE(first.name(), second.name());
    first.warning("event=HTTP_ERROR | url=https://example.invalid/x | attempt=1 | status_code=500");
    second.info("BENCHMARK_SUMMARY {}");
    const auto lines = read_lines(path);
    ASSERT_EQ(lines.size(), 2U);
    const std::regex stamp(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2},\d{3} \| (INFO|WARNING) \| .*)");
    EXPECT_TRUE(std::regex_match(lines[0], stamp)) << lines[0];
    EXPECT_TRUE(lines[0].ends_with(" | WARNING | event=HTTP_ERROR | url=https://example.invalid/x | attempt=1 | "
                                   "status_code=500"));
    EXPECT_TRUE(lines[1].ends_with(" | INFO | BENCHMARK_SUMMARY {}"));
    EXPECT_EQ(process_log.lines().size(), 0U);
}

// Downloaders of two download windows write the one file from their own threads
// while it rolls over; every line survives whole.
TEST(DownloaderLogThreads, InstancesShareOneRolloverAndLoseNoLine) {
    TempFolder folder;
    const auto path = folder.path / "dukascopy.log";
    constexpr int LINES = 12'000;
    const std::string padding(120, 'p');
    auto write = [&](const char* who) {
        DownloaderLog log(path);
        for (int i = 0; i < LINES; ++i) {
            log.info(std::string("RUNTIME_TIMELINE ") + who + " " + std::to_string(i) + " " + padding);
        }
    };
    std::thread a(write, "a");
    std::thread b(write, "b");
    a.join();
    b.join();
    EXPECT_TRUE(fs::exists(folder.path / "dukascopy.log.1"));
    std::size_t whole = 0;
    for (const char* name : {"dukascopy.log", "dukascopy.log.1", "dukascopy.log.2", "dukascopy.log.3"}) {
        for (const auto& line : read_lines(folder.path / name)) {
            whole += line.ends_with(padding) && line.find(" | INFO | RUNTIME_TIMELINE ") == 23 ? 1 : 0;
        }
        if (fs::exists(folder.path / name)) {
            EXPECT_LE(fs::file_size(folder.path / name), DownloaderLog::MAX_BYTES);
        }
    }
    EXPECT_EQ(whole, 2U * LINES);
}

TEST(DownloaderLog, EventLinesAndTheTraceSwitch) {
    EXPECT_EQ(format_log_event({.event = "HTTP_ERROR", .url = "https://feed.test/x", .attempt = 2, .status_code = 503,
                                .byte_count = 0, .exception = "HTTP Error 503: Service Unavailable",
                                .market_closed = false}),
              "event=HTTP_ERROR | url=https://feed.test/x | attempt=2 | status_code=503 | byte_count=0 | "
              "exception=HTTP Error 503: Service Unavailable | market_closed=False");
    EXPECT_EQ(format_log_event({.event = "EMPTY_RESPONSE", .url = "u"}), "event=EMPTY_RESPONSE | url=u");
    EXPECT_EQ(download_log_path("/ws/Logs"), fs::path("/ws/Logs/dukascopy.log"));
    EXPECT_EQ(download_trace_directory("/ws/Logs"), fs::path("/ws/Logs/download_performance"));

    struct Case {
        std::optional<std::string> value;
        bool enabled;
    };
    const Case cases[] = {{std::nullopt, true}, {"1", false}, {"0", true}, {" 1", true}, {"", true}};
    for (const auto& c : cases) {
        const storage::EnvironmentLookup env = [&](const std::string&) { return c.value; };
        EXPECT_EQ(download_trace_enabled(env), c.enabled) << c.value.value_or("<unset>");
    }
}

}  // namespace
}  // namespace tav::providers::dukascopy
