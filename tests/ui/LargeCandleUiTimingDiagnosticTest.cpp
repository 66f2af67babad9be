#include <gtest/gtest.h>

#include "DiagnosticsTestSupport.hpp"
#include "core/Json.hpp"
#include "ui/performance/LargeCandleUiTimingDiagnostic.hpp"

namespace tav::ui {
namespace {
using core::Json;
using testing::ManualClock;
using testing::TempFolder;

struct LargeCandleFixture {
    TempFolder temp;
    ManualClock clock;
    std::unique_ptr<LargeCandleUiTimingDiagnostic> diagnostic;

    explicit LargeCandleFixture(std::optional<bool> enabled = true, std::int64_t max_ui_events = 240,
                                std::map<std::string, std::string> env = {}) {
        LargeCandleOptions options;
        options.enabled = enabled;
        options.max_ui_events = max_ui_events;
        options.log_path = temp.path() / "qa" / "perf_diag_large_candle_ui.log";
        options.environment = testing::environment_of(std::move(env));
        options.clock = &clock;
        diagnostic = std::make_unique<LargeCandleUiTimingDiagnostic>(options);
    }
    std::vector<Json> records() const {
        std::vector<Json> result;
        for (const auto& line : testing::read_lines(diagnostic->log_path())) {
            result.push_back(core::parse_json(line));
        }
        return result;
    }
};

TEST(LargeCandleUiTimingDiagnostic, SwitchedOffWritesNothing) {
    LargeCandleFixture f(std::nullopt, 240, {{"OVT_PERF_DIAG_LARGE_CANDLE", "true"}});
    EXPECT_FALSE(f.diagnostic->begin_next_candle().has_value());
    f.diagnostic->record_ui_event("PAINT", 50.0);
    EXPECT_EQ(timed_next_segment(*f.diagnostic, "chart_model_publish_ms", [] { return 9; }), 9);
    EXPECT_EQ(testing::entry_count(f.temp.path()), 0u);
}

TEST(LargeCandleUiTimingDiagnostic, RunGroupsSegmentsAndEndsOnItsPaint) {
    LargeCandleFixture f;
    f.diagnostic->record_ui_event("ZOOM", 30.0);  // before the first run: not written
    Json context = Json::object();
    context["timeframe"] = "H1";
    EXPECT_EQ(f.diagnostic->begin_next_candle(context), 1);
    f.diagnostic->record_segment("event_total_ms", 4.0);
    f.diagnostic->record_segment("pending_orders_ms", 1.0);
    f.diagnostic->record_segment("market_state_ms", 0.5);
    f.diagnostic->record_segment("projection_ms", -3.0);
    EXPECT_THROW(timed_next_segment(*f.diagnostic, "chart_model_publish_ms",
                                    [&]() -> int {
                                        f.clock.advance_ms(2.5);
                                        throw std::runtime_error("x");
                                    }),
                 std::runtime_error);
    f.diagnostic->increment("indicator_refresh_calls");
    f.diagnostic->increment("indicator_refresh_calls", 2);
    f.clock.advance_ms(7.5);
    f.diagnostic->mark_next_processing_complete();
    f.diagnostic->record_ui_event("PAINT", 1.5);  // completes the run, too fast to be written
    f.diagnostic->record_ui_event("PAINT", 2.0);  // exactly the threshold: written, under run 1

    const auto r = f.records();
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0]["event"], "SESSION_START");
    EXPECT_EQ(r[1]["event"], "NEXT_CANDLE_BEGIN");
    EXPECT_EQ(r[2]["event"], "NEXT_CANDLE_END");
    EXPECT_EQ(r[2]["status"], "complete");
    EXPECT_EQ(r[2]["replay_advance_ms_nested"], 4.0);
    EXPECT_EQ(r[2]["trade_account_processing_ms_nested"], 1.5);
    EXPECT_EQ(r[2]["timeframe_projection_ms_nested"], 0.0);
    EXPECT_NEAR(r[2]["chart_model_publish_ms"].get<double>(), 2.5, 1e-6);
    EXPECT_EQ(r[2]["actual_paint_ms"], 1.5);
    EXPECT_NEAR(r[2]["processing_complete_ms"].get<double>(), 10.0, 1e-6);
    EXPECT_EQ(r[2]["indicator_refresh_calls"], 3);
    EXPECT_EQ(r[2]["timeframe"], "H1");
    EXPECT_EQ(r[3]["event"], "PAINT");
    EXPECT_EQ(r[3]["next_candle_id"], 1);
    EXPECT_EQ(r[3]["timeframe"], "H1");
}

TEST(LargeCandleUiTimingDiagnostic, SupersededAbortedAndTheUiBudget) {
    LargeCandleFixture f(true, 2);
    f.diagnostic->begin_next_candle();
    EXPECT_EQ(f.diagnostic->begin_next_candle(), 2);
    f.diagnostic->abort_next_candle("navigation_error_at_source_cursor_17");
    f.diagnostic->record_segment("projection_ms", 5.0);  // no run open: ignored
    for (int i = 0; i < 4; ++i) {
        f.diagnostic->record_ui_event("MOUSE_MOVE", 9.0);
    }
    f.diagnostic->begin_next_candle();
    const auto r = f.records();
    ASSERT_EQ(r.size(), 1u + 2u + 2u + 2u + 1u);
    EXPECT_EQ(r[2]["status"], "superseded_without_final_paint");
    EXPECT_EQ(r[2]["id"], 1);
    EXPECT_EQ(r[3]["id"], 2);
    EXPECT_EQ(r[4]["status"], "aborted");
    EXPECT_EQ(r[4]["abort_reason"], "navigation_error_at_source_cursor_17");
    EXPECT_EQ(r[5]["next_candle_id"], 2);
    EXPECT_EQ(r[7]["event"], "NEXT_CANDLE_BEGIN");
}

}  // namespace
}  // namespace tav::ui
