// The challenge stack in the composition root: built once over the
// workspace's files, an unreadable file settled by the user's choice, and
// the session the views present while no simulation runs.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <optional>

#include "app/ShellChallenge.hpp"
#include "app/ShellState.hpp"
#include "challenge/ChallengeErrors.hpp"
#include "storage/DatasetSourceCoordinator.hpp"
#include "storage/UserDataManager.hpp"

namespace tav::app {
namespace {

namespace fs = std::filesystem;
using namespace tav::challenge;

class ShellChallengeTest : public ::testing::Test {
protected:
    ShellOptions options() {
        ShellOptions result;
        result.layout = storage::ApplicationLayout::from_project_root(fs::path(dir.path().toStdString()));
        result.sources = std::make_shared<storage::DatasetSourceCoordinator>();
        result.warning_presenter = [this](const QString&, const QString& text) { warnings.push_back(text.toStdString()); };
        result.environment = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
        return result;
    }
    QTemporaryDir dir;
    std::vector<std::string> warnings;
};

TEST_F(ShellChallengeTest, BuiltOverTheWorkspaceFilesAndPresentingTheSelection) {
    fs::path sessions_file;
    std::string definition_id;
    {
        ShellState shell(options());
        ASSERT_TRUE(shell.challenge);
        ShellChallenge& stack = *shell.challenge;
        EXPECT_EQ(stack.challenge_manager().path(),
                  shell.user_data_manager->get_config_directory() / "prop_firm_challenges.json");
        sessions_file = stack.challenge_session_manager().path();
        EXPECT_EQ(sessions_file, shell.user_data_manager->get_workspace_directory() / "challenge_sessions.json");
        EXPECT_FALSE(shell.current_challenge_presentation_session());  // nothing selected

        ChallengeDefinition d;
        d.challenge_name = "Evaluation";
        d.starting_balance = 25000;
        definition_id = stack.challenge_manager().create_challenge(d).challenge_id;
        // The unsaved preview keeps its identity while the definition stays as it is.
        const std::optional<core::Json> preview = shell.current_challenge_presentation_session();
        ASSERT_TRUE(preview);
        EXPECT_EQ(preview->at("status"), "CREATED");
        EXPECT_EQ(preview->at("current_equity"), 25000);
        EXPECT_EQ(shell.current_challenge_presentation_session()->at("session_id"), preview->at("session_id"));
        EXPECT_FALSE(fs::exists(sessions_file));

        // Views follow the feed: the bridge presents the preview when nothing is attached.
        std::vector<core::Json> shown;
        auto unsubscribe = stack.challenge_dashboard_feed().subscribe(
            [&](const ChallengeDashboardUpdate& u) { shown.push_back(u.to_json()); });
        stack.challenge_presentation_bridge().publish_current();
        stack.challenge_dashboard_feed().core().flush_pending();
        ASSERT_EQ(shown.size(), 1U);
        EXPECT_EQ(shown[0].at("session").at("session_id"), preview->at("session_id"));

        // An ACTIVE attempt is what every view presents.
        const ChallengeSession active = start_fresh_challenge_session(
            *stack.challenge_manager().selected_challenge(), stack.challenge_session_manager(),
            stack.challenge_state_manager(), stack.challenge_engine(), "2024-03-04T09:00:00+00:00");
        EXPECT_EQ(shell.current_challenge_presentation_session()->at("session_id"), active.session_id);
        EXPECT_EQ(shown.back().at("session").at("status"), "ACTIVE");
        // The engine's policy guards the definitions while it runs.
        EXPECT_THROW(stack.challenge_manager().delete_challenge(definition_id), ChallengeConfigurationPermissionError);
        stack.challenge_engine().shutdown();
    }
    std::ofstream(sessions_file) << "{ damaged";
    ShellState reopened(options());
    // Start-up goes on; the file waits untouched for the user's choice.
    EXPECT_TRUE(reopened.challenge->has_damaged_challenge_files());
    EXPECT_TRUE(reopened.damaged_state_files.empty());
    EXPECT_TRUE(fs::exists(sessions_file));
    EXPECT_TRUE(reopened.challenge->challenge_session_manager().sessions().empty());
    EXPECT_EQ(reopened.challenge->challenge_manager().selected_challenge_id(), definition_id);
}

TEST_F(ShellChallengeTest, SimulationStartNeedsASelectionOnlyInPropFirmMode) {
    ShellState shell(options());
    ShellChallenge& stack = *shell.challenge;
    std::vector<std::string> shown;
    const auto warn = [&](const QString& title, const QString& text) {
        shown.push_back(title.toStdString() + ": " + text.toStdString());
    };
    setup::SimulationConfig config;
    config.mode = "Prop Firm Challenge";
    config.start_datetime = core::UtcTime(std::chrono::sys_days(std::chrono::year(2024) / 3 / 4));
    EXPECT_FALSE(stack.ensure_prop_firm_challenge_session(config, warn));
    EXPECT_EQ(shown, std::vector<std::string>{"No Challenge Selected: Select or configure a prop firm challenge "
                                              "before starting Prop Firm Mode."});

    ChallengeDefinition d;
    d.challenge_name = "Evaluation";
    (void)stack.challenge_manager().create_challenge(d);
    ASSERT_TRUE(stack.ensure_prop_firm_challenge_session(config, warn));
    const ChallengeSession* attached = stack.challenge_engine().active_session();
    ASSERT_NE(attached, nullptr);
    EXPECT_EQ(attached->status, "ACTIVE");
    EXPECT_EQ(attached->start_timestamp, "2024-03-04T00:00:00+00:00");
    EXPECT_NE(stack.challenge_publication_gate().snapshot(attached->session_id), nullptr);

    // A second start never continues the attempt; Training Mode detaches and empties the gate.
    const std::string first = attached->session_id;
    ASSERT_TRUE(stack.ensure_prop_firm_challenge_session(config, warn));
    EXPECT_EQ(stack.challenge_session_manager().get_session(first)->status, "CANCELLED");
    config.mode = "Training Mode";
    ASSERT_TRUE(stack.ensure_prop_firm_challenge_session(config, warn));
    EXPECT_EQ(stack.challenge_engine().active_session(), nullptr);
    EXPECT_EQ(stack.challenge_publication_gate().snapshot(first), nullptr);
    EXPECT_TRUE(stack.challenge_runtime_enforcer().permission_for(ChallengeOperation::OPEN_TRADE).allowed);
    EXPECT_EQ(shown.size(), 1U);
}


//! A sessions file written twice by the repository (so with a backup), then
//! made unreadable.
void damaged_sessions_with_backup(const fs::path& file) {
    ChallengeSessionManager sessions(file);
    ChallengeDefinition d;
    d.challenge_name = "Saved";
    (void)sessions.create_session(d, "2024-03-01T09:00:00+00:00");
    sessions.save("explicit");
    std::ofstream(file) << "{ damaged";
}

std::vector<fs::path> set_aside_copies(const fs::path& file) {
    std::vector<fs::path> copies;
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
        if (entry.path().filename().string().starts_with(file.stem().string() + ".corrupt")) {
            copies.push_back(entry.path());
        }
    }
    return copies;
}

TEST_F(ShellChallengeTest, AnUnreadableFileIsSettledByTheUsersChoice) {
    struct Case {
        const char* what;
        bool with_backup;
        std::vector<DamagedChallengeFileChoice> answers;
        bool goes_on;
        std::vector<bool> backup_offered;
        std::size_t sessions_after;
    };
    using C = DamagedChallengeFileChoice;
    const Case cases[] = {
        {"recover the backup", true, {C::RECOVER_BACKUP}, true, {true}, 1},
        {"start without saved challenges", true, {C::START_WITHOUT_SAVED_CHALLENGES}, true, {true}, 0},
        {"no backup: recover is not offered", false, {C::START_WITHOUT_SAVED_CHALLENGES}, true, {false}, 0},
        {"quit", true, {C::QUIT}, false, {true}, 0},
    };
    for (const Case& c : cases) {
        QTemporaryDir root;
        const fs::path file = fs::path(root.path().toStdString()) / "challenge_sessions.json";
        if (c.with_backup) {
            damaged_sessions_with_backup(file);
        } else {
            std::ofstream(file) << "[1, 2";
        }
        ShellChallenge stack(fs::path(root.path().toStdString()) / "prop_firm_challenges.json", file);
        ASSERT_TRUE(stack.has_damaged_challenge_files()) << c.what;
        std::vector<bool> offered;
        std::vector<std::string> texts;
        std::size_t asked = 0;
        stack.set_damaged_file_prompt([&](const QString& text, bool backup) {
            offered.push_back(backup);
            texts.push_back(text.toStdString());
            return c.answers.at(asked++);
        });
        EXPECT_EQ(stack.resolve_damaged_challenge_files(), c.goes_on) << c.what;
        EXPECT_EQ(offered, c.backup_offered) << c.what;
        EXPECT_EQ(stack.challenge_session_manager().sessions().size(), c.sessions_after) << c.what;
        EXPECT_EQ(stack.has_damaged_challenge_files(), !c.goes_on) << c.what;
        // Fixed sentences only: no path or parser text reaches the user.
        EXPECT_EQ(texts.at(0).find(root.path().toStdString()), std::string::npos) << c.what;
        EXPECT_EQ(texts.at(0).rfind("The saved prop firm challenge sessions could not be read.", 0), 0u) << c.what;
        // The unreadable file is never lost: kept as ".corrupt" beside the
        // recovered one, set aside under a time-stamped name, or left as it is.
        if (c.answers.front() == C::RECOVER_BACKUP) {
            EXPECT_TRUE(fs::exists(fs::path(file.string() + ".corrupt"))) << c.what;
        } else if (c.answers.front() == C::START_WITHOUT_SAVED_CHALLENGES) {
            EXPECT_EQ(set_aside_copies(file).size(), 1u) << c.what;
            EXPECT_FALSE(fs::exists(file)) << c.what;
        } else {
            std::ifstream in(file);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "{ damaged") << c.what;
        }
    }
}

