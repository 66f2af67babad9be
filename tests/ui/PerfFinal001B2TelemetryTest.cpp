#include <gtest/gtest.h>

#include "DiagnosticsTestSupport.hpp"
#include "core/Json.hpp"
#include "core/Log.hpp"
#include "ui/performance/JsonLineWriter.hpp"
#include "ui/performance/PerfFinal001B2Telemetry.hpp"

namespace tav::ui {
namespace {
using core::Json;
using testing::ManualClock;
using testing::TempFolder;

ProcessCounters fake_counters(double* cpu) {
    ProcessCounters counters;
    counters.working_set_bytes = [] { return std::uint64_t{5000}; };
    counters.cpu_seconds = [cpu] { return std::optional(*cpu); };
    counters.logical_processors = [] { return 4; };
    return counters;
}

struct TelemetryFixture {
    TempFolder temp;
    ManualClock clock;
    double cpu = 10.0;
    std::unique_ptr<PerfFinal001B2Telemetry> telemetry;

    explicit TelemetryFixture(const std::string& value = "1", std::optional<std::filesystem::path> logs = {}) {
        make(value, logs.value_or(temp.path() / "Logs"));
    }
    void make(const std::string& value, const std::filesystem::path& logs) {
        TelemetryOptions options;
        options.environment = testing::environment_of({{"TAVRELLO_PERF_B2", value}});
        options.clock = &clock;
        options.counters = fake_counters(&cpu);
        options.start_timer = false;
        telemetry = std::make_unique<PerfFinal001B2Telemetry>(
            logs,
            [] {
                Json context = Json::object();
                context["symbol"] = "EURUSD";
                return context;
            },
            options);
    }
    std::vector<Json> records() const {
        std::vector<Json> result;
        for (const auto& line : testing::read_lines(*telemetry->path())) {
            result.push_back(core::parse_json(line));
        }
        return result;
    }
};

TEST(PerfFinal001B2Telemetry, SwitchedOffCreatesNothingAndTimedStillRuns) {
    for (const char* value : {"0", " 1", "true"}) {
        TelemetryFixture f(value);
        EXPECT_FALSE(f.telemetry->enabled());
        EXPECT_EQ(f.telemetry->timed("NEXT_BAR", [] { return 7; }), 7);
        f.telemetry->heartbeat();
        f.telemetry->close();
        EXPECT_EQ(testing::entry_count(f.temp.path()), 0u);
    }
}

TEST(PerfFinal001B2Telemetry, StallsSamplesAndSummary) {
    TelemetryFixture f;
    ASSERT_TRUE(f.telemetry->enabled());
    f.clock.advance_ms(180.0);
    f.cpu += 0.09;  // 90 ms of CPU in 180 ms: half a core
    f.telemetry->heartbeat();
    EXPECT_EQ(f.telemetry->stall_count(100), 1);
    EXPECT_EQ(f.telemetry->stall_count(250), 0);
    f.clock.advance_ms(1250.0);
    f.telemetry->heartbeat();
    for (const int threshold : {100, 250, 500, 1000}) {
        EXPECT_EQ(f.telemetry->stall_count(threshold), threshold == 100 ? 2 : 1);
    }
    Json fields = Json::object();
    fields["timeframe"] = "M5";
    EXPECT_THROW(f.telemetry->timed("NEXT_BAR",
                                    [&]() -> int {
                                        f.clock.advance_ms(12.344);
                                        throw std::runtime_error("x");
                                    },
                                    fields),
                 std::runtime_error);
    f.telemetry->close();

    const auto r = f.records();
    std::vector<std::string> events;
    for (const auto& record : r) {
        events.push_back(record["event"].get<std::string>());
    }
    EXPECT_EQ(events, (std::vector<std::string>{"SESSION_START", "GUI_STALL", "RESOURCE_SAMPLE", "GUI_STALL",
                                                "NEXT_BAR", "SESSION_SUMMARY"}));
    EXPECT_EQ(r[0]["telemetry_version"], "2");
    EXPECT_EQ(r[1]["duration_ms"], 130.0);
    EXPECT_EQ(r[1]["symbol"], "EURUSD");
    EXPECT_EQ(r[1]["timestamp_utc"], "2024-03-05T12:00:00+00:00");
    EXPECT_EQ(r[2]["cpu_single_core_percent"], 6.29);
    EXPECT_EQ(r[2]["cpu_percent"], 1.57);
    EXPECT_EQ(r[4]["duration_ms"], 12.34);
    EXPECT_EQ(r[4]["timeframe"], "M5");
    EXPECT_EQ(format_json_line(r[5]["stalls"]), R"({"100": 2, "1000": 1, "250": 1, "500": 1})");
    EXPECT_EQ(r[5]["timeframe_switches"], 0);
    EXPECT_EQ(r[5]["worst_timeframe_switch_ms"], 0.0);
    EXPECT_EQ(r[5]["next_bars"], 1);
    EXPECT_EQ(r[5]["peak_ram_bytes"], 5000);
    const std::string line = testing::read_lines(*f.telemetry->path())[1];
    EXPECT_EQ(line.substr(0, line.find("\"thread_id\"")),
              R"({"duration_ms": 130.0, "event": "GUI_STALL", "monotonic_ms": 180.0, "symbol": "EURUSD", )");
}

TEST(PerfFinal001B2Telemetry, PointerNamesTheLatestLogAndMarkersAppend) {
    TelemetryFixture f;
    const auto first = *f.telemetry->path();
    f.clock.wall += std::chrono::seconds(1);
    f.make("1", f.temp.path() / "Logs");
    const auto second = *f.telemetry->path();
    EXPECT_NE(first, second);
    EXPECT_TRUE(std::filesystem::exists(first));
    const auto folder = f.temp.path() / "Logs" / "PERF_FINAL_001B2";
    EXPECT_EQ(core::read_json_file(folder / "Tavrello_PERF_FINAL_001B2_Current.json")["path"], second.string());
    EXPECT_TRUE(append_marker(f.temp.path() / "Logs", "step-1"));
    const std::string last = testing::read_lines(second).back();
    EXPECT_EQ(last.substr(0, 17), R"({"timestamp_utc":)");
    EXPECT_NE(last.find(R"("event": "TEST_MARKER", "marker": "step-1"})"), std::string::npos);
    EXPECT_FALSE(append_marker(f.temp.path() / "Nowhere", "x"));
}

TEST(PerfFinal001B2Telemetry, UnwritableLogsFolderDisablesWithOneWarning) {
    core::LogCapture capture;
    TempFolder temp;
    TelemetryFixture f("1", testing::unwritable_folder(temp));
    EXPECT_FALSE(f.telemetry->enabled());
    EXPECT_EQ(f.telemetry->timed("NEXT_BAR", [] { return 5; }), 5);
    f.telemetry->record("RESOURCE_SAMPLE");
    f.telemetry->close();
    EXPECT_EQ(capture.count_containing("Native telemetry disabled"), 1u);
}

}  // namespace
}  // namespace tav::ui
