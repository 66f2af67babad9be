#include <gtest/gtest.h>

#include "DiagnosticsTestSupport.hpp"
#include "core/Json.hpp"
#include "ui/performance/PerfUiTraceDiagnostic.hpp"

namespace tav::ui {
namespace {
using core::Json;
using testing::ManualClock;
using testing::TempFolder;

struct TraceFixture {
    TempFolder temp;
    ManualClock clock;
    std::unique_ptr<PerfUiTraceDiagnostic> trace;

    explicit TraceFixture(std::optional<bool> enabled = true, std::int64_t max_events = 3000,
                          std::int64_t priority_reserve = 2000, std::map<std::string, std::string> env = {}) {
        PerfUiTraceOptions options;
        options.enabled = enabled;
        options.max_events = max_events;
        options.priority_event_reserve = priority_reserve;
        options.log_directory = temp.path() / "qa";
        options.environment = testing::environment_of(std::move(env));
        options.clock = &clock;
        trace = std::make_unique<PerfUiTraceDiagnostic>(options);
    }
    std::vector<Json> records() const {
        std::vector<Json> result;
        for (const auto& line : testing::read_lines(trace->log_path())) {
            result.push_back(core::parse_json(line));
        }
        return result;
    }
    std::vector<std::string> events() const {
        std::vector<std::string> names;
        for (const auto& r : records()) {
            names.push_back(r["event"].get<std::string>());
        }
        return names;
    }
};

TraceRecordOptions timed(double ms) {
    TraceRecordOptions options;
    options.duration_ms = ms;
    return options;
}

TEST(PerfUiTraceDiagnostic, SwitchedOffWritesNothingAndPassesThrough) {
    for (const char* value : {"0", "true", " 1", ""}) {
        TraceFixture f(std::nullopt, 3000, 2000, {{"OVT_PERF_UI_TRACE", value}});
        EXPECT_FALSE(f.trace->enabled());
        EXPECT_FALSE(f.trace->begin_replay_mutation().has_value());
        f.trace->record("PAINT", {}, timed(50.0));
        EXPECT_EQ(timed_runtime_event(*f.trace, "REPLAY_ADVANCE", [] { return 42; }), 42);
        EXPECT_THROW(timed_runtime_event(*f.trace, "X", []() -> int { throw std::out_of_range("x"); }),
                     std::out_of_range);
        f.trace->close();
        f.trace.reset();
        EXPECT_EQ(testing::entry_count(f.temp.path()), 0u) << value;
    }
}

TEST(PerfUiTraceDiagnostic, SessionStartAndEndGoldenLines) {
    TraceFixture f(std::nullopt, 3000, 2000, {{"OVT_PERF_UI_TRACE", "1"}});
    ASSERT_TRUE(f.trace->enabled());
    const std::string run_id = f.trace->run_id();
    EXPECT_EQ(f.trace->log_path().filename(), "perf_ui_trace_002_" + run_id + ".log");
    f.trace->record("PAINT", {}, timed(1.0));
    f.trace->close();
    f.trace->close();
    const auto lines = testing::read_lines(f.trace->log_path());
    ASSERT_EQ(lines.size(), 2u);
    const std::string prefix = R"({"diagnostic_version": "PERF-UI-TRACE-002", "event": "SESSION_START", "log_path": ")";
    EXPECT_EQ(lines[0].substr(0, prefix.size()), prefix);
    EXPECT_NE(lines[0].find(R"(", "max_events": 3000, "monotonic_s": 1000.0, "priority_event_reserve": 2000, "run_id": ")" +
                            run_id + R"(", "sample_every": 25, "slow_event_threshold_ms": 3.0, "timestamp": ")"),
              std::string::npos);
    EXPECT_EQ(lines[1], R"({"dropped_event_count": 0, "dropped_priority_event_count": 0, "event": "SESSION_END", )"
                        R"("event_count": 0, "monotonic_s": 1000.0, "priority_event_count": 0, "run_id": ")" +
                            run_id + R"(", "sample_counts": {"PAINT": 1}})");
}

TEST(PerfUiTraceDiagnostic, SlowSampledAndForcedRecordsAreWritten) {
    TraceFixture f;
    f.trace->record("ZOOM", {}, timed(3.0));
    f.trace->record("ZOOM", {}, timed(2.999));
    f.trace->record("ZOOM", {}, timed(-5.0));
    for (int i = 0; i < 47; ++i) {
        f.trace->record("CROSSHAIR", {}, timed(0.1));  // the 25th is sampled
    }
    f.trace->marker("PAN_BEGIN");
    const auto records = f.records();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[1]["event"], "ZOOM");
    EXPECT_EQ(records[1]["duration_ms"], 3.0);
    EXPECT_EQ(records[1]["interaction"], "idle");
    EXPECT_EQ(records[1]["gui_thread"], true);
    EXPECT_EQ(records[2]["event"], "CROSSHAIR");
    EXPECT_EQ(records[3]["event"], "PAN_BEGIN");
    EXPECT_FALSE(records[3].contains("duration_ms"));
}

