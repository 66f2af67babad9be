// The opt-in diagnostics in the running program, one row per switch: the
// shell is started offscreen on a temporary installation with the switch set
// to exactly "1", the replay steps that should write are driven from the
// workspace window, and the lines or records written are read back with their
// fields. The switches the shell reads at every call or when the telemetry is
// built come through the shell's environment; the two diagnostics read once
// when the program loads (OVT_PERF_UI_TRACE, OVT_PERF_DIAG_LARGE_CANDLE) are
// proven in a child run of this test program started with the switch in its
// environment, as the program itself would be. With every switch off nothing
// is written anywhere.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ReplayWorkspaceRig.hpp"
#include "TelemetryTickFixture.hpp"
#include "app/ReplayWorkspaceWindow.hpp"
#include "app/ShellIndicators.hpp"
#include "app/ShellReplayRuntime.hpp"
#include "app/TimeframeToolbar.hpp"
#include "app/WorkspaceTradingPanel.hpp"
#include "core/Json.hpp"
#include "core/Log.hpp"
#include "app/ShellSimulationSaving.hpp"
#include "indicator_engine_v2/ui/WorkspaceIndicatorGlue.hpp"
#include "support/WidgetEvents.hpp"
#include "trading_ui/FloatingControlPanel.hpp"
#include "ui/performance/DeveloperArtifactPaths.hpp"
#include "ui/performance/PerfFinal001B2Telemetry.hpp"
#include "ui/performance/TickUiProfiler.hpp"

namespace tav::app {
namespace {

using namespace test_support;
namespace fs = std::filesystem;

//! Set in the environment of a child run; its tests skip without it.
constexpr const char* DIAGNOSTICS_CHILD_VARIABLE = "TAV_SHELL_DIAGNOSTICS_CHILD";

std::vector<core::Json> json_lines_of(const fs::path& file) {
    std::vector<core::Json> lines;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty()) {
            lines.push_back(core::parse_json(line));
        }
    }
    return lines;
}

std::vector<core::Json> events_named(const std::vector<core::Json>& lines, std::string_view event) {
    std::vector<core::Json> found;
    for (const core::Json& line : lines) {
        if (line.at("event") == event) {
            found.push_back(line);
        }
    }
    return found;
}

//! The folder the program's developer diagnostics write into ("qa" of its artifacts folder).
fs::path program_qa_folder() {
    return tav::ui::DeveloperArtifactPaths::artifacts_directory(storage::ApplicationLayout::of_running_program()) /
           "qa";
}

class ShellDiagnostics : public ReplayWorkspaceRig {
protected:
    //! The replay workspace on three days of EURUSD minutes at `timeframe`.
    ReplayWorkspaceWindow* start_replay(const QString& timeframe) {
        write_minute_csv(candle_folder() / "EURUSD_2024-03-04_2024-03-06_M1.csv", 3);
        if (!start_application()) {
            return nullptr;
        }
        return open_workspace(timeframe);
    }

    static trading_ui::FloatingControlPanel& panel_of(ReplayWorkspaceWindow& window) {
        auto* trading_panel = dynamic_cast<WorkspaceTradingPanel*>(window.control_panel_widget());
        EXPECT_NE(trading_panel, nullptr);
        return trading_panel->panel();
    }

    //! One Next Candle from the control panel, waited for, then painted.
    void next_candle(ReplayWorkspaceWindow& window) {
        trading_ui::FloatingControlPanel& panel = panel_of(window);
        ASSERT_TRUE(wait_until([&] { return panel.next_button()->isEnabled(); }));
        panel.next_button()->click();
        ASSERT_TRUE(wait_until([&] { return !shell().replay_runtime->replay_shell->navigation().active(); }));
        window.chart()->repaint();
    }

    [[nodiscard]] fs::path logs_folder() const { return root() / "workspace" / "Logs"; }
};

// --- TAVRELLO_PERF_B2 ----------------------------------------------------------------

