// The replay viewport record and the chart workspace state: capture, the
// per-timeframe memory, restores into other timeframes and sizes, refused
// records, and the saved-simulation round trip with its fallbacks.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <QApplication>

#include "ChartWidgetFixture.hpp"
#include "core/Json.hpp"

namespace tav::ovt_engine {
namespace {

using core::Json;

const core::UtcTime CHART_WORKSPACE_STATE_TEST_START = core::UtcTime(std::chrono::sys_days(std::chrono::year{2024} / 3 / 1));

class ChartWorkspaceStateTest : public test::ChartWidgetFixture {
protected:
    void load(std::int64_t count, std::chrono::minutes step = std::chrono::minutes(1), std::string timeframe = "M1") {
        std::vector<Candle> candles;
        for (std::int64_t i = 0; i < count; ++i) {
            const double base = 1.1 + 0.0001 * static_cast<double>(i % 40);
            candles.push_back(Candle{i, CHART_WORKSPACE_STATE_TEST_START + step * i, base, base + 0.0005, base - 0.0005, base + 0.0002,
                                     std::nullopt});
        }
        widget->replace_replay_candles(std::span<const Candle>(candles), 1, "EURUSD", std::move(timeframe));
    }
    //! A replay at the bar with a freshly placed view.
    void replay_at(std::int64_t bar) {
        widget->set_replay_state(bar, std::nullopt, true, false, std::nullopt, false, true);
    }
    [[nodiscard]] double diagnostic(const char* key) const {
        return widget->replay_viewport_diagnostics()[key].get<double>();
    }
};

TEST_F(ChartWorkspaceStateTest, AnEmptyChartCapturesNullTimesThatCannotBeRestored) {
    const Json record = widget->capture_replay_viewport_state();
    EXPECT_EQ(record["version"], 1);
    EXPECT_TRUE(record["visible_start_timestamp"].is_null());
    EXPECT_TRUE(record["visible_end_timestamp"].is_null());
    EXPECT_TRUE(record["replay_cursor_timestamp"].is_null());
    EXPECT_FALSE(widget->restore_replay_viewport_state(record));

    load(300);
    EXPECT_FALSE(widget->restore_replay_viewport_state(record));  // no window times
    EXPECT_FALSE(widget->restore_replay_viewport_state(std::nullopt));
    EXPECT_FALSE(widget->restore_replay_viewport_state(Json::object()));
}

TEST_F(ChartWorkspaceStateTest, TheRecordHoldsItsKeysInOrderWithNaiveUtcTimes) {
    load(300);
    replay_at(201);
    const Json record = widget->capture_replay_viewport_state();
    std::vector<std::string> keys;
    for (const auto& [key, value] : record.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "version", "timeframe", "visible_start_timestamp", "visible_end_timestamp",
                        "replay_cursor_timestamp", "cursor_ratio", "cursor_visible", "candle_spacing", "zoom_level",
                        "price_min", "price_max", "price_center", "price_scale", "price_mode", "auto_scale",
                        "policy", "manual_view", "user_modified_horizontal_view", "chart_width", "chart_height"}));
    EXPECT_EQ(record["timeframe"], "M1");
    EXPECT_EQ(record["replay_cursor_timestamp"], "2024-03-01T03:20:00");
    EXPECT_EQ(record["policy"], "replay_following");
    EXPECT_EQ(record["price_mode"], "auto_scale");
    EXPECT_EQ(record["manual_view"], false);
    EXPECT_EQ(record["cursor_visible"], true);
    EXPECT_EQ(record["chart_width"], 1000);
    EXPECT_NEAR(record["cursor_ratio"].get<double>(), diagnostic("cursor_ratio"), 1e-12);

