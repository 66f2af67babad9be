// The Rezir download backend: the canonical hour checks, payload parsing, and
// whole downloads against the loopback Rezir fake through the shared
// datafeed pipeline (publication, gaps, failures, counters, progress,
// concurrency bound and cancellation).
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <sstream>
#include <thread>

#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "providers/rezir_downloader/RezirDownloader.hpp"
#include "providers/support/RezirTestServer.hpp"
#include "storage/DatasetSourceCoordinator.hpp"
#include "storage/OVTBinaryReader.hpp"

namespace tav::providers::rezir {
namespace {

using namespace std::chrono;
using testing::RezirScriptedAnswer;
using testing::RezirTestServer;
using testing::RezirTestTick;

core::UtcTime hour_at(int day, int hour) { return core::UtcTime{sys_days{year{2024} / 1 / day}.time_since_epoch() + hours{hour}}; }
core::UtcTimeNs at_ns(int day, int hour, int minute = 0) {
    return core::to_utc_time_ns(hour_at(day, hour)) + minutes{minute};
}
long long epoch_ms(core::UtcTime t) { return duration_cast<milliseconds>(t.time_since_epoch()).count(); }
std::string path_of(int day, int hour) {
    return testing::rezir_tick_path("EUR-USD", duration_cast<seconds>(hour_at(day, hour).time_since_epoch()).count());
}
//! Ticks at the given minutes of an hour.
std::vector<RezirTestTick> ticks_at(int day, int hour, std::vector<int> minute_list, double volume = 1500000.0) {
    std::vector<RezirTestTick> out;
    for (const int m : minute_list) {
        out.push_back({epoch_ms(hour_at(day, hour)) + m * 60'000LL, 1.1001, 1.1002, volume, 123.0});
    }
    return out;
}

RezirTickTable native_hour(core::UtcTime hour, std::vector<long long> offsets_ms) {
    RezirTickTable t;
    for (const auto offset : offsets_ms) {
        t.time.push_back(hour + milliseconds{offset});
        t.bid.push_back(1.1);
        t.ask.push_back(1.1002);
        t.mid.push_back(1.1001);
        t.bid_volume.push_back(1500000.0);
        t.ask_volume.push_back(123.0);
        t.volume.push_back(1500123.0);
    }
    return t;
}

std::string adapt_failure(const RezirTickTable& table) {
    try {
        (void)RezirCanonicalTickHourAdapter{}.adapt("EURUSD", hour_at(2, 14), table, 10, 1, "/p");
    } catch (const core::ValueError& e) {
        return e.what();
    }
    return "";
}

TEST(RezirCanonicalHourTest, AcceptedHourIsBroughtToTheDatafeedUnits) {
    const auto hour = RezirCanonicalTickHourAdapter{}.adapt("EURUSD", hour_at(2, 14),
                                                            native_hour(hour_at(2, 14), {0, 3'599'999}), 321, 2,
                                                            "/ticks/EUR-USD/2024/1/2/14");
    ASSERT_EQ(hour.ticks.size(), 2U);
    EXPECT_EQ(hour.ticks.frame.time[1], at_ns(2, 14) + milliseconds{3'599'999});  // 14:59:59.999 stays
    EXPECT_EQ((*hour.ticks.frame.bid_volume)[0], 1.5);
    EXPECT_EQ((*hour.ticks.frame.ask_volume)[0], static_cast<double>(static_cast<float>(0.000123)));
    EXPECT_NE((*hour.ticks.frame.ask_volume)[0], 0.000123);  // held at the datafeed's 32-bit precision
    EXPECT_EQ((*hour.ticks.frame.volume)[0], 1.5 + static_cast<double>(static_cast<float>(0.000123)));
    EXPECT_NEAR(hour.spread[0], 0.0002, 1e-12);
    EXPECT_EQ(hour.ticks.mid[0], 1.1001);
    EXPECT_EQ(hour.source_bytes, 321);
    EXPECT_EQ(hour.attempts, 2);
    EXPECT_EQ(hour.volume_capability.source_field, "bid_volume+ask_volume");
}

TEST(RezirCanonicalHourTest, RejectedHoursNameTheirFault) {
    auto crossing = native_hour(hour_at(2, 14), {0, 3'600'000});  // 15:00:00.000 belongs to the next hour
    auto early = native_hour(hour_at(2, 14), {-1});
    auto short_columns = native_hour(hour_at(2, 14), {0, 1});
    short_columns.mid.pop_back();
    short_columns.volume.clear();
    auto infinite = native_hour(hour_at(2, 14), {0});
    infinite.ask[0] = std::numeric_limits<double>::infinity();
    auto nan_volume = native_hour(hour_at(2, 14), {0});
    nan_volume.bid_volume[0] = std::numeric_limits<double>::quiet_NaN();
    auto negative = native_hour(hour_at(2, 14), {0});
    negative.ask_volume[0] = -1.0;
    const std::vector<std::pair<RezirTickTable, std::string>> cases{
        {crossing, "REZIR Tick payload crossed its requested UTC hour boundary."},
        {early, "REZIR Tick payload crossed its requested UTC hour boundary."},
        {short_columns, "REZIR Tick hour is missing columns: mid, volume"},
        {RezirTickTable{}, "REZIR returned an unexpected empty Tick hour."},
        {infinite, "REZIR Tick hour contains non-finite numeric values."},
        {nan_volume, "REZIR Tick hour contains non-finite numeric values."},
        {negative, "REZIR Tick hour contains negative side volume."},
    };
    for (const auto& [table, message] : cases) {
        EXPECT_EQ(adapt_failure(table), message);
    }
}

TEST(RezirCanonicalHourTest, OnlyTheMatchingCanonicalHourParses) {
    const auto hour = RezirCanonicalTickHourAdapter{}.adapt("EURUSD", hour_at(2, 14), native_hour(hour_at(2, 14), {5}),
                                                            1, 1, "/p");
    EXPECT_EQ(RezirDownloader::parse_ticks("EURUSD", hour_at(2, 14), std::any(hour)).size(), 1U);
    const auto failure = [&](const std::string& symbol, core::UtcTime start, const std::any& payload) -> std::string {
        try {
            (void)RezirDownloader::parse_ticks(symbol, start, payload);
        } catch (const core::ValueError& e) {
            return e.what();
        }
        return "";
    };
    EXPECT_EQ(failure("EURUSD", hour_at(2, 14), std::any(std::string("raw bytes"))),
              "REZIR shared lifecycle received a non-canonical Tick hour.");
    EXPECT_EQ(failure("EURUSD", hour_at(2, 14), std::any()), "REZIR shared lifecycle received a non-canonical Tick hour.");
    EXPECT_EQ(failure("GBPUSD", hour_at(2, 14), std::any(hour)), "REZIR canonical Tick-hour identity is inconsistent.");
    EXPECT_EQ(failure("EURUSD", hour_at(2, 15), std::any(hour)), "REZIR canonical Tick-hour identity is inconsistent.");
}

class RezirDownloadThreads : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() /
                 ("tav_rezir_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(folder);
        server.start();
    }
    void TearDown() override {
        server.stop();
        std::filesystem::remove_all(folder);
    }
    RezirDownloaderSettings settings() {
        RezirDownloaderSettings s;
        auto& d = s.downloader;
        d.tick_folder = folder / "Tick";
        d.candle_folder = folder / "Candle";
        d.logs_folder = folder / "Logs";
        d.timeout_seconds = 5.0;
        d.ca_file = server.ca_file();
        d.print = [](std::string_view) {};
        d.environment = [](const std::string&) { return std::optional<std::string>{}; };
        d.utc_now = [] { return at_ns(31, 0); };
        d.coordinator = &coordinator;
        s.base_url = server.base_url();
        s.requests_per_second = 100.0;
        s.retry_policy = RetryPolicy(3, 0.01, 0.02);
        return s;
    }
    dukascopy::ProgressCallback collect() {
        return [this](const dukascopy::ProgressPayload& p) {
            std::lock_guard lock(mutex);
            records.push_back(p);
        };
    }
    [[nodiscard]] std::string log_text() const {
        std::ifstream in(folder / "Logs" / "dukascopy.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::filesystem::path folder;
    RezirTestServer server;
    storage::DatasetSourceCoordinator coordinator;
    std::mutex mutex;
    std::vector<core::Json> records;
};

TEST_F(RezirDownloadThreads, AWholeRangePublishesRezirTicksAndCountsEveryRequest) {
    for (int h = 10; h < 13; ++h) {
        server.ticks(path_of(2, h), ticks_at(2, h, {0, 30, 59}));
    }
    RezirDownloader d(settings());
    const auto candles = d.download("eur/usd", "M1", at_ns(2, 10), at_ns(2, 12, 59) + seconds{59}, false, collect());
    EXPECT_EQ(candles.size(), 9U);
    EXPECT_EQ(d.last_run_status(), "SUCCESS");
    ASSERT_TRUE(d.last_tick_path());
    storage::OVTBinaryReader reader(*d.last_tick_path());
    reader.open();
    EXPECT_EQ(reader.metadata()["backend"], "REZIR");
    EXPECT_EQ(reader.metadata()["total_tick_count"], 9);
    const auto frame = reader.read_ticks();
    ASSERT_TRUE(frame.volume);
    EXPECT_NEAR((*frame.volume)[0], 1.5 + 0.000123, 1e-6);  // 1500000 became 1.5

    const auto& c = d.counters();
    EXPECT_EQ(c.stat("total_requests"), 3);
    EXPECT_EQ(c.stat("requests_completed"), 3);
    EXPECT_EQ(c.stat("http_200_count"), 3);
    EXPECT_EQ(c.stat("retry_count"), 0);
    EXPECT_GT(c.stat("downloaded_bytes_observed"), 0);
    const auto events = d.last_provider_request_metrics();
    ASSERT_EQ(events.size(), 6U);
    for (const auto& e : events) {
        EXPECT_EQ(e.begin().key(), "backend");
        EXPECT_EQ(e["backend"], "REZIR");
    }
    EXPECT_EQ(d.last_request_log().size(), 3U);
    const auto summary = d.last_benchmark_summary();
    EXPECT_EQ(summary["provider_neutral_metrics"]["backend"], "REZIR");
    EXPECT_EQ(summary["provider_neutral_metrics"]["provider_requests_started"], 3);
    for (const char* key : {"first_request_ms", "first_provider_response_ms", "first_provider_success_ms",
                            "first_parent_progress_ms", "effective_provider_concurrency", "provider_waiting_seconds"}) {
        EXPECT_TRUE(summary.contains(key) && summary[key].is_number()) << key;
    }
    EXPECT_LE(summary["first_request_ms"].get<double>(), summary["first_provider_response_ms"].get<double>());
    const auto log = log_text();
    EXPECT_NE(log.find("REZIR_LIVE_METRICS {\"effective_provider_concurrency\": "), std::string::npos);
    EXPECT_EQ(log.find(server.base_url()), std::string::npos);
    for (const auto& hour : d.hour_benchmarks()) {
        EXPECT_EQ(hour.status, "success");
        EXPECT_EQ(hour.url.rfind("/ticks/EUR-USD/2024/1/2/", 0), 0U);
        EXPECT_GT(hour.download_seconds, 0.0);
    }
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records[1]["message"], "[REZIR] Downloading from Dukascopy...");
    // Every request went to the one normalised base, one "/v1" segment.
    for (const auto& r : server.requests()) {
        EXPECT_EQ(r.path.rfind("/v1/ticks/EUR-USD/2024/1/2/", 0), 0U) << r.path;
    }
}

TEST_F(RezirDownloadThreads, MissingAndEmptyHoursAreGapsOfAPartialRun) {
    server.ticks(path_of(2, 10), ticks_at(2, 10, {0, 30}));
    // 11:00 is unknown (404); 12:00 answers 200 without ticks.
    server.script(path_of(2, 12), {RezirScriptedAnswer{200, testing::encode_rezir_ticks({})}});
    RezirDownloader d(settings());
    const auto candles = d.download("EURUSD", "H1", at_ns(2, 10), at_ns(2, 12, 59), false, collect());
    EXPECT_EQ(candles.size(), 1U);
    EXPECT_EQ(d.last_run_status(), "PARTIAL");
    EXPECT_EQ(d.last_terminal_failed_hours, (std::vector<core::UtcTimeNs>{at_ns(2, 11), at_ns(2, 12)}));
    EXPECT_EQ(server.attempts(path_of(2, 11)), 3);  // every failure is retried, a 404 too
    EXPECT_EQ(server.attempts(path_of(2, 12)), 1);  // an empty hour is not a transport failure
    std::map<std::string, std::pair<std::string, std::string>> by_url;
    for (const auto& hour : d.hour_benchmarks()) {
        by_url[core::format_iso_utc(hour.hour_start)] = {hour.status, hour.error};
    }
    EXPECT_EQ(by_url["2024-01-02T11:00:00+00:00"], (std::pair<std::string, std::string>{"missing", "expected_no_data"}));
    EXPECT_EQ(by_url["2024-01-02T12:00:00+00:00"],
              (std::pair<std::string, std::string>{"exception", "ValueError: REZIR returned an unexpected empty Tick hour."}));
    const auto& c = d.counters();
    EXPECT_EQ(c.stat("requests_failed"), 3);
    EXPECT_EQ(c.stat("other_http_error_count"), 3);
    EXPECT_EQ(c.stat("retry_count"), 2);
    EXPECT_EQ(c.stat("total_requests"), 5);
    // The percent reported never falls.
    int previous = 0;
    for (const auto& r : records) {
        if (r["percent"].is_number()) {
            EXPECT_GE(r["percent"].get<int>(), previous) << r["message"];
            previous = r["percent"].get<int>();
        }
    }
    EXPECT_EQ(previous, 100);
}

TEST_F(RezirDownloadThreads, ARangeWithoutAnyTickFailsWithTheSharedMessage) {
    server.script(path_of(2, 11), {RezirScriptedAnswer{503, "busy"}});
    RezirDownloader d(settings());  // 10:00 answers 404, 11:00 503
    try {
        (void)d.download("EURUSD", "H1", at_ns(2, 10), at_ns(2, 11, 59), false);
        ADD_FAILURE() << "no failure";
    } catch (const std::exception& e) {
        // The hour that failed names the cause, not the symbol or the range.
        EXPECT_THAT(e.what(), ::testing::HasSubstr("Dukascopy answered HTTP 503 for 1 of 2 hours."));
        EXPECT_THAT(e.what(), ::testing::Not(::testing::HasSubstr("Check symbol mapping")));
    }
    EXPECT_EQ(d.last_run_status(), "FAILURE");
    EXPECT_EQ(d.counters().stat("http_503_count"), 3);
    EXPECT_EQ(d.counters().stat("other_http_error_count"), 3);
}

TEST_F(RezirDownloadThreads, NoMoreThanTheWorkerCountIsEverInFlight) {
    for (int h = 0; h < 10; ++h) {
        server.ticks(path_of(3, h), ticks_at(3, h, {1}));
    }
    server.delay_all(60);
    auto s = settings();
    s.requests_per_second = 0.0;  // unpaced, so the workers are the only bound
    RezirDownloader d(s);
    (void)d.download("EURUSD", "H1", at_ns(3, 0), at_ns(3, 9, 59), false);
    EXPECT_EQ(d.last_run_status(), "SUCCESS");
    EXPECT_LE(server.peak_in_flight(), 4);
    EXPECT_GE(server.peak_in_flight(), 2);
    EXPECT_LE(d.counters().stat("effective_provider_concurrency"), 4);
    EXPECT_EQ(d.session().open_connections(), 4U);  // one kept-alive connection per worker
}

TEST_F(RezirDownloadThreads, CancellingLeavesTheWaitAtOnceWithAnEmptyResult) {
    for (int h = 0; h < 8; ++h) {
        server.ticks(path_of(3, h), ticks_at(3, h, {1}));
    }
    server.delay_all(3000);
    core::CancellationFlag cancel;
    RezirDownloader d(settings());
    std::atomic<long long> cancelled_at{0};
    std::jthread canceller([&] {
        std::this_thread::sleep_for(milliseconds{400});
        cancelled_at = steady_clock::now().time_since_epoch().count();
        cancel.cancel();
    });
    const auto candles = d.download("EURUSD", "H1", at_ns(3, 0), at_ns(3, 7, 59), false, collect(), &cancel);
    const auto returned = steady_clock::now().time_since_epoch().count();
    EXPECT_EQ(candles.size(), 0U);
    EXPECT_EQ(d.last_run_status(), "CANCELLED");
    // The wait loop notices within its 50 ms poll; the rest is the pipeline's cancellation exit.
    // The bound stays well short of the 2.6 s the answers would still take, so a loaded
    // machine cannot fail it while a run that waits for the answers always does.
    EXPECT_LT(nanoseconds{returned - cancelled_at.load()}, milliseconds{1500});
    EXPECT_EQ(records.back()["stage"], "cancelled");
    EXPECT_EQ(records.back()["message"], "[DOWNLOAD] Download cancelled.");
    // No hour beyond the first four was ever submitted.
    EXPECT_EQ(d.hour_benchmarks().size(), 4U);
    // A later run starts clean once the aborted workers are gone.
    server.delay_all(0);
    (void)d.download("EURUSD", "H1", at_ns(3, 0), at_ns(3, 0, 59), false);
    EXPECT_EQ(d.last_run_status(), "SUCCESS");
    EXPECT_EQ(d.last_provider_request_metrics().size(), 2U);
}

}  // namespace
}  // namespace tav::providers::rezir
