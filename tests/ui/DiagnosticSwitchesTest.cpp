#include <gtest/gtest.h>

#include <sstream>

#include "DiagnosticsTestSupport.hpp"
#include "core/Json.hpp"
#include "core/Log.hpp"
#include "ui/performance/DeveloperArtifactPaths.hpp"
#include "ui/performance/DiagnosticSwitches.hpp"
#include "ui/performance/JsonLineWriter.hpp"
#include "ui/performance/ReplayDiagnosticTraces.hpp"

namespace tav::ui {
namespace {
using core::Json;
using testing::environment_of;
using testing::TempFolder;

TEST(DiagnosticSwitches, OnlyExactlyOneSwitchesOn) {
    const struct {
        std::optional<std::string> value;
        bool on;
    } cases[] = {{"1", true}, {" 1", false}, {"1 ", false}, {"true", false}, {"yes", false},
                 {"0", false}, {"", false},  {std::nullopt, false}};
    for (const auto& c : cases) {
        std::map<std::string, std::string> values;
        if (c.value) {
            values["ORVD_TRACE_REPLAY_INIT"] = *c.value;
            values["ORVD_TRACE_TIMEFRAME_SWITCH"] = *c.value;
        }
        const auto env = environment_of(values);
        EXPECT_EQ(replay_diagnostics_enabled(env), c.on) << c.value.value_or("<unset>");
        EXPECT_EQ(timeframe_switch_trace_enabled(env), c.on);
    }
    EXPECT_TRUE(replay_diagnostics_enabled(environment_of({{"ORVD_ENABLE_REPLAY_DIAGNOSTICS", "1"}})));
    EXPECT_FALSE(legacy_download_trace_enabled(environment_of({{"TAVRELLO_DISABLE_LEGACY_DOWNLOAD_TRACE", "1"}})));
    EXPECT_TRUE(legacy_download_trace_enabled(environment_of({{"TAVRELLO_DISABLE_LEGACY_DOWNLOAD_TRACE", "0"}})));
}

TEST(DiagnosticSwitches, EntryTraceTrimsAndLivesUnderTheWorkspaceLogs) {
    EXPECT_TRUE(ord_mod_001n_trace_enabled(environment_of({{"TAVRELLO_ORD_MOD_001N_TRACE", "  1 "}})));
    EXPECT_FALSE(ord_mod_001n_trace_enabled(environment_of({{"TAVRELLO_ORD_MOD_001N_TRACE", "true"}})));
    const std::filesystem::path logs = "/ws/Logs";
    EXPECT_EQ(ord_mod_001n_trace_directory(logs, environment_of({})), logs / "ORD_MOD_001N");
    EXPECT_EQ(ord_mod_001n_trace_directory(logs, environment_of({{"TAVRELLO_ORD_MOD_001N_TRACE_DIR", "   "}})),
              logs / "ORD_MOD_001N");
    EXPECT_EQ(ord_mod_001n_trace_directory(logs, environment_of({{"TAVRELLO_ORD_MOD_001N_TRACE_DIR", " /t/x "}})),
              std::filesystem::path("/t/x"));
}

TEST(JsonLineWriter, SortsKeysWithBlankSeparatorsAndSurvivesAnUnwritableFolder) {
    Json record = Json::object();
    record["b"] = 1;
    record["a"] = "\xc3\xa9";
    record["c"] = Json::array({1.5, true});
    EXPECT_EQ(format_json_line(record), R"({"a": "\u00e9", "b": 1, "c": [1.5, true]})");

    TempFolder temp;
    JsonLineWriter writer(temp.path() / "deep" / "x.log");
    EXPECT_TRUE(writer.append(record));
    EXPECT_TRUE(writer.append(record));
    EXPECT_EQ(testing::read_lines(writer.path()).size(), 2u);

    JsonLineWriter blocked(testing::unwritable_folder(temp) / "x.log");
    EXPECT_FALSE(blocked.append(record));
}

TEST(ReplayDiagnosticTraces, TimeframeSwitchKeepsTheLastHundredAndPrintsOnlyWhenOn) {
    std::map<std::string, std::string> env;
    auto shared_env = std::make_shared<std::map<std::string, std::string>>();
    std::ostringstream out;
    ReplayDiagnosticTraces traces(
        [shared_env](const std::string& name) -> std::optional<std::string> {
            const auto found = shared_env->find(name);
            return found == shared_env->end() ? std::nullopt : std::optional(found->second);
        },
        &out);
    for (int i = 1; i <= 101; ++i) {
        Json values = Json::object();
        values["n"] = i;
        traces.trace_timeframe_switch("TF_SWITCH_REQUEST", values);
    }
    EXPECT_EQ(out.str(), "");
    ASSERT_EQ(traces.last_timeframe_switch_trace().size(), 100u);
    EXPECT_EQ(traces.last_timeframe_switch_trace().front()["n"], 2);
    EXPECT_EQ(traces.last_timeframe_switch_trace().back()["n"], 101);

    (*shared_env)["ORVD_TRACE_TIMEFRAME_SWITCH"] = "1";  // read again at every call
    Json values = Json::object();
    values["requested"] = "H1";
    values["previous"] = "M1";
    values["tick"] = true;
    values["generation"] = 7;
    values["missing"] = nullptr;
    traces.trace_timeframe_switch("CHART_PUBLISH", values);
    EXPECT_EQ(out.str(), "event=CHART_PUBLISH requested=H1 previous=M1 tick=True generation=7 missing=None\n");
}

TEST(ReplayDiagnosticTraces, HandoffLogsSortedEntryAndReplacesPerPoint) {
    core::LogCapture capture;
    ReplayDiagnosticTraces traces(environment_of({}));
    const std::vector<std::string> none;
    Json values = Json::object();
    values["symbol"] = "EURUSD";
    traces.trace_historical_context_handoff("replay_engine_seed", values,
                                            handoff_candles(none, [](const std::string& s) { return s; }));
    EXPECT_EQ(capture.lines().back(),
              R"(INFO:tavrello:Historical context handoff {"candle_count": 0, "stage": "replay_engine_seed", "symbol": "EURUSD"})");

    const std::vector<std::string> times = {"2024-01-01 00:00", "2024-01-01 00:01", "2024-01-01 00:02"};
    const Json entry = traces.trace_historical_context_handoff(
        "replay_engine_seed", Json::object(), handoff_candles(times, [](const std::string& s) { return s; }));
    EXPECT_EQ(entry["candle_count"], 3);
    EXPECT_EQ(entry["first_timestamp"], "2024-01-01 00:00");
    EXPECT_EQ(entry["last_timestamp"], "2024-01-01 00:02");
    ASSERT_EQ(traces.historical_context_handoff_trace().size(), 1u);
    EXPECT_FALSE(traces.historical_context_handoff_trace().at("replay_engine_seed").contains("symbol"));
}

TEST(ReplayDiagnosticTraces, TelemetryContextHasOnlyItsFourFields) {
    TelemetryContextProviders providers;
    EXPECT_EQ(format_json_line(perf_final_001b2_context(providers)),
              R"({"replay_running": false, "replay_speed": "", "symbol": "", "timeframe": ""})");
    providers.symbol = [] { return std::string("EURUSD"); };
    providers.timeframe = [] { throw std::runtime_error("gone"); return std::string(); };
    providers.replay_state = [] { return std::optional(ReplayRunState{true, "MAX"}); };
    EXPECT_EQ(format_json_line(perf_final_001b2_context(providers)),
              R"({"replay_running": true, "replay_speed": "MAX", "symbol": "EURUSD", "timeframe": ""})");
}

TEST(DeveloperArtifactPaths, CreatesFoldersAndMigratesWithoutOverwriting) {
    TempFolder temp;
    const auto layout = storage::ApplicationLayout::from_project_root(temp.path() / "app");
    const DeveloperArtifactPaths paths(DeveloperArtifactPaths::artifacts_directory(layout));
    const auto report = paths.profiling_report("p.txt");
    EXPECT_EQ(report, temp.path() / "app" / "artifacts" / "qa" / "profiling" / "p.txt");
    EXPECT_TRUE(std::filesystem::is_directory(report.parent_path()));
    EXPECT_FALSE(std::filesystem::exists(report));

    std::filesystem::create_directories(layout.workspace_directory / "render_dir.log");
    std::ofstream(layout.workspace_directory / "render_1.log") << "new";
    std::ofstream(layout.workspace_directory / "STRESS_a.PNG") << "s";
    std::filesystem::create_directories(paths.qa_rendering());
    std::ofstream(paths.qa_rendering() / "render_1.log") << "old";
    std::filesystem::create_directories(layout.source_directory / "ovt_engine" / "artifacts" / "sub");

    const auto moves = paths.migrate_existing_artifacts(layout);
    ASSERT_EQ(moves.size(), 3u);
    EXPECT_EQ(moves[0].second, paths.qa_runtime() / "STRESS_a.PNG");
    EXPECT_EQ(moves[1].second, paths.qa_rendering() / "render_1_1.log");
    EXPECT_EQ(moves[2].second, paths.qa_rendering() / "sub");
    EXPECT_TRUE(std::filesystem::is_directory(layout.workspace_directory / "render_dir.log"));
    EXPECT_FALSE(std::filesystem::exists(layout.source_directory / "ovt_engine" / "artifacts"));
    EXPECT_TRUE(paths.migrate_existing_artifacts(layout).empty());
}

}  // namespace
}  // namespace tav::ui