    // A window edge between two candles carries its fraction of a second.
    widget->camera.visible_start = 100.25;
    EXPECT_EQ(widget->capture_replay_viewport_state()["visible_start_timestamp"], "2024-03-01T01:40:15");
    widget->camera.visible_start = 100.0 + 1.0 / 480.0;
    EXPECT_EQ(widget->capture_replay_viewport_state()["visible_start_timestamp"], "2024-03-01T01:40:00.125000");
}

TEST_F(ChartWorkspaceStateTest, OnlyViewsTheUserShapedAreRemembered) {
    load(300);
    replay_at(150);
    widget->remember_replay_viewport("M1");  // a followed view the user never touched
    EXPECT_FALSE(widget->remembered_replay_viewport("M1"));

    Json shaped = widget->capture_replay_viewport_state();
    shaped["user_modified_horizontal_view"] = true;
    widget->remember_replay_viewport("M1", shaped);
    ASSERT_TRUE(widget->remembered_replay_viewport("M1"));
    EXPECT_EQ(*widget->remembered_replay_viewport("M1"), shaped);

    Json plain = shaped;
    plain["user_modified_horizontal_view"] = false;
    plain["cursor_ratio"] = 0.5;
    widget->remember_replay_viewport("M1", plain);  // the earlier entry stays
    EXPECT_EQ(*widget->remembered_replay_viewport("M1"), shaped);

    widget->viewport_controller->set_policy(ViewportPolicy::REPLAY_DETACHED);
    widget->remember_replay_viewport("H1", Json::object());  // empty: a fresh capture, detached
    ASSERT_TRUE(widget->remembered_replay_viewport("H1"));
    EXPECT_EQ((*widget->remembered_replay_viewport("H1"))["manual_view"], true);
    EXPECT_FALSE(widget->remembered_replay_viewport("M5"));
}

TEST_F(ChartWorkspaceStateTest, RestoresKeepTheSpacingAndTheSpanWithinTheirLimits) {
    load(2000);
    replay_at(1000);
    const double plot_width = widget->viewport_state.plot_width();
    struct Case {
        double span;
        double expected_span;
    };
    // A record at 8 px per candle, and records far narrower and far wider than the plot allows.
    const std::vector<Case> cases{{plot_width / 8.0, plot_width / 8.0},
                                  {6.0, std::max(24.0, plot_width / 18.0)},
                                  {1500.0, plot_width / 4.0}};
    for (const Case& c : cases) {
        widget->camera.visible_start = 900.0;
        widget->camera.visible_end = 900.0 + c.span;
        const Json record = widget->capture_replay_viewport_state();
        replay_at(1000);
        ASSERT_TRUE(widget->restore_replay_viewport_state(record)) << c.span;
        const double span = widget->camera.visible_end - widget->camera.visible_start;
        EXPECT_NEAR(span, c.expected_span, 1e-6) << c.span;
        EXPECT_GE(span, 24.0);
        EXPECT_GE(widget->camera.candle_spacing, 4.0);
        EXPECT_LE(widget->camera.candle_spacing, 18.0);
        EXPECT_NEAR(widget->camera.candle_spacing, plot_width / span, 1e-9);
    }

    // Into a chart twice as wide: the spacing stays within 4 .. 18.
    widget->camera.visible_start = 900.0;
    widget->camera.visible_end = 900.0 + plot_width / 8.0;
    const Json record = widget->capture_replay_viewport_state();
    widget->resize(2000, 600);
    QApplication::processEvents();
    widget->sync_viewport_geometry();
    ASSERT_TRUE(widget->restore_replay_viewport_state(record, true));
    EXPECT_GE(widget->camera.candle_spacing, 4.0);
    EXPECT_LE(widget->camera.candle_spacing, 18.0);
    EXPECT_GE(widget->camera.visible_end - widget->camera.visible_start, 24.0);
}