TEST_F(ShellDiagnostics, TelemetryRecordsTheSwitchesAndNextBarsOfAReplayWithItsContext) {
    environment_values["TAVRELLO_PERF_B2"] = "1";
    ReplayWorkspaceWindow* window = start_replay("M5");
    ASSERT_NE(window, nullptr) << (messages.empty() ? std::string() : messages.front());
    panel_of(*window).speed_selector()->setCurrentText("5x");
    for (int i = 0; i < 3; ++i) {
        next_candle(*window);
    }
    window->timeframe_toolbar()->button("H1")->click();
    window->timeframe_toolbar()->button("M15")->click();
    next_candle(*window);
    shell().run_quit_hooks();

    const auto& log = shell().perf_final_001b2_telemetry->path();
    ASSERT_TRUE(log.has_value());
    EXPECT_EQ(log->parent_path(), logs_folder() / "PERF_FINAL_001B2");
    const std::vector<core::Json> lines = json_lines_of(*log);

    const std::vector<core::Json> next_bars = events_named(lines, "NEXT_BAR");
    ASSERT_EQ(next_bars.size(), 4u);
    const std::vector<std::string> next_bar_timeframes{"M5", "M5", "M5", "M15"};
    for (std::size_t i = 0; i < next_bars.size(); ++i) {
        EXPECT_EQ(next_bars[i].at("timeframe"), next_bar_timeframes[i]) << i;
        EXPECT_GE(next_bars[i].at("duration_ms").get<double>(), 0.0);
        // The context as the user saw it: the dataset's symbol, a paused replay at 5x.
        EXPECT_EQ(next_bars[i].at("symbol"), "EURUSD");
        EXPECT_EQ(next_bars[i].at("replay_running"), false);
        EXPECT_EQ(next_bars[i].at("replay_speed"), "5");
    }
    const std::vector<core::Json> switches = events_named(lines, "TIMEFRAME_SWITCH");
    ASSERT_EQ(switches.size(), 2u);
    EXPECT_EQ(switches[0].at("previous"), "M5");
    EXPECT_EQ(switches[0].at("requested"), "H1");
    EXPECT_EQ(switches[1].at("previous"), "H1");
    EXPECT_EQ(switches[1].at("requested"), "M15");
    EXPECT_EQ(switches[1].at("timeframe"), "M15") << "the context is read when the record is made";

    const std::vector<core::Json> summary = events_named(lines, "SESSION_SUMMARY");
    ASSERT_EQ(summary.size(), 1u);
    EXPECT_EQ(summary[0].at("timeframe_switches"), 2);
    EXPECT_EQ(summary[0].at("next_bars"), 4);
    double worst_switch = 0.0;
    for (const core::Json& record : switches) {
        worst_switch = std::max(worst_switch, record.at("duration_ms").get<double>());
    }
    EXPECT_NEAR(summary[0].at("worst_timeframe_switch_ms").get<double>(), worst_switch, 0.011);
    ASSERT_EQ(events_named(lines, "SESSION_START").size(), 1u);
}

TEST_F(ShellDiagnostics, WithEverySwitchOffNothingIsWritten) {
    testing::internal::CaptureStdout();
    ReplayWorkspaceWindow* window = start_replay("M5");
    ASSERT_NE(window, nullptr);
    next_candle(*window);
    window->timeframe_toolbar()->button("H1")->click();
    next_candle(*window);
    shell().run_quit_hooks();
    const std::string printed = testing::internal::GetCapturedStdout();

    EXPECT_FALSE(shell().perf_final_001b2_telemetry->enabled());
    EXPECT_FALSE(fs::exists(logs_folder() / "PERF_FINAL_001B2"));
    EXPECT_FALSE(fs::exists(root() / "artifacts"));
    for (const char* tag : {"[REPLAY_INIT_STATE]", "[REPLAY_NAVIGATION_STATE]", "[PATH DEBUG]", "event=TF_SWITCH"}) {
        EXPECT_EQ(printed.find(tag), std::string::npos) << tag;
    }
}

// --- ORVD_ENABLE_REPLAY_DIAGNOSTICS / ORVD_TRACE_REPLAY_INIT ------------------------------------

//! The JSON objects printed after `tag` on lines of `printed`.
std::vector<core::Json> tagged_records(const std::string& printed, std::string_view tag) {
    std::vector<core::Json> records;
    std::size_t at = 0;
    while ((at = printed.find(tag, at)) != std::string::npos) {
        const std::size_t start = at + tag.size();
        const std::size_t end = printed.find('\n', start);
        records.push_back(core::parse_json(printed.substr(start, end - start)));
        at = end;
    }
    return records;
}

