// Capturing a running simulation into the saved document and saving it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "setup/SessionManager.hpp"
#include "setup/SimulationCapture.hpp"
#include "setup/SimulationSaver.hpp"
#include "setup/SimulationWorld.hpp"
#include "setup/SimulationFixtures.hpp"
#include "storage/TempFolder.hpp"
#include "support/SmallFullDisk.hpp"
#include "trading/PositionManager.hpp"
#include "trading/history/TradeHistoryManager.hpp"

namespace tav::setup {
namespace {

namespace fs = std::filesystem;
using core::Json;
using storage::testing::TempFolder;
using testing::SimulationWorld;

std::vector<std::string> keys_of(const Json& doc) {
    std::vector<std::string> keys;
    for (auto it = doc.begin(); it != doc.end(); ++it) keys.push_back(it.key());
    return keys;
}

std::vector<std::string> expected_keys(bool with_journal_context) {
    std::vector<std::string> keys(SIMULATION_DOCUMENT_KEYS.begin(), SIMULATION_DOCUMENT_KEYS.end());
    if (!with_journal_context) keys.pop_back();
    return keys;
}

class SimulationCapture : public ::testing::Test {
protected:
    TempFolder folder;
    SimulationWorld world;

    void SetUp() override {
        world.positions.open_position("BUY", "2024-01-02T10:00:00Z", 1.1);
        world.positions.open_position("SELL", "2024-01-02T11:00:00Z", 1.2);
        world.journal_lines = {"10:00:00 Simulation started"};
    }
};

TEST_F(SimulationCapture, SavedDocumentKeepsTheKeyOrderAndPassesValidation) {
    SimulationCaptureInputs inputs = world.inputs();
    inputs.replay.current_timestamp = core::UtcTime{std::chrono::seconds{1704189600}};
    const Json doc = collect_workspace_state(inputs);
    EXPECT_EQ(keys_of(doc), expected_keys(false));
    EXPECT_EQ(doc["open_trades"].size(), 2U);
    EXPECT_EQ(doc["open_trade"], doc["open_trades"][1]);
    EXPECT_EQ(doc["replay_current_timestamp"], "2024-01-02T10:00:00+00:00");
    EXPECT_EQ(doc["journal_logs"], Json::array({"10:00:00 Simulation started"}));

    inputs.contributors.journal_context = [] {
        return journal_context_simulation_state(Json{{"selected_trade_id", "t1"}, {"contexts", Json::object()}},
                                                Json{{"visible", true}, {"x", 10}, {"y", 20}});
    };
    inputs.contributors.indicators = [] { return Json::array({Json{{"id", "ema_1"}, {"type", "EMA"}}}); };
    const Json with_context = collect_workspace_state(inputs);
    EXPECT_EQ(keys_of(with_context), expected_keys(true));
    EXPECT_EQ(with_context["journal_context"]["panel"]["x"], 10);
    EXPECT_EQ(with_context["indicators"], with_context["indicator_settings"]);

    SessionManager sessions(folder.path() / "Sessions");
    const fs::path written = sessions.save_session(folder.path() / "a.simulation.json", with_context);
    EXPECT_EQ(keys_of(sessions.load_session(written)), expected_keys(true));
}

// The digest that tells unsaved changes: equal for captures of the same
// simulation whatever the view, different after anything the document keeps
// changed, the long lists (closed trades, history, journal) included.
TEST_F(SimulationCapture, TheContentDigestFollowsTheContentAndNotTheView) {
    std::vector<Json> journal{Json{{"trade_id", "t1"}, {"notes", ""}}};
    SimulationCaptureInputs inputs = world.inputs();
    inputs.contributors.legacy_journal = [&journal] { return Json(journal); };
    Json viewport = Json{{"x", 1}};
    inputs.contributors.chart = [&viewport] {
        ChartWorkspaceCapture chart;
        chart.replay_viewport_state = viewport;
        return std::optional<ChartWorkspaceCapture>(chart);
    };
    const SimulationContentDigest saved = simulation_content_digest(inputs);
    EXPECT_EQ(simulation_content_digest(inputs), saved);
    viewport = Json{{"x", 2}};
    EXPECT_EQ(simulation_content_digest(inputs), saved) << "the view is no content";

    std::vector<SimulationContentDigest> seen{saved};
    const auto changed = [&](const char* what) {
        const SimulationContentDigest now = simulation_content_digest(inputs);
        for (const SimulationContentDigest& before : seen) EXPECT_NE(now, before) << what;
        seen.push_back(now);
    };
    (void)world.positions.close_position("2024-01-02T12:00:00Z", 1.15);
    changed("a trade closed");
    trading::TradeRecord record;
    record.trade_id = "r1";
    record.net_profit = 5.0;
    world.history.edit_records().push_back(record);
    changed("a history record came");
    world.history.edit_records().back().close_reason = "TP";
    changed("a history record changed");
    journal[0]["notes"] = "an edit";
    changed("a journal entry changed");
    world.journal_lines.push_back("12:00:00 Trade closed");
    changed("a journal line came");
    (void)world.positions.open_position("BUY", "2024-01-02T13:00:00Z", 1.3);
    changed("a trade opened");
}

TEST_F(SimulationCapture, SectionsWithoutTheirSourceTakeTheNothingThereValues) {
    bool challenge_asked = false;
    SimulationCaptureInputs inputs = world.inputs();
    inputs.replay.speed = std::nullopt;
    inputs.contributors.challenge = [&] {
        challenge_asked = true;
        return std::optional<ChallengeCapture>(ChallengeCapture{Json{{"report", 1}}, "session-1", "def-1"});
    };
    Json doc = collect_workspace_state(inputs);
    EXPECT_FALSE(challenge_asked);
    EXPECT_TRUE(doc["prop_firm_workspace"].is_null());
    EXPECT_EQ(doc["challenge_session_id"], "");
    EXPECT_EQ(doc["challenge_definition_id"], "");
    EXPECT_EQ(doc["replay_speed"], "MAX");
    EXPECT_EQ(doc["chart_visible_x_range"], Json::array({0, 300}));
    EXPECT_EQ(doc["chart_visible_y_range"], Json::array({0, 1}));
    EXPECT_TRUE(doc["replay_instrument_context"].is_null());
    EXPECT_TRUE(doc["source_capabilities"].is_null());
    EXPECT_TRUE(doc["replay_session_state"]["trading_date"].is_null());
    EXPECT_EQ(doc["journal_workspace"], (Json{{"active_ovj_path", ""}, {"review", nullptr}}));
    EXPECT_FALSE(doc.contains("journal_context"));

    world.config.mode = "Prop Firm Challenge";
    inputs.replay.speed = 20;
    doc = collect_workspace_state(inputs);
    EXPECT_TRUE(challenge_asked);
    EXPECT_EQ(doc["prop_firm_workspace"], (Json{{"report", 1}}));
    EXPECT_EQ(doc["challenge_session_id"], "session-1");
    EXPECT_EQ(doc["challenge_definition_id"], "def-1");
    EXPECT_EQ(doc["replay_speed"], 20);
}

TEST_F(SimulationCapture, DatasetPathsIdentityAndFingerprint) {
    const fs::path candle = folder.path() / "EURUSD_M1.csv";
    std::ofstream(candle) << "time,open,high,low,close\n";
    const fs::path tick = folder.path() / "EURUSD_ticks.csv";
    struct Case {
        std::string mode;
        std::string csv;
        std::string tick;
        std::string original_csv;
        std::string identity;
        bool fingerprinted;
    };
    const std::vector<Case> cases{
        {"Candle Replay", candle.string(), "", "P:" + candle.string(), candle.string(), true},
        {"Candle Replay", candle.string(), tick.string(), "P:" + candle.string(), tick.string(), true},
        // The tick file does not exist: no fingerprint, and no candle path in tick replay.
        {"Tick Replay", candle.string(), tick.string(), "", tick.string(), false},
        {"Candle Replay", (folder.path() / "gone.csv").string(), "", "P:" + (folder.path() / "gone.csv").string(),
         (folder.path() / "gone.csv").string(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode + " " + c.csv + " " + c.tick);
        world.selection.selected_csv_path = c.csv;
        world.selection.selected_tick_path = c.tick;
        SimulationCaptureInputs inputs = world.inputs();
        inputs.replay.mode = c.mode;
        inputs.portable_path = [](const fs::path& path) { return "P:" + path.string(); };
        const Json doc = collect_workspace_state(inputs);
        EXPECT_EQ(doc["original_csv_path"], c.original_csv);
        EXPECT_EQ(doc["tick_csv_path"], c.tick.empty() ? "" : "P:" + c.tick);
        EXPECT_EQ(doc["tick_replay_state"]["tick_csv_path"], doc["tick_csv_path"]);
        EXPECT_EQ(doc["dataset_identity"], c.identity);
        const std::string fingerprint = doc["dataset_fingerprint"].get<std::string>();
        EXPECT_EQ(!fingerprint.empty(), c.fingerprinted) << fingerprint;
        if (c.fingerprinted) {
            EXPECT_THAT(fingerprint, ::testing::StartsWith("sha256-sampled-v1:"));
        }
    }
}

// ---- the save commands ----------------------------------------------------------

class RecordingFeedback : public SimulationSaveFeedback {
public:
    bool window = true;
    std::optional<fs::path> answer;
    std::vector<std::string> events;

    bool has_window() const override { return window; }
    void end_chart_trade_interaction(std::string_view reason) override { events.push_back("end:" + std::string(reason)); }
    std::optional<fs::path> choose_save_path(const fs::path& proposed, std::string_view title,
                                             std::string_view) override {
        events.push_back("dialog:" + std::string(title) + ":" + proposed.filename().string());
        return answer;
    }
    void record_telemetry(std::string_view event, const Json& fields) override {
        events.push_back(std::string(event) + ":" + fields["result"].get<std::string>());
    }
    void show_critical(std::string_view title, const std::string& text) override {
        events.push_back("critical:" + std::string(title));
        critical_texts.push_back(text);
    }
    std::vector<std::string> critical_texts;
    void show_status_message(const std::string& text, int timeout_ms) override {
        events.push_back("status:" + text + ":" + std::to_string(timeout_ms));
    }
    void log_journal(std::string_view line) override { events.push_back("journal:" + std::string(line)); }
};

TEST(SimulationSaverCommands, ShortcutSaveAsCancelAndFailure) {
    TempFolder folder;
    SessionManager sessions(folder.path() / "Sessions");
    RecordingFeedback feedback;
    Json document = testing::valid_document();
    SimulationSaver saver(sessions, feedback, [&] { return document; }, [] { return std::string("EUR/USD"); });
    const core::UtcTime now{std::chrono::seconds{1709649000}};  // 2024-03-05 14:30 UTC

    feedback.answer.reset();
    saver.save_simulation_shortcut(now);
    EXPECT_THAT(feedback.events, ::testing::ElementsAre("dialog:Save Simulation:EURUSD_2024-03-05_1430.simulation.json"));
    EXPECT_FALSE(saver.current_simulation_path());

    feedback.events.clear();
    feedback.answer = folder.path() / "mine.simulation.json";
    saver.save_simulation_shortcut(now);
    ASSERT_TRUE(saver.current_simulation_path());
    EXPECT_EQ(*saver.current_simulation_path(), folder.path() / "mine.simulation.json");
    EXPECT_THAT(feedback.events, ::testing::ElementsAre(::testing::StartsWith("dialog:"), "end:workspace_save",
                                                        "journal:Simulation saved", "SESSION_SAVE:ok",
                                                        "status:Simulation Saved Successfully:3500"));

    // A second Ctrl+S writes the same file without a dialog; the first becomes the backup.
    feedback.events.clear();
    document["symbol"] = "GBPUSD";
    saver.save_simulation_shortcut(now);
    EXPECT_THAT(feedback.events, ::testing::Contains("status:Simulation Saved Successfully:3500"));
    EXPECT_THAT(feedback.events, ::testing::Not(::testing::Contains(::testing::StartsWith("dialog:"))));
    EXPECT_TRUE(fs::exists(simulation_backup_path(folder.path() / "mine.simulation.json")));

    // An invalid document is refused before the file changes; the path stays.
    feedback.events.clear();
    document.erase("symbol");
    saver.save_simulation_shortcut(now);
    EXPECT_THAT(feedback.events,
                ::testing::ElementsAre("end:workspace_save", "SESSION_SAVE:failed", "critical:Save Simulation Failed",
                                       "status:Simulation save failed; running state was not changed:3500"));
    EXPECT_EQ(*saver.current_simulation_path(), folder.path() / "mine.simulation.json");
    EXPECT_EQ(sessions.load_session(folder.path() / "mine.simulation.json")["symbol"], "GBPUSD");

    // A capture that throws is a failed save, not a crash.
    feedback.events.clear();
    SimulationSaver broken(sessions, feedback, []() -> Json { throw std::runtime_error("margin state"); });
    EXPECT_FALSE(broken.save_simulation(folder.path() / "x.simulation.json"));
    EXPECT_THAT(feedback.events, ::testing::Contains("critical:Save Simulation Failed"));
    EXPECT_FALSE(fs::exists(folder.path() / "x.simulation.json"));

    feedback.window = false;
    feedback.events.clear();
    SimulationSaver headless(sessions, feedback, [&] { return document; });
    headless.save_simulation_as(now);
    EXPECT_TRUE(feedback.events.empty());
}

using SimulationSaveOnAFullDisk = test_support::SmallFullDisk;

// A save that finds no room on the disk says so, and the file it was to
// replace stays byte for byte, with nothing of the save left beside it.
TEST_F(SimulationSaveOnAFullDisk, TheBoxNamesTheFullDiskAndTheEarlierSaveStaysAsItWas) {
    const fs::path folder = mount_point / "Sessions";
    SessionManager sessions(folder);
    RecordingFeedback feedback;
    Json document = testing::valid_document();
    SimulationSaver saver(sessions, feedback, [&] { return document; });
    const fs::path path = folder / "run.simulation.json";
    ASSERT_TRUE(saver.save_simulation(path));
    const auto bytes_of = [](const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string before = bytes_of(path);
    fill();

    document["symbol"] = "GBPUSD";
    feedback.events.clear();
    EXPECT_FALSE(saver.save_simulation(path));
    ASSERT_EQ(feedback.critical_texts.size(), 1U);
    EXPECT_EQ(feedback.critical_texts[0],
              "Simulation save failed: the disk is full.\n\nThe running simulation was not changed and any previous "
              "save was kept as it was. Free some space on the disk, or choose another location, then save again.");
    EXPECT_THAT(feedback.events, ::testing::Contains("status:Simulation save failed; running state was not changed:3500"));
    EXPECT_EQ(bytes_of(path), before);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path().filename().string());
    EXPECT_THAT(left, ::testing::ElementsAre("run.simulation.json"));
}

}  // namespace
}  // namespace tav::setup