TEST_F(ChartWorkspaceStateTest, AnAnchoredRestoreOfAnOffScreenCursorPutsTheCursorAtTheDefaultRatio) {
    load(2000);
    replay_at(1500);
    widget->camera.visible_start = 100.0;
    widget->camera.visible_end = 200.0;
    const Json off_screen = widget->capture_replay_viewport_state();
    ASSERT_EQ(off_screen["cursor_visible"], false);

    replay_at(1200);
    ASSERT_TRUE(widget->restore_replay_viewport_state(off_screen, true));
    EXPECT_EQ(widget->replay_viewport_diagnostics()["cursor_index"], 1199);
    EXPECT_NEAR(diagnostic("cursor_ratio"), 0.72, 1e-9);
    EXPECT_NEAR(diagnostic("visible_span"), 100.0, 1e-9);

    // An on-screen cursor keeps its ratio within 0.68 .. 0.84.
    widget->camera.visible_start = 1199.0 - 95.0;
    widget->camera.visible_end = 1199.0 + 5.0;
    const Json near_edge = widget->capture_replay_viewport_state();
    ASSERT_TRUE(widget->restore_replay_viewport_state(near_edge, true));
    EXPECT_NEAR(diagnostic("cursor_ratio"), 0.84, 1e-9);

    // Without anchoring a detached view whose cursor was off screen keeps its own window.
    widget->viewport_controller->set_policy(ViewportPolicy::REPLAY_DETACHED);
    widget->camera.visible_start = 300.0;
    widget->camera.visible_end = 400.0;
    const Json detached = widget->capture_replay_viewport_state();
    replay_at(1200);
    ASSERT_TRUE(widget->restore_replay_viewport_state(detached, false));
    EXPECT_NEAR(widget->camera.visible_start, 300.0, 1e-6);
    EXPECT_NEAR(widget->camera.visible_end, 400.0, 1e-6);
    EXPECT_EQ(widget->viewport_controller->policy(), ViewportPolicy::REPLAY_DETACHED);
    EXPECT_TRUE(widget->viewport_controller->horizontal_view_modified_by_user());
    const Json diagnostics = widget->replay_viewport_diagnostics();
    EXPECT_EQ(diagnostics["follow_state"], "replay_detached");
    EXPECT_EQ(diagnostics["return_to_replay_visible"], true);
}

TEST_F(ChartWorkspaceStateTest, ATimeframeSwitchFindsTheSameTimesOnTheNewCandles) {
    load(2000);
    replay_at(1200);
    widget->camera.visible_start = 1100.0;
    widget->camera.visible_end = 1220.0;
    widget->camera.price_mode = PriceCameraMode::MANUAL_SCALE;
    widget->camera.auto_scale = false;
    widget->camera.price_min = 1.05;
    widget->camera.price_max = 1.15;
    widget->camera.price_center = 1.1;
    widget->camera.price_scale = 5000.0;
    const Json record = widget->capture_replay_viewport_state();

    load(400, std::chrono::minutes(5), "M5");  // the same hours as five-minute candles
    widget->set_replay_state(240, std::nullopt, true, false, std::nullopt, false, true);
    ASSERT_TRUE(widget->restore_replay_viewport_state(record, false));
    // 1100 and 1220 minutes are the five-minute candles 220 and 244, a span of 24 raised to
    // the plot's floor; the captured cursor, minute 1199, stays at its share of the span.
    const double span = widget->camera.visible_end - widget->camera.visible_start;
    EXPECT_NEAR(span, std::max(24.0, widget->viewport_state.plot_width() / 18.0), 1e-6);
    EXPECT_NEAR(widget->camera.visible_start, 1199.0 / 5.0 - span * (99.0 / 120.0), 1e-6);
    EXPECT_EQ(widget->camera.price_mode, PriceCameraMode::MANUAL_SCALE);
    EXPECT_FALSE(widget->camera.auto_scale);
    EXPECT_DOUBLE_EQ(widget->camera.price_min, 1.05);
    EXPECT_DOUBLE_EQ(widget->camera.price_max, 1.15);
    EXPECT_DOUBLE_EQ(widget->camera.price_scale, 5000.0);

    // Unknown choices fall back to auto-scale and following.
    Json odd = record;
    odd["price_mode"] = "sideways";
    odd["policy"] = 7;
    odd.erase("auto_scale");
    ASSERT_TRUE(widget->restore_replay_viewport_state(odd, true));
    EXPECT_EQ(widget->camera.price_mode, PriceCameraMode::AUTO_SCALE);
    EXPECT_TRUE(widget->camera.auto_scale);
    EXPECT_EQ(widget->viewport_controller->policy(), ViewportPolicy::REPLAY_FOLLOWING);
}