TEST_F(ShellDiagnostics, ReplayDiagnosticsPrintTheStartCheckpointsTheNavigationStateAndThePanelGeometry) {
    // Either variable switches them on; this row uses the second.
    environment_values["ORVD_TRACE_REPLAY_INIT"] = "1";
    const core::LogCapture log;
    testing::internal::CaptureStdout();
    ReplayWorkspaceWindow* window = start_replay("M5");
    const fs::path missing = root() / "missing.tsim";
    if (window != nullptr) {
        next_candle(*window);
        // A saved simulation that is not there: its path is printed before the load refuses it.
        (void)shell().restore_saved_simulation(missing.string());
    }
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_NE(window, nullptr);
    EXPECT_NE(printed.find("[PATH DEBUG] load_saved_simulation argument: '" + missing.string() + "' (path)\n"),
              std::string::npos);

    const std::vector<core::Json> states = tagged_records(printed, "[REPLAY_INIT_STATE] ");
    std::vector<std::string> labels;
    for (const core::Json& state : states) {
        labels.push_back(state.at("label").get<std::string>());
        EXPECT_EQ(state.at("mode"), "Candle Replay");
        EXPECT_EQ(state.at("timeframe"), "M5");
        EXPECT_EQ(state.at("replay_start_timestamp"), "2024-03-04T00:00:00+00:00");
        EXPECT_EQ(state.at("replay_cursor_index"), 1) << "one M5 candle forming on its first minute";
        EXPECT_EQ(state.at("loaded_candle_count"), 1);
        EXPECT_EQ(state.at("warmup_bars"), 300);
        EXPECT_EQ(state.at("visible_bars_setting"), 300);
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"startup.after_candle_replay_cursor",
                                                "startup.after_workspace_before_timeframe_apply",
                                                "startup.after_timeframe_apply", "startup.after_update_view",
                                                "startup.after_refresh_trade_engine"}));
    ASSERT_EQ(states.size(), 5u);
    EXPECT_FALSE(states.front().contains("chart_model_candle_count")) << "no chart before the window";
    const core::Json& shown = states.back();
    EXPECT_EQ(shown.at("chart_model_candle_count"), 1);
    // The chart's playback window and the candles its next frame draws: the one candle there is.
    EXPECT_EQ(shown.at("playback_current_index"), 0);
    EXPECT_EQ(shown.at("visible_history_start"), 0);
    EXPECT_EQ(shown.at("visible_history_end"), 0);
    EXPECT_EQ(shown.at("render_start"), 0);
    EXPECT_EQ(shown.at("render_end"), 1);
    EXPECT_EQ(shown.at("rendered_candle_count"), 1);
    EXPECT_EQ(shown.at("render_history_end"), 0);
    for (const char* key : {"chart_space_bounds", "playback_replay_start", "playback_replay_end",
                            "candle_cache_valid", "cached_visible_range", "cached_render_range",
                            "renderer_candle_count", "first_visible_candle_index", "last_visible_candle_index",
                            "render_history_start"}) {
        EXPECT_TRUE(shown.contains(key)) << key;
    }
    EXPECT_FALSE(shown.contains("render_range_error"));
    EXPECT_FALSE(shown.contains("tick_builder_counts")) << "candle replay";
    // The same records, appended to the application's artifacts folder.
    const std::vector<core::Json> appended = json_lines_of(root() / "artifacts" / "replay_init_state.jsonl");
    EXPECT_EQ(appended, states);

    // The navigation buttons changed at least when the window got its panel and after the Next Candle.
    const std::vector<core::Json> navigation = tagged_records(printed, "[REPLAY_NAVIGATION_STATE] ");
    ASSERT_FALSE(navigation.empty());
    EXPECT_TRUE(navigation.back().contains("next_enabled"));
    EXPECT_GE(log.count_containing("UI_PAINT_002_PANEL_GEOMETRY event="), 1u) << "the panel was shown and placed";
}