TEST_F(ShellChallengeTest, OfSeveralActiveSessionsOnlyTheNewestStaysActive) {
    const fs::path file = fs::path(dir.path().toStdString()) / "challenge_sessions.json";
    ChallengeDefinition d;
    d.challenge_name = "Evaluation";
    core::Json sessions = core::Json::array();
    std::vector<std::string> ids;
    for (const char* start : {"2024-03-02T09:00:00+00:00", "2024-03-01T09:00:00+00:00", "2024-03-03T09:00:00+00:00"}) {
        ChallengeSession s = make_challenge_session(d, start);
        s.status = "ACTIVE";
        s.latest_evaluation_time = std::string(start).replace(11, 2, "17");
        ids.push_back(s.session_id);
        sessions.push_back(s.to_dict());
    }
    std::ofstream(file) << core::Json{{"version", 1}, {"sessions", sessions}}.dump();

    ShellChallenge stack(fs::path(dir.path().toStdString()) / "prop_firm_challenges.json", file);
    EXPECT_FALSE(stack.has_damaged_challenge_files());
    ChallengeSessionManager& stored = stack.challenge_session_manager();
    EXPECT_EQ(stored.active_session()->session_id, ids[2]);
    for (int i : {0, 1}) {
        const ChallengeSession older = *stored.get_session(ids[i]);
        EXPECT_EQ(older.status, "CANCELLED");
        EXPECT_EQ(older.end_timestamp.value_or(""), older.latest_evaluation_time);
    }
    // Written: the file reads without complaint now.
    EXPECT_NO_THROW(ChallengeSessionManager{file});
}