TEST(PerfUiTraceDiagnostic, MutationEnvelopeCorrelatesUntilThePaintAfterItsFinish) {
    TraceFixture f;
    Json begin = Json::object();
    begin["source_cursor_before"] = 10;
    begin["absent"] = nullptr;
    const auto first = f.trace->begin_replay_mutation(begin);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(*first, f.trace->run_id() + ":M000001");
    f.clock.advance_ms(4.0);
    const auto second = f.trace->begin_replay_mutation();  // supersedes the first
    EXPECT_EQ(*second, f.trace->run_id() + ":M000002");
    f.trace->record("PAINT", {}, timed(0.5));  // correlated, written; envelope stays open
    Json done = Json::object();
    done["mutation_completion_reason"] = "sync_publication_complete";
    f.clock.advance_ms(2.0);
    f.trace->finish_replay_mutation(done);
    f.trace->record("PAINT", {}, timed(0.5));  // the paint the finished mutation awaited
    f.trace->record("PAINT", {}, timed(0.5));  // no longer correlated: not written

    EXPECT_EQ(f.events(), (std::vector<std::string>{"SESSION_START", "REPLAY_MUTATION_BEGIN", "GUI_BLOCKED_TIME",
                                                    "REPLAY_MUTATION_END", "REPLAY_MUTATION_BEGIN", "PAINT",
                                                    "GUI_BLOCKED_TIME", "REPLAY_MUTATION_END", "PAINT"}));
    const auto r = f.records();
    EXPECT_EQ(r[1]["source_cursor_before"], 10);
    EXPECT_FALSE(r[1].contains("absent"));
    EXPECT_EQ(r[2]["mutation_completion_reason"], "superseded_by_next_mutation");
    EXPECT_EQ(r[2]["duration_ms"], 4.0);
    EXPECT_EQ(r[2]["gui_blocked_scope"], "mutation_begin_to_sync_publication_end");
    EXPECT_EQ(r[6]["duration_ms"], 2.0);
    EXPECT_EQ(r[8]["mutation_id"], *second);
    EXPECT_EQ(r[8]["mutation_completion_reason"], "sync_publication_complete");
    EXPECT_EQ(r[8]["mutation_ended_monotonic_s"], 1000.006);
}

TEST(PerfUiTraceDiagnostic, BudgetsDropAndAreReported) {
    TraceFixture f(true, 2, 1);
    for (int i = 0; i < 4; ++i) {
        f.trace->marker("ORDINARY");
        f.trace->marker("PRIORITY", {}, true);
    }
    f.trace->close();
    const auto r = f.records();
    ASSERT_EQ(r.size(), 1u + 3u + 1u);
    EXPECT_EQ(r.back()["dropped_event_count"], 2);
    EXPECT_EQ(r.back()["dropped_priority_event_count"], 3);
}

TEST(PerfUiTraceDiagnostic, TimedEventThatThrowsStillRecordsAndMouseGapsAreMeasured) {
    TraceFixture f;
    Json chart = Json::object();
    chart["symbol"] = "EURUSD";
    EXPECT_THROW(timed_ui_event(*f.trace, "MOUSE_MOVE", chart,
                                [&]() -> int {
                                    f.clock.advance_ms(5.0);
                                    throw std::logic_error("boom");
                                }),
                 std::logic_error);
    f.clock.advance_ms(10.0);
    f.trace->record("MOUSE_MOVE", {}, timed(4.0));
    const auto r = f.records();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[1]["duration_ms"], 5.0);
    EXPECT_EQ(r[1]["interaction"], "mouse_move");
    EXPECT_EQ(r[1]["symbol"], "EURUSD");
    EXPECT_FALSE(r[1].contains("mouse_event_gap_ms"));
    EXPECT_EQ(r[2]["mouse_event_gap_ms"], 10.0);
}

TEST(PerfUiTraceDiagnostic, HeartbeatStallAndUnwritableFolder) {
    TraceFixture f;
    double expected = f.clock.now + PerfUiTraceDiagnostic::HEARTBEAT_INTERVAL_S;
    f.clock.advance_ms(16.0 + 20.0);
    f.trace->heartbeat_fired(expected, Json::object());
    f.clock.advance_ms(16.0);
    f.trace->heartbeat_fired(expected, Json::object());
    const auto r = f.records();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[1]["event"], "UI_STALL");
    EXPECT_NEAR(r[1]["stall_duration_ms"].get<double>(), 20.0, 1e-6);

    TempFolder temp;
    PerfUiTraceOptions options;
    options.enabled = true;
    options.log_directory = testing::unwritable_folder(temp);
    PerfUiTraceDiagnostic blocked(options);
    blocked.marker("PAN_BEGIN");
    EXPECT_EQ(timed_runtime_event(blocked, "REPLAY_ADVANCE", [] { return 3; }), 3);
}

}  // namespace
}  // namespace tav::ui