TEST_F(ShellDiagnostics, TheLoadAndTheRestoreOfASavedSimulationPrintEveryPathTheyHandle) {
    environment_values["ORVD_ENABLE_REPLAY_DIAGNOSTICS"] = "1";
    ReplayWorkspaceWindow* window = start_replay("M5");
    ASSERT_NE(window, nullptr);
    next_candle(*window);
    const fs::path saved = root() / "diagnostics.simulation.json";
    ASSERT_TRUE(shell().simulation_saving->saver().save_simulation(saved).has_value());
    testing::internal::CaptureStdout();
    const bool restored = shell().restore_saved_simulation(saved.string());
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(restored) << (messages.empty() ? std::string() : messages.front());

    std::vector<std::string> labels;
    std::map<std::string, std::string> values;
    const std::string tag = "[PATH DEBUG] ";
    for (std::size_t at = printed.find(tag); at != std::string::npos; at = printed.find(tag, at + 1)) {
        const std::string line = printed.substr(at + tag.size(), printed.find('\n', at) - at - tag.size());
        const std::size_t colon = line.find(": ");
        labels.push_back(line.substr(0, colon));
        values[labels.back()] = line.substr(colon + 2);
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"load_saved_simulation argument", "selected session path",
                                                "history file path", "chart file path", "loaded workspace path",
                                                "tick history file path", "restore workspace path",
                                                "restore history file path", "restore chart file path"}));
    const std::string session = "'" + saved.string() + "' (path)";
    EXPECT_EQ(values["selected session path"], session);
    EXPECT_EQ(values["loaded workspace path"], session) << "the window layout is the saved simulation's";
    EXPECT_EQ(values["restore workspace path"], session);
    const std::string candles =
        "'" + (candle_folder() / "EURUSD_2024-03-04_2024-03-06_M1.csv").string() + "' (path)";
    EXPECT_EQ(values["history file path"], candles);
    EXPECT_EQ(values["restore history file path"], candles);
    EXPECT_EQ(printed.find("BOOL DETECTED"), std::string::npos);
}

// --- ORVD_ASSERT_TIMEFRAME_PUBLICATION ----------------------------------------------------

TEST_F(ShellDiagnostics, TheTimeframePublicationCheckIsTracedAfterEverySwitch) {
    environment_values["ORVD_ASSERT_TIMEFRAME_PUBLICATION"] = "1";
    ReplayWorkspaceWindow* window = start_replay("M5");
    ASSERT_NE(window, nullptr);
    for (int i = 0; i < 3; ++i) {
        next_candle(*window);
    }
    window->timeframe_toolbar()->button("M1")->click();
    window->timeframe_toolbar()->button("H1")->click();
    ASSERT_TRUE(messages.empty()) << messages.front();
    std::vector<core::Json> checks;
    for (const core::Json& entry : shell().replay_runtime->replay_diagnostic_traces.last_timeframe_switch_trace()) {
        if (entry.at("event") == "TF_SWITCH_VALIDATE") {
            checks.push_back(entry);
        }
    }
    ASSERT_GE(checks.size(), 2u);
    const core::Json& to_m1 = checks[checks.size() - 2];
    EXPECT_EQ(to_m1.at("requested"), "M1");
    EXPECT_EQ(to_m1.at("ok"), true);
    EXPECT_EQ(to_m1.at("projection_rows"), 16) << "sixteen minutes revealed";
    EXPECT_EQ(to_m1.at("chart_rows"), 16);
    const core::Json& to_h1 = checks.back();
    EXPECT_EQ(to_h1.at("requested"), "H1");
    EXPECT_EQ(to_h1.at("published"), "H1");
    EXPECT_EQ(to_h1.at("ok"), true);
    EXPECT_EQ(to_h1.at("chart_rows"), 1);
}

// --- always on: the hand-off trace and the tick UI profiler ---------------------------------