TEST_F(ChartWorkspaceStateTest, RecordsThatWouldCorruptTheCameraAreRefusedAndLeaveItAlone) {
    load(600);
    replay_at(300);
    const Json good = widget->capture_replay_viewport_state();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* key;
        Json value;
    };
    const std::vector<Case> cases{
        {"price_scale", 0.0},
        {"price_scale", -2.0},
        {"price_max", good["price_min"]},
        {"price_min", good["price_max"].get<double>() + 1.0},
        {"price_min", "1.05"},
        {"price_center", nan},
        {"zoom_level", std::numeric_limits<double>::infinity()},
        {"zoom_level", 0.0},
        {"cursor_ratio", "left"},
        {"manual_view", "yes"},
        {"visible_start_timestamp", "not a time"},
        {"visible_end_timestamp", true},
        {"visible_end_timestamp", Json::array({1, 2})},
        {"visible_start_timestamp", ""},
        {"replay_cursor_timestamp", "soon"},
    };
    for (const Case& c : cases) {
        Json bad = good;
        bad[c.key] = c.value;
        widget->camera.visible_start = 10.0;
        widget->camera.visible_end = 110.0;
        const Camera before = widget->camera;
        const auto policy = widget->viewport_controller->policy();
        EXPECT_FALSE(widget->restore_replay_viewport_state(bad)) << c.key << " = " << c.value.dump();
        EXPECT_EQ(widget->camera, before) << c.key;
        EXPECT_EQ(widget->viewport_controller->policy(), policy) << c.key;
    }

    // Times given as logical positions are positions.
    Json positions = good;
    positions["visible_start_timestamp"] = 250;
    positions["visible_end_timestamp"] = 350.0;
    positions.erase("replay_cursor_timestamp");
    positions["cursor_visible"] = true;
    positions["cursor_ratio"] = 0.5;
    ASSERT_TRUE(widget->restore_replay_viewport_state(positions));
    EXPECT_NEAR(widget->camera.visible_start, 299.0 - 50.0, 1e-6);
}

TEST_F(ChartWorkspaceStateTest, SetYRangeNeverLeavesAnInvertedOrEmptyWindow) {
    load(300);
    struct Case {
        double bottom;
        double top;
        double expected_min;
        double expected_max;
    };
    const std::vector<Case> cases{{1.1, 1.3, 1.1, 1.3},
                                  {1.3, 1.1, 1.1, 1.3},
                                  {100.0, 100.0, 99.9, 100.1},
                                  {0.0, 0.0, -0.0001, 0.0001}};
    for (const Case& c : cases) {
        widget->setYRange(c.bottom, c.top);
        EXPECT_NEAR(widget->camera.price_min, c.expected_min, 1e-12) << c.bottom << ".." << c.top;
        EXPECT_NEAR(widget->camera.price_max, c.expected_max, 1e-12) << c.bottom << ".." << c.top;
        EXPECT_GT(widget->camera.price_scale, 0.0);
        EXPECT_NEAR(widget->camera.price_scale,
                    widget->viewport_state.plot_height() / (c.expected_max - c.expected_min), 1e-6);
        EXPECT_EQ(widget->camera.price_mode, PriceCameraMode::MANUAL_SCALE);
    }
    const Camera before = widget->camera;
    widget->setYRange(std::numeric_limits<double>::quiet_NaN(), 1.2);
    widget->setYRange(1.0, std::numeric_limits<double>::infinity());
    EXPECT_EQ(widget->camera, before);
}