TEST_F(ShellChallengeTest, ActiveSessionsThatCannotBeSettledGoTheDamagedFileRoad) {
    const fs::path file = fs::path(dir.path().toStdString()) / "challenge_sessions.json";
    ChallengeDefinition d;
    d.challenge_name = "Evaluation";
    core::Json sessions = core::Json::array();
    for (const char* start : {"", "2024-03-03T09:00:00+00:00"}) {
        ChallengeSession s = make_challenge_session(d, "2024-03-01T09:00:00+00:00");
        s.status = "ACTIVE";
        s.start_timestamp = start;  // the older one has no time to end at
        s.latest_evaluation_time.clear();
        sessions.push_back(s.to_dict());
    }
    std::ofstream(file) << core::Json{{"version", 1}, {"sessions", sessions}}.dump();

    std::optional<ShellChallenge> stack;
    ASSERT_NO_THROW(stack.emplace(fs::path(dir.path().toStdString()) / "prop_firm_challenges.json", file));
    EXPECT_TRUE(stack->has_damaged_challenge_files());
    std::vector<QString> asked;
    stack->set_damaged_file_prompt([&](const QString& text, bool) {
        asked.push_back(text);
        return DamagedChallengeFileChoice::START_WITHOUT_SAVED_CHALLENGES;
    });
    ASSERT_TRUE(stack->resolve_damaged_challenge_files());
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_FALSE(stack->has_damaged_challenge_files());
    EXPECT_TRUE(stack->challenge_session_manager().sessions().empty());
    EXPECT_FALSE(fs::exists(file)) << "set aside, as an unreadable file is";
}

TEST_F(ShellChallengeTest, AFileDamagedWhileRunningIsSettledBeforeTheStart) {
    ShellState shell(options());
    ShellChallenge& stack = *shell.challenge;
    ChallengeDefinition d;
    d.challenge_name = "Evaluation";
    (void)stack.challenge_manager().create_challenge(d);
    setup::SimulationConfig config;
    config.mode = "Prop Firm Challenge";
    config.start_datetime = core::UtcTime(std::chrono::sys_days(std::chrono::year(2024) / 3 / 4));
    std::ofstream(stack.challenge_session_manager().path()) << "{ damaged";
    int asked = 0;
    stack.set_damaged_file_prompt([&](const QString&, bool) {
        ++asked;
        return DamagedChallengeFileChoice::START_WITHOUT_SAVED_CHALLENGES;
    });
    ASSERT_TRUE(stack.ensure_prop_firm_challenge_session(config, [](const QString&, const QString&) {}));
    EXPECT_EQ(asked, 1);
    ASSERT_NE(stack.challenge_engine().active_session(), nullptr);
    EXPECT_EQ(stack.challenge_session_manager().sessions().size(), 1u);
    stack.challenge_engine().shutdown();
}

}  // namespace
}  // namespace tav::app