TEST_F(ShellDiagnostics, ATickLaunchTracesEveryHandOffAndTickReplayPrintsItsProfile) {
    environment_values["ORVD_ENABLE_REPLAY_DIAGNOSTICS"] = "1";
    write_telemetry_tick_vaza(candle_folder().parent_path() / "Tick" / "EURUSD_2024-03-04_2024-03-05_ticks.vaza");
    ASSERT_TRUE(start_application());
    start_telemetry_tick_replay(shell(), "10:00", "M1");
    ReplayWorkspaceWindow* window = shell().workspace_window;
    ASSERT_NE(window, nullptr) << (messages.empty() ? std::string() : messages.front());
    trading_ui::FloatingControlPanel& panel = panel_of(*window);
    testing::internal::CaptureStdout();
    tav::ui::tick_ui_profiler().reset();
    for (int i = 0; i < 5; ++i) {
        panel.tick_next_button()->click();
    }
    // A refresh two seconds or more into the window prints its line.
    QTest::qWait(2100);
    panel.tick_next_button()->click();
    const std::string printed = testing::internal::GetCapturedStdout();

    // Every point of the launch, each with the candles it saw.
    const auto& trace = shell().replay_runtime->replay_diagnostic_traces.historical_context_handoff_trace();
    for (const char* point : {"launch_context", "bootstrap_result", "finish_data_load_coverage",
                              "workspace_constructor_input", "workspace_input", "replay_engine_seed",
                              "chart_model_seed", "final_rendered"}) {
        const auto found = trace.find(point);
        ASSERT_NE(found, trace.end()) << point;
        EXPECT_EQ(found->second.at("stage"), point);
        ASSERT_GT(found->second.at("candle_count").get<std::int64_t>(), 0) << point;
        EXPECT_TRUE(found->second.contains("first_timestamp")) << point;
    }
    const core::Json& seed = trace.at("workspace_input");
    EXPECT_EQ(seed.at("candle_count"), 300) << "the default context bars before the start";
    EXPECT_EQ(seed.at("last_timestamp"), "2024-03-04T09:59:00+00:00");
    EXPECT_EQ(seed.at("timeframe"), "M1");
    EXPECT_EQ(trace.at("chart_model_seed").at("candle_count"), 301) << "the history and the forming minute";
    // The chart as the first fresh view showed it: every candle, the newest the current bar.
    const core::Json& rendered = trace.at("final_rendered");
    EXPECT_EQ(rendered.at("candle_count"), 301);
    EXPECT_EQ(rendered.at("chart_current_bar"), 301);
    EXPECT_EQ(rendered.at("visible_history_start"), 0);
    EXPECT_EQ(rendered.at("visible_history_end"), 300);
    EXPECT_EQ(rendered.at("last_timestamp"), "2024-03-04T10:00:00+00:00");
    EXPECT_TRUE(rendered.contains("replay_progress_position"));

    // The start checkpoint of the tick set-up counts every timeframe's candles.
    const std::vector<core::Json> states = json_lines_of(root() / "artifacts" / "replay_init_state.jsonl");
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.front().at("label"), "startup.after_setup_tick_replay");
    const core::Json& counts = states.front().at("tick_builder_counts");
    EXPECT_EQ(counts.size(), 9u);
    EXPECT_EQ(counts.at("M1"), 301);
    EXPECT_TRUE(states.front().contains("tick_cursor_index"));
    EXPECT_EQ(trace.at("launch_context").at("symbol"), "EURUSD");

    const auto line_start = printed.rfind("[TICK_UI_PROFILE]");
    ASSERT_NE(line_start, std::string::npos) << printed;
    const std::string line = printed.substr(line_start, printed.find('\n', line_start) - line_start);
    // The sixth step prints while it refreshes: its own tick and time go to the next window.
    EXPECT_NE(line.find(" ticks_processed=5 "), std::string::npos) << line;
    EXPECT_NE(line.find(fmt::format(" qt_timer_interval_ms={} ",
                                    shell().replay_runtime->replay_playback_coordinator->timer_interval_ms())),
              std::string::npos)
        << line;
    EXPECT_EQ(line.find("qt_timer_actual_gap_ms=0.00 "), std::string::npos) << "the two-second gap before the sixth step";
    EXPECT_EQ(line.find("tick_processing_ms=0.00 "), std::string::npos) << line;
}