TEST_F(ChartWorkspaceStateTest, TheWorkspaceRoundTripsAndFallsBackToTheSavedRanges) {
    load(1000);
    replay_at(700);
    widget->viewport_controller->set_policy(ViewportPolicy::REPLAY_DETACHED);
    widget->remember_replay_viewport("M1");
    widget->camera.visible_start = 500.0;
    widget->camera.visible_end = 640.0;
    widget->sync_chart_space_from_camera();
    const Json saved = widget->save_workspace();
    EXPECT_EQ(saved["chart_visible_x_range"], Json::array({500.0, 640.0}));
    EXPECT_EQ(saved["chart_visible_y_range"],
              Json::array({widget->camera.price_min, widget->camera.price_max}));
    EXPECT_EQ(saved["replay_viewport_state"]["version"], 1);
    EXPECT_TRUE(saved["replay_viewport_memory"].contains("M1"));
    EXPECT_EQ(saved["chart_appearance"], widget->appearance_state());

    // A fresh chart over the same data takes the view and the memory back.
    auto restored = std::make_unique<OVTChartWidget>(nullptr, false, ChartCallbacks{}, manager.get(),
                                                     PipelineOptions{false, false});
    restored->setMinimumSize(1, 1);
    restored->resize(1000, 600);
    restored->show();
    QApplication::processEvents();
    std::swap(widget, restored);
    load(1000);
    replay_at(700);
    widget->restore_workspace(saved);
    EXPECT_NEAR(widget->camera.visible_start, 500.0, 1e-6);
    EXPECT_NEAR(widget->camera.visible_end, 640.0, 1e-6);
    EXPECT_TRUE(widget->remembered_replay_viewport("M1"));
    std::swap(widget, restored);
    restored.reset();

    // Without a record the saved ranges apply; a memory that is not a map keeps the memory.
    Json document = Json::object();
    document["chart_visible_x_range"] = Json::array({100.0, 220.0});
    document["chart_visible_y_range"] = Json::array({1.3, 1.2});  // inverted on disk
    document["replay_viewport_memory"] = Json::array({1, 2});
    document["chart_appearance"] = "not an appearance";
    const Json appearance = widget->appearance_state();
    widget->restore_workspace(document);
    EXPECT_NEAR(widget->camera.visible_start, 100.0, 1e-6);
    EXPECT_NEAR(widget->camera.visible_end, 220.0, 1e-6);
    EXPECT_DOUBLE_EQ(widget->camera.price_min, 1.2);
    EXPECT_DOUBLE_EQ(widget->camera.price_max, 1.3);
    EXPECT_EQ(widget->camera.price_mode, PriceCameraMode::MANUAL_SCALE);
    EXPECT_TRUE(widget->remembered_replay_viewport("M1"));
    EXPECT_EQ(widget->appearance_state(), appearance);

    // A record that cannot be restored falls back too; a map memory replaces the memory.
    Json broken = saved;
    broken["replay_viewport_state"]["price_scale"] = -1.0;
    broken["chart_visible_x_range"] = Json::array({300.0, 360.0});
    broken["replay_viewport_memory"] = Json{{"H1", saved["replay_viewport_state"]}, {"H4", 3}};
    widget->restore_workspace(broken);
    EXPECT_NEAR(widget->camera.visible_start, 300.0, 1e-6);
    EXPECT_FALSE(widget->remembered_replay_viewport("M1"));
    EXPECT_TRUE(widget->remembered_replay_viewport("H1"));
    EXPECT_FALSE(widget->remembered_replay_viewport("H4"));
}

}  // namespace
}  // namespace tav::ovt_engine