// A right drag pans the chart and prints its profile; the report goes to the
// artifacts folder of this installation (beside its workspace, not beside the
// test program), where a long session's older reports make room: only the
// newest few stay.
TEST_F(ShellDiagnostics, ARightDragOnTheChartPansItAndWritesItsDragProfile) {
    write_minute_csv(candle_folder() / "EURUSD_2024-03-04_2024-03-06_M1.csv", 3);
    const fs::path profiling = root() / "artifacts" / "qa" / "profiling";
    fs::create_directories(profiling);
    const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours{24};
    for (int pan = 0; pan < 8; ++pan) {
        const fs::path old = profiling / ("profiling_drag_chart_release_20240101_10000" + std::to_string(pan) + ".txt");
        std::ofstream(old) << "an earlier pan";
        fs::last_write_time(old, long_ago + std::chrono::minutes{pan});
    }
    ASSERT_TRUE(start_application());
    ReplayWorkspaceWindow* window = open_workspace(QStringLiteral("M1"), QDate(2024, 3, 5));
    ASSERT_NE(window, nullptr) << (messages.empty() ? std::string() : messages.front());
    window->resize(1600, 900);
    QApplication::processEvents();
    (void)window->chart()->grab();
    ovt_engine::OVTChartWidget& chart = *window->chart();
    const double start = chart.camera.visible_start;
    const QPointF from(300, chart.viewport_state.plot_top() + 150.0);
    const QPointF to(900, from.y());
    testing::internal::CaptureStdout();
    QTest::mousePress(&chart, Qt::RightButton, Qt::NoModifier, from.toPoint());
    for (int step = 1; step <= 6; ++step) {
        tav::test_support::send_mouse_move(chart, from + (to - from) * step / 6.0, Qt::RightButton);
    }
    QTest::mouseRelease(&chart, Qt::RightButton, Qt::NoModifier, to.toPoint());
    const std::string printed = testing::internal::GetCapturedStdout();

    EXPECT_NEAR(chart.camera.visible_start, start - 600.0 / chart.camera.candle_spacing, 1e-6)
        << "the chart pans as before";
    EXPECT_FALSE(tav::ui::tick_ui_profiler().drag_active()) << "the release ended the profile";
    EXPECT_NE(printed.find("[DRAG_PROFILE_START] reason=chart_pan target_seconds=10\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("[DRAG_PROFILE_SUMMARY] reason=chart_release elapsed_seconds="), std::string::npos);
    EXPECT_NE(printed.find("[DRAG_PROFILE_COUNT] chart_pan_sessions 1\n"), std::string::npos);
    const std::string tag = "[DRAG_PROFILE_ARTIFACT] ";
    const std::size_t at = printed.find(tag);
    ASSERT_NE(at, std::string::npos) << printed;
    const fs::path report(printed.substr(at + tag.size(), printed.find('\n', at) - at - tag.size()));
    EXPECT_TRUE(fs::is_regular_file(report)) << report;
    EXPECT_TRUE(report.filename().string().starts_with("profiling_drag_chart_release_")) << report;
    EXPECT_EQ(report.parent_path(), profiling) << "the installation's own artifacts folder";
    EXPECT_FALSE(fs::exists(program_qa_folder() / "profiling" / report.filename())) << "nothing beside the test program";
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(profiling)) left.insert(entry.path().filename().string());
    EXPECT_EQ(left.size(), tav::ui::TickUiProfiler::KEPT_DRAG_REPORTS) << "the newest reports stay";
    EXPECT_TRUE(left.contains(report.filename().string()));
    EXPECT_FALSE(left.contains("profiling_drag_chart_release_20240101_100000.txt")) << "the oldest went";
    EXPECT_TRUE(left.contains("profiling_drag_chart_release_20240101_100007.txt"));
}

// --- the once-read switches, in a child run ---------------------------------------------

//! What a child run left behind.
struct DiagnosticsChildRun {
    int exit_code = -1;
    qint64 pid = 0;
    std::string output;
};

//! Runs this program again with only the child test and `variables` added to its environment.
DiagnosticsChildRun run_diagnostics_child(const std::map<QString, QString>& variables) {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(DIAGNOSTICS_CHILD_VARIABLE, "1");
    // The child runs its one test whatever share of the cases this run was given.
    environment.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    environment.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    for (const auto& [name, value] : variables) {
        environment.insert(name, value);
    }
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=ShellDiagnosticsChild.SixNextCandlesPaintedWithAnEma")});
    DiagnosticsChildRun run;
    if (!child.waitForStarted(30000)) {
        return run;
    }
    run.pid = child.processId();
    child.waitForFinished(240000);
    run.exit_code = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    run.output = child.readAll().toStdString();
    return run;
}

using ShellDiagnosticsChild = ShellDiagnostics;

// What the parent rows run: six Next Candles on M5 with an EMA on the chart,
// each waited for and painted.
TEST_F(ShellDiagnosticsChild, SixNextCandlesPaintedWithAnEma) {
    if (std::getenv(DIAGNOSTICS_CHILD_VARIABLE) == nullptr) {
        GTEST_SKIP() << "run by the diagnostics rows in a child process";
    }
    ReplayWorkspaceWindow* window = start_replay("M5");
    ASSERT_NE(window, nullptr);
    ASSERT_NE(shell().indicators, nullptr);
    shell().indicators->glue().set_settings_dialog_runner(
        [](const std::string&, const core::Json& settings, QWidget*) { return std::optional(settings); });
    shell().indicators->glue().add_indicator("EMA");
    for (int i = 0; i < 6; ++i) {
        next_candle(*window);
    }
    EXPECT_EQ(shell().replay_runtime->candle_step->source_cursor_bar(), 31u);
}

TEST_F(ShellDiagnostics, LargeCandleDiagnosticOpensAndClosesARunAroundEachNextCandle) {
    const fs::path log = program_qa_folder() / "perf_diag_large_candle_ui.log";
    fs::remove(log);
    const DiagnosticsChildRun run = run_diagnostics_child({{"OVT_PERF_DIAG_LARGE_CANDLE", "1"}});
    ASSERT_EQ(run.exit_code, 0) << run.output;
    const std::vector<core::Json> lines = json_lines_of(log);
    fs::remove(log);

    ASSERT_EQ(events_named(lines, "SESSION_START").size(), 1u);
    const std::vector<core::Json> begins = events_named(lines, "NEXT_CANDLE_BEGIN");
    const std::vector<core::Json> ends = events_named(lines, "NEXT_CANDLE_END");
    ASSERT_EQ(begins.size(), 6u);
    ASSERT_EQ(ends.size(), 6u);
    for (std::size_t i = 0; i < ends.size(); ++i) {
        const auto id = static_cast<std::int64_t>(i + 1);
        EXPECT_EQ(begins[i].at("id"), id);
        EXPECT_EQ(begins[i].at("symbol"), "EURUSD");
        EXPECT_EQ(begins[i].at("timeframe"), "M5");
        EXPECT_EQ(begins[i].at("replay_mode"), "Candle Replay");
        EXPECT_EQ(begins[i].at("source_cursor_bar"), 1 + 5 * i);
        EXPECT_EQ(ends[i].at("id"), id);
        EXPECT_EQ(ends[i].at("status"), "complete") << "the paint after the request closed the run";
        // Five source events per M5 candle, each one projected.
        EXPECT_GT(ends[i].at("replay_advance_ms_nested").get<double>(), 0.0);
        EXPECT_GT(ends[i].at("timeframe_projection_ms_nested").get<double>(), 0.0);
        EXPECT_LE(ends[i].at("timeframe_projection_ms_nested").get<double>(),
                  ends[i].at("replay_advance_ms_nested").get<double>());
        EXPECT_GT(ends[i].at("chart_model_publish_ms").get<double>(), 0.0);
        EXPECT_GT(ends[i].at("processing_complete_ms").get<double>(), 0.0);
        EXPECT_GE(ends[i].at("total_next_candle_ms").get<double>(), ends[i].at("processing_complete_ms").get<double>());
        EXPECT_GT(ends[i].at("actual_paint_ms").get<double>(), 0.0);
    }
    // The EMA calculates inside the runs, under their numbers.
    const std::vector<core::Json> ema = events_named(lines, "EMA_CALCULATION");
    ASSERT_FALSE(ema.empty());
    for (const core::Json& line : ema) {
        EXPECT_GE(line.at("next_candle_id").get<std::int64_t>(), 1);
        EXPECT_LE(line.at("next_candle_id").get<std::int64_t>(), 6);
    }
}

TEST_F(ShellDiagnostics, UiTraceWrapsEachReplayEventInAMutationEnvelope) {
    const DiagnosticsChildRun run = run_diagnostics_child({{"OVT_PERF_UI_TRACE", "1"}});
    ASSERT_EQ(run.exit_code, 0) << run.output;
    fs::path log;
    for (const auto& entry : fs::directory_iterator(program_qa_folder())) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("perf_ui_trace_002_") && name.ends_with("_" + std::to_string(run.pid) + ".log")) {
            log = entry.path();
        }
    }
    ASSERT_FALSE(log.empty()) << "no trace file of the child run";
    const std::vector<core::Json> lines = json_lines_of(log);
    fs::remove(log);

    ASSERT_EQ(events_named(lines, "SESSION_START").size(), 1u);
    ASSERT_EQ(events_named(lines, "SESSION_END").size(), 1u) << "written at the child's normal exit";
    // One envelope per source event: six M5 candles of five minutes.
    const std::vector<core::Json> begins = events_named(lines, "REPLAY_MUTATION_BEGIN");
    ASSERT_EQ(begins.size(), 30u);
    std::set<std::string> ids;
    for (std::size_t i = 0; i < begins.size(); ++i) {
        ids.insert(begins[i].at("mutation_id").get<std::string>());
        EXPECT_EQ(begins[i].at("source_cursor_before"), 1 + i);
        EXPECT_EQ(begins[i].at("source_cursor_requested"), 2 + i);
        EXPECT_EQ(begins[i].at("target_timeframe"), "M5");
        EXPECT_EQ(begins[i].at("publish_chart_model"), false) << "Next Candle publishes once, at its end";
        EXPECT_EQ(begins[i].at("interaction"), "replay");
        EXPECT_EQ(begins[i].at("symbol"), "EURUSD") << "the large-candle context prefixes the records";
    }
    EXPECT_EQ(ids.size(), 30u);
    const std::vector<core::Json> ends = events_named(lines, "REPLAY_MUTATION_END");
    ASSERT_EQ(ends.size(), 30u);
    std::map<std::string, int> reasons;
    for (const core::Json& end : ends) {
        ++reasons[end.at("mutation_completion_reason").get<std::string>()];
        EXPECT_TRUE(end.contains("mutation_ended_monotonic_s"));
    }
    // Within a request each event supersedes the one before; the last ends with the publication.
    EXPECT_EQ(reasons["sync_publication_complete"], 6);
    EXPECT_EQ(reasons["superseded_by_next_mutation"], 24);
    EXPECT_EQ(events_named(lines, "GUI_BLOCKED_TIME").size(), 30u);

    // Forced projections; publications correlated with their envelope and annotated into it.
    const std::vector<core::Json> projections = events_named(lines, "TIMEFRAME_PROJECTION");
    ASSERT_GE(projections.size(), 30u);
    EXPECT_EQ(projections.back().at("target_timeframe"), "M5");
    // (A slow publication before the first step is written too, outside any envelope.)
    std::vector<core::Json> publications;
    for (const core::Json& publication : events_named(lines, "CHART_PUBLICATION")) {
        if (publication.contains("mutation_id")) {
            publications.push_back(publication);
        }
    }
    ASSERT_EQ(publications.size(), 6u);
    for (const core::Json& publication : publications) {
        EXPECT_EQ(publication.at("chart_operation"), "append") << "each Next Candle opens the next M5 candle";
        EXPECT_EQ(publication.at("projection_row_count"), publication.at("model_candle_count_after"));
    }
    bool annotated_end = false;
    for (const core::Json& end : ends) {
        annotated_end = annotated_end || end.contains("chart_operation_sequence");
    }
    EXPECT_TRUE(annotated_end);
    // Every source event stamps its projection's attributes, forced into the trace.
    std::vector<core::Json> stamped;
    for (const core::Json& line : events_named(lines, "CAUSAL_METADATA_PREPARATION")) {
        if (line.contains("mutation_id")) {
            stamped.push_back(line);
        }
    }
    ASSERT_EQ(stamped.size(), 30u);
    for (std::size_t i = 0; i < stamped.size(); ++i) {
        EXPECT_EQ(stamped[i].at("source_cursor_after"), 2 + i);
        EXPECT_EQ(stamped[i].at("projection_rows"), 1 + (i + 1) / 5) << "a new M5 candle every fifth minute";
        EXPECT_EQ(stamped[i].at("interaction"), "replay");
        EXPECT_TRUE(stamped[i].at("forming_bucket_start").is_string());
        EXPECT_TRUE(stamped[i].at("indicator_changed_from").is_number_integer());
    }
    // The view refresh is timed as a runtime event: counted every time, written when slow or sampled.
    const core::Json samples = events_named(lines, "SESSION_END").front().at("sample_counts");
    ASSERT_TRUE(samples.contains("CHART_MODEL_PUBLICATION")) << samples.dump();
    EXPECT_GE(samples.at("CHART_MODEL_PUBLICATION").get<std::int64_t>(), 1);

    // Unforced, uncorrelated events are written when slow (3 ms or more) or
    // sampled (the 25th of thirty): at most one fast line of each.
    for (const char* event : {"REPLAY_ADVANCE", "REPLAY_EVENT_TOTAL_MS"}) {
        const std::vector<core::Json> written = events_named(lines, event);
        ASSERT_FALSE(written.empty()) << event;
        std::size_t fast = 0;
        for (const core::Json& line : written) {
            EXPECT_EQ(line.at("interaction"), "replay");
            fast += line.at("duration_ms").get<double>() < 3.0 ? 1 : 0;
        }
        EXPECT_LE(fast, 1u) << event;
    }
}

}  // namespace
}  // namespace tav::app
